/*
 * Lets four threads and the main thread log at the same time, then looks for whole lines in the
 * system log. Each text carries its thread and line number, so a lost, doubled or mixed line shows
 * up as a count other than one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "diagnostics/logger.h"
#include "platform/device/platform_log.h"
#include "platform/device/system_log.h"

namespace kingdoms {
namespace {

// Log and LogColor share one builder on the main thread; other threads must neither race on it
// nor lose or mix their lines.
TEST(LoggerThreadedTest, EveryThreadWritesWholeLinesWhileMainThreadLogs) {
  PlatformLog::SetMainThread(std::this_thread::get_id());
  PlatformLog::SetEchoToStderr(false);
  SystemLog::Clear();
  int mainLines = 0;
  // A plain int is enough as long as subscribers hear only main thread lines; the later check for
  // exactly 40 confirms that the other threads' lines stay out.
  const int subscription = PlatformLog::Subscribe([&](const std::string&, const std::string&, LogType) { ++mainLines; });

  constexpr int kThreads = 4;
  constexpr int kLines = 40;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < kLines; ++i) {
        Logger::Log("thread {0} line {1:D3}", t, i);
        Logger::LogColor({1, 0, 0, 1}, "thread {0} colour {1:D3}", t, i);
        Logger::LogError("thread {0} error {1:D3}", t, i);
      }
    });
  }
  for (int i = 0; i < kLines; ++i) Logger::Log("main line {0:D3}", i);
  for (std::thread& thread : threads) thread.join();
  PlatformLog::Unsubscribe(subscription);

  EXPECT_EQ(mainLines, kLines);
  const std::vector<std::string> lines = SystemLog::RecentLines();
  auto countEnding = [&](const std::string& tag, const std::string& ending) {
    return std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
      return line.starts_with(tag) && line.ends_with(ending);
    });
  };
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kLines; i += 13) {
      // Rebuilds the three digits of D3: "00" + "0" and "0" + "13".
      const std::string number = (i < 10 ? "00" : "0") + std::to_string(i);
      const std::string who = "thread " + std::to_string(t);
      EXPECT_EQ(countEnding("Log: >", "--" + who + " line " + number), 1);
      // The first ">" closes the colour tag and the second begins the time prefix.
      EXPECT_EQ(countEnding("Log: <color=#FF0000>>", "--" + who + " colour " + number + "</color>"), 1);
      EXPECT_EQ(std::count(lines.begin(), lines.end(), "Error: " + who + " error " + number), 1);
    }
  }
  EXPECT_EQ(countEnding("Log: >", "--main line 039"), 1);
}

}  // namespace
}  // namespace kingdoms
