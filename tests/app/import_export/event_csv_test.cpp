#include "app/import_export/event_csv.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace vantreo {
namespace {

TEST(EventCsv, WritesTheNineColumnsInTheZone) {
  EXPECT_EQ(eventCsvHeader(),
            "Subject,Start Date,Start Time,End Date,End Time,All Day Event,Description,Location,Private\n");
  // 08:00 UTC is 10:00 in UTC+2; type 1 is the only organisational one.
  const FixedZone zone = parseUtcOffset("UTC+2");
  EXPECT_EQ(eventCsvRecord(DisplayEvent{"id", "Briefing", 1, 1741334400000, 900000, "", "", 0}, zone),
            "Briefing,2025-03-07,10:00 AM,2025-03-07,10:15 AM,False,Organizational,,False\n");
  EXPECT_EQ(eventCsvRecord(DisplayEvent{"id", "Odd", -1, 1741334400000, 0, "", "", 0}, zone),
            "Odd,2025-03-07,10:00 AM,2025-03-07,10:00 AM,False,Track,,False\n");
}

TEST(EventCsv, ExtremeTimesSaturateInsteadOfOverflowing) {
  constexpr std::int64_t max = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t min = std::numeric_limits<std::int64_t>::min();
  const FixedZone east = parseUtcOffset("UTC+14");
  const FixedZone west = parseUtcOffset("UTC-12");

  // The end would lie past the last representable instant: it is that instant.
  EXPECT_EQ(eventCsvRecord(DisplayEvent{"a", "Late", 0, max - 5, max, "", "", 0}, east),
            eventCsvRecord(DisplayEvent{"a", "Late", 0, max - 5, 5, "", "", 0}, east));
  const std::string early = eventCsvRecord(DisplayEvent{"b", "Early", 0, min + 5, min, "", "", 0}, west);
  EXPECT_EQ(early, eventCsvRecord(DisplayEvent{"b", "Early", 0, min + 5, -5, "", "", 0}, west));
  // A negative duration ends before the start.
  EXPECT_EQ(eventCsvRecord(DisplayEvent{"c", "Back", 0, 0, -60000, "", "", 0}, FixedZone{}),
            "Back,1970-01-01,12:00 AM,1969-12-31,11:59 PM,False,Track,,False\n");
}

}  // namespace
}  // namespace vantreo
