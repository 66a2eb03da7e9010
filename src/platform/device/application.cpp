/*
 * Starts an external program on a checked address and keeps a few process-wide switches. OpenURL
 * first tests the address, then copies the opener's name and passes both to SpawnDetached, which
 * forks twice and learns through a pipe whether the exec worked. The switches are independent
 * atomics in one shared AppState; the opener's name is a string and so has a mutex of its own.
 */
#include "platform/device/application.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string_view>

#include "platform/device/platform_log.h"

namespace kingdoms {
namespace {

struct AppState {
  std::atomic<bool> quitRequested{false};
  std::atomic<bool> isEditor{false};
  std::atomic<bool> runInBackground{false};
  std::atomic<int> sleepTimeout{Application::kSystemSleepSetting};
  std::mutex openerMutex;
  std::string opener = "xdg-open";
};

// A function-local static is built on first use, and the language makes that first use
// thread-safe.
AppState& State() {
  static AppState state;
  return state;
}

void LogError(const std::string& message) { PlatformLog::Write(LogType::Error, "Application: " + message); }

bool IsOpenableAddress(std::string_view url) {
  const bool hasControl = std::any_of(url.begin(), url.end(), [](char c) {
    // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed and would
    // pass for control characters.
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7f;
  });
  if (hasControl) return false;
  const size_t separator = url.find("://");
  if (separator == std::string_view::npos || separator + 3 == url.size()) return false;
  std::string scheme(url.substr(0, separator));
  std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                 [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
  return scheme == "http" || scheme == "https" || scheme == "file";
}

// The int is far smaller than PIPE_BUF, so the pipe takes it in one piece and the reader never
// sees half a number.
void ReportErrno(int fd, int error) { [[maybe_unused]] const ssize_t n = ::write(fd, &error, sizeof error); }

// Between fork and exec only async-signal-safe calls: fork, execvp, write, _exit.
[[noreturn]] void RunOpenerChild(char* const argv[], int errorFd) {
  const pid_t grandchild = ::fork();
  if (grandchild == 0) {
    ::execvp(argv[0], argv);
    // Reached only when execvp fails, since a successful exec does not return.
    ReportErrno(errorFd, errno);
    ::_exit(127);
  }
  if (grandchild < 0) ReportErrno(errorFd, errno);
  ::_exit(0);
}

// Starts the opener as a grandchild: the intermediate child exits at once and is reaped here, the
// opener is handed to the system's reaper. A close-on-exec pipe reports a failed exec back; it
// reaches end-of-file when the exec succeeded. Returns 0 or the errno of the failure.
int SpawnDetached(const std::string& program, const std::string& argument) {
  // Built before the fork, so the child need not allocate. The pointers refer to the caller's
  // strings, and the null ends the list for execvp.
  std::array<char*, 3> argv{const_cast<char*>(program.c_str()), const_cast<char*>(argument.c_str()), nullptr};
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return errno;
  const pid_t child = ::fork();
  if (child == 0) RunOpenerChild(argv.data(), fds[1]);
  // Saved at once because the close below may overwrite errno. The parent must also close its
  // write end, or the read further down would never see end-of-file.
  const int forkError = errno;
  ::close(fds[1]);
  if (child < 0) {
    ::close(fds[0]);
    return forkError;
  }
  // Waits only for the intermediate child, which exits right after its own fork; a signal merely
  // restarts the wait.
  while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
  }
  int error = 0;
  ssize_t n;
  while ((n = ::read(fds[0], &error, sizeof error)) < 0 && errno == EINTR) {
  }
  ::close(fds[0]);
  // A full int is the errno sent by the child or grandchild; end-of-file gives n = 0, which means
  // the opener started.
  return n == static_cast<ssize_t>(sizeof error) ? error : 0;
}

}  // namespace

void Application::Quit() { State().quitRequested.store(true); }
bool Application::IsQuitRequested() { return State().quitRequested.load(); }
void Application::ClearQuitRequest() { State().quitRequested.store(false); }

bool Application::OpenURL(const std::string& url) {
  if (!IsOpenableAddress(url)) {
    LogError("OpenURL refused an address that is not an http, https or file address");
    return false;
  }
  const std::string program = UrlOpener();
  if (const int error = SpawnDetached(program, url); error != 0) {
    LogError("OpenURL cannot start " + program + ": " + std::strerror(error));
    return false;
  }
  return true;
}

void Application::SetUrlOpener(std::string program) {
  AppState& state = State();
  std::lock_guard lock(state.openerMutex);
  state.opener = std::move(program);
}

// Returns a copy, since a reference would be read after the lock is released.
std::string Application::UrlOpener() {
  AppState& state = State();
  std::lock_guard lock(state.openerMutex);
  return state.opener;
}

bool Application::IsEditor() { return State().isEditor.load(); }
void Application::SetIsEditor(bool isEditor) { State().isEditor.store(isEditor); }

bool Application::RunInBackground() { return State().runInBackground.load(); }
void Application::SetRunInBackground(bool run) { State().runInBackground.store(run); }

int Application::SleepTimeout() { return State().sleepTimeout.load(); }
void Application::SetSleepTimeout(int timeout) { State().sleepTimeout.store(timeout); }

}  // namespace kingdoms
