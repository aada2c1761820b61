// readCalendar: instants in every form a calendar file writes them, the rules of a VTIMEZONE,
// durations, the entries left out and why, and broken files.
#include "app/import_export/calendar_reader.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantreo {
namespace {

std::string calendar(const std::string& body) {
  return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//Test//EN\r\n" + body + "END:VCALENDAR\r\n";
}

std::string event(const std::string& lines) {
  return "BEGIN:VEVENT\r\nUID:e1@example.org\r\nSUMMARY:FP1\r\n" + lines + "END:VEVENT\r\n";
}

// As calendar publishers write these two zones.
const std::string kLondon =
    "BEGIN:VTIMEZONE\r\nTZID:Europe/London\r\n"
    "BEGIN:DAYLIGHT\r\nTZOFFSETFROM:+0000\r\nTZOFFSETTO:+0100\r\nTZNAME:BST\r\nDTSTART:19700329T010000\r\n"
    "RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\r\nEND:DAYLIGHT\r\n"
    "BEGIN:STANDARD\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0000\r\nTZNAME:GMT\r\nDTSTART:19701025T020000\r\n"
    "RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n";
// Summer time here runs from October to April, so a date early in the year depends on a change of
// the year before: 1 March 2026 has +10:30 from October 2025. The STANDARD part comes first,
// unlike in kLondon, so the order in the text must not matter.
const std::string kAdelaide =
    "BEGIN:VTIMEZONE\r\nTZID:Australia/Adelaide\r\n"
    "BEGIN:STANDARD\r\nTZOFFSETFROM:+1030\r\nTZOFFSETTO:+0930\r\nDTSTART:19700405T030000\r\n"
    "RRULE:FREQ=YEARLY;BYMONTH=4;BYDAY=1SU\r\nEND:STANDARD\r\n"
    "BEGIN:DAYLIGHT\r\nTZOFFSETFROM:+0930\r\nTZOFFSETTO:+1030\r\nDTSTART:19701004T020000\r\n"
    "RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=1SU\r\nEND:DAYLIGHT\r\nEND:VTIMEZONE\r\n";
// The United States' rule before 2007 (a Sunday within listed days, ended by UNTIL) and after it.
const std::string kNewYork =
    "BEGIN:VTIMEZONE\r\nTZID:America/New_York\r\n"
    "BEGIN:DAYLIGHT\r\nTZOFFSETFROM:-0500\r\nTZOFFSETTO:-0400\r\nDTSTART:19870405T020000\r\n"
    "RRULE:FREQ=YEARLY;BYMONTH=4;BYMONTHDAY=1,2,3,4,5,6,7;BYDAY=SU;UNTIL=20060402T070000Z\r\nEND:DAYLIGHT\r\n"
    "BEGIN:DAYLIGHT\r\nTZOFFSETFROM:-0500\r\nTZOFFSETTO:-0400\r\nDTSTART:20070311T020000\r\n"
    "RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=2SU\r\nEND:DAYLIGHT\r\n"
    "BEGIN:STANDARD\r\nTZOFFSETFROM:-0400\r\nTZOFFSETTO:-0500\r\nDTSTART:19671029T020000\r\n"
    "RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU;UNTIL=20061029T060000Z\r\nEND:STANDARD\r\n"
    "BEGIN:STANDARD\r\nTZOFFSETFROM:-0400\r\nTZOFFSETTO:-0500\r\nDTSTART:20071104T020000\r\n"
    "RRULE:FREQ=YEARLY;BYMONTH=11;BYDAY=1SU\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n";

// Stands for the schedule's own zone, 7200 seconds ahead of UTC. It applies to a start with
// neither a Z nor a TZID: 14:00 becomes 12:00 UTC.
const FixedZone kPlusTwo{"UTC+2", 7200};

// Expected instants from Python's zoneinfo (the IANA data), not from the code under test.
struct InstantCase {
  const char* what;
  std::string zones;
  std::string start;
  // Milliseconds since 1970-01-01 in UTC.
  std::int64_t expected;
};

// New York in 2005 needs the rule that UNTIL ends in 2006: 3 April is the first Sunday of the
// month, so noon is 16:00 UTC, while noon the day before is still 17:00 UTC.
TEST(CalendarReader, ReadsStartsInUtcFloatingAndInTheFilesZones) {
  // A local time that the clock skips is read with the offset from before the change: London 01:30
  // on 29 March 2026 counts as GMT, so 01:30 UTC. A time that occurs twice means its first pass,
  // again with the offset from before the change: 01:30 on 25 October is still BST, so 00:30 UTC.
  const std::vector<InstantCase> cases{
      {"UTC", "", "DTSTART:20260705T140000Z", 1783260000000},
      {"floating, read in the schedule's zone", "", "DTSTART:20260705T140000", 1783260000000 - 7200000},
      {"London in summer", kLondon, "DTSTART;TZID=Europe/London:20260705T140000", 1783256400000},
      {"London in winter", kLondon, "DTSTART;TZID=Europe/London:20261101T140000", 1793541600000},
      {"London, in the gap of the change forward", kLondon, "DTSTART;TZID=Europe/London:20260329T013000",
       1774747800000},
      {"London, twice at the change back: the first", kLondon, "DTSTART;TZID=Europe/London:20261025T013000",
       1792888200000},
      {"Adelaide in summer (+10:30)", kAdelaide, "DTSTART;TZID=Australia/Adelaide:20260301T140000", 1772335800000},
      {"Adelaide in winter (+9:30)", kAdelaide, "DTSTART;TZID=Australia/Adelaide:20260601T140000", 1780288200000},
      {"Adelaide, twice at the change back", kAdelaide, "DTSTART;TZID=Australia/Adelaide:20260405T023000",
       1775318400000},
      {"Adelaide, in the gap", kAdelaide, "DTSTART;TZID=Australia/Adelaide:20261004T023000", 1791046800000},
      {"New York in summer 2026", kNewYork, "DTSTART;TZID=America/New_York:20260705T140000", 1783274400000},
      {"New York, 2005, old rule still on", kNewYork, "DTSTART;TZID=America/New_York:20050403T120000",
       1112544000000},
      {"New York, 2005, before the old rule's day", kNewYork, "DTSTART;TZID=America/New_York:20050402T120000",
       1112461200000},
      {"quoted TZID, zone defined after the event", "", "DTSTART;TZID=\"Europe/London\":20260705T140000",
       1783256400000},
  };
  for (const InstantCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::string body = c.zones + event(c.start + "\r\n");
    // The last case meets the event before its zone, so a TZID cannot be judged undefined until
    // the rest of the file is read.
    if (c.zones.empty() && c.start.find("London") != std::string::npos) body = event(c.start + "\r\n") + kLondon;
    const auto file = readCalendar(calendar(body), kPlusTwo);
    ASSERT_TRUE(file) << file.error().message;
    ASSERT_EQ(file->events.size(), 1u);
    EXPECT_TRUE(file->skipped.empty());
    EXPECT_EQ(file->events[0].event.startTime, c.expected);
  }
}

TEST(CalendarReader, TakesTheDurationFromTheEndOrFromDuration) {
  // End and start are compared as instants, not as clock times: 16:30 in London in July is 15:30
  // UTC, 90 minutes after the start, so 5400000. Days and weeks have fixed lengths: P1DT2H is 26
  // hours, 93600000.
  const std::vector<std::pair<std::string, std::int64_t>> cases{
      {"DTEND:20260705T153000Z", 5400000},
      {"DTEND;TZID=Europe/London:20260705T163000", 5400000},
      {"DURATION:PT1H30M", 5400000},
      {"DURATION:PT90M", 5400000},
      {"DURATION:+PT45S", 45000},
      {"DURATION:P1D", 86400000},
      {"DURATION:P1DT2H", 93600000},
      {"DURATION:P2W", 1209600000},
      {"DURATION:PT0S", 0},
      {"", 0},  // a start alone is an instant
  };
  for (const auto& [line, expected] : cases) {
    SCOPED_TRACE(line);
    const std::string lines = "DTSTART:20260705T140000Z\r\n" + (line.empty() ? "" : line + "\r\n");
    const auto file = readCalendar(calendar(kLondon + event(lines)), kPlusTwo);
    ASSERT_TRUE(file) << file.error().message;
    ASSERT_EQ(file->events.size(), 1u);
    EXPECT_EQ(file->events[0].event.duration, expected);
  }
}

TEST(CalendarReader, LeavesOutWhatIsNoTimedSessionAndSaysWhy) {
  // Each of these calendars is well formed, so reading succeeds and the reason stands in skipped.
  // A date without a time means an all-day event even without VALUE=DATE. P1H lacks the T before
  // its hours and 20261305 has month 13, so neither can be read; -PT5M can, but puts the end
  // before the start.
  const std::vector<std::pair<std::string, std::string>> cases{
      {"DTSTART;VALUE=DATE:20260705\r\n", "all-day event"},
      {"DTSTART:20260705\r\n", "all-day event"},
      {"DTSTART:20260705T140000Z\r\nSTATUS:CANCELLED\r\n", "cancelled"},
      {"DTSTART:20260705T140000Z\r\nRRULE:FREQ=DAILY;COUNT=3\r\n", "repeating event"},
      {"DTEND:20260705T140000Z\r\n", "no start time"},
      {"DTSTART;TZID=Europe/Paris:20260705T140000\r\n", "time zone \"Europe/Paris\" is not defined in the file"},
      {"DTSTART:20260705T140000Z\r\nDTEND:20260705T130000Z\r\n", "it ends before it starts"},
      {"DTSTART:20260705T140000Z\r\nDURATION:-PT5M\r\n", "it ends before it starts"},
      {"DTSTART:20260705T140000Z\r\nDURATION:P1H\r\n", "DURATION P1H cannot be read"},
      {"DTSTART:20261305T140000Z\r\n", "DTSTART 20261305T140000Z is not a date and time"},
  };
  for (const auto& [lines, reason] : cases) {
    SCOPED_TRACE(lines);
    const auto file = readCalendar(calendar(event(lines)), kPlusTwo);
    ASSERT_TRUE(file) << file.error().message;
    EXPECT_TRUE(file->events.empty());
    ASSERT_EQ(file->skipped.size(), 1u);
    // An entry is named by its summary and the line of its BEGIN:VEVENT.
    EXPECT_EQ(file->skipped[0].entry, "FP1 (line 4)");
    EXPECT_EQ(file->skipped[0].reason, reason);
  }
}

TEST(CalendarReader, ImportsTheListedInstancesOfARepeatingEventOnly) {
  const std::string text = calendar(
      "BEGIN:VEVENT\r\nUID:daily@example.org\r\nSUMMARY:Warm-up\r\nDTSTART:20260703T090000Z\r\n"
      "RRULE:FREQ=DAILY;COUNT=3\r\nEND:VEVENT\r\n"
      "BEGIN:VEVENT\r\nUID:daily@example.org\r\nRECURRENCE-ID:20260704T090000Z\r\nSUMMARY:Warm-up\r\n"
      "DTSTART:20260704T093000Z\r\nDURATION:PT20M\r\nEND:VEVENT\r\n");
  const auto file = readCalendar(text, kPlusTwo);
  ASSERT_TRUE(file) << file.error().message;
  ASSERT_EQ(file->events.size(), 1u);
  // An instance shares its UID with the series, so its RECURRENCE-ID is added to tell them apart.
  // The identity keeps the planned 09:00, while the start checked below is the moved 09:30 from
  // DTSTART.
  EXPECT_EQ(file->events[0].identity, "daily@example.org|20260704T090000Z");
  EXPECT_EQ(file->events[0].event.startTime, 1783157400000);
  // The series itself is not expanded: COUNT=3 yields no events of its own. Its reason differs
  // from that of a plain repeating event because the file lists an instance.
  ASSERT_EQ(file->skipped.size(), 1u);
  EXPECT_EQ(file->skipped[0].reason, "repeating event (its listed instances are imported)");
}

TEST(CalendarReader, UnfoldsLinesEvenInsideACharacterAndUndoesEscapes) {
  // "Qualifying 🏁, Gruppe Ä; dann\nRennen" folded in the middle of the flag's four bytes and of Ä.
  const std::string summary =
      "SUMMARY:Qualifying \xF0\x9F\r\n \x8F\x81\\, Gruppe \xC3\r\n\t\x84\\; dann\\nRennen \\\\ Box\r\n";
  // Plain line feeds here and CRLF inside summary: both endings occur in one file, and the last
  // line has none.
  const std::string text = "BEGIN:VCALENDAR\nVERSION:2.0\nBEGIN:VEVENT\nUID:x\nDTSTART:20260705T140000Z\n" + summary +
                           "CATEGORIES:Meetings,ORGANIZATIONAL\nEND:VEVENT\nEND:VCALENDAR";
  const auto file = readCalendar(text, kPlusTwo);
  ASSERT_TRUE(file) << file.error().message;
  ASSERT_EQ(file->events.size(), 1u);
  // A fold, a line break plus one space or tab, has to go before the bytes are taken as UTF-8, or
  // the flag and the Ä would be torn. Of the escapes, a backslash before a comma or semicolon
  // falls away, backslash n becomes a line break and a doubled backslash a single one.
  EXPECT_EQ(file->events[0].event.name, "Qualifying \xF0\x9F\x8F\x81, Gruppe \xC3\x84; dann\nRennen \\ Box");
  // The name is the second in a comma-separated list and in capitals, and must still match.
  EXPECT_EQ(file->events[0].event.type, kOrgaEvent);
}

TEST(CalendarReader, TypeIsTrackUnlessACategoryIsOrganizational) {
  // A category must match as a whole, whatever its case, and one match among several CATEGORIES
  // lines is enough. "Organizational meeting" is another category, so that event stays a track
  // event.
  const std::vector<std::pair<std::string, std::int64_t>> cases{
      {"", kTrackEvent},
      {"CATEGORIES:Track\r\n", kTrackEvent},
      {"CATEGORIES:Organizational\r\n", kOrgaEvent},
      {"CATEGORIES:Motorsport\r\nCATEGORIES:organizational\r\n", kOrgaEvent},
      {"CATEGORIES:Organizational meeting\r\n", kTrackEvent},
  };
  for (const auto& [lines, type] : cases) {
    SCOPED_TRACE(lines);
    const auto file = readCalendar(calendar(event("DTSTART:20260705T140000Z\r\n" + lines)), kPlusTwo);
    ASSERT_TRUE(file && file->events.size() == 1u);
    EXPECT_EQ(file->events[0].event.type, type);
  }
}

TEST(CalendarReader, ABrokenFileFailsWithTheLine) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"", "line 1: no BEGIN:VCALENDAR; this is not a calendar file"},
      {"Subject,Start Date\r\nFP1,2026-07-05\r\n", "line 1: no colon after the property name"},
      {"SUMMARY:FP1\r\n", "line 1: SUMMARY outside a VCALENDAR"},
      {"BEGIN:VEVENT\r\n", "line 1: BEGIN:VEVENT outside a VCALENDAR"},
      {"BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nDTSTART:20260705T140000Z\r\nEND:VCALENDAR\r\n",
       "line 4: END:VCALENDAR does not close BEGIN:VEVENT of line 2"},
      {"BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\n", "line 2: BEGIN:VEVENT never ends"},
      {"BEGIN:VCALENDAR\r\nDTSTART;TZID=\"Europe/London:20260705T140000\r\nEND:VCALENDAR\r\n",
       "line 2: a quoted parameter value never ends"},
  };
  for (const auto& [text, error] : cases) {
    SCOPED_TRACE(text);
    const auto file = readCalendar(text, kPlusTwo);
    ASSERT_FALSE(file);
    EXPECT_EQ(file.error().message, error);
  }
}

