/*
 * Checks that no record is lost or torn when four threads post while the main thread keeps writing
 * batches. The posted text names its thread, so counting the last field of each line gives the
 * records per thread.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "diagnostics/date_time_text.h"
#include "diagnostics/logger_helper.h"
#include "platform/core/core_test_support.h"
#include "platform/device/app_folders.h"
#include "platform/device/application.h"
#include "platform/device/scoped_temp_folder.h"

namespace kingdoms {
namespace {

TEST(LoggerHelperThreaded, RecordsFromManyThreadsAllArriveWhileFramesRun) {
  ScopedTempFolder folder;
  const std::string previous = AppFolders::PersistentDataPath();
  AppFolders::SetPersistentDataPath(folder.Path());
  Application::SetIsEditor(false);
  PlatformLog::SetMainThread(std::this_thread::get_id());
  PlatformLog::SetEchoToStderr(false);
  constexpr int kThreads = 4;
  constexpr int kPerThread = 2000;
  {
    Player player;
    // The writer must exist before the threads start, since records posted without one are
    // dropped.
    LoggerHelper::Instance();
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([t] {
        for (int i = 0; i < kPerThread; ++i) LoggerHelper::PostToRunningWriter(3, "t" + std::to_string(t));
      });
    }
    std::atomic<bool> done{false};
    // Joining happens on a separate thread so that this one can go on running frames while the
    // others post.
    std::thread joiner([&] {
      for (auto& th : threads) th.join();
      done = true;
    });
    while (!done) player.Step(0.3);
    joiner.join();
    // Another 0.9 s guarantees one more batch for records queued after the last one. Leaving the
    // block then destroys the player before the file is read.
    player.StepFrames(3, 0.3);
  }
  const std::tm now = LocalNow();
  std::ifstream in(LoggerHelper::LogFilePath(folder.Path(), now.tm_year + 1900, now.tm_mon + 1, now.tm_mday));
  std::map<std::string, int> perThread;
  // A line ending in "|L|t2" counts for "t2"; a torn or mixed line would add another key or spoil
  // a count.
  for (std::string line; std::getline(in, line);) ++perThread[line.substr(line.rfind('|') + 1)];
  ASSERT_EQ(perThread.size(), static_cast<size_t>(kThreads));
  for (const auto& [name, count] : perThread) EXPECT_EQ(count, kPerThread) << name;
  AppFolders::SetPersistentDataPath(previous);
  PlatformLog::SetEchoToStderr(true);
}

}  // namespace
}  // namespace kingdoms
