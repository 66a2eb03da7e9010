/*
 * Runs the log file writer against a temporary folder and compares the file it leaves with the
 * expected text. The fixture points the persistent data path at that folder; creating the
 * LoggerHelper instance opens the file, and stepping the player moves the clock and triggers the
 * batches. Folder, editor flag and log switch are shared by the whole process, so they are set
 * before the writer starts and reset afterwards.
 */
#include "diagnostics/logger_helper.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "diagnostics/date_time_text.h"
#include "diagnostics/logger.h"
#include "platform/core/core_test_support.h"
#include "platform/device/app_folders.h"
#include "platform/device/application.h"
#include "platform/device/scoped_temp_folder.h"

namespace kingdoms {
namespace {

namespace fs = std::filesystem;

class LoggerHelperTest : public testing::PlayerTest {
 protected:
  LoggerHelperTest() {
    previousFolder_ = AppFolders::PersistentDataPath();
    AppFolders::SetPersistentDataPath(folder_.Path());
    Application::SetIsEditor(false);
    PlatformLog::SetEnabled(true);
  }
  ~LoggerHelperTest() override {
    // The inherited player outlives folder_, because members go before the base class, so the
    // objects are destroyed by hand here.
    player.world().DestroyEverything();  // the writer closes its file before the folder goes
    AppFolders::SetPersistentDataPath(previousFolder_);
    Application::SetIsEditor(false);
    PlatformLog::SetEnabled(true);
  }

  std::string TodaysFile() const {
    const std::tm now = LocalNow();
    return LoggerHelper::LogFilePath(folder_.Path(), now.tm_year + 1900, now.tm_mon + 1, now.tm_mday);
  }
  static std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    // An empty or absent file inserts nothing and sets only the stream's fail state; the result is
    // then an empty string.
    s << in.rdbuf();
    return s.str();
  }
  // The file with every date and time replaced by "T".
  std::string TodaysRecords() const {
    // Both bars belong to the match, so a date in another form stays in the text and makes the
    // comparison fail.
    static const std::regex dateTime(R"(\|\d{4}/\d{1,2}/\d{1,2} \d{1,2}:\d{2}:\d{2}\|)");
    return std::regex_replace(ReadAll(TodaysFile()), dateTime, "|T|");
  }

  ScopedTempFolder folder_;

