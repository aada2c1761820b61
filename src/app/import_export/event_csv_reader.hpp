#pragma once

#include <string_view>

#include "app/import_export/imported_events.hpp"
#include "state/error.hpp"
#include "state/zones.hpp"

// Reads the CSV form that "Export CSV" writes: a header row naming the columns (Subject, Start
// Date, Start Time, End Date, End Time, All Day Event, Description; others are ignored, order as
// the header gives it), then one event per record, dates and times in the schedule's zone. A record
// that cannot be read is left out with its line number and the reason; a file without the header
// fails.
namespace vantreo {

Result<ImportedFile> readEventCsv(std::string_view text, const FixedZone& zone);

}  // namespace vantreo
