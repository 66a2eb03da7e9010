/*
 * Reads memory figures by picking one named line out of a /proc text and turning its value into a
 * number. The live readers go through ReadKiBField to the public parser ParseKiBField, which hands
 * the matching line's value to ParseKiBValue. Heap use comes from the allocator instead.
 */
#include "platform/device/device_memory.h"

#include <malloc.h>

#include <charconv>
#include <limits>
#include <string>

#include "platform/device/read_file.h"

namespace kingdoms {
namespace {

// The largest KiB count whose byte count still fits in 64 bits: 18014398509481983.
constexpr std::uint64_t kMaxKiB = std::numeric_limits<std::uint64_t>::max() / 1024;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && (IsBlank(s.back()) || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// The value part of one line ("   123 kB"), in KiB; 0 when it is anything else.
std::uint64_t ParseKiBValue(std::string_view value) {
  value = TrimBlanks(value);
  std::uint64_t number = 0;
  // For an unsigned type from_chars accepts neither a sign nor leading blanks, and it reports
  // overflow as an error, so "-5" and "+5" give 0.
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
  if (error != std::errc() || end == value.data()) return 0;
  // What follows the digits must be empty or exactly "kB": "5 MB" leaves "MB" and gives 0.
  const std::string_view unit = TrimBlanks(value.substr(static_cast<size_t>(end - value.data())));
  if (!unit.empty() && unit != "kB") return 0;
  return number <= kMaxKiB ? number : 0;
}

std::uint64_t ReadKiBField(const std::string& path, std::string_view key) {
  // An unreadable file becomes an empty text, which holds no key and so gives 0.
  return DeviceMemory::ParseKiBField(ReadWholeFile(path).value_or(""), key);
}

}  // namespace

std::uint64_t DeviceMemory::ParseKiBField(std::string_view text, std::string_view key) {
  while (!text.empty()) {
    const size_t lineEnd = text.find('\n');
    const std::string_view line = text.substr(0, lineEnd);
    text = lineEnd == std::string_view::npos ? std::string_view() : text.substr(lineEnd + 1);
    const size_t colon = line.find(':');
    if (colon != std::string_view::npos && line.substr(0, colon) == key) {
      // The first matching line decides, even if its value is unreadable; later duplicates are not
      // tried.
      return ParseKiBValue(line.substr(colon + 1));
    }
  }
  return 0;
}

std::uint64_t DeviceMemory::ProcessResidentKiB() { return ReadKiBField("/proc/self/status", "VmRSS"); }

// The multiplication cannot overflow, because the parser returns nothing above kMaxKiB.
std::uint64_t DeviceMemory::TotalBytes() { return ReadKiBField("/proc/meminfo", "MemTotal") * 1024; }

std::uint64_t DeviceMemory::AvailableBytes() { return ReadKiBField("/proc/meminfo", "MemAvailable") * 1024; }

std::uint64_t DeviceMemory::UsedHeapBytes() {
  const struct mallinfo2 info = ::mallinfo2();
  return static_cast<std::uint64_t>(info.uordblks) + static_cast<std::uint64_t>(info.hblkhd);
}

}  // namespace kingdoms
