#include "platform/device/application.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/device/log_capture.h"
#include "platform/device/scoped_temp_folder.h"

namespace kingdoms {
namespace {

namespace fs = std::filesystem;

// The processes whose parent is this process.
int CountChildren() {
  int count = 0;
  const std::string self = std::to_string(::getpid());
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc", ec)) {
    std::ifstream in(entry.path() / "stat");
    std::string stat;
    if (!std::getline(in, stat)) continue;
    // "pid (name) state ppid ...": the name may hold spaces and parentheses.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::string state;
    std::string ppid;
    std::istringstream fields(stat.substr(close + 1));
    if (fields >> state >> ppid && ppid == self) ++count;
  }
  return count;
}

// Starts OpenURL with a recorder program as the opener. The recorder writes the number of its
// arguments and the arguments (each ended by a NUL) into a FIFO that the test reads.
class OpenUrlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(temp_.Path().empty());
    fifo_ = temp_.Path() + "/record.fifo";
    ASSERT_EQ(::mkfifo(fifo_.c_str(), 0600), 0);
    recorder_ = temp_.Path() + "/recorder";
    std::ofstream(recorder_) << "#!/bin/sh\n"
                             << "{ printf '%s\\n' \"$#\"; "
                             << "for a in \"$@\"; do printf '%s\\0' \"$a\"; done; } > '" << fifo_ << "'\n";
    fs::permissions(recorder_, fs::perms::owner_all);
    Application::SetUrlOpener(recorder_);
  }
  void TearDown() override { Application::SetUrlOpener("xdg-open"); }

  // Opens the FIFO before the recorder starts, so that reading cannot miss it.
  int OpenFifo() const { return ::open(fifo_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC); }

  // Everything the recorder wrote, or nothing when it has not finished within the limit (a
  // guard against a hanging test, not a timing target).
  static std::optional<std::string> ReadRecord(int fd) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    std::string record;
    char buffer[4096];
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) return std::nullopt;
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n > 0) record.append(buffer, static_cast<size_t>(n));
      if (n == 0) return record;  // the writer has come and gone
    }
  }

  ScopedTempFolder temp_;
  std::string fifo_;
  std::string recorder_;
};

TEST_F(OpenUrlTest, AddressReachesTheOpenerAsOneUnchangedArgument) {
  const std::string pwned = temp_.Path() + "/pwned";
  const std::string cases[] = {
      "http://x/;touch${IFS}" + pwned,
      "https://x/a b?c=$(touch " + pwned + ")&d='\"`touch " + pwned + "`",
      "http://x/ | touch " + pwned + " && echo > " + pwned,
      "file:///tmp/My Files/report*.html",
      "HTTPS://Example.com/%20-n",
  };
  for (const std::string& url : cases) {
    SCOPED_TRACE(url);
    const int fd = OpenFifo();
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(Application::OpenURL(url));
    const std::optional<std::string> record = ReadRecord(fd);
    ::close(fd);
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(*record, "1\n" + url + std::string(1, '\0'));
  }
  EXPECT_FALSE(fs::exists(pwned));
}

TEST_F(OpenUrlTest, LeavesNoChildProcessBehind) {
  const int fd = OpenFifo();
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(Application::OpenURL("https://example.com/"));
  // The opener is still running (it waits to write to the FIFO), yet it is no child of ours.
  EXPECT_EQ(CountChildren(), 0);
  EXPECT_TRUE(ReadRecord(fd).has_value());
  ::close(fd);
  EXPECT_EQ(CountChildren(), 0);
}

TEST_F(OpenUrlTest, RefusesEverythingButHttpHttpsAndFileAddresses) {
  const std::string cases[] = {
      "",
      "example.com",
      "javascript:alert(1)",
      "ftp://host/file",
      "mailto:someone@example.com",
      "-n",
      "--help http://x/",
      " http://x/",
      "http:/x",
      "http://",
      "httpx://x/",
      "data:text/html,<b>x</b>",
      "http://x/\nfile:///etc/passwd",
      std::string("http://x/\0;id", 13),
  };
  for (const std::string& url : cases) {
    SCOPED_TRACE(url);
    LogCapture log;
    EXPECT_FALSE(Application::OpenURL(url));
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0].type, LogType::Error);
    EXPECT_NE(log.Lines()[0].text.find("refused"), std::string::npos);
  }
}

TEST_F(OpenUrlTest, OpenerThatCannotStartIsAFailure) {
  Application::SetUrlOpener(temp_.Path() + "/no-such-opener");
  LogCapture log;
  EXPECT_FALSE(Application::OpenURL("https://example.com/"));
  EXPECT_EQ(log.Count(LogType::Error), 1u);
  EXPECT_EQ(CountChildren(), 0);
}

TEST(ApplicationTest, QuitIsARequestTheFrameLoopReads) {
  Application::ClearQuitRequest();
  EXPECT_FALSE(Application::IsQuitRequested());
  Application::Quit();
  EXPECT_TRUE(Application::IsQuitRequested());
  Application::ClearQuitRequest();
  EXPECT_FALSE(Application::IsQuitRequested());
}

TEST(ApplicationTest, ShippedProgramsAreNotTheEditor) { EXPECT_FALSE(Application::IsEditor()); }

}  // namespace
}  // namespace kingdoms
