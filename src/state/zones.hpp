#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "state/records.hpp"

// Time-zone labels ("UTC", "UTC+5", "UTC-3:30"), display texts and the display form of events.
namespace vantreo {

// A fixed offset from UTC, east positive. Labels that do not parse stand for UTC.
struct FixedZone {
  std::string name = "UTC";
  std::int32_t offsetSeconds = 0;
  bool operator==(const FixedZone&) const = default;
};

// The offsets a label may stand for, in minutes east of UTC.
inline constexpr std::int64_t kWestMostMinutes = -12 * 60;
inline constexpr std::int64_t kEastMostMinutes = 14 * 60;

// "UTC", a sign, the hours in decimal digits (leading zeros allowed), optionally ":" and exactly
// two digits of minutes 00..59; the whole offset within -12:00..+14:00. Never fails: anything
// else gives UTC. The sign covers the minutes too: "UTC-0:30" is half an hour west.
FixedZone parseUtcOffset(std::string_view label);

// The test of SetTimezone: exactly "UTC", or a label that parses to an offset as above.
bool isValidTimezone(std::string_view label);

// "UTC" for 0, else "UTC", the sign and the hours without leading zeros, and ":MM" only when the
// minutes are not 0 (-210 gives "UTC-3:30", -30 gives "UTC-0:30", 300 gives "UTC+5").
std::string offsetLabel(std::int64_t minutesEast);

// The label of the computer's present UTC offset, rounded to the minute (+5:30 gives UTC+5:30).
std::string systemUtcOffset();

// The offered labels: the 27 whole hours from UTC-12 to UTC+14 and the offsets with minutes in
// use in the world, ascending by offset.
std::vector<std::string> availableTimezones();

// A calendar date and time of day in a zone. Negative time stamps count backwards correctly.
struct CivilTime {
  std::int64_t year = 1970;
  int month = 1;  // 1..12
  int day = 1;    // 1..31
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
  bool operator==(const CivilTime&) const = default;
};
CivilTime civilTime(std::int64_t ms, const FixedZone& zone);

// "DD.MM.YYYY" and "HH:MM" (seconds dropped, never rounded into the minute).
std::string formatDate(std::int64_t ms, const FixedZone& zone);
std::string formatTime(std::int64_t ms, const FixedZone& zone);

// duration / 60000, truncated toward zero.
std::int64_t durationMinutes(std::int64_t duration);

DisplayEvent toDisplayEvent(const Event& event, const FixedZone& zone);

// The id of the first event of the type (in list order) that has not ended at effectiveNow:
// startTime + duration >= effectiveNow (saturating). Empty when there is none.
std::string nextEventId(const std::vector<Event>& events, std::int64_t type, std::int64_t effectiveNow);

}  // namespace vantreo
