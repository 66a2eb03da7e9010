/*
 * Checks the date-and-time text against fixed calendar times, so that no case depends on the
 * clock.
 */
#include "diagnostics/date_time_text.h"

#include <gtest/gtest.h>

namespace kingdoms {
namespace {

std::tm At(int year, int month, int day, int hour, int minute, int second) {
  std::tm time{};
  // std::tm counts years from 1900 and months from 0, so 2024 and 3 are stored as 124 and 2.
  time.tm_year = year - 1900;
  time.tm_mon = month - 1;
  time.tm_mday = day;
  time.tm_hour = hour;
  time.tm_min = minute;
  time.tm_sec = second;
  return time;
}

TEST(DateTimeTextTest, WritesGeneralFormWithoutLeadingZerosInDateAndHour) {
  struct Case {
    std::tm time;
    const char* expected;
  };
  const Case cases[] = {
      {At(2024, 3, 7, 9, 5, 3), "2024/3/7 9:05:03"},
      {At(2024, 12, 31, 23, 59, 59), "2024/12/31 23:59:59"},
      {At(2000, 1, 1, 0, 0, 0), "2000/1/1 0:00:00"},
  };
  for (const Case& c : cases) {
    // Text already present shows that the call appends rather than replaces.
    std::string out = "at ";
    AppendDateTimeText(out, c.time);
    EXPECT_EQ(out, std::string("at ") + c.expected);
  }
}

}  // namespace
}  // namespace kingdoms
