// A frame of the player with a canvas of 500 static widgets (images and buttons, nothing dirty)
// against the same frame with the same objects and no UI components: what a clean canvas costs.
// Both sides draw to a renderer that only counts batches, so the difference is the UI update,
// the event system with no input and handing the cached batches over; the second pair attaches
// no renderer, leaving the UI update alone.
// --instructions=draw|nodraw [--frames=N] runs N clean frames of each side instead (for callgrind).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "bench/bench_ratio.h"
#include "platform/core/game_object.h"
#include "platform/core/player.h"
#include "platform/core/rect_transform.h"
#include "platform/device/platform_log.h"
#include "platform/render/renderer.h"
#include "platform/ui/button.h"
#include "platform/ui/canvas.h"
#include "platform/ui/image.h"
#include "platform/ui/ui_system.h"

namespace kingdoms {
namespace {

constexpr int kWidgets = 500;

class CountingRenderer : public Renderer {
 public:
  void BeginFrame(int, int, Color) override {}
  void Draw(const DrawBatch& batch) override { vertices += batch.vertices.size(); }
  void EndFrame() override {}
  std::size_t vertices = 0;
};

Player::Options NoFixedSteps() { return {.firstScene = "Bench", .fixedDeltaTime = 1e9}; }

// A 25 × 20 grid of 40 × 30 widgets; every other one a button on its image.
void Populate(bool withUi) {
  GameObject* root = GameObject::CreateUI("UIRoot");
  if (withUi) root->AddComponent<Canvas>();
  for (int i = 0; i < kWidgets; ++i) {
    GameObject* go = GameObject::CreateUI("w");
    go->transform()->SetParent(root->transform(), false);
    auto* rect = static_cast<RectTransform*>(go->transform());  // a UI object has one
    rect->set_sizeDelta({40, 30});
    rect->set_anchoredPosition({static_cast<float>(i % 25) * 50, static_cast<float>(i / 25) * 35});
    if (!withUi) continue;
    go->AddComponent<Image>();
    if (i % 2 == 0) go->AddComponent<Button>();
  }
}

// A player with its UI system and the widgets, past the first frame (which builds every mesh).
struct Scene {
  Scene(bool withUi, bool draw) : ui(player) {
    if (draw) ui.AttachRenderer(&renderer);
    Populate(withUi);
    player.Step(0.016);
  }
  Player player{NoFixedSteps()};
  UiSystem ui;
  CountingRenderer renderer;
};

void Frame(benchmark::State& state, bool withUi, bool draw) {
  Scene scene(withUi, draw);
  for (auto _ : state) scene.player.Step(0.016);
  benchmark::DoNotOptimize(scene.renderer.vertices);
}

// Instruction counts: each side's clean frames run inside a function of its own (OursFrames,
// BaselineFrames), so that valgrind's callgrind counts them alone (their inclusive costs), with
// the set-up and the first frame left out. noipa keeps the two identical bodies apart.
[[gnu::noipa]] void OursFrames(Player& player, int frames) {
  for (int i = 0; i < frames; ++i) player.Step(0.016);
}
[[gnu::noipa]] void BaselineFrames(Player& player, int frames) {
  for (int i = 0; i < frames; ++i) player.Step(0.016);
}

std::optional<int> RunForInstructionCount(int argc, char** argv) {
  const std::optional<bench::InstructionCountArgs> args =
      bench::ParseInstructionCountArgs(argc, argv, "ui_canvas_bench", "frames", 1000, {"draw", "nodraw"});
  if (!args) return std::nullopt;
  if (args->mode.empty()) return 1;
  const bool draw = args->mode == "draw";
  const int frames = args->count;
  {
    Scene ours(true, draw);
    OursFrames(ours.player, frames);
  }
  {
    Scene baseline(false, draw);
    BaselineFrames(baseline.player, frames);
  }
  std::printf("%d frames each\n", frames);
  return 0;
}

void CleanCanvas_ours(benchmark::State& state) { Frame(state, true, true); }
void CleanCanvas_baseline(benchmark::State& state) { Frame(state, false, true); }
void CleanCanvasNoDraw_ours(benchmark::State& state) { Frame(state, true, false); }
void CleanCanvasNoDraw_baseline(benchmark::State& state) { Frame(state, false, false); }

BENCHMARK(CleanCanvas_ours)->Name("CleanCanvas500/ours");
BENCHMARK(CleanCanvas_baseline)->Name("CleanCanvas500/baseline");
BENCHMARK(CleanCanvasNoDraw_ours)->Name("CleanCanvas500NoDraw/ours");
BENCHMARK(CleanCanvasNoDraw_baseline)->Name("CleanCanvas500NoDraw/baseline");

}  // namespace
}  // namespace kingdoms

int main(int argc, char** argv) {
  kingdoms::PlatformLog::SetEchoToStderr(false);
  if (const std::optional<int> counted = kingdoms::RunForInstructionCount(argc, argv)) return *counted;
  return kingdoms::bench::RunWithRatios(argc, argv);
}
