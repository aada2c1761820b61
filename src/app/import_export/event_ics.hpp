#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "state/records.hpp"

// The calendar layout of the ICS export: one VCALENDAR, one VEVENT per event, instants in UTC.
namespace vantreo {

// From BEGIN:VCALENDAR to the calendar's name, "<team name> schedule".
std::string eventIcsHeader(std::string_view teamname);

std::string eventIcsFooter();

// Gives the events of a schedule, taken in order, their UIDs. The first event with an id
// gets the id itself (bytes other than letters, digits, "-", "_" and "." percent-encoded),
// a later one with the same id that plus "~2", "~3" and so on; events without an id get
// "~1", "~2" and so on. As "~" never stands in an encoded id, no two UIDs are equal, and
// exporting the same schedule again gives the same UIDs, so a calendar updates its copy.
class EventUids {
 public:
  std::string next(std::string_view id);

 private:
  std::unordered_map<std::string, std::int64_t> seen;
};

// The VEVENT from BEGIN to END; nothing when its start or end (start plus the duration,
// no earlier than the start) lies outside the years 1 to 9999.
std::optional<std::string> eventIcsRecord(const DisplayEvent& event, std::string_view uid, std::string_view stamp);

}  // namespace vantreo
