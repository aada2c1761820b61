/*
 * Checks the text of clock times and dates against tables of cases. Each case fills in just the
 * CivilTime fields under test and leaves the others at their defaults.
 */
#include "app/import_export/calendar_text.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace vantreo {
namespace {

// Hours 0 and 12 both print as 12, so AM or PM has to come from the hour itself: 0:30 is 12:30 AM,
// 12:05 is 12:05 PM.
TEST(CalendarText, WritesTheTwelveHourClock) {
  const struct {
    int hour;
    int minute;
    const char* text;
  } cases[] = {
      {0, 0, "12:00 AM"},  {0, 30, "12:30 AM"},  {1, 5, "01:05 AM"},  {11, 59, "11:59 AM"},
      {12, 0, "12:00 PM"}, {12, 5, "12:05 PM"},  {13, 0, "01:00 PM"}, {23, 59, "11:59 PM"},
  };
  for (const auto& c : cases) {
    CivilTime t;
    t.hour = c.hour;
    t.minute = c.minute;
    EXPECT_EQ(clockTime12(t), c.text) << c.hour << ":" << c.minute;
  }
}

// The sign stands outside the padding, so -5 becomes -0005. The smallest int64 has no positive
// counterpart, so negating the year would overflow.
TEST(CalendarText, WritesTheYearWithAtLeastFourDigits) {
  const struct {
    std::int64_t year;
    int month;
    int day;
    const char* text;
  } cases[] = {
      {2025, 3, 7, "2025-03-07"},
      {999, 12, 31, "0999-12-31"},
      {0, 1, 1, "0000-01-01"},
      {12345, 10, 10, "12345-10-10"},
      {-5, 2, 1, "-0005-02-01"},
      {std::numeric_limits<std::int64_t>::min(), 1, 1, "-9223372036854775808-01-01"},
  };
  for (const auto& c : cases) {
    CivilTime t;
    t.year = c.year;
    t.month = c.month;
    t.day = c.day;
    EXPECT_EQ(calendarDate(t), c.text);
  }
}

}  // namespace
}  // namespace vantreo
