// The routine runner from scripts under the deterministic player: what each wait object waits
// for, callback failures, and the release of the callback.
#include "scripting/routine_runner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "assets/resource_async_operation.h"
#include "platform/core/player.h"
#include "platform/lua/lua_class.h"
#include "scripting/messenger_test_support.h"

namespace kingdoms {
namespace {

using ::testing::HasSubstr;
using testing::BridgeTest;

// An asset-layer operation that is done after a number of frames.
class FrameGate : public ResourceAsyncOperation {
 public:
  // The gate opens at an absolute frame: made at frame 10 with 4 frames it is done from frame 14
  // on, and with 0 it is done from the start.
  explicit FrameGate(int64_t frames) : doneAt_(Time::frameCount() + frames) {}
  void Update() override {}
  bool IsDone() const override { return Time::frameCount() >= doneAt_; }
  float Progress() const override { return IsDone() ? 1.0f : 0.0f; }

 private:
  int64_t doneAt_;
};

// Each pass waits for one frame, so a count of 3 ends three frames after the routine is started,
// not after it is created.
Routine WaitFrames(int frames) {
  for (int i = 0; i < frames; ++i) co_await NextFrame{};
}

// Gives each test a runner on the object `go` and a table `weak` whose values do not keep their
// targets alive, so a test can see whether a wait still holds them. FrameGate is not registered as
// a waitable itself: it is accepted through its base class, which the runner's bindings register.
class RoutineRunnerTest : public BridgeTest {
 protected:
  RoutineRunnerTest() {
    LuaClass<ResourceAsyncOperation>(env, "ResourceAsyncOperation");
    LuaClass<FrameGate>(env, "FrameGate").Base<ResourceAsyncOperation>().Constructor<int64_t>();
    // An empty type serves as the key under which a table with just a static function is bound.
    struct RoutinesTag {};
    LuaClass<RoutinesTag>(env, "Routines").Static<&WaitFrames>("WaitFrames");
    env.SetGlobal("go", GameObject::Create("Runner"));
    Run(R"(
      runner = Native.LuaHelper.AddMissingComponent(go, 'RoutineRunner')
      weak = setmetatable({}, {__mode = 'v'})
    )");
  }