 private:
  std::string previousFolder_;
};

TEST(LoggerHelperNames, FileNameAndLevelLetters) {
  EXPECT_EQ(LoggerHelper::LogFilePath("/data", 2024, 3, 7), "/data/log-2024-3-7.txt");
  EXPECT_EQ(LoggerHelper::LogFilePath("/data", 2025, 12, 31), "/data/log-2025-12-31.txt");
  // The numbers are LogType values as plain ints: 0, 1 and 4 share "E", while 7 and -1 stand for
  // types without a letter.
  const std::pair<int, const char*> letters[] = {{0, "E"}, {1, "E"}, {4, "E"}, {2, "W"}, {3, "L"}, {7, ""}, {-1, ""}};
  for (const auto& [type, letter] : letters) EXPECT_STREQ(LoggerHelper::LevelLetter(type), letter) << type;
}

TEST_F(LoggerHelperTest, RecordsLettersAndTheStackTraceRule) {
  LoggerHelper* writer = LoggerHelper::Instance();
  PlatformLog::Write(LogType::Error, "boom", "at Foo()\nat Bar()\n");
  PlatformLog::Write(LogType::Warning, "not in the file");
  PlatformLog::Write(LogType::Log, "hello", "a trace an L record never carries\n");
  writer->LogToMainThread(2, "x");
  writer->LogToMainThread(7, "odd type");
  // Six frames of 0.1 s pass the 0.5 s limit once. The batch writes platform log records before
  // queued ones, which fixes the order expected below.
  player.StepFrames(6, 0.1);
  EXPECT_EQ(TodaysRecords(),
            "[LOG]|T|E|boom\nat Foo()\nat Bar()\n"
            "[LOG]|T|L|hello\n"
            "[LOG]|T|W|x\n"
            "[LOG]|T||odd type\n");
}

TEST_F(LoggerHelperTest, FacadeHandsOtherThreadsTextToTheWriter) {
  LoggerHelper::Instance();
  // The thread is joined before the frames run, so both accepted records are already queued when
  // the batch is written.
  std::thread([] {
    Logger::LogToMainThread("worker {0}", 1);
    Logger::LogErrorToMainThread("worker failed");
    Logger::LogToMainThread("{0}{1}", 1);  // a refused format posts nothing
  }).join();
  player.StepFrames(6, 0.1);
  EXPECT_EQ(TodaysRecords(), "[LOG]|T|L|worker 1\n[LOG]|T|E|worker failed\n");
}

TEST_F(LoggerHelperTest, WritesInBatchesAtMostEveryHalfSecond) {
  LoggerHelper::Instance();
  PlatformLog::Write(LogType::Log, "first");
  player.StepFrames(4, 0.125);  // 0.5 s: not more than the interval yet
  EXPECT_EQ(TodaysRecords(), "");
  // The fifth step brings the clock to 0.625 s, the first value above the interval.
  player.Step(0.125);
  EXPECT_EQ(TodaysRecords(), "[LOG]|T|L|first\n");
  PlatformLog::Write(LogType::Log, "second");
  player.StepFrames(4, 0.125);
  EXPECT_EQ(TodaysRecords(), "[LOG]|T|L|first\n");
  player.Step(0.125);
  EXPECT_EQ(TodaysRecords(), "[LOG]|T|L|first\n[LOG]|T|L|second\n");
}

TEST_F(LoggerHelperTest, StartKeepsTheSevenNewestFilesThenOpensToday) {
  const auto now = fs::file_time_type::clock::now();
  for (int day = 1; day <= 10; ++day) {
    const std::string path = LoggerHelper::LogFilePath(folder_.Path(), 2020, 1, day);
    std::ofstream(path) << "old";
    // Day 1 becomes 240 hours old and day 10 only 24. Sorting by name would put
    // "log-2020-1-10.txt" right after day 1 and delete it, so the test shows that the write time
    // decides.
    fs::last_write_time(path, now - std::chrono::hours(24 * (11 - day)));
  }
  std::ofstream(folder_.Path() + "/notes.txt") << "not a log file";
  // The name fits the log file pattern, but a directory is not a regular file and must be passed
  // over.
  fs::create_directory(folder_.Path() + "/log-sub.txt");

  LoggerHelper::Instance();
  for (int day = 1; day <= 10; ++day) {
    EXPECT_EQ(fs::exists(LoggerHelper::LogFilePath(folder_.Path(), 2020, 1, day)), day > 3) << day;
  }
  EXPECT_TRUE(fs::exists(TodaysFile()));
  EXPECT_TRUE(fs::exists(folder_.Path() + "/notes.txt"));
  EXPECT_TRUE(fs::exists(folder_.Path() + "/log-sub.txt"));
}

TEST_F(LoggerHelperTest, SecondStartOnTheSameDayAppends) {
  LoggerHelper::Instance();
  PlatformLog::Write(LogType::Log, "morning");
  player.StepFrames(6, 0.1);
  // Destroying the object closes the file and ends the subscription, so "between runs" has no
  // receiver. The next Instance() makes a new writer that opens the same file for appending.
  DestroyImmediate(LoggerHelper::Instance()->gameObject());
  PlatformLog::Write(LogType::Log, "between runs");

  LoggerHelper::Instance();
  PlatformLog::Write(LogType::Log, "evening");
  player.StepFrames(6, 0.1);
  EXPECT_EQ(TodaysRecords(), "[LOG]|T|L|morning\n[LOG]|T|L|evening\n");
}

TEST_F(LoggerHelperTest, NothingReachesTheFileWhileTheLogIsSwitchedOff) {
  LoggerHelper* writer = LoggerHelper::Instance();
  // Both ways in are tried: a message through the platform log and one put straight into the
  // queue.
  PlatformLog::SetEnabled(false);
  PlatformLog::Write(LogType::Error, "hidden");
  writer->LogToMainThread(3, "hidden too");
  player.StepFrames(6, 0.1);
  EXPECT_EQ(TodaysRecords(), "");
}

TEST_F(LoggerHelperTest, InsideTheEditorNothingIsWritten) {
  // The flag must be set before Instance(), because Init checks it and returns before opening the
  // file.
  Application::SetIsEditor(true);
  LoggerHelper::Instance();
  PlatformLog::Write(LogType::Error, "editor line");
  player.StepFrames(6, 0.1);
  EXPECT_FALSE(fs::exists(TodaysFile()));
}

TEST_F(LoggerHelperTest, TeardownDropsWaitingEntries) {
  LoggerHelper* writer = LoggerHelper::Instance();
  writer->LogToMainThread(3, "queued");
  // No frame has run, so "queued" still waits in backList and OnDispose clears it unwritten.
  DestroyImmediate(writer->gameObject());
  EXPECT_EQ(TodaysRecords(), "");
  LoggerHelper::PostToRunningWriter(3, "no writer runs: dropped, no crash");
}

TEST_F(LoggerHelperTest, WithoutAFileTheWriterKeepsRunningAndSaysSoOnce) {
  const std::string blocked = folder_.Path() + "/blocked";
  // A regular file at the folder's path makes both creating the folder and opening a log file
  // below it fail.
  std::ofstream(blocked) << "a file where the folder should be";
  AppFolders::SetPersistentDataPath(blocked);
  LoggerHelper::Instance();
  PlatformLog::Write(LogType::Log, "still fine");
  // 1.2 s spans more than one batch interval, so a message repeated with each batch would be
  // counted more than once.
  player.StepFrames(12, 0.1);
  const auto matching = std::count_if(errors.begin(), errors.end(), [](const std::string& e) {
    return e.find("The log file cannot be opened") != std::string::npos;
  });
  EXPECT_EQ(matching, 1);
}

}  // namespace
}  // namespace kingdoms
