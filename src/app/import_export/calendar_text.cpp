/*
 * Turns civil times and event types into the texts of the calendar export; dates and clock times
 * share one helper for zero-padded parts.
 */
#include "app/import_export/calendar_text.hpp"

#include <cstdio>

#include "state/records.hpp"

namespace vantreo {

namespace {

std::string twoDigits(int n) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d", n);
  return text;
}

}  // namespace

std::string calendarDate(const CivilTime& t) {
  char year[32];
  // The sign stands before the four digits, so year -5 reads -0005 and sorts apart from 0005.
  if (t.year < 0) {
    // Subtracting from zero in unsigned arithmetic yields the magnitude even for the lowest signed
    // value, where plain negation would overflow.
    std::snprintf(year, sizeof year, "-%04llu", 0ULL - static_cast<unsigned long long>(t.year));
  } else {
    std::snprintf(year, sizeof year, "%04lld", static_cast<long long>(t.year));
  }
  return std::string(year) + "-" + twoDigits(t.month) + "-" + twoDigits(t.day);
}

std::string clockTime12(const CivilTime& t) {
  // Hour 0 becomes 12 AM, hour 13 becomes 01 PM.
  const int hour12 = t.hour % 12 == 0 ? 12 : t.hour % 12;
  return twoDigits(hour12) + ":" + twoDigits(t.minute) + (t.hour < 12 ? " AM" : " PM");
}

std::string_view calendarCategory(std::int64_t type) { return type == kOrgaEvent ? "Organizational" : "Track"; }

}  // namespace vantreo
