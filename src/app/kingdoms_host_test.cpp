// The kingdoms host run as a user runs it: its options, its data folder, its log at exit and its
// end on SIGINT and SIGTERM.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "app/run_program.h"
#include "platform/device/scoped_temp_folder.h"

namespace kingdoms {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using testing::RunProgram;
using testing::StartedProgram;

// The text of every log file in `folder` (there is one per day).
std::string LogText(const std::string& folder) {
  std::string text;
  // With an error code, a folder that does not exist yet gives an empty loop instead of an
  // exception, and the answer is an empty text. The signal test relies on this while it polls for
  // a log the host has still to create.
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    if (!entry.path().filename().string().starts_with("log-")) continue;
    std::ifstream in(entry.path());
    std::stringstream s;
    s << in.rdbuf();
    text += s.str();
  }
  return text;
}

TEST(KingdomsHost, RefusesOptionsThatWouldRunForeverUnthrottledOrInTheRoot) {
  ScopedTempFolder folder;
  struct Case {
    std::vector<std::string> args;
    std::string line;
  };
  const Case cases[] = {
      {{"--seconds", "-1"}, "--seconds: must be 0 or more"},
      {{"--fps", "-5"}, "--fps: must be 0 or more"},
      {{"--data-dir", ""}, "--data-dir: the path is empty"},
      {{"--frame-rate", "3"}, "were not expected: 3 --frame-rate"},
      {{"--frames", "3"}, "--frames requires --screenshot"},
      {{"--screenshot", "a.png", "--window"}, "--screenshot excludes --window"},
      {{"--screen", "wide"}, "--screen wants WIDTHxHEIGHT"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {KINGDOMS_HOST_PROGRAM};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // HOME points into the temporary folder, so that a data folder made at the default place would
    // be found by the check for .local below.
    const auto run = RunProgram(args, folder.Path(), {"HOME=" + folder.Path(), "XDG_DATA_HOME"});
    // This is kUsage of the host: main turns the parser's own error codes into it.
    EXPECT_EQ(run.exitCode, 2) << c.line;
    EXPECT_THAT(run.output, HasSubstr(c.line));
    EXPECT_FALSE(fs::exists(folder.Path() + "/.local")) << c.line << ": nothing is written";
  }
}

TEST(KingdomsHost, VersionAndHelpWithDefaults) {
  const auto version = RunProgram({KINGDOMS_HOST_PROGRAM, "--version"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_THAT(version.output, ::testing::StartsWith("kingdoms "));
  const auto help = RunProgram({KINGDOMS_HOST_PROGRAM, "--help"});
  EXPECT_EQ(help.exitCode, 0);
  // The defaults of --seconds and --fps, which the help shows because main has CLI11 capture the
  // default of each option.
  EXPECT_THAT(help.output, HasSubstr("=3"));
  EXPECT_THAT(help.output, HasSubstr("=60"));
}

TEST(KingdomsHost, AShortRunLeavesItsWholeLogAndARelativeXdgDataHomeIsIgnored) {
  ScopedTempFolder folder;
  // At the default 60 frames per second, 0.05 s is about three frames, enough to pass through the
  // loop and its normal end.
  const auto run = RunProgram({KINGDOMS_HOST_PROGRAM, "--seconds", "0.05"}, folder.Path(),
                              {"HOME=" + folder.Path(), "XDG_DATA_HOME=relative/data"});
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_FALSE(fs::exists(folder.Path() + "/relative"));
  // With the relative folder ignored, the data path falls back to .local/share below HOME.
  const std::string log = LogText(folder.Path() + "/.local/share/kingdoms/kingdoms");
  EXPECT_THAT(log, HasSubstr("kingdoms host started"));
  // RunHost logs this record after the frame loop and writes the waiting records right after it,
  // so finding it in the file shows that this last write took place.
  EXPECT_THAT(log, HasSubstr("kingdoms host ends after")) << "the last records are written at exit";
}

TEST(KingdomsHost, SigintAndSigtermEndTheRunThroughTheNormalQuit) {
  for (const int signal : {SIGINT, SIGTERM}) {
    // Each signal gets a new folder; otherwise the first run's log would satisfy the wait of the
    // second before its host was ready.
    ScopedTempFolder folder;
    // A run time of 0 means no limit, so a normal end can only come from the signal.
    StartedProgram host({KINGDOMS_HOST_PROGRAM, "--seconds", "0", "--data-dir", folder.Path() + "/data"},
                        folder.Path(), {});
    // The process is waited for, not its frames: the log file appears once the host is set up.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The host installs its signal handlers before it logs this line, so a signal sent once the
    // line is seen cannot kill it by default action. After 20 seconds the signal is sent anyway
    // and the checks below report what happened.
    while (LogText(folder.Path() + "/data").find("kingdoms host started") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    host.Signal(signal);
    const auto run = host.Wait();
    // Zero means that the process ended by itself and was not killed by the signal.
    EXPECT_EQ(run.signal, 0) << "signal " << signal;
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_THAT(run.output, HasSubstr("ran "));
    // QuitOnSignal writes this with the signal's number, for example 15 for SIGTERM, which shows
    // that the quit went through the frame loop.
    EXPECT_THAT(LogText(folder.Path() + "/data"), HasSubstr("kingdoms host quits on signal " + std::to_string(signal)));
  }
}

}  // namespace
}  // namespace kingdoms
