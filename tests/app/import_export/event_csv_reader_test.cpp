// readEventCsv: the columns of our own CSV export, read back in the schedule's zone.
#include "app/import_export/event_csv_reader.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantreo {
namespace {

// The offset is in seconds, so local midnight on 2026-07-05 is 22:00 UTC on the day before.
const FixedZone kPlusTwo{"UTC+2", 7200};
const std::string kHeader = "Subject,Start Date,Start Time,End Date,End Time,All Day Event,Description,Location,Private\n";

// The records mix the forms the reader accepts: LF and CRLF endings, a comma, a line break and
// doubled quotes inside quoted fields, 12-hour and 24-hour times, and a time with seconds.
TEST(EventCsvReader, ReadsEachRecordInTheZone) {
  const std::string text = kHeader +
                           "FP1,2026-07-05,09:30 AM,2026-07-05,10:30 AM,False,Track,,False\n"
                           "\"Briefing, drivers\",2026-07-05,12:00 PM,2026-07-05,12:30 PM,False,Organizational,,False\r\n"
                           "Night run,2026-07-05,11:30 PM,2026-07-06,12:15 AM,False,Track,,False\n"
                           "\"Two\nlines \"\"quoted\"\"\",2026-07-06,14:05,2026-07-06,14:05:30,False,,,\n";
  const auto file = readEventCsv(text, kPlusTwo);
  ASSERT_TRUE(file) << file.error().message;
  ASSERT_TRUE(file->skipped.empty());
  ASSERT_EQ(file->events.size(), 4u);
  // Times are in milliseconds. Night run goes from 23:30 to 00:15 on the next date, 45 minutes or
  // 2700000. The last record has an empty Description and still reads as a track event.
  struct Want {
    const char* name;
    std::int64_t start, duration, type;
  };
  // 2026-07-05 00:00 UTC+2 is 1783202400000.
  const std::vector<Want> want{
      {"FP1", 1783202400000 + 9 * 3600000 + 1800000, 3600000, kTrackEvent},
      {"Briefing, drivers", 1783202400000 + 12 * 3600000, 1800000, kOrgaEvent},
      {"Night run", 1783202400000 + 23 * 3600000 + 1800000, 2700000, kTrackEvent},
      {"Two\nlines \"quoted\"", 1783202400000 + 24 * 3600000 + 14 * 3600000 + 5 * 60000, 30000, kTrackEvent},
  };
  for (std::size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(want[i].name);
    EXPECT_EQ(file->events[i].event.name, want[i].name);
    EXPECT_EQ(file->events[i].event.startTime, want[i].start);
    EXPECT_EQ(file->events[i].event.duration, want[i].duration);
    EXPECT_EQ(file->events[i].event.type, want[i].type);
    // The CSV has no column for an id, so there is nothing to fill identity with.
    EXPECT_TRUE(file->events[i].identity.empty());
  }
}

// Only the three required columns are present. Without end columns the event gets a duration of 0.
TEST(EventCsvReader, ColumnsGoByTheHeaderInAnyOrder) {
  const auto file = readEventCsv("Start Time,Subject,Start Date\n12:00 AM,Warm-up,2026-07-05\n", kPlusTwo);
  ASSERT_TRUE(file) << file.error().message;
  ASSERT_EQ(file->events.size(), 1u);
  EXPECT_EQ(file->events[0].event.name, "Warm-up");
  EXPECT_EQ(file->events[0].event.startTime, 1783202400000);
  EXPECT_EQ(file->events[0].event.duration, 0);
}

TEST(EventCsvReader, LeavesOutRecordsItCannotReadWithTheirLine) {
  const std::string text = kHeader +
                           "Good,2026-07-05,09:00 AM,2026-07-05,10:00 AM,False,Track,,False\n"
                           "\"Spans\nlines\",2026-07-05,09:00 AM,2026-07-05,10:00 AM,True,Track,,False\n"
                           "Bad date,2026-02-30,09:00 AM,,,False,Track,,False\n"
                           "Bad time,2026-07-05,13:00 PM,,,False,Track,,False\n"
                           "Backwards,2026-07-05,10:00 AM,2026-07-05,09:00 AM,False,Track,,False\n"
                           "Bad end,2026-07-05,10:00 AM,2026-07-05,25:00,False,Track,,False\n";
  const auto file = readEventCsv(text, kPlusTwo);
  ASSERT_TRUE(file) << file.error().message;
  ASSERT_EQ(file->events.size(), 1u);
  // Each entry names the line where the record starts and its subject, then the reason. The date
  // and time are quoted back as written, so 13:00 PM appears unchanged.
  const std::vector<SkippedEntry> want{
      {"line 3: Spans\nlines", "all-day event"},
      {"line 5: Bad date", "the start \"2026-02-30 09:00 AM\" is not a date and time"},
      {"line 6: Bad time", "the start \"2026-07-05 13:00 PM\" is not a date and time"},
      {"line 7: Backwards", "it ends before it starts"},
      {"line 8: Bad end", "the end \"2026-07-05 25:00\" is not a date and time"},
  };
  EXPECT_EQ(file->skipped, want);
}

// These failures reject the whole file, unlike a bad record, which is skipped. An open quote takes
// in all the text after it, so no later record could be told apart; the message names the line
// where the quote began.
TEST(EventCsvReader, AFileWithoutTheHeaderFails) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"", "the file is empty; a header row (Subject, Start Date, Start Time, ...) is needed"},
      {"FP1,2026-07-05,09:00 AM\n", "line 1: no header row with the columns Subject, Start Date and Start Time"},
      {"Subject,Start Date\n", "line 1: no header row with the columns Subject, Start Date and Start Time"},
      {kHeader + "\"FP1,2026-07-05\n", "line 2: a quoted field never ends"},
  };
  for (const auto& [text, error] : cases) {
    SCOPED_TRACE(text);
    const auto file = readEventCsv(text, kPlusTwo);
    ASSERT_FALSE(file);
    EXPECT_EQ(file.error().message, error);
  }
}

}  // namespace
}  // namespace vantreo
