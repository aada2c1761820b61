// ExportEventsCSV: the save dialog, the file and its records.
#include <gtest/gtest.h>

#include <functional>

#include "app/import_export/event_csv.hpp"
#include "app/app_fixture.hpp"
#include "platform/platform.hpp"

namespace vantreo {
namespace {

namespace fs = std::filesystem;

// Spelled out here, so a change to the exported columns makes the tests that compare with it fail.
const std::string kHeader =
    "Subject,Start Date,Start Time,End Date,End Time,All Day Event,Description,Location,Private\n";

TEST_F(AppTest, ExportWritesTheScheduleAsTheGoldenFile) {
  // Local times in UTC+2 on 2025-03-07; added out of order, exported by start time.
  const struct {
    // Last Minute lasts a single millisecond, yet its end is 00:00 on the next local date.
    const char* name;
    std::int64_t start;
    std::int64_t duration;
    std::int64_t type;
  } events[] = {
      {"Race", 1741381200000, 7200000, 0},              // 23:00, two hours: ends next day
      {"Night Practice", 1741300200000, 3600000, 0},    // 00:30
      {"Free Practice", 1741334400000, 5400000, 0},     // 08:00 UTC
      {"Lunch, Team", 1741341900000, 1800000, 1},       // 12:05
      {"Say \"Go\"", 1741345200000, 0, 2},              // 13:00, an unknown type
      {" Leading space", 1741352400000, 2700000, 1},
      {"\\.", 1741356000000, 600000, 0},
      {"\u00a0Nbsp Start", 1741359600000, 300000, 0},
      {"Trailing ", 1741361400000, 300000, 0},
      {"Two\nLines", 1741363200000, 3600000, 0},
      {"Last Minute", 1741384799999, 1, 0},             // 23:59:59.999
  };
  for (const auto& e : events) manager->AddEvent(e.name, e.start, e.duration, e.type);
  // The expected file holds local times, so the zone must be set before the export. Night Practice
  // starts at 22:30 UTC on 6 March, which is 00:30 on the 7th here.
  ASSERT_TRUE(manager->SetTimezone("UTC+2"));
  const fs::path out = dir.path() / "events.csv";
  // The dialog hands this path to the export as the user's choice, so it has to be set first.
  dialogs.answer = out.string();

  const auto result = app->ExportEventsCSV();
  ASSERT_TRUE(result) << result.error().message;
  EXPECT_EQ(contentOf(out), contentOf(fs::path(VANTREO_FIXTURES) / "app" / "events_golden.csv"));

  ASSERT_EQ(dialogs.saved.size(), 1u);
  const SaveFileOptions& shown = dialogs.saved[0];
  EXPECT_EQ(shown.title, "Export Events to CSV");
  EXPECT_EQ(shown.proposedName, "events.csv");
  ASSERT_EQ(shown.filters.size(), 1u);
  EXPECT_EQ(shown.filters[0].displayName, "CSV Files (*.csv)");
  EXPECT_EQ(shown.filters[0].patterns, "*.csv");
}

TEST_F(AppTest, ExportOfAnEmptyScheduleReplacesTheFileWithTheHeader) {
  const fs::path out = dir.path() / "old.csv";
  // The old content is much longer than the header, so a file that was overwritten without being
  // cut short would keep a tail of x.
  writeText(out, std::string(10000, 'x'));
  dialogs.answer = out.string();
  ASSERT_TRUE(app->ExportEventsCSV());
  EXPECT_EQ(contentOf(out), kHeader);
}

TEST_F(AppTest, ExportThroughTheBufferKeepsEveryRecord) {
  std::string expected = kHeader;
  for (int i = 0; i < 300; ++i) manager->AddEvent("Stint " + std::to_string(i), 1741334400000 + i * 60000LL, 60000, i % 2);
  // Built from the stored events and not from the loop above, so it follows the manager's order.
  // This test sets no zone, hence the default FixedZone.
  for (const DisplayEvent& event : manager->GetState().events) expected += eventCsvRecord(event, FixedZone{});
  // Checks the test's own premise: the text must exceed 12288 bytes, or a chunk lost between two
  // buffer fills might go unseen.
  ASSERT_GT(expected.size(), 3 * 4096u);
  const fs::path out = dir.path() / "long.csv";
  dialogs.answer = out.string();
  ASSERT_TRUE(app->ExportEventsCSV());
  EXPECT_EQ(contentOf(out), expected);
}

// An empty path means that the user cancelled. That counts as success, not as an error.
TEST_F(AppTest, ACancelledExportWritesNothing) {
  dialogs.answer = std::string();
  ASSERT_TRUE(app->ExportEventsCSV());
  EXPECT_EQ(dialogs.saved.size(), 1u);
  // The folder already holds one entry before the export, so a count of 1 means that nothing was
  // added.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1) << "only vantreo/";
}

// Both exports report a failure the same way, and never pass one off as success.
TEST_F(AppTest, ExportFailuresAreReported) {
  const struct {
    const char* extension;
    // Brings both exports to one result type. The iCalendar export's count is dropped, as only its
    // error matters here.
    std::function<Result<void>(App&)> run;
  } exports[] = {
      {".csv", [](App& a) { return a.ExportEventsCSV(); }},
      {".ics",
       [](App& a) -> Result<void> {
         auto leftOut = a.ExportEventsICS();
         if (!leftOut) return std::unexpected(leftOut.error());
         return {};
       }},
  };
  manager->AddEvent("Race", 0, 0, 0);
  for (const auto& exporter : exports) {
    SCOPED_TRACE(exporter.extension);
    const std::string missingFolder = (dir.path() / "gone" / "events").string() + exporter.extension;
    const std::string full = (dir.path() / "full").string() + exporter.extension;
    const struct {
      // Either a path or the dialog's own error. The start of the message tells which stage
      // failed: the dialog, creating the file or writing it.
      Result<std::string> answer;
      std::string message;
    } cases[] = {
        {std::unexpected(Error{"the portal is gone"}), "save dialog error: the portal is gone"},
        {missingFolder, "cannot create file: open " + missingFolder + ": " + expect::kPathNotFound},
        {dir.path().string(), "cannot create file: open " + dir.path().string() + ": " + expect::kFolderInTheWay},
        // Writing fails after the file was made (a full disk).
        {full, "cannot write file: write " + full + ": " + expect::kNoSpace},
    };
    // Too little for even the header of either export, so creating the file works and writing it
    // fails. The other cases fail before they write, so the limit does not affect them.
    platform::limitWritesForTests(10);
    for (const auto& c : cases) {
      dialogs.answer = c.answer;
      const auto result = exporter.run(*app);
      // Must not become an ASSERT: that would leave the test at once and skip the call below that
      // lifts the write limit, which would then hit later tests.
      EXPECT_FALSE(result) << c.message;
      if (!result) {
        EXPECT_EQ(result.error().message, c.message);
      }
    }
    platform::limitWritesForTests(std::nullopt);
  }
}

}  // namespace
}  // namespace vantreo
