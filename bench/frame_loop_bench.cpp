// The player's frame with 1000 idle components against a plain loop that makes the same
// per-frame calls on the same components: the engine's overhead per component per frame.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/bench_ratio.h"
#include "platform/core/game_object.h"
#include "platform/core/gui.h"
#include "platform/core/player.h"
#include "platform/device/platform_log.h"

namespace kingdoms {
namespace {

constexpr int kComponents = 1000;

class Idle : public Component {
 public:
  // The calls one frame makes on a started component without fixed steps.
  void RunFrameCalls(Gui& gui) {
    Update();
    LateUpdate();
    OnGUI(gui);
  }
  int64_t ticks = 0;

 protected:
  void Update() override { ++ticks; }
  void LateUpdate() override { benchmark::DoNotOptimize(ticks); }
  void OnGUI(Gui&) override { benchmark::DoNotOptimize(ticks); }
};

std::vector<Idle*> Populate() {
  std::vector<Idle*> components;
  for (int i = 0; i < kComponents; ++i) components.push_back(GameObject::Create("idle")->AddComponent<Idle>());
  return components;
}

// No fixed steps: the fixed step is longer than any run.
Player::Options NoFixedSteps() { return {.firstScene = "Bench", .fixedDeltaTime = 1e9}; }

void FrameLoop_ours(benchmark::State& state) {
  Player player(NoFixedSteps());
  const auto components = Populate();
  player.Step(0.016);  // Start runs once, outside the measured frames
  for (auto _ : state) player.Step(0.016);
  state.SetItemsProcessed(state.iterations() * kComponents);
}

void FrameLoop_baseline(benchmark::State& state) {
  Player player(NoFixedSteps());
  const auto components = Populate();
  Gui gui;
  for (auto _ : state) {
    gui.Clear();
    for (Idle* c : components) c->RunFrameCalls(gui);
  }
  state.SetItemsProcessed(state.iterations() * kComponents);
}

BENCHMARK(FrameLoop_ours)->Name("FrameLoop1000/ours");
BENCHMARK(FrameLoop_baseline)->Name("FrameLoop1000/baseline");

}  // namespace
}  // namespace kingdoms

int main(int argc, char** argv) {
  kingdoms::PlatformLog::SetEchoToStderr(false);
  return kingdoms::bench::RunWithRatios(argc, argv);
}