TEST(CalendarReader, AZoneWithARuleItCannotFollowLeavesOutOnlyItsEvents) {
  // The last Sunday of every month makes twelve changes a year, which the reader cannot follow.
  // The zone alone does not fail the file: FP1 uses it and is left out, while FP2 is in UTC and
  // needs no zone.
  const std::string monthly =
      "BEGIN:VTIMEZONE\r\nTZID:Odd\r\nBEGIN:STANDARD\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0000\r\n"
      "DTSTART:19701025T020000\r\nRRULE:FREQ=MONTHLY;BYDAY=-1SU\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n";
  const auto file = readCalendar(
      calendar(monthly + event("DTSTART;TZID=Odd:20260705T140000\r\n") +
               "BEGIN:VEVENT\r\nUID:e2\r\nSUMMARY:FP2\r\nDTSTART:20260705T160000Z\r\nEND:VEVENT\r\n"),
      kPlusTwo);
  ASSERT_TRUE(file) << file.error().message;
  ASSERT_EQ(file->events.size(), 1u);
  EXPECT_EQ(file->events[0].event.name, "FP2");
  ASSERT_EQ(file->skipped.size(), 1u);
  EXPECT_EQ(file->skipped[0].reason,
            "time zone \"Odd\" cannot be used: its rule FREQ=MONTHLY;BYDAY=-1SU is not one change a year");
}

TEST(CalendarReader, ARepeatedUidIsLeftOut) {
  // Both entries come from event() and so share one UID. The later one is skipped although its
  // start differs: without a RECURRENCE-ID the UID alone tells duplicates.
  const auto file = readCalendar(calendar(event("DTSTART:20260705T140000Z\r\n") + event("DTSTART:20260705T150000Z\r\n")),
                                 kPlusTwo);
  ASSERT_TRUE(file) << file.error().message;
  ASSERT_EQ(file->events.size(), 1u);
  ASSERT_EQ(file->skipped.size(), 1u);
  EXPECT_EQ(file->skipped[0].reason, "repeats the UID of an earlier entry");
}

}  // namespace
}  // namespace vantreo
