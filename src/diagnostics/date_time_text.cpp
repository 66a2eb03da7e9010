/*
 * Builds the text field by field on the end of the caller's string, so what it already holds
 * stays; the local-time form reads the clock once and formats that one reading.
 */
#include "diagnostics/date_time_text.h"

#include <array>
#include <charconv>
#include <chrono>

namespace kingdoms {
namespace {

void AppendNumber(std::string& out, int value, int minDigits) {
  std::array<char, 16> buffer;
  const auto end = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value).ptr;
  const auto length = static_cast<int>(end - buffer.data());
  // Counts characters, so 5 at minDigits 2 becomes "05" while 59 is left alone.
  if (length < minDigits) out.append(static_cast<size_t>(minDigits - length), '0');
  out.append(buffer.data(), end);
}

}  // namespace

void AppendDateTimeText(std::string& out, const std::tm& time) {
  AppendNumber(out, time.tm_year + 1900, 1);
  out += '/';
  AppendNumber(out, time.tm_mon + 1, 1);
  out += '/';
  AppendNumber(out, time.tm_mday, 1);
  out += ' ';
  AppendNumber(out, time.tm_hour, 1);
  out += ':';
  AppendNumber(out, time.tm_min, 2);
  out += ':';
  AppendNumber(out, time.tm_sec, 2);
}

std::tm LocalNow() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm local{};
  // Fills the caller's struct instead of the shared static one of localtime, which another thread
  // could overwrite.
  localtime_r(&now, &local);
  return local;
}

void AppendLocalDateTimeText(std::string& out) { AppendDateTimeText(out, LocalNow()); }

}  // namespace kingdoms
