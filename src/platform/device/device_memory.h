// Memory figures of the device and of this process, read from /proc and from the allocator.
//
// The live readers never fail: a figure that cannot be read is 0. The parser behind them is a pure
// function over the text of a /proc file, so any content (missing keys, odd spacing, garbage,
// numbers too large) gives a defined answer.
//
// Thread-safety: every function may be called from any thread.
#pragma once

#include <cstdint>
#include <string_view>

namespace kingdoms {

class DeviceMemory {
 public:
  // Resident memory of this process in KiB (VmRSS of /proc/self/status).
  static std::uint64_t ProcessResidentKiB();
  // Memory of the device in bytes (MemTotal and MemAvailable of /proc/meminfo).
  static std::uint64_t TotalBytes();
  static std::uint64_t AvailableBytes();
  // Bytes of heap this process has allocated and not freed (small blocks plus mapped blocks).
  static std::uint64_t UsedHeapBytes();

  // The value of the line "key: <number> kB" (or without a unit) of a /proc status-style text,
  // in KiB. The first line whose name is exactly `key` counts; 0 when there is none or when its
  // value is not a plain non-negative decimal number of KiB that fits, in bytes, in 64 bits.
  static std::uint64_t ParseKiBField(std::string_view text, std::string_view key);
};

}  // namespace kingdoms
