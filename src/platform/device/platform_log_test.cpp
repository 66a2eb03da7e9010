/*
 * Tests delivery to subscribers, the off switch and the main-thread rule with a fixture that
 * records what its handler receives. The log is process-wide, so SetUp claims the test's thread as
 * the main thread, and TearDown removes the handler, which points into the fixture.
 */
#include "platform/device/platform_log.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/device/system_log.h"

namespace kingdoms {
namespace {

struct Seen {
  std::string condition;
  std::string trace;
  LogType type;
};

class PlatformLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PlatformLog::SetMainThread(std::this_thread::get_id());
    PlatformLog::SetEchoToStderr(false);
    PlatformLog::SetEnabled(true);
    id_ = PlatformLog::Subscribe([this](const std::string& c, const std::string& t, LogType type) {
      seen_.push_back({c, t, type});
    });
  }
  void TearDown() override {
    PlatformLog::Unsubscribe(id_);
    // One test switches the log off; this turns it on again for whatever runs next.
    PlatformLog::SetEnabled(true);
  }
  int id_ = 0;
  std::vector<Seen> seen_;
};

TEST_F(PlatformLogTest, DeliversMainThreadLinesWithLevelAndTrace) {
  PlatformLog::Write(LogType::Error, "boom", "at here");
  PlatformLog::Write(LogType::Log, "hello");
  ASSERT_EQ(seen_.size(), 2u);
  EXPECT_EQ(seen_[0].condition, "boom");
  EXPECT_EQ(seen_[0].trace, "at here");
  EXPECT_EQ(seen_[0].type, LogType::Error);
  EXPECT_EQ(seen_[1].type, LogType::Log);
  EXPECT_EQ(SystemLog::RecentLines().back(), "Log: hello");
}

TEST_F(PlatformLogTest, SwitchedOffWritesNothing) {
  SystemLog::Clear();
  PlatformLog::SetEnabled(false);
  PlatformLog::Write(LogType::Error, "hidden");
  EXPECT_TRUE(seen_.empty());
  EXPECT_TRUE(SystemLog::RecentLines().empty());
}

TEST_F(PlatformLogTest, OtherThreadsReachTheSystemLogButNoSubscriber) {
  SystemLog::Clear();
  // The join makes sure the worker's line has been written before the checks read the results.
  std::thread([] { PlatformLog::Write(LogType::Log, "from worker"); }).join();
  EXPECT_TRUE(seen_.empty());
  ASSERT_EQ(SystemLog::RecentLines().size(), 1u);
  EXPECT_EQ(SystemLog::RecentLines()[0], "Log: from worker");
}

TEST_F(PlatformLogTest, HandlerMayUnsubscribeAnotherDuringDelivery) {
  int second = 0;
  int calls = 0;
  // The lambda captures second by reference because its id exists only after the next Subscribe.
  // Handlers run in order of subscription, so this one removes the other while the delivery copy
  // still holds it, and calls stays at 1.
  const int first = PlatformLog::Subscribe([&](auto&, auto&, LogType) { PlatformLog::Unsubscribe(second); ++calls; });
  second = PlatformLog::Subscribe([&](auto&, auto&, LogType) { ++calls; });
  PlatformLog::Write(LogType::Log, "x");
  EXPECT_EQ(calls, 1);
  PlatformLog::Unsubscribe(first);
}

}  // namespace
}  // namespace kingdoms
