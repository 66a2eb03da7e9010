/*
 * Turns a time delta into one frame. Step supplies a virtual delta and Run a measured one; both
 * end in Frame, which advances the clocks and then takes components, hooks, tweens and routines
 * through their phases in a fixed order. The components come from the world's lists, walked by
 * index because calls may change them midway. Time and the Routine functions read the same clocks
 * through a process-wide pointer to the current player.
 */
#include "platform/core/player.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/core/component.h"
#include "platform/core/hook_guard.h"
#include "platform/device/application.h"
#include "platform/device/input.h"
#include "platform/device/screen.h"

namespace kingdoms {
namespace {

Player* g_current = nullptr;
int64_t g_nextSerial = 1;

}  // namespace

Player::Player(Options options) : serial_(g_nextSerial++) {
  if (g_current != nullptr) {
    std::fprintf(stderr, "fatal: a second player was created while one exists\n");
    std::abort();
  }
  // Set before the scheduler and the world are built, so that code they run may already call
  // Current().
  g_current = this;
  clock_.fixedDeltaTime = options.fixedDeltaTime;
  routines_ = std::make_unique<RoutineScheduler>();
  world_ = std::make_unique<World>(std::move(options.firstScene));
}

Player::~Player() {
  // Objects first (their OnDestroy may still touch clocks and routines), then the rest.
  world_->DestroyEverything();
  routines_->StopAll();
  tweens_.KillAll();
  world_.reset();
  routines_.reset();
  // Cleared last, because OnDestroy hooks run above may still call Current().
  g_current = nullptr;
}

Player& Player::Current() {
  if (g_current == nullptr) {
    std::fprintf(stderr, "fatal: engine call without a player\n");
    std::abort();
  }
  return *g_current;
}

Player* Player::CurrentOrNull() { return g_current; }

void Player::Step(double unscaledDeltaSeconds) {
  const double delta = std::max(0.0, unscaledDeltaSeconds);
  Frame(delta, clock_.realtimeSinceStartup + delta);
}

void Player::StepFrames(int frames, double unscaledDeltaSeconds) {
  for (int i = 0; i < frames; ++i) Step(unscaledDeltaSeconds);
}

int64_t Player::Run(const RunOptions& options) {
  using Clock = std::chrono::steady_clock;
  // Drops an earlier request, so RequestStop counts only while Run is going.
  stopRequested_ = false;
  const Clock::time_point start = Clock::now();
  const double realtimeAtStart = clock_.realtimeSinceStartup;
  const auto frameBudget = options.targetFrameRate > 0
                               ? std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / options.targetFrameRate))
                               : Clock::duration::zero();
  Clock::time_point last = start;
  int64_t frames = 0;
  // The conditions are read between frames: a stop asked for inside a frame lets that frame
  // finish, and a quit already requested returns 0.
  while (!stopRequested_ && !Application::IsQuitRequested() && !(options.stopWhen && options.stopWhen())) {
    const Clock::time_point frameStart = Clock::now();
    const double elapsed = std::chrono::duration<double>(frameStart - start).count();
    if (options.maxSeconds > 0 && elapsed >= options.maxSeconds) break;
    const double delta = frames == 0 ? 0.0 : std::chrono::duration<double>(frameStart - last).count();
    last = frameStart;
    // Real time comes from the start point plus the elapsed time, not from summed deltas, so
    // rounding does not build up.
    Frame(delta, realtimeAtStart + elapsed);
    ++frames;
    if (frameBudget > Clock::duration::zero()) std::this_thread::sleep_until(frameStart + frameBudget);
  }
  return frames;
}

void Player::Post(std::function<void()> task) {
  std::lock_guard lock(postedMutex_);
  posted_.push_back(std::move(task));
}

int Player::AddPhaseHook(Phase phase, std::function<void()> hook) {
  hooks_.push_back({nextHookId_, phase, std::move(hook)});
  return nextHookId_++;
}

void Player::RemovePhaseHook(int id) {
  std::erase_if(hooks_, [id](const PhaseHook& h) { return h.id == id; });
}

void Player::RunPosted() {
  std::vector<std::function<void()>> tasks;
  {
    std::lock_guard lock(postedMutex_);
    // Swapping the queue out lets the tasks run without the lock, so a task may call Post; what it
    // posts waits for the next frame.
    tasks.swap(posted_);
  }
  for (auto& task : tasks) task();
}

void Player::RunHooks(Phase phase) {
  // The copy lets a hook add or remove hooks while this loop runs; the change takes effect from
  // the next call.
  const auto hooks = hooks_;
  for (const PhaseHook& h : hooks) {
    if (h.phase == phase) h.hook();
  }
}

