#pragma once

#include <string>

#include "state/records.hpp"
#include "state/zones.hpp"

// The calendar-import layout of the CSV export: nine columns, one record per event.
namespace vantreo {

std::string eventCsvHeader();

// Start and end (start plus duration, clamped at the ends of the time line) in the zone.
std::string eventCsvRecord(const DisplayEvent& event, const FixedZone& zone);

}  // namespace vantreo
