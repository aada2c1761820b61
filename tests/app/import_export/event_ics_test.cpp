/*
 * Checks the iCalendar text of a schedule piece by piece: the header, the UIDs, the block of a
 * single event and the footer. The UID and the stamp are handed to eventIcsRecord as text, so the
 * expected records do not depend on the clock. It gives no record for an event it cannot express,
 * while EventUids keeps state between calls, so its answers depend on the ids that came before.
 */
#include "app/import_export/event_ics.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace vantreo {
namespace {

constexpr const char* kStamp = "20250307T080000Z";

// Fills in a fixed id and blank remaining fields, so a case states only what it varies. Start and
// duration are in milliseconds, the start counted from 1970 in UTC.
DisplayEvent event(std::string name, std::int64_t start, std::int64_t duration, std::int64_t type = 0) {
  return DisplayEvent{"000000a1", std::move(name), type, start, duration, "", "", 0};
}

TEST(EventIcs, TheHeaderNamesTheCalendarAfterTheTeam) {
  const std::string fixed =
      "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Vantreo//Vantreo countdown board//EN\r\n"
      "CALSCALE:GREGORIAN\r\n";
  // A comma inside an iCalendar text value needs a backslash. The same name goes out under both
  // NAME and X-WR-CALNAME.
  EXPECT_EQ(eventIcsHeader("Pit Crew, Nr. 7"),
            fixed + "NAME:Pit Crew\\, Nr. 7 schedule\r\nX-WR-CALNAME:Pit Crew\\, Nr. 7 schedule\r\n");
  // Without a team name the product's name stands in.
  for (const char* blank : {"", "  ", "\u00a0\t"}) {
    // A name made only of white space counts as no name, and that includes the no-break space.
    EXPECT_EQ(eventIcsHeader(blank), fixed + "NAME:Vantreo schedule\r\nX-WR-CALNAME:Vantreo schedule\r\n");
  }
  EXPECT_EQ(eventIcsFooter(), "END:VCALENDAR\r\n");
}

// The first use of an id stands bare and repeats get ~2, ~3 and so on, while empty ids are
// numbered from ~1. The percent sign is encoded too; otherwise the id 000000a1%7E2 would give the
// same UID as 000000a1~2.
TEST(EventIcs, UidsComeFromTheIdsAndStayDistinctForRepeatedAndEmptyIds) {
  const struct {
    std::string id;
    std::string uid;
  } sequence[] = {
      {"000000a1", "000000a1@vantreo"},
      {"000000a2", "000000a2@vantreo"},
      {"000000a1", "000000a1~2@vantreo"},
      {"", "~1@vantreo"},
      {"000000a1", "000000a1~3@vantreo"},
      {"", "~2@vantreo"},
      // Ids that look like what the numbering makes are encoded, so they cannot meet it.
      {"000000a1~2", "000000a1%7E2@vantreo"},
      {"~1", "%7E1@vantreo"},
      {"000000a1%7E2", "000000a1%257E2@vantreo"},
      {"a@b c,d;é", "a%40b%20c%2Cd%3B%C3%A9@vantreo"},
  };
  // One object has to serve the whole sequence, because the numbering of repeats depends on the
  // ids it has already been given.
  EventUids uids;
  std::set<std::string> seen;
  for (const auto& step : sequence) {
    const std::string uid = uids.next(step.id);
    EXPECT_EQ(uid, step.uid) << step.id;
    EXPECT_TRUE(seen.insert(uid).second) << "repeated " << uid;
  }
  // A new export of the same schedule gives the same UIDs.
  EventUids again;
  for (const auto& step : sequence) EXPECT_EQ(again.next(step.id), step.uid);
}

TEST(EventIcs, AnEventIsOneBlockWithItsInstantsInUtc) {
  EXPECT_EQ(*eventIcsRecord(event("Briefing; gate 3", 1741334400000, 900000, 1), "000000a1@vantreo", kStamp),
            "BEGIN:VEVENT\r\n"
            "UID:000000a1@vantreo\r\n"
            "DTSTAMP:20250307T080000Z\r\n"
            "DTSTART:20250307T080000Z\r\n"
            "DTEND:20250307T081500Z\r\n"
            "SUMMARY:Briefing\\; gate 3\r\n"
            "CATEGORIES:Organizational\r\n"
            "END:VEVENT\r\n");
}

// DTEND appears only when the end falls in a later whole second than the start: 1741334400000 plus
// 999 stays in 08:00:00, but 1741334400999 plus 1 reaches 08:00:01. Fractions are cut downwards
// even before 1970, so -86400001 is 23:59:59 on 30 December and not midnight on the 31st.
TEST(EventIcs, InstantsCategoriesAndDurations) {
  const struct {
    const char* what;
    DisplayEvent event;
    std::string start, end, category;  // no end: no DTEND line at all
  } cases[] = {
      {"zero duration", event("Flag", 1741334400000, 0), "20250307T080000Z", "", "Track"},
      {"negative duration", event("Back", 1741334400000, -3600000), "20250307T080000Z", "", "Track"},
      {"less than a second, within the start's second", event("Blip", 1741334400000, 999), "20250307T080000Z", "",
       "Track"},
      {"less than a second, into the next second", event("Blip", 1741334400999, 1), "20250307T080000Z",
       "20250307T080001Z", "Track"},
      {"across midnight", event("Night", 1741390200000, 7200000), "20250307T233000Z", "20250308T013000Z",
       "Track"},
      {"into the next year", event("Year end", 1767222000000, 7200000, 1), "20251231T230000Z",
       "20260101T010000Z", "Organizational"},
      {"ends on the last second of a year", event("Last", 1767225540000, 59999), "20251231T235900Z",
       "20251231T235959Z", "Track"},
      {"an unknown type is Track", event("Odd", 0, 1000, 7), "19700101T000000Z", "19700101T000001Z", "Track"},
      {"a negative type is Track", event("Odd", 0, 1000, -1), "19700101T000000Z", "19700101T000001Z", "Track"},
      {"before the epoch", event("Old", -86400001, 1), "19691230T235959Z", "19691231T000000Z", "Track"},
      {"the first instant of year 1", event("First", -62135596800000, 0), "00010101T000000Z", "", "Track"},
      {"a negative duration from the last second of 9999", event("Back", 253402300799000, -1000),
       "99991231T235959Z", "", "Track"},
      {"the last second of 9999", event("Last", 253402300799000, 999), "99991231T235959Z", "", "Track"},
  };
  for (const auto& c : cases) {
    const auto record = eventIcsRecord(c.event, "u@vantreo", kStamp);
    ASSERT_TRUE(record) << c.what;
    // The property name has to be part of the search, since DTSTAMP carries the same date and time
    // as many of the starts.
    EXPECT_NE(record->find("\r\nDTSTART:" + c.start + "\r\n"), std::string::npos) << c.what << "\n" << *record;
    if (c.end.empty()) {
      EXPECT_EQ(record->find("DTEND"), std::string::npos) << c.what << "\n" << *record;
    } else {
      EXPECT_NE(record->find("\r\nDTEND:" + c.end + "\r\n"), std::string::npos) << c.what << "\n" << *record;
    }
    EXPECT_NE(record->find("\r\nCATEGORIES:" + c.category + "\r\n"), std::string::npos) << c.what;
  }
}

// One instant out of range drops the whole event, even when the other is fine: 253402300799000 is
// the last second of 9999, and a duration of 1000 moves the end into year 10000. In the last case
// start plus duration is below the int64 range, so a plain addition would overflow.
TEST(EventIcs, EventsWithAnInstantOutsideTheYearsOneTo9999AreLeftOut) {
  constexpr std::int64_t max = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t min = std::numeric_limits<std::int64_t>::min();
  const struct {
    const char* what;
    DisplayEvent event;
  } cases[] = {
      {"start in year 0", event("a", -62135596800001, 0)},
      {"start in year 10000", event("b", 253402300800000, 0)},
      {"end in year 10000", event("c", 253402300799000, 1000)},
      {"start in year 0, end in range", event("d", -62135596800001, 86400000)},
      {"the first int64", event("e", min, 0)},
      {"the last int64", event("f", max, 0)},
      {"a duration past the end of int64", event("g", 0, max)},
      {"the first int64 with a negative duration", event("h", min, min)},
  };
  for (const auto& c : cases) EXPECT_FALSE(eventIcsRecord(c.event, "u@vantreo", kStamp)) << c.what;
}

}  // namespace
}  // namespace vantreo
