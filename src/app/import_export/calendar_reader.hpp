#pragma once

#include <string_view>

#include "app/import_export/imported_events.hpp"
#include "state/error.hpp"
#include "state/zones.hpp"

// Reads the events of an iCalendar file (RFC 5545): one imported event per VEVENT that has a
// start time. Times in UTC, floating (read in floatingZone, the schedule's zone) or with a TZID
// that one of the file's VTIMEZONE components defines, through its STANDARD and DAYLIGHT rules.
// All-day, cancelled and repeating events, events without a start and times in a zone the file
// does not define are left out with their reason. A file that is not a calendar at all, or whose
// structure is broken, fails with "line N: what is wrong".
namespace vantreo {

Result<ImportedFile> readCalendar(std::string_view text, const FixedZone& floatingZone);

}  // namespace vantreo
