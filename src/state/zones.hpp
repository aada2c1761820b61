#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "state/records.hpp"

// Time-zone labels ("UTC", "UTC+5", "UTC-3"), display texts and the display form of events.
namespace vantreo {

// A fixed offset from UTC, east positive. Labels that do not parse stand for UTC.
struct FixedZone {
  std::string name = "UTC";
  std::int32_t offsetSeconds = 0;
  bool operator==(const FixedZone&) const = default;
};

// Never fails: an empty or unparsable label, or one outside -12..14 hours, gives UTC.
FixedZone parseUtcOffset(std::string_view label);

// The test of SetTimezone: exactly "UTC", or a label that parses to an offset in -12..14.
bool isValidTimezone(std::string_view label);

// "UTC" for 0, "UTC+N" east, "UTC-N" west, no leading zeros.
std::string offsetLabel(std::int64_t hours);

// The label of the computer's present UTC offset, hours truncated toward zero (+5:30 gives UTC+5).
std::string systemUtcOffset();

// The 27 labels from UTC-12 to UTC+14, ascending.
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
