/*
 * Formats a tagged log line, hands it to syslog when forwarding is on, and keeps it in a bounded
 * queue shared by the whole process, with a mutex around the queue and an atomic flag for
 * forwarding.
 */
#include "platform/device/system_log.h"

#include <syslog.h>

#include <atomic>
#include <deque>
#include <mutex>

namespace kingdoms {
namespace {

struct SystemLogState {
  std::mutex mutex;
  std::deque<std::string> lines;
  std::atomic<bool> forward{false};
};

SystemLogState& State() {
  static SystemLogState state;
  return state;
}

}  // namespace

void SystemLog::Write(std::string_view tag, std::string_view text) {
  SystemLogState& state = State();
  std::string line;
  line.reserve(tag.size() + 2 + text.size());
  line.append(tag).append(": ").append(text);
  // The fixed "%s" format keeps percent signs in the text from being read as conversions. The call
  // comes before the lock, so a slow syslog does not hold up other threads.
  if (state.forward.load()) syslog(LOG_INFO, "%s", line.c_str());
  std::lock_guard lock(state.mutex);
  state.lines.push_back(std::move(line));
  // Each call adds one line, so dropping one is enough: the 1001st push removes the oldest and
  // leaves 1000.
  if (state.lines.size() > kKeptLines) state.lines.pop_front();
}

std::vector<std::string> SystemLog::RecentLines() {
  SystemLogState& state = State();
  std::lock_guard lock(state.mutex);
  return {state.lines.begin(), state.lines.end()};
}

void SystemLog::Clear() {
  SystemLogState& state = State();
  std::lock_guard lock(state.mutex);
  state.lines.clear();
}

void SystemLog::SetForwardToSyslog(bool forward) { State().forward.store(forward); }

}  // namespace kingdoms
