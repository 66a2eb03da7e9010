// The player: the frame loop and its clocks, and the owner of the object world.
//
// One frame, in order:
//   clocks; posted main-thread tasks; the input of the frame; frame-start hooks; Start of new
//   components;
//   fixed steps (as many as the accumulated game time asks for); per-frame steps in creation
//   order; tweens; routines; late steps; UI-rebuild hooks and the immediate-mode GUI pass;
//   draw hooks; deferred destruction and a pending scene load.
//
// Tests drive it with Step(seconds), a deterministic virtual clock in which real time advances by
// the same amount; hosts call Run, which measures real time and keeps a target frame rate
// (or runs unlimited). Game time is the unscaled time capped at maximumDeltaTime per frame and
// multiplied by timeScale.
//
// One player exists at a time; Player::Current() is it. REQUIRES: a player exists for every
// engine call that creates objects or reads clocks. Thread-safety: main thread only, except
// Post, which any thread may call.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/core/gui.h"
#include "platform/core/routine_scheduler.h"
#include "platform/core/tween.h"
#include "platform/core/world.h"

namespace kingdoms {

struct FrameClock {
  double time = 0;
  double unscaledTime = 0;
  double realtimeSinceStartup = 0;
  double deltaTime = 0;
  double unscaledDeltaTime = 0;
  double timeScale = 1;
  double fixedDeltaTime = 0.02;
  double maximumDeltaTime = 1.0 / 3.0;
  double fixedTime = 0;
  int64_t frameCount = 0;
  bool inFixedStep = false;
};

class Player {
 public:
  struct Options {
    std::string firstScene = "Main";
    double fixedDeltaTime = 0.02;
  };
  struct RunOptions {
    int targetFrameRate = 60;  // <= 0 runs unlimited
    double maxSeconds = 0;     // 0: no limit
    std::function<bool()> stopWhen;
  };
  enum class Phase { FrameStart, UiRebuild, Draw };

  explicit Player(Options options);
  Player() : Player(Options{}) {}
  ~Player();
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;

  static Player& Current();
  static Player* CurrentOrNull();

  // One frame whose unscaled length is `unscaledDeltaSeconds`.
  void Step(double unscaledDeltaSeconds);
  void StepFrames(int frames, double unscaledDeltaSeconds);
  // Frames in real time until `stopWhen`, RequestStop, Application::Quit or `maxSeconds`;
  // returns the frames run.
  int64_t Run(const RunOptions& options);
  void RequestStop() { stopRequested_ = true; }

  // Queues `task` for the main thread's next frame. Thread-safe.
  void Post(std::function<void()> task);

  int AddPhaseHook(Phase phase, std::function<void()> hook);
  void RemovePhaseHook(int id);

  bool InFrame() const { return inFrame_; }
  // Unique for every player the process creates (an address can come back; a serial cannot).
  int64_t serial() const { return serial_; }
  World& world() { return *world_; }
  FrameClock& time() { return clock_; }
  RoutineScheduler& routines() { return *routines_; }
  TweenRunner& tweens() { return tweens_; }
  // What the last immediate-mode GUI pass recorded.
  const Gui& gui() const { return gui_; }

 private:
  void Frame(double unscaledDelta, double realtimeNow);
  void RunPosted();
  void RunHooks(Phase phase);
  template <class F>
  void ForEachFrameComponent(Component::FrameStep pass, const char* hook, F&& step);

  int64_t serial_;
  FrameClock clock_;
  std::unique_ptr<RoutineScheduler> routines_;
  std::unique_ptr<World> world_;
  TweenRunner tweens_;
  Gui gui_;
  double fixedAccumulator_ = 0;
  bool inFrame_ = false;
  bool stopRequested_ = false;

  struct PhaseHook {
    int id;
    Phase phase;
    std::function<void()> hook;
  };
  std::vector<PhaseHook> hooks_;
  int nextHookId_ = 1;

  std::mutex postedMutex_;
  std::vector<std::function<void()>> posted_;
};

// The current player's clocks, in seconds.
class Time {
 public:
  static double deltaTime();  // the fixed step inside fixed steps
  static double unscaledDeltaTime();
  static double time();
  static double unscaledTime();
  static double realtimeSinceStartup();
  static double fixedDeltaTime();
  static void set_fixedDeltaTime(double seconds);
  static double timeScale();
  static void set_timeScale(double scale);
  static int64_t frameCount();
};

}  // namespace kingdoms
