// The date-and-time text of log lines and log file records: the general form "yyyy/M/d H:mm:ss"
// (year, month and day without leading zeros, 24-hour clock), for example "2024/3/7 9:05:03".
//
// Thread-safety: every function may be called from any thread.
#pragma once

#include <ctime>
#include <string>

namespace kingdoms {

// Appends the text of `time` (a broken-down calendar time) to `out`.
void AppendDateTimeText(std::string& out, const std::tm& time);

// Appends the text of the current local time to `out`.
void AppendLocalDateTimeText(std::string& out);

// The current local time as a broken-down calendar time.
std::tm LocalNow();

}  // namespace kingdoms
