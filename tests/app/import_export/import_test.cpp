// PreviewImport and ApplyImport through the App: the dialog, the size limit, our own exports
// read back, re-imports, and the rules of applying a preview.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/app_fixture.hpp"
#include "app/bridge_operations.hpp"
#include "app/import_export/imported_events.hpp"

namespace vantreo {
namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kHour = 3600000;
constexpr std::int64_t kFriday = 1783116000000;  // 2026-07-04 00:00 UTC+2

// Files are really written to and read from the test's directory; only the dialog is scripted,
// through dialogs.answer. The same answer serves the save dialog of an export and the open dialog
// of an import.
class ImportTest : public AppTest {
 protected:
  // The events are picked to strain both formats: a name with a semicolon, a comma and quotes, a
  // four-byte character, and a duration of zero. Importing a pack replaces the whole schedule,
  // which is why the tests can also empty it with a pack that has no events.
  void loadWeekend() {
    EventPack pack{{}, "UTC+2"};
    pack.events = {
        {"fp1a0001", "Free Practice 1", kFriday + 10 * kHour, kHour, 0},
        {"brief001", "Drivers briefing; gate 3, \"room\" B", kFriday + 12 * kHour, 30 * 60000, 1},
        {"q2aa0001", "Qualifying 2", kFriday + 24 * kHour + 14 * kHour, 15 * 60000, 0},
        {"race0001", "Race \xF0\x9F\x8F\x81", kFriday + 48 * kHour + 13 * kHour, 2 * kHour, 0},
        {"zero0001", "Photo", kFriday + 48 * kHour + 9 * kHour, 0, 1},
    };
    manager->ImportEventPack(pack);
  }

  std::vector<Event> events() { return manager->ExportState().events; }

  // Goes through the bridge by operation name, so the JSON form of the answer is tested too. A
  // failed call is recorded and gives a null value, as does a cancelled dialog. The check is an
  // EXPECT because gtest's ASSERT macros cannot be used in a function that returns a value.
  nlohmann::json preview(const fs::path& file) {
    dialogs.answer = file.string();
    auto answer = callOperation(*app, "PreviewImport", nlohmann::json::array());
    EXPECT_TRUE(answer) << (answer ? "" : answer.error().message);
    if (!answer || !*answer) return nullptr;
    return nlohmann::json::parse(**answer);
  }
};

TEST_F(ImportTest, OurOwnExportsImportBackToTheSameSchedule) {
  loadWeekend();
  const std::vector<Event> before = events();
  for (const char* name : {"weekend.ics", "weekend.csv"}) {
    SCOPED_TRACE(name);
    const fs::path file = dir.path() / name;
    dialogs.answer = file.string();
    ASSERT_TRUE(std::string(name).ends_with(".ics") ? app->ExportEventsICS().has_value()
                                                    : app->ExportEventsCSV().has_value());
    // Into an empty schedule: every event comes back with its name, start, duration and type.
    manager->ImportEventPack(EventPack{{}, "UTC+2"});
    nlohmann::json shown = preview(file);
    // Stops here on a null answer: indexing null JSON by key turns it into an object with empty
    // members, and the check for no skipped entries would then pass without a preview.
    ASSERT_TRUE(shown.is_object());
    EXPECT_EQ(shown["file"], name);
    EXPECT_EQ(shown["added"].size(), before.size());
    EXPECT_TRUE(shown["skipped"].empty()) << shown["skipped"];
    ASSERT_TRUE(app->ApplyImport(false));
    std::vector<Event> after = events();
    ASSERT_EQ(after.size(), before.size());
    // Compares by position, so the order of the events has to survive the round trip as well.
    for (std::size_t i = 0; i < before.size(); ++i) {
      EXPECT_EQ(after[i].name, before[i].name);
      EXPECT_EQ(after[i].startTime, before[i].startTime);
      EXPECT_EQ(after[i].duration, before[i].duration);
      EXPECT_EQ(after[i].type, before[i].type);
      // The calendar carries the ids; the CSV cannot.
      if (std::string(name).ends_with(".ics")) {
        EXPECT_EQ(after[i].id, before[i].id);
      }
    }
    // And once more onto the schedule it came from: nothing to do.
    shown = preview(file);
    EXPECT_TRUE(shown["added"].empty());
    EXPECT_TRUE(shown["changed"].empty());
    EXPECT_TRUE(shown["missing"].empty());
    // Brings back the original events with their ids, so that the next format starts from the same
    // schedule whatever this one left behind.
    manager->ImportEventPack(EventPack{before, "UTC+2"});
  }
}

TEST_F(ImportTest, ARevisedFileShowsExactlyTheChangeAndTheRemovedSession) {
  loadWeekend();
  const fs::path file = dir.path() / "weekend.ics";
  dialogs.answer = file.string();
  ASSERT_TRUE(app->ExportEventsICS());
  // The organiser moves Qualifying 2 by 15 minutes and drops the photo.
  std::string text = contentOf(file);
  // 14:00 in UTC+2 is 12:00 UTC, the form in which the export writes it.
  const std::string q2 = "DTSTART:20260705T120000Z";
  ASSERT_NE(text.find(q2), std::string::npos);
  text.replace(text.find(q2), q2.size(), "DTSTART:20260705T121500Z");
  // The end moves along with the start, from 12:15 to 12:30 UTC, which keeps the duration at 15
  // minutes. Searching with the DTEND prefix avoids the start that was just set to 12:15.
  const std::string q2End = "DTEND:20260705T121500Z";
  ASSERT_NE(text.find(q2End), std::string::npos);
  text.replace(text.find(q2End), q2End.size(), "DTEND:20260705T123000Z");
  const std::size_t photo = text.find("BEGIN:VEVENT\r\nUID:zero0001@vantreo");
  ASSERT_NE(photo, std::string::npos);
  // The 12 is the length of END:VEVENT with its CRLF, so the whole block goes and the lines around
  // it stay intact.
  text.erase(photo, text.find("END:VEVENT\r\n", photo) + 12 - photo);
  writeText(file, text);

  const nlohmann::json shown = preview(file);
  ASSERT_EQ(shown["changed"].size(), 1u);
  EXPECT_EQ(shown["changed"][0]["before"]["name"], "Qualifying 2");
  EXPECT_EQ(shown["changed"][0]["before"]["timeStr"], "14:00");
  EXPECT_EQ(shown["changed"][0]["after"]["timeStr"], "14:15");
  EXPECT_EQ(shown["changed"][0]["after"]["durationMin"], 15);
  ASSERT_EQ(shown["missing"].size(), 1u);
  EXPECT_EQ(shown["missing"][0]["name"], "Photo");
  EXPECT_TRUE(shown["added"].empty());

  ASSERT_TRUE(app->ApplyImport(false));
  const std::vector<Event> after = events();
  ASSERT_EQ(after.size(), 5u);  // the photo stays unless asked
  // Looked up by id, which shows that the change was made to the existing event.
  const auto q2Event = std::find_if(after.begin(), after.end(), [](const Event& e) { return e.id == "q2aa0001"; });
  ASSERT_NE(q2Event, after.end());
  EXPECT_EQ(q2Event->startTime, kFriday + 24 * kHour + 14 * kHour + 15 * 60000);

  // The first apply used up its preview, so removing the photo takes a new one. Qualifying 2
  // already has its new time by now, and the photo is the only difference left.
  preview(file);
  ASSERT_TRUE(app->ApplyImport(true));
  EXPECT_EQ(events().size(), 4u);
}

TEST_F(ImportTest, ApplyNeedsAPreviewAndAnUnchangedSchedule) {
  loadWeekend();
  const auto none = app->ApplyImport(false);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message, "nothing to import");

