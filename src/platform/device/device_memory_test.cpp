/*
 * Tests the /proc parser on fixed texts and the live readers on the running machine. The table
 * feeds ParseKiBField a text and a key and expects the value in KiB, with 0 for a missing key or
 * an unreadable value. The live test can only check how the figures relate to each other, since
 * their values differ from machine to machine.
 */
#include "platform/device/device_memory.h"

#include <gtest/gtest.h>

#include <string>

namespace kingdoms {
namespace {

constexpr char kMeminfo[] =
    "MemTotal:       16318412 kB\n"
    "MemFree:         1210788 kB\n"
    "MemAvailable:    9876543 kB\n"
    "HugePages_Total:       0\n"
    "Hugepagesize:       2048 kB\n";

// Here tabs as well as spaces stand before the numbers, so both kinds of blank are exercised.
constexpr char kStatus[] =
    "Name:\tkingdoms\n"
    "VmPeak:\t  301220 kB\n"
    "VmRSS:\t   54321 kB\n"
    "RssAnon:\t   40000 kB\n";

TEST(DeviceMemoryTest, ParsesProcFields) {
  struct Case {
    std::string text;
    std::string key;
    std::uint64_t expected;
  };
  // The limit rows sit on either side of 2^54 KiB: 18014398509481984 * 1024 is exactly 2^64 and no
  // longer fits, while one less does. The last row gives its length of 15 explicitly, because the
  // string would otherwise end at the embedded zero byte.
  const Case cases[] = {
      {kMeminfo, "MemTotal", 16318412},
      {kMeminfo, "MemAvailable", 9876543},
      {kMeminfo, "HugePages_Total", 0},
      {kMeminfo, "Hugepagesize", 2048},
      {kStatus, "VmRSS", 54321},
      {kStatus, "VmPeak", 301220},
      // missing keys and prefixes of keys
      {kMeminfo, "SwapTotal", 0},
      {kMeminfo, "Mem", 0},
      {kMeminfo, "MemTotal ", 0},
      {kStatus, "Rss", 0},
      {"", "MemTotal", 0},
      // odd but readable content
      {"MemTotal:123 kB", "MemTotal", 123},
      {"MemTotal:  77\r\n", "MemTotal", 77},
      {"A: 1 kB\nMemTotal: 5 kB\nMemTotal: 6 kB\n", "MemTotal", 5},
      {"MemTotal: 18014398509481983 kB", "MemTotal", 18014398509481983u},  // largest that fits in bytes
      // unreadable values
      {"MemTotal: 18014398509481984 kB", "MemTotal", 0},
      {"MemTotal: 99999999999999999999999 kB", "MemTotal", 0},
      {"MemTotal: -5 kB", "MemTotal", 0},
      {"MemTotal: +5 kB", "MemTotal", 0},
      {"MemTotal: 5 MB", "MemTotal", 0},
      {"MemTotal: 5kBx", "MemTotal", 0},
      {"MemTotal: kB", "MemTotal", 0},
      {"MemTotal:", "MemTotal", 0},
      {"MemTotal 5 kB", "MemTotal", 0},
      {std::string("MemTotal: 1\0 kB", 15), "MemTotal", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DeviceMemory::ParseKiBField(c.text, c.key), c.expected)
        << "key " << c.key << " in:\n" << c.text;
  }
}

TEST(DeviceMemoryTest, LiveFiguresAreConsistent) {
  const std::uint64_t total = DeviceMemory::TotalBytes();
  EXPECT_GT(total, 0u);
  // The total is a KiB count times 1024, so no remainder is possible.
  EXPECT_EQ(total % 1024, 0u);
  EXPECT_LE(DeviceMemory::AvailableBytes(), total);
  const std::uint64_t rssKiB = DeviceMemory::ProcessResidentKiB();
  EXPECT_GT(rssKiB, 0u);
  // Resident memory is in KiB and the total in bytes, hence the conversion before comparing.
  EXPECT_LT(rssKiB * 1024, total);
}

}  // namespace
}  // namespace kingdoms
