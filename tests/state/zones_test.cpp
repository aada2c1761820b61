/*
 * Pins down fixed UTC offsets from label to display text, along with the duration and next-event
 * rules for events. A label goes through parseUtcOffset to a FixedZone, which formatDate,
 * formatTime and toDisplayEvent then apply to an instant in milliseconds. A refused label parses
 * to offset 0, the same as real UTC, so only isValidTimezone tells the two apart. Choosing the
 * next event works on plain milliseconds and takes no zone. Two of the tests read their rows from
 * JSON files under VANTREO_FIXTURES, and one sets TZ before each call.
 */
#include "state/zones.hpp"

#include <gtest/gtest.h>

#include "test_support.hpp"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <ctime>
#include <limits>
#include <optional>
#include <string>

namespace vantreo {
namespace {

// With these ends of the range, adding an offset or a duration can overflow a signed 64-bit
// integer, which is undefined behaviour in C++. The rows that use them expect exact or saturated
// answers all the same.
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

struct LabelCase {
  // A std::string rather than a char pointer, so that the last row keeps its sixth byte, a NUL.
  // Cut at the NUL it would read "UTC+1" and be accepted.
  std::string label;
  bool accepted;
  std::int32_t parsedOffsetSeconds;  // what parseUtcOffset makes of it
};

TEST(Zones, LabelsAcceptedRefusedAndParsed) {
  // The limits of -12 and +14 hours hold for the whole offset, not for the hours alone:
  // "UTC+14:00" passes and "UTC+14:30" does not. Hours may have leading zeros, while minutes need
  // exactly two digits below 60. The sign covers both parts, so "UTC-3:30" is -(10800 + 1800) =
  // -12600 seconds.
  const LabelCase cases[] = {
      {"UTC", true, 0},
      {"UTC+14", true, 14 * 3600},
      {"UTC-12", true, -12 * 3600},
      {"UTC+3", true, 3 * 3600},
      {"UTC-9", true, -9 * 3600},
      {"UTC+0", true, 0},
      {"UTC-0", true, 0},
      {"UTC+05", true, 5 * 3600},
      {"UTC-0012", true, -12 * 3600},
      {"UTC+15", false, 0},
      {"UTC-13", false, 0},
      {"", false, 0},
      {"UTC+5.5", false, 0},
      {"UTC+5:30", true, 5 * 3600 + 1800},
      {"UTC-3:30", true, -(3 * 3600 + 1800)},
      {"UTC+5:45", true, 5 * 3600 + 2700},
      {"UTC-0:30", true, -1800},  // west: the sign covers the minutes
      {"UTC+05:30", true, 5 * 3600 + 1800},
      {"UTC+14:00", true, 14 * 3600},
      {"UTC-12:00", true, -12 * 3600},
      {"UTC+5:3", false, 0},
      {"UTC+5:60", false, 0},
      {"UTC+5:", false, 0},
      {"UTC+14:30", false, 0},
      {"UTC-12:30", false, 0},
      {"UTC+5:30:00", false, 0},
      {"UTC 5", false, 0},
      {"UTC5", false, 0},
      {"UTC+", false, 0},
      {"UTC-", false, 0},
      {"utc+1", false, 0},
      {"UTC+ 5", false, 0},
      {"UTC+5 ", false, 0},
      {"UTC+1_0", false, 0},
      {"UTC++5", false, 0},
      {"UTC+-5", false, 0},
      {"GMT+1", false, 0},
      {"UTC+99999999999999999999999", false, 0},
      {std::string("UTC+1\0", 6), false, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isValidTimezone(c.label), c.accepted) << c.label;
    EXPECT_EQ(parseUtcOffset(c.label).offsetSeconds, c.parsedOffsetSeconds) << c.label;
  }
}

// The page's tests read the same table: both sides read every label alike.
TEST(Zones, LabelsReadAsTheTableSharedWithThePage) {
  std::ifstream in(std::string(VANTREO_FIXTURES) + "/state/zone_labels.json", std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  // The copy made by auto is needed, because at() returns a reference into a parse result that is
  // gone after this statement. If the file cannot be opened the text is empty and parse throws, so
  // the test fails.
  const auto labels = nlohmann::json::parse(text.str()).at("labels");
  // A loop over an empty or shortened table would pass without checking much, hence the lower
  // bound on the rows.
  ASSERT_GT(labels.size(), 27u);
  for (const auto& row : labels) {
    const auto label = row.at("label").get<std::string>();
    EXPECT_EQ(parseUtcOffset(label).offsetSeconds, row.at("offsetSeconds").get<std::int32_t>()) << label;
  }
}

TEST(Zones, OfferedLabelsAreTheWholeHoursAndTheMinuteOffsetsInUse) {
  const std::vector<std::string> expected = {
      "UTC-12",   "UTC-11", "UTC-10",   "UTC-9:30", "UTC-9",    "UTC-8",     "UTC-7",     "UTC-6",
      "UTC-5",    "UTC-4",  "UTC-3:30", "UTC-3",    "UTC-2",    "UTC-1",     "UTC",       "UTC+1",
      "UTC+2",    "UTC+3",  "UTC+3:30", "UTC+4",    "UTC+4:30", "UTC+5",     "UTC+5:30",  "UTC+5:45",
      "UTC+6",    "UTC+6:30", "UTC+7",  "UTC+8",    "UTC+8:45", "UTC+9",     "UTC+9:30",  "UTC+10",
      "UTC+10:30", "UTC+11", "UTC+12",  "UTC+12:45", "UTC+13",  "UTC+13:45", "UTC+14",
  };
  const auto labels = availableTimezones();
  EXPECT_EQ(labels, expected);
  // Starts at the smallest value so that the first label, at -43200 seconds, passes the strict
  // comparison too.
  std::int32_t previous = std::numeric_limits<std::int32_t>::min();
  for (const auto& label : labels) {
    EXPECT_TRUE(isValidTimezone(label)) << label;
    const std::int32_t offset = parseUtcOffset(label).offsetSeconds;
    EXPECT_GT(offset, previous) << label;  // ascending, no offset twice
    // Offered labels must survive the round trip: "UTC-9:30" parses to -34200 seconds, which is
    // -570 minutes, and must come back as the same text.
    EXPECT_EQ(offsetLabel(offset / 60), label);
    previous = offset;
  }
}

TEST(Zones, LabelsMadeCarryMinutesOnlyWhenNotZero) {
  // The magnitude is split by 60 and the sign put in front: -210 gives 3 and 30, so "UTC-3:30".
  // The smallest int64 has no positive counterpart, so simply negating it would overflow; its
  // magnitude leaves 8 minutes over. Unlike isValidTimezone, offsetLabel keeps to no range.
  const std::pair<std::int64_t, const char*> cases[] = {
      {0, "UTC"},          {60, "UTC+1"},         {-60, "UTC-1"},       {330, "UTC+5:30"},
      {-210, "UTC-3:30"},  {-30, "UTC-0:30"},     {30, "UTC+0:30"},     {345, "UTC+5:45"},
      {840, "UTC+14"},     {-720, "UTC-12"},      {-1, "UTC-0:01"},     {601, "UTC+10:01"},
      {std::numeric_limits<std::int64_t>::min(), "UTC-153722867280912930:08"},
  };
  for (const auto& [minutes, label] : cases) {
    EXPECT_EQ(offsetLabel(minutes), label) << minutes;
  }
}

// POSIX zone strings count hours west of UTC as positive, so "IST-5:30" means UTC+5:30. Half a
// minute goes up, not away from zero: 3:29:30 west is -209.5 minutes and becomes -209, "UTC-3:29",
// while one second more gives -210.
TEST(Zones, SystemOffsetCarriesItsMinutes) {
  SKIP_ON_WINDOWS("Windows reads the zone setting once per process; under Wine the state manager's tests check the "
                  "offset of the zone that TZ gives at start (UTC+5:30)");
  // POSIX zone strings without daylight saving, so the answer does not depend on the date.
  const std::pair<const char*, const char*> cases[] = {
      {"UTC0", "UTC"},          {"IST-5:30", "UTC+5:30"}, {"NPT-5:45", "UTC+5:45"},  {"NST3:30", "UTC-3:30"},
      {"MART9:30", "UTC-9:30"}, {"XXX0:30", "UTC-0:30"},  {"XXX-0:30", "UTC+0:30"},  {"LINT-14", "UTC+14"},
      {"BIT12", "UTC-12"},      {"CET-1", "UTC+1"},       {"ACST-9:30", "UTC+9:30"}, {"CHAST-12:45", "UTC+12:45"},
      // Seconds round to the nearest minute, half a minute up.
      {"XXX-5:29:30", "UTC+5:30"}, {"XXX-5:29:29", "UTC+5:29"}, {"XXX3:29:30", "UTC-3:29"},
      {"XXX3:29:31", "UTC-3:30"},
  };
  for (const auto& [tz, label] : cases) {
    // TZ changes from row to row within one process, so systemUtcOffset must follow it on each
    // call; an offset kept from the first row would fail the next ones.
    ScopedEnv scoped("TZ", tz);
    EXPECT_EQ(systemUtcOffset(), label) << tz;
  }
}

struct TextCase {
  std::int64_t ms;
  const char* zone;
  const char* date;
  const char* time;
};

TEST(Zones, DisplayTexts) {
  // The offset is applied before the split into date and time: 1'741'386'600'000 is 22:30 on 7
  // March in UTC, so two hours more give 00:30 on the 8th. Minutes are floored, so -60'001 falls
  // into the second minute before the epoch, 23:58, where truncation would give 23:59. Years are
  // neither cut nor padded to four digits.
  const TextCase cases[] = {
      {0, "UTC", "01.01.1970", "00:00"},
      {86'399'999, "UTC", "01.01.1970", "23:59"},  // 23:59:59.999 is not carried into the next day
      {1'741'338'300'000, "UTC", "07.03.2025", "09:05"},
      {1'741'386'600'000, "UTC+2", "08.03.2025", "00:30"},
      {1'735'707'600'000, "UTC-12", "31.12.2024", "17:00"},
      {1'735'639'199'000 + 999, "UTC+14", "31.12.2024", "23:59"},
      {1'709'210'096'000, "UTC", "29.02.2024", "12:34"},
      {1'741'338'300'000, "GMT+1", "07.03.2025", "09:05"},  // unparsable label: UTC
      {1'741'338'300'000, "UTC+05", "07.03.2025", "14:05"},
      {253'402'300'799'000 + 1000, "UTC", "01.01.10000", "00:00"},
      // Before the epoch: floor into the previous day, never truncate toward zero.
      {-1, "UTC", "31.12.1969", "23:59"},
      {-60'000, "UTC", "31.12.1969", "23:59"},
      {-60'001, "UTC", "31.12.1969", "23:58"},
      {-86'400'000, "UTC", "31.12.1969", "00:00"},
      {-86'400'001, "UTC", "30.12.1969", "23:59"},
      {-1, "UTC+1", "01.01.1970", "00:59"},
      {3'600'000 - 1, "UTC-1", "31.12.1969", "23:59"},
      // The ends of int64 (the dates Java's Instant gives for them).
      {kMax, "UTC", "17.08.292278994", "07:12"},
      {kMax, "UTC+14", "17.08.292278994", "21:12"},
      {kMin, "UTC", "16.05.-292275055", "16:47"},
      {kMin, "UTC-12", "16.05.-292275055", "04:47"},
  };
  for (const auto& c : cases) {
    const FixedZone zone = parseUtcOffset(c.zone);
    EXPECT_EQ(formatDate(c.ms, zone), c.date) << c.ms << " " << c.zone;
    EXPECT_EQ(formatTime(c.ms, zone), c.time) << c.ms << " " << c.zone;
  }
}

// The texts at every offered offset and a few written by hand, around midnights and year ends,
// as Python's calendar makes them (tests/fixtures/state/zone_texts.py); the page reads the same file.
TEST(Zones, DisplayTextsAgreeWithAnIndependentCalendar) {
  std::ifstream in(std::string(VANTREO_FIXTURES) + "/state/zone_texts.json", std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  const auto rows = nlohmann::json::parse(text.str()).at("rows");
  ASSERT_FALSE(rows.empty());
  for (const auto& row : rows) {
    const auto label = row.at("label").get<std::string>();
    const auto ms = row.at("ms").get<std::int64_t>();
    // Checked first, since a refused label would quietly be formatted as UTC and show up only as a
    // puzzling difference in the texts.
    ASSERT_TRUE(isValidTimezone(label)) << label;
    const FixedZone zone = parseUtcOffset(label);
    EXPECT_EQ(formatDate(ms, zone), row.at("date").get<std::string>()) << label << " " << ms;
    EXPECT_EQ(formatTime(ms, zone), row.at("time").get<std::string>()) << label << " " << ms;
  }
}

// Durations truncate where clock times floor: -90'000 ms is -1.5 minutes and gives -1, not -2.
TEST(Zones, DurationMinutesDropsTheFractionTowardZero) {
  const std::pair<std::int64_t, std::int64_t> cases[] = {
      {0, 0},         {59'999, 0},  {60'000, 1},   {90'000, 1},          {119'999, 1},
      {-90'000, -1},  {-59'999, 0}, {-60'000, -1}, {kMax, 153'722'867'280'912}, {kMin, -153'722'867'280'912},
  };
  for (const auto& [duration, minutes] : cases) {
    EXPECT_EQ(durationMinutes(duration), minutes) << duration;
  }
}

TEST(Zones, DisplayEventCopiesFieldsAndFormatsForTheZone) {
  const Event e{"0a1b2c3d", "Race 1", 1'741'386'600'000, 5'400'000, 0};
  const DisplayEvent d = toDisplayEvent(e, parseUtcOffset("UTC+2"));
  // The start stays the unshifted UTC instant; the zone affects only the two texts. The last value
  // is the duration in minutes, 5'400'000 / 60'000 = 90.
  EXPECT_EQ(d, (DisplayEvent{"0a1b2c3d", "Race 1", 0, 1'741'386'600'000, 5'400'000, "08.03.2025", "00:30", 90}));
}

struct NextCase {
  std::int64_t type;
  std::int64_t now;
  // Empty when no event of the type is left.
  std::string id;
};

TEST(Zones, NextEventIsTheFirstOfItsTypeNotYetEnded) {
  // The list is in order of start, and the rows settle nothing about an unsorted one. An event
  // counts until now is past start plus duration: at 2001, A (end 2000) is skipped and D is chosen
  // although it has not begun. At 1500, A is still running and still chosen.
  const std::vector<Event> events = {
      {"A", "track", 1000, 1000, 0},  // ends at 2000
      {"B", "orga", 1500, 100, 1},    // ends at 1600
      {"C", "other", 1800, 10'000, 2},
      {"D", "track", 3000, 0, 0},  // ends as it starts
      {"E", "orga", 4000, 500, 1},
  };
  const NextCase cases[] = {
      {0, 0, "A"},    {0, 1500, "A"}, {0, 2000, "A"},  // ends exactly now: still next
      {0, 2001, "D"},                                  // ended a millisecond ago
      {0, 3000, "D"}, {0, 3001, ""},  {1, 1600, "B"},  {1, 1601, "E"}, {1, 4500, "E"}, {1, 4501, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(nextEventId(events, c.type, c.now), c.id) << "type " << c.type << " at " << c.now;
  }
}

TEST(Zones, NextEventEndSaturatesInsteadOfOverflowing) {
  // The end would be kMax + 90, so it is held at kMax, which equals now and keeps the event.
  // Wrapped round, it would be far in the past and the event would be dropped.
  const std::vector<Event> late = {{"late", "", kMax - 10, 100, 0}};
  EXPECT_EQ(nextEventId(late, 0, kMax), "late");
  const std::vector<Event> early = {{"early", "", kMin, -1, 0}};
  EXPECT_EQ(nextEventId(early, 0, kMin), "early");
  // The negative duration is held at kMin, so one millisecond later the event is over. An end
  // wrapped round to kMax would still pass the check before this one, but not this one.
  EXPECT_EQ(nextEventId(early, 0, kMin + 1), "");
}

}  // namespace
}  // namespace vantreo