  const fs::path file = dir.path() / "more.csv";
  writeText(file, "Subject,Start Date,Start Time\nWarm-up,2026-07-06,09:00 AM\n");
  ASSERT_EQ(preview(file)["added"].size(), 1u);
  // Any edit between preview and apply makes the plan outdated, because it was worked out against
  // the earlier schedule. The refused apply must leave the typed event in place.
  manager->AddEvent("Typed meanwhile", kFriday, kHour, 0);
  const std::vector<Event> typed = events();
  const auto stale = app->ApplyImport(false);
  ASSERT_FALSE(stale);
  EXPECT_EQ(stale.error().message, "the schedule changed since the preview");
  EXPECT_EQ(events(), typed);
  // A preview is applied once.
  ASSERT_EQ(preview(file)["added"].size(), 1u);
  ASSERT_TRUE(app->ApplyImport(false));
  EXPECT_EQ(events().size(), typed.size() + 1);
  EXPECT_EQ(app->ApplyImport(false).error().message, "nothing to import");
}

TEST_F(ImportTest, TheDialogAndItsFailures) {
  loadWeekend();
  const std::vector<Event> before = events();
  // An empty path stands for a cancelled dialog. That is a success with the JSON text null, not an
  // error.
  dialogs.answer = std::string();
  auto cancelled = callOperation(*app, "PreviewImport", nlohmann::json::array());
  ASSERT_TRUE(cancelled);
  EXPECT_EQ(**cancelled, "null");
  ASSERT_EQ(dialogs.opened.size(), 1u);
  EXPECT_EQ(dialogs.opened[0].title, "Import events");
  ASSERT_EQ(dialogs.opened[0].filters.size(), 1u);
  EXPECT_EQ(dialogs.opened[0].filters[0].displayName, "Calendar or CSV files (*.ics, *.csv)");
  EXPECT_EQ(dialogs.opened[0].filters[0].patterns, "*.ics;*.csv");

  dialogs.answer = std::unexpected(Error{"no display"});
  EXPECT_EQ(app->PreviewImport().error().message, "file dialog error: no display");

  const fs::path missing = dir.path() / "nowhere.ics";
  dialogs.answer = missing.string();
  // Only the start of the message is compared; the rest is left open.
  EXPECT_TRUE(app->PreviewImport().error().message.starts_with("cannot read file: "));

  const fs::path big = dir.path() / "big.ics";
  // One byte over the limit is enough to be refused.
  writeText(big, std::string(maxImportBytes + 1, 'x'));
  dialogs.answer = big.string();
  EXPECT_EQ(app->PreviewImport().error().message, "file too large (max 5 MB)");

  const fs::path broken = dir.path() / "broken.ics";
  writeText(broken, "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\n");
  dialogs.answer = broken.string();
  // The error names the line where the unclosed block begins, not the end of the file where the
  // gap is noticed.
  EXPECT_EQ(app->PreviewImport().error().message, "cannot parse calendar: line 2: BEGIN:VEVENT never ends");

  // The upper-case extension still has to lead to the CSV parser, as the wording of the error
  // shows.
  const fs::path csv = dir.path() / "TIMES.CSV";
  writeText(csv, "no header here\n");
  dialogs.answer = csv.string();
  EXPECT_EQ(app->PreviewImport().error().message,
            "cannot parse CSV: line 1: no header row with the columns Subject, Start Date and Start Time");
  // Neither the cancelled dialog nor a failed preview may touch the schedule or leave something
  // behind that could be applied.
  EXPECT_EQ(events(), before);
  EXPECT_EQ(app->ApplyImport(false).error().message, "nothing to import");
}

}  // namespace
}  // namespace vantreo