  // Steps frames of `seconds` until the Lua global `calledAt` is set; its frame, or -1.
  int64_t FrameOfCallback(double seconds, int maxFrames = 30) {
    // The global is tested before each step, so a callback that ran at once costs no step; the
    // limit keeps a wait that never ends from hanging the test.
    for (int i = 0; i < maxFrames && !env.GetGlobal<int64_t>("calledAt"); ++i) player.Step(seconds);
    return env.GetGlobal<int64_t>("calledAt").value_or(-1);
  }
};

// `frame` is the number of steps from the request to the callback. Steps last 0.1 s, so 0.5 game
// seconds take 5 frames at scale 1 and 10 at scale 0.5, where a step advances game time by 0.05.
// The 0.3 real seconds ignore the scale and take 3.
TEST_F(RoutineRunnerTest, TheCallbackRunsWhenTheWaitIsOver) {
  struct Case {
    const char* toYield;
    double timeScale;
    int64_t frame;
  };
  const Case cases[] = {
      {"nil", 1, 1},
      {"Native.WaitForSeconds.New(0.5)", 1, 5},
      {"Native.WaitForSeconds.New(0.5)", 0.5, 10},
      {"Native.WaitForSecondsRealtime.New(0.3)", 0.5, 3},
      {"Native.FrameGate.New(4)", 1, 4},
      {"Native.FrameGate.New(0)", 1, 0},  // already done: called at once
      {"Native.Routines.WaitFrames(3)", 1, 3},
      {"runner:YieldAndCallback(Native.WaitForSeconds.New(0.2), function() end)", 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.toYield) + " at time scale " + std::to_string(c.timeScale));
    // Cleared for each row, or the loop would stop at the frame the previous row left behind.
    Run("calledAt = nil; Native.Time.timeScale = " + std::to_string(c.timeScale));
    const int64_t start = Time::frameCount();
    Run(std::string("handle = runner:YieldAndCallback(") + c.toYield +
        ", function() calledAt = Native.Time.frameCount end)");
    // A wait that is already over has ended its routine before the call returns, hence false for
    // frame 0.
    EXPECT_EQ(Eval<bool>("handle.isRunning"), c.frame > 0);
    EXPECT_EQ(FrameOfCallback(0.1) - start, c.frame);
    EXPECT_EQ(Eval<bool>("handle.isRunning"), false);
  }
  EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(RoutineRunnerTest, TheCallbackIsReleasedOnceCalled) {
  Run(R"(
    local callback = function() calledAt = Native.Time.frameCount end
    weak[1] = callback
    runner:YieldAndCallback(Native.WaitForSeconds.New(0.2), callback)
  )");
  Run("collectgarbage()");
  // The chunk's local is gone by now, so the waiting routine holds the one strong reference to the
  // callback.
  EXPECT_EQ(Eval<bool>("weak[1] ~= nil"), true) << "held while the routine waits";
  EXPECT_EQ(FrameOfCallback(0.1), 2);
  Run("collectgarbage()");
  EXPECT_EQ(Eval<bool>("weak[1] == nil"), true);
}

// Five steps of 0.1 s go well past the 0.2 s wait, so a copied wait would have made the count 2.
// The copy's own callback adds 10, and 11 therefore shows one call from each runner.
TEST_F(RoutineRunnerTest, ACopiedRunnerStartsWithoutTheOriginalsWaits) {
  Run(R"(
    calls = 0
    runner:YieldAndCallback(Native.WaitForSeconds.New(0.2), function() calls = calls + 1 end)
    copy = go:Copy()
    copyRunner = copy:GetComponent('RoutineRunner')
  )");
  EXPECT_EQ(Eval<bool>("copyRunner ~= nil and copyRunner ~= runner"), true);
  for (int i = 0; i < 5; ++i) player.Step(0.1);
  EXPECT_EQ(Eval<int64_t>("calls"), 1) << "the wait ran once, on the original";
  Run("copyRunner:YieldAndCallback(nil, function() calls = calls + 10 end)");
  player.Step(0.1);
  EXPECT_EQ(Eval<int64_t>("calls"), 11) << "the copy runs waits of its own";
}

// A nil wait delays the callback by a frame, so the failure happens inside the player's step,
// after the script's call has returned. It can then only show up in `errors`.
TEST_F(RoutineRunnerTest, AFailingCallbackIsReportedAndItsRoutineEnds) {
  Run("handle = runner:YieldAndCallback(nil, function() error('late failure') end)");
  player.Step(0.1);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_THAT(errors[0], HasSubstr("late failure"));
  EXPECT_EQ(Eval<bool>("handle.isRunning"), false);
  EXPECT_EQ(player.routines().RunningCount(), 0u);
}

// The gate and the callback are held by the pending wait alone, so their collection shows that
// destroying the object freed both. The gate needs 100 frames and cannot open during the three
// steps.
TEST_F(RoutineRunnerTest, DestroyingTheRunnerDropsTheWaitAndTheCallback) {
  Run(R"(
    local callback = function() calledAt = 1 end
    weak[1] = callback
    weak[2] = Native.FrameGate.New(100)
    runner:YieldAndCallback(weak[2], callback)
    Native.GameObject.DestroyImmediate(go)
  )");
  player.StepFrames(3, 0.1);
  Run("collectgarbage()");
  EXPECT_EQ(Eval<bool>("calledAt == nil and weak[1] == nil and weak[2] == nil"), true);
}

// The rejected calls fail in the calling script, before a routine is started for them. In the last
// row the first call takes the routine, and the second finds the same Lua object empty.
TEST_F(RoutineRunnerTest, WhatCannotBeWaitedForIsALuaError) {
  struct Case {
    const char* call;
    const char* error;
  };
  const Case cases[] = {
      {"runner:YieldAndCallback('soon', function() end)", "not a wait object: string"},
      {"runner:YieldAndCallback(Native.Time, function() end)", "not a wait object: table"},
      {"runner:YieldAndCallback(nil, 'callback')", "a callback function expected"},
      {"local r = Native.Routines.WaitFrames(1); runner:YieldAndCallback(r, function() end); "
       "runner:YieldAndCallback(r, function() end)",
       "the routine has already been started"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    EXPECT_THAT(RunError(c.call), HasSubstr(c.error));
  }
}

}  // namespace
}  // namespace kingdoms
