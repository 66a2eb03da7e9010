// The player's frame against plain code doing the same calls:
//   FrameLoop1000   1000 components with per-frame, late and GUI steps, against a loop the compiler
//                   can see through (the same three calls, inlined);
//   IdleFrame1000   1000 components without per-frame steps, against a frame with no components;
//   StepFrame1000   1000 components with a per-frame step, against a loop of virtual calls.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/bench_ratio.h"
#include "platform/core/game_object.h"
#include "platform/core/gui.h"
#include "platform/core/player.h"
#include "platform/device/platform_log.h"

namespace kingdoms {

// Outside the anonymous namespace on purpose: other code could derive from it, so the compiler
// must make the baseline's call a real virtual call instead of inlining it.
class BenchTicker : public Component {
 public:
  // A virtual call of the component's own step, through its own table, as the player makes it.
  static void CallStep(BenchTicker* ticker) { ticker->Update(); }
  int64_t ticks = 0;

 protected:
  void Update() override { ++ticks; }
};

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

// A component that takes no frame step at all.
class Quiet : public Component {};

void IdleFrame_ours(benchmark::State& state) {
  Player player(NoFixedSteps());
  for (int i = 0; i < kComponents; ++i) GameObject::Create("quiet")->AddComponent<Quiet>();
  player.Step(0.016);
  for (auto _ : state) player.Step(0.016);
}

void IdleFrame_baseline(benchmark::State& state) {
  Player player(NoFixedSteps());
  player.Step(0.016);
  for (auto _ : state) player.Step(0.016);
}

void StepFrame_ours(benchmark::State& state) {
  Player player(NoFixedSteps());
  for (int i = 0; i < kComponents; ++i) GameObject::Create("ticker")->AddComponent<BenchTicker>();
  player.Step(0.016);
  for (auto _ : state) player.Step(0.016);
  state.SetItemsProcessed(state.iterations() * kComponents);
}

void StepFrame_baseline(benchmark::State& state) {
  Player player(NoFixedSteps());
  std::vector<BenchTicker*> tickers;
  for (int i = 0; i < kComponents; ++i) tickers.push_back(GameObject::Create("ticker")->AddComponent<BenchTicker>());
  for (auto _ : state) {
    for (BenchTicker* t : tickers) {
      benchmark::DoNotOptimize(t);  // the compiler may not assume which class it calls
      BenchTicker::CallStep(t);
    }
  }
  state.SetItemsProcessed(state.iterations() * kComponents);
}

BENCHMARK(FrameLoop_ours)->Name("FrameLoop1000/ours");
BENCHMARK(FrameLoop_baseline)->Name("FrameLoop1000/baseline");
BENCHMARK(IdleFrame_ours)->Name("IdleFrame1000/ours");
BENCHMARK(IdleFrame_baseline)->Name("IdleFrame1000/baseline");
BENCHMARK(StepFrame_ours)->Name("StepFrame1000/ours");
BENCHMARK(StepFrame_baseline)->Name("StepFrame1000/baseline");

}  // namespace
}  // namespace kingdoms

int main(int argc, char** argv) {
  kingdoms::PlatformLog::SetEchoToStderr(false);
  return kingdoms::bench::RunWithRatios(argc, argv);
}
