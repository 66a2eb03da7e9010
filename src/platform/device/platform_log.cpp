/*
 * Takes each line through the on/off switch, then to stderr, the system log and, on the main
 * thread, the subscribers. The functions share one LogState, built on first use. Its switches are
 * atomics and the main thread's identity has its own mutex, while the subscription list has no
 * lock and relies on staying with one thread.
 */
#include "platform/device/platform_log.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <vector>

#include "platform/device/system_log.h"

namespace kingdoms {
namespace {

struct Subscription {
  int id;
  PlatformLog::Handler handler;
};

struct LogState {
  std::atomic<bool> enabled{true};
  std::atomic<bool> echo{true};
  std::mutex mainThreadMutex;
  std::thread::id mainThread;
  bool mainThreadSet = false;
  // Main thread only.
  std::vector<Subscription> subscriptions;
  int nextId = 1;
  std::mutex stderrMutex;
};

LogState& State() {
  static LogState state;
  return state;
}

const char* LevelName(LogType type) {
  switch (type) {
    case LogType::Error: return "Error";
    case LogType::Assert: return "Assert";
    case LogType::Warning: return "Warning";
    case LogType::Log: return "Log";
    case LogType::Exception: return "Exception";
  }
  return "Log";
}

}  // namespace

void PlatformLog::Write(LogType type, std::string_view message, std::string_view stackTrace) {
  LogState& state = State();
  if (!state.enabled.load(std::memory_order_relaxed)) return;
  if (state.echo.load(std::memory_order_relaxed)) {
    // Released before the handlers run, so a handler that logs can enter Write again without
    // blocking on this non-recursive mutex.
    std::lock_guard lock(state.stderrMutex);
    // The precision bounds the text because a string_view need not end in a NUL.
    std::fprintf(stderr, "[%s] %.*s\n", LevelName(type), static_cast<int>(message.size()), message.data());
  }
  SystemLog::Write(LevelName(type), message);
  if (!IsMainThread()) return;
  // Copy the list: a handler may subscribe or unsubscribe while it runs.
  std::vector<Subscription> current = state.subscriptions;
  const std::string condition(message);
  const std::string trace(stackTrace);
  for (const Subscription& s : current) {
    // The copy may hold handlers removed since it was made, so each id is looked up in the live
    // list. If A removes B, B is skipped; a handler added meanwhile first hears the next line.
    const bool stillSubscribed = std::any_of(state.subscriptions.begin(), state.subscriptions.end(),
                                             [&](const Subscription& x) { return x.id == s.id; });
    if (stillSubscribed) s.handler(condition, trace, type);
  }
}

void PlatformLog::SetEnabled(bool enabled) { State().enabled.store(enabled); }
bool PlatformLog::IsEnabled() { return State().enabled.load(); }

int PlatformLog::Subscribe(Handler handler) {
  LogState& state = State();
  // Ids count up from 1, so 0 matches no subscription.
  const int id = state.nextId++;
  state.subscriptions.push_back({id, std::move(handler)});
  return id;
}

void PlatformLog::Unsubscribe(int id) {
  auto& subs = State().subscriptions;
  subs.erase(std::remove_if(subs.begin(), subs.end(), [id](const Subscription& s) { return s.id == id; }),
             subs.end());
}

void PlatformLog::SetMainThread(std::thread::id id) {
  LogState& state = State();
  std::lock_guard lock(state.mainThreadMutex);
  state.mainThread = id;
  state.mainThreadSet = true;
}

bool PlatformLog::IsMainThread() {
  LogState& state = State();
  std::lock_guard lock(state.mainThreadMutex);
  // The check and the claim share one lock, so two threads cannot both become the main thread.
  if (!state.mainThreadSet) {
    state.mainThread = std::this_thread::get_id();
    state.mainThreadSet = true;
  }
  return state.mainThread == std::this_thread::get_id();
}

void PlatformLog::SetEchoToStderr(bool echo) { State().echo.store(echo); }

}  // namespace kingdoms
