// A test helper: records the lines of the platform log while it exists, with the calling thread
// made the log's main thread (subscribers only hear the main thread) and the stderr copy off.
#pragma once

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "platform/device/platform_log.h"

namespace kingdoms {

class LogCapture {
 public:
  struct Line {
    LogType type;
    std::string text;
  };

  LogCapture() {
    PlatformLog::SetMainThread(std::this_thread::get_id());
    PlatformLog::SetEchoToStderr(false);
    id_ = PlatformLog::Subscribe([this](const std::string& text, const std::string&, LogType type) {
      lines_.push_back({type, text});
    });
  }
  ~LogCapture() {
    PlatformLog::Unsubscribe(id_);
    PlatformLog::SetEchoToStderr(true);
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  const std::vector<Line>& Lines() const { return lines_; }
  size_t Count(LogType type) const {
    return static_cast<size_t>(
        std::count_if(lines_.begin(), lines_.end(), [type](const Line& l) { return l.type == type; }));
  }

 private:
  int id_ = 0;
  std::vector<Line> lines_;
};

}  // namespace kingdoms
