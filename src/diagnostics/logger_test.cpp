/*
 * Checks the text and level that the Logger calls deliver to the platform log. The fixture
 * subscribes on the test's own thread and collects the delivered lines in lines_, which the tests
 * compare after each call or group of calls. Lines with a time prefix are checked against the
 * clock read just before and just after the call. Stack traces and the heap figure vary between
 * runs, so only their form, order or growth is tested.
 */
#include "diagnostics/logger.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <thread>
#include <vector>

#include "diagnostics/date_time_text.h"
#include "platform/device/platform_log.h"

namespace kingdoms {
namespace {

struct Line {
  std::string text;
  LogType type;
};

class LoggerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The main thread setting is process-wide, so each test claims it for its own thread before it
    // subscribes.
    PlatformLog::SetMainThread(std::this_thread::get_id());
    PlatformLog::SetEchoToStderr(false);
    subscription_ = PlatformLog::Subscribe([this](const std::string& text, const std::string&, LogType type) {
      lines_.push_back({text, type});
    });
  }
  void TearDown() override { PlatformLog::Unsubscribe(subscription_); }

  static std::string NowText() {
    std::string text;
    AppendDateTimeText(text, LocalNow());
    return text;
  }

  // The message after the ">date--" prefix, checking that the date is the time of the call.
  static std::string AfterTimePrefix(const std::string& line, const std::string& before, const std::string& after) {
    // Two times are accepted because the second may change during the call; a line matching
    // neither is reported as a failure.
    const std::string prefixBefore = ">" + before + "--";
    const std::string prefixAfter = ">" + after + "--";
    if (line.rfind(prefixBefore, 0) == 0) return line.substr(prefixBefore.size());
    if (line.rfind(prefixAfter, 0) == 0) return line.substr(prefixAfter.size());
    ADD_FAILURE() << "no time prefix of the call in: " << line;
    return {};
  }

  int subscription_ = 0;
  std::vector<Line> lines_;
};

TEST_F(LoggerTest, LogPrefixesTimeAndFormatsOnlyWithArguments) {
  struct Case {
    const char* format;
    std::vector<FormatArg> args;
    std::optional<std::string> message;  // absent: nothing is written
  };
  // Without arguments "{0}" stays literal. With arguments, an index past the last one or a stray
  // brace refuses the whole line, so nothing is written.
  const std::vector<Case> cases = {
      {"{0}", {}, "{0}"},
      {"a{0}", {5}, "a5"},
      {"{0:D2}:{1}", {7, "x"}, "07:x"},
      {"{1}", {5}, std::nullopt},
      {"stray }", {5}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    lines_.clear();
    const std::string before = NowText();
    Logger::LogArgs(c.format, c.args);
    const std::string after = NowText();
    if (!c.message) {
      EXPECT_TRUE(lines_.empty());
      continue;
    }
    ASSERT_EQ(lines_.size(), 1u);
    EXPECT_EQ(lines_[0].type, LogType::Log);
    EXPECT_EQ(AfterTimePrefix(lines_[0].text, before, after), *c.message);
  }
}

TEST_F(LoggerTest, LogColorWrapsPrefixedLineInColorTag) {
  struct Case {
    Logger::Color color;
    const char* tag;
  };
  // Channels are clamped to 0..1, scaled to 255 and rounded: 0.5 gives 127.5, then 128, hence 80.
  // NaN counts as 0, and alpha does not appear in the tag.
  const Case cases[] = {
      {{1.0f, 0.5f, 0.0f, 0.25f}, "<color=#FF8000>"},
      {{2.0f, -1.0f, std::nanf(""), 1.0f}, "<color=#FF0000>"},
      {{0.1f, 0.2f, 0.3f, 1.0f}, "<color=#1A334D>"},
  };
  for (const Case& c : cases) {
    lines_.clear();
    const std::string before = NowText();
    Logger::LogColor(c.color, "x{0}", 1);
    const std::string after = NowText();
    ASSERT_EQ(lines_.size(), 1u);
    const std::string& line = lines_[0].text;
    ASSERT_EQ(line.rfind(c.tag, 0), 0u) << line;
    // The tag encloses the time prefix too, so it is cut off first; the closing tag stays at the
    // end of the message.
    EXPECT_EQ(AfterTimePrefix(line.substr(std::strlen(c.tag)), before, after), "x1</color>");
  }
  lines_.clear();
  // Two placeholders with one argument are refused, and no empty pair of colour tags may be left
  // behind.
  Logger::LogColor({}, "{0} {1}", 1);
  EXPECT_TRUE(lines_.empty());
}

TEST_F(LoggerTest, ErrorFormsWriteWithoutPrefixAtErrorLevel) {
  Logger::LogError("{0} as is");
  // 2.25 is exact in binary, so "2.3" shows that a half is rounded away from zero; rounding to
  // even would give 2.2.
  Logger::LogError("value {0:F1}", 2.25);
  Logger::LogError("{0}{1}", 1);  // refused: nothing
  Logger::Assert(true, "never {0}", 1);
  Logger::Assert(false, "checked {0}", 3);
  Logger::Assert(false, "{2}", 3);  // refused: nothing
  Logger::LogObject(42);
  Logger::LogObject("plain {0}");
  Logger::LogObject(nullptr);
  // No log file writer runs in this test, so the two calls for the main thread add no line.
  Logger::LogToMainThread("dropped {0}", 1);
  Logger::LogErrorToMainThread("dropped");
  // Two errors, one failed assert and three objects make six; the refused, passing and dropped
  // calls add nothing.
  ASSERT_EQ(lines_.size(), 6u);
  EXPECT_EQ(lines_[0].text, "{0} as is");
  EXPECT_EQ(lines_[1].text, "value 2.3");
  EXPECT_EQ(lines_[2].text, "Assert failed! Message:\nchecked 3");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(lines_[i].type, LogType::Error);
  EXPECT_EQ(lines_[3].text, "42");
  EXPECT_EQ(lines_[4].text, "plain {0}");
  EXPECT_EQ(lines_[5].text, "");
  for (int i = 3; i < 6; ++i) EXPECT_EQ(lines_[i].type, LogType::Log);
}

// Splits at CR LF. Text left after the last pair keeps start below the size and fails the check,
// though the lines found are still returned.
std::vector<std::string> SplitTraceLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(text.substr(start, end - start));
  }
  EXPECT_EQ(start, text.size()) << "every line ends with CR LF";
  return lines;
}

