/*
 * Writes events as CSV rows: start and end become civil times in the given zone, then texts, and
 * csvRecord does the quoting. Header and record must keep their nine columns in the same order.
 */
#include "app/import_export/event_csv.hpp"

#include "app/import_export/calendar_text.hpp"
#include "app/import_export/csv.hpp"
#include "state/time_math.hpp"

namespace vantreo {

std::string eventCsvHeader() {
  return csvRecord({"Subject", "Start Date", "Start Time", "End Date", "End Time", "All Day Event", "Description",
                    "Location", "Private"});
}

std::string eventCsvRecord(const DisplayEvent& event, const FixedZone& zone) {
  const CivilTime start = civilTime(event.startTime, zone);
  const CivilTime end = civilTime(saturatingAdd(event.startTime, event.duration), zone);
  // The category travels in the Description column, where readEventCsv looks for it.
  return csvRecord({event.name, calendarDate(start), clockTime12(start), calendarDate(end), clockTime12(end), "False",
                    calendarCategory(event.type), "", "False"});
}

}  // namespace vantreo
