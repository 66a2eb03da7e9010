// The device's system log stand-in. On a phone this is the system's log buffer; on a desktop the
// lines go to the host's syslog when the host turns that on, and the most recent lines are kept
// in memory so that tools and tests can read them back.
//
// Thread-safety: every function may be called from any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kingdoms {

class SystemLog {
 public:
  static constexpr size_t kKeptLines = 1000;

  // Appends "tag: text" to the kept lines (oldest dropped beyond kKeptLines).
  static void Write(std::string_view tag, std::string_view text);
  static std::vector<std::string> RecentLines();
  static void Clear();
  static void SetForwardToSyslog(bool forward);
};

}  // namespace kingdoms