// Inlining would remove the frame that the next test looks for by name.
[[gnu::noinline]] void LogTraceFromHelper() {
  Logger::LogStackTrace("from helper");
  asm volatile("");  // keeps the call from becoming a tail call
}

TEST_F(LoggerTest, LogStackTraceStartsAtCallerInnermostFirst) {
  LogTraceFromHelper();
  ASSERT_EQ(lines_.size(), 1u);
  EXPECT_EQ(lines_[0].type, LogType::Error);
  const std::vector<std::string> frames = SplitTraceLines(lines_[0].text);
  // Four lines are the message, the helper, the test body and at least one frame of the test
  // framework.
  ASSERT_GE(frames.size(), 4u);
  EXPECT_EQ(frames[0], "from helper");
  EXPECT_NE(frames[1].find("LogTraceFromHelper"), std::string::npos) << frames[1];
  EXPECT_NE(frames[2].find("LoggerTest_LogStackTraceStartsAtCallerInnermostFirst_Test::TestBody"),
            std::string::npos) << frames[2];
  // A frame line begins with the file name up to the first blank, so this check needs debug
  // information for this file.
  EXPECT_TRUE(frames[1].substr(0, frames[1].find(' ')).ends_with("/logger_test.cpp")) << frames[1];
  for (const std::string& frame : frames) {
    EXPECT_EQ(frame.find("AppendStackTrace"), std::string::npos) << frame;
    EXPECT_EQ(frame.find("Logger::LogStackTrace"), std::string::npos) << frame;
  }
  // Frames without debug information have an empty file name: the line starts with the blank.
  EXPECT_TRUE(std::any_of(frames.begin() + 1, frames.end(), [](const std::string& f) { return f.starts_with(' '); }));
}

TEST_F(LoggerTest, UseMemoryReportsWholeMegabytesOfHeapInUse) {
  const std::regex form("[0-9]+ mb");
  const std::string idle = Logger::UseMemory();
  ASSERT_TRUE(std::regex_match(idle, form)) << idle;
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's allocator does not show in the allocator statistics";
#else
  constexpr size_t kBlock = 64u << 20;
  // The volatile pointer keeps the compiler from removing an allocation whose contents are never
  // read.
  void* volatile block = std::malloc(kBlock);
  ASSERT_NE(block, nullptr);
  std::memset(block, 1, kBlock);
  const std::string busy = Logger::UseMemory();
  std::free(block);
  // std::stoul stops at the blank before "mb". The block is 64 MB, and asking for 63 leaves one
  // for other changes in the heap.
  EXPECT_GE(std::stoul(busy) - std::stoul(idle), 63u) << idle << " -> " << busy;
#endif
}

}  // namespace
}  // namespace kingdoms
