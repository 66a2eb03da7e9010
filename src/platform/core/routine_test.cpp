/*
 * Tests routines through a real component and a stepped player. Small coroutines write to a
 * journal at points of interest, and the tests compare that journal after a chosen number of
 * frames, which pins down both the order of steps and the frame in which they happen. Teardown is
 * observed through a guard object living in a coroutine frame, and failures through the collected
 * error lines.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/core/core_test_support.h"

namespace kingdoms {
namespace {

using ::testing::ElementsAre;
using testing::PlayerTest;

// Adds nothing to Component; it exists to own the routines under test.
class Host : public Component {};

// Sets a flag when the routine frame that holds it is destroyed.
struct FrameGuard {
  bool* destroyed;
  ~FrameGuard() { *destroyed = true; }
};

class RoutineTest : public PlayerTest {
 protected:
  Host* host = GameObject::Create("Host")->AddComponent<Host>();
};

Routine WaitThenNote(double seconds, std::vector<std::string>* journal) {
  co_await WaitForSeconds{seconds};
  journal->push_back("resumed at " + std::to_string(Time::frameCount()));
}

// With frames of 0.3 a one-second wait is unmet after three frames (0.9) and met after four (1.2).
// Frames of 0.1 need exactly ten, which relies on the scheduler's tolerance for rounding. A zero
// wait still takes one frame.
TEST_F(RoutineTest, WaitResumesInTheFirstFrameAtOrPastTheTime) {
  struct Case {
    double wait;
    double frameTime;
    int64_t expectedFrame;
  };
  // Frame n ends with game time n * frameTime.
  for (const Case& c : {Case{1.0, 0.25, 4}, Case{1.0, 0.3, 4}, Case{1.0, 0.1, 10}, Case{0.0, 0.5, 1}}) {
    journal.clear();
    // The player keeps running from case to case, so the expected frame is counted from here.
    const int64_t base = Time::frameCount();
    const double startTime = Time::time();
    host->StartRoutine(WaitThenNote(c.wait, &journal));
    for (int i = 0; i < 20 && journal.empty(); ++i) player.Step(c.frameTime);
    ASSERT_EQ(journal.size(), 1u);
    EXPECT_EQ(journal[0], "resumed at " + std::to_string(base + c.expectedFrame))
        << "wait " << c.wait << " with frames of " << c.frameTime << " from t=" << startTime;
  }
}

Routine Steps(std::vector<std::string>* journal) {
  journal->push_back("a");
  co_await NextFrame{};
  journal->push_back("b");
  co_await NextFrame{};
  journal->push_back("c");
}

TEST_F(RoutineTest, StartRunsToTheFirstSuspensionThenOneStepPerFrame) {
  RoutineHandle h = host->StartRoutine(Steps(&journal));
  EXPECT_THAT(journal, ElementsAre("a"));
  EXPECT_TRUE(h.IsRunning());
  player.Step(0.1);
  EXPECT_THAT(journal, ElementsAre("a", "b"));
  player.Step(0.1);
  EXPECT_THAT(journal, ElementsAre("a", "b", "c"));
  EXPECT_FALSE(h.IsRunning());
}

Routine Inner(std::vector<std::string>* journal) {
  journal->push_back("inner start");
  co_await WaitForSeconds{0.2};
  journal->push_back("inner end");
}

Routine Outer(std::vector<std::string>* journal) {
  journal->push_back("outer start");
  co_await Inner(journal);
  journal->push_back("outer after inner");
  co_await Inner(journal);
  journal->push_back("outer end");
}

// The first inner wait ends at 0.2. In that same step the outer routine continues and starts the
// second inner one, whose wait ends at 0.4, two frames later.
TEST_F(RoutineTest, NestedRoutineIsStartedAndAwaited) {
  host->StartRoutine(Outer(&journal));
  EXPECT_THAT(journal, ElementsAre("outer start", "inner start"));
  player.Step(0.1);
  EXPECT_EQ(journal.size(), 2u);
  player.Step(0.1);
  EXPECT_THAT(journal, ElementsAre("outer start", "inner start", "inner end", "outer after inner", "inner start"));
  player.StepFrames(2, 0.1);
  EXPECT_EQ(journal.back(), "outer end");
}

Routine Guarded(bool* destroyed, std::vector<std::string>* journal) {
  // The guard sits in the outer frame, which is suspended on the nested routine when the teardown
  // comes.
  FrameGuard guard{destroyed};
  co_await Inner(journal);
  journal->push_back("must not happen");
}

TEST_F(RoutineTest, RoutineOfDestroyedComponentNeverResumesAndItsFramesAreFreed) {
  bool destroyed = false;
  host->StartRoutine(Guarded(&destroyed, &journal));
  Destroy(host);
  player.StepFrames(5, 0.1);
  EXPECT_TRUE(destroyed);
  EXPECT_THAT(journal, ElementsAre("inner start"));
}

TEST_F(RoutineTest, DeactivationStopsRoutinesAndInactiveObjectsCannotStartThem) {
  bool destroyed = false;
  host->StartRoutine(Guarded(&destroyed, &journal));
  host->gameObject()->SetActive(false);
  // No frame is stepped before this check, so deactivation itself must free the frames rather than
  // the next routine pass.
  EXPECT_TRUE(destroyed);
  EXPECT_FALSE(host->StartRoutine(Steps(&journal)));
  EXPECT_EQ(errors.size(), 1u);
  host->gameObject()->SetActive(true);
  // Activating the object again must not revive the stopped routine.
  player.StepFrames(3, 0.1);
  EXPECT_THAT(journal, ElementsAre("inner start"));
}

Routine UntilFlag(const bool* flag, std::vector<std::string>* journal) {
  co_await WaitUntil{[flag] { return *flag; }};
  journal->push_back("flag seen at " + std::to_string(Time::frameCount()));
}

TEST_F(RoutineTest, ConditionIsCheckedEachFrameAndAMetConditionDoesNotWait) {
  bool flag = true;
  host->StartRoutine(UntilFlag(&flag, &journal));
  // The condition already holds, so the routine never suspends and finishes inside StartRoutine,
  // at frame 0.
  EXPECT_THAT(journal, ElementsAre("flag seen at 0"));
  flag = false;
  host->StartRoutine(UntilFlag(&flag, &journal));
  player.StepFrames(2, 0.1);
  EXPECT_EQ(journal.size(), 1u);
  flag = true;
  player.Step(0.1);
  EXPECT_EQ(journal.back(), "flag seen at 3");
}

struct Operation {
  int remaining = 2;
  // Each query counts down, so the number of checks matters. The check at co_await takes 2 to 1
  // and suspends; the one in the next frame takes 1 to 0 and lets the routine go on.
  bool KeepWaiting() { return --remaining > 0; }
};

Routine WaitOperation(Operation* op, std::vector<std::string>* journal) {
  co_await *op;
  journal->push_back("operation done");
}

TEST_F(RoutineTest, AnyWaitableOperationCanBeAwaited) {
  Operation op;
  host->StartRoutine(WaitOperation(&op, &journal));
  EXPECT_TRUE(journal.empty());
  player.Step(0.1);
  EXPECT_THAT(journal, ElementsAre("operation done"));
}

// Conditions whose callables hold heap storage, awaited when already met: named, as routine.h
// asks (the sanitizer builds catch a condition destroyed twice).
Routine AwaitMetConditions(std::vector<std::string>* journal) {
  // 64 characters exceed the small-string buffer of the common standard libraries, so the captured
  // copies hold heap storage.
  const std::string large(64, 'x');
  WaitUntil until{[large] { return !large.empty(); }};
  co_await until;
  WaitWhile whileEmpty{[large] { return large.empty(); }};
  co_await whileEmpty;
  journal->push_back("met conditions passed");
}

TEST_F(RoutineTest, NamedConditionsThatAreAlreadyMetGoOnAtOnce) {
  host->StartRoutine(AwaitMetConditions(&journal));
  EXPECT_THAT(journal, ElementsAre("met conditions passed"));
}

Routine WaitOther(RoutineHandle other, std::vector<std::string>* journal) {
  co_await other;
  journal->push_back("other finished");
}

// The awaited routine was started first and is therefore resumed first in the pass, so the waiting
// one sees its end in the same frame.
TEST_F(RoutineTest, AStartedRoutineIsItselfWaitable) {
  RoutineHandle first = host->StartRoutine(Inner(&journal));
  host->StartRoutine(WaitOther(first, &journal));
  player.StepFrames(2, 0.1);
  EXPECT_THAT(journal, ElementsAre("inner start", "inner end", "other finished"));
}

Routine RealtimeWait(std::vector<std::string>* journal) {
  co_await WaitForSecondsRealtime{0.3};
  journal->push_back("real");
}

// Game time stands still at scale 0, so the second routine, with an equal wait in game seconds,
// must leave no entry.
TEST_F(RoutineTest, RealTimeWaitIgnoresTimeScale) {
  Time::set_timeScale(0);
  host->StartRoutine(RealtimeWait(&journal));
  host->StartRoutine(WaitThenNote(0.3, &journal));
  player.StepFrames(3, 0.1);
  EXPECT_THAT(journal, ElementsAre("real"));
}

Routine FailingInner() {
  co_await NextFrame{};
  throw std::runtime_error("inner broke");
}

Routine ParentOfFailing(std::vector<std::string>* journal) {
  co_await FailingInner();
  journal->push_back("must not happen");
}

// The exception is stored when the inner routine ends, rethrown in the parent at its co_await, and
// reported once when it has left the outermost routine.
TEST_F(RoutineTest, ExceptionIsLoggedAndEndsTheChain) {
  RoutineHandle h = host->StartRoutine(ParentOfFailing(&journal));
  player.StepFrames(3, 0.1);
  EXPECT_FALSE(h.IsRunning());
  EXPECT_TRUE(journal.empty());
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "A routine failed: inner broke");
}

// Takes the handle by pointer because StartRoutine returns it only after the first step; by the
// next frame the caller has assigned it.
Routine StopsItself(Component* owner, RoutineHandle* self, std::vector<std::string>* journal) {
  co_await NextFrame{};
  owner->StopRoutine(*self);
  journal->push_back("ran to the next suspension");
  co_await NextFrame{};
  journal->push_back("must not happen");
}

// The stop arrives while the routine is running, so it is only noted; the code up to the second
// co_await still runs, and then the frame is destroyed.
TEST_F(RoutineTest, StoppingFromInsideEndsAtTheNextSuspension) {
  RoutineHandle self;
  self = host->StartRoutine(StopsItself(host, &self, &journal));
  player.StepFrames(3, 0.1);
  EXPECT_THAT(journal, ElementsAre("ran to the next suspension"));
  EXPECT_FALSE(self.IsRunning());
}

ValueRoutine<int> Counter(int n) {
  for (int i = 1; i <= n; ++i) co_yield i;
}

// By hand, the fourth MoveNext runs off the loop's end and returns false, so the last value is not
// read twice. When scheduled, 1 is yielded at the start, 2 and 3 in the next two frames, and the
// third frame ends the routine.
TEST_F(RoutineTest, ValueRoutineHandsOutValuesByHandAndYieldsFramesWhenScheduled) {
  ValueRoutine<int> counter = Counter(3);
  std::vector<int> values;
  while (counter.MoveNext()) values.push_back(*counter.Current());
  EXPECT_THAT(values, ElementsAre(1, 2, 3));

  RoutineHandle h = host->StartRoutine(Counter(3));
  player.StepFrames(2, 0.1);
  EXPECT_TRUE(h.IsRunning());
  player.Step(0.1);
  EXPECT_FALSE(h.IsRunning());
}

TEST_F(RoutineTest, InvokeCallsAfterTheDelayAndCanBeStopped) {
  int calls = 0;
  host->Invoke([&] { ++calls; }, 0.25);
  // Adds 100 rather than 1, so that a call that should have been stopped shows up plainly in the
  // total.
  RoutineHandle stopped = host->Invoke([&] { calls += 100; }, 0.25);
  host->StopRoutine(stopped);
  // Two frames reach 0.2, short of the 0.25 delay; the third reaches 0.3.
  player.StepFrames(2, 0.1);
  EXPECT_EQ(calls, 0);
  player.Step(0.1);
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace kingdoms