template <class F>
void Player::ForEachFrameComponent(Component::FrameStep pass, const char* hook, F&& step) {
  // Components added during the pass take their first step in the next frame; one disabled or
  // destroyed by an earlier one in the same pass is passed over.
  const auto& list = world_->BeginPass(pass);
  const size_t count = list.size();
  for (size_t i = 0; i < count; ++i) {
    Component* c = list[i];
    if (c == nullptr) continue;
    GuardHook(*c, hook, [&] { step(*c); });
  }
  world_->EndPass();
}

void Player::Frame(double unscaledDelta, double realtimeNow) {
  inFrame_ = true;
  clock_.unscaledDeltaTime = unscaledDelta;
  // The cap comes before scaling: a 1.0 second frame at scale 0.5 gives 1/3 * 0.5, about 0.167.
  clock_.deltaTime = std::min(unscaledDelta, clock_.maximumDeltaTime) * clock_.timeScale;
  clock_.unscaledTime += unscaledDelta;
  clock_.time += clock_.deltaTime;
  clock_.realtimeSinceStartup = realtimeNow;
  ++clock_.frameCount;

  RunPosted();
  Input::BeginFrame();
  RunHooks(Phase::FrameStart);

  // Start runs for every component that is due, including ones that other Starts add.
  for (size_t i = 0; world_->unstartedCount() > 0 && i < world_->frameComponents().size(); ++i) {
    // The list is read afresh by index each time because a Start may make it grow.
    Component* c = world_->frameComponents()[i];
    if (c == nullptr || c->started_ || !c->isActiveAndEnabled()) continue;
    // Marked before the call, so a Start that throws is not tried again in the next frame.
    c->started_ = true;
    world_->NoteStarted();
    GuardHook(*c, "Start", [c] { c->Start(); });
    c->RefreshStepping();
  }

  // What is left over carries into the next frame: 0.05 at a step of 0.02 gives two steps and
  // leaves 0.01.
  fixedAccumulator_ += clock_.deltaTime;
  // A zero or negative step would never use up the accumulator, so it turns fixed steps off.
  if (clock_.fixedDeltaTime > 0) {
    clock_.inFixedStep = true;
    // The small slack keeps a frame of exactly one fixed step from rounding to none.
    while (fixedAccumulator_ + 1e-9 >= clock_.fixedDeltaTime) {
      fixedAccumulator_ -= clock_.fixedDeltaTime;
      clock_.fixedTime += clock_.fixedDeltaTime;
      ForEachFrameComponent(Component::kFixedStep, "FixedUpdate", [](Component& c) { c.FixedUpdate(); });
    }
    clock_.inFixedStep = false;
  }

  ForEachFrameComponent(Component::kFrameStep, "Update", [](Component& c) { c.Update(); });
  // Tweens and routines run between Update and LateUpdate, so late steps see what they changed in
  // this frame.
  tweens_.Step(clock_.deltaTime, clock_.frameCount);
  routines_->ResumeDue();
  ForEachFrameComponent(Component::kLateStep, "LateUpdate", [](Component& c) { c.LateUpdate(); });

  RunHooks(Phase::UiRebuild);
  gui_.BeginPass(Input::PointerEvents(), Input::TypedText(), Input::KeysDown(), Screen::Height());
  ForEachFrameComponent(Component::kGuiStep, "OnGUI", [this](Component& c) { c.OnGUI(gui_); });
  RunHooks(Phase::Draw);

  world_->EndOfFrame(clock_.time);
  inFrame_ = false;
}

// Gives 0 when no player exists, where the Time functions below would abort.
int64_t RoutineFrameCount() {
  Player* p = Player::CurrentOrNull();
  return p ? p->time().frameCount : 0;
}

double RoutineGameTime() {
  Player* p = Player::CurrentOrNull();
  return p ? p->time().time : 0;
}

double RoutineRealTime() {
  Player* p = Player::CurrentOrNull();
  return p ? p->time().realtimeSinceStartup : 0;
}

double Time::deltaTime() {
  const FrameClock& c = Player::Current().time();
  return c.inFixedStep ? c.fixedDeltaTime : c.deltaTime;
}
double Time::unscaledDeltaTime() { return Player::Current().time().unscaledDeltaTime; }
double Time::time() { return Player::Current().time().time; }
double Time::unscaledTime() { return Player::Current().time().unscaledTime; }
double Time::realtimeSinceStartup() { return Player::Current().time().realtimeSinceStartup; }
double Time::fixedDeltaTime() { return Player::Current().time().fixedDeltaTime; }
void Time::set_fixedDeltaTime(double seconds) { Player::Current().time().fixedDeltaTime = seconds; }
double Time::timeScale() { return Player::Current().time().timeScale; }
// A negative scale becomes 0, which stops game time, so it never runs backwards.
void Time::set_timeScale(double scale) { Player::Current().time().timeScale = std::max(0.0, scale); }
int64_t Time::frameCount() { return Player::Current().time().frameCount; }

}  // namespace kingdoms
