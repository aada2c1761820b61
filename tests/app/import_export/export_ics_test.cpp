// ExportEventsICS: the save dialog, the file, the left-out count, and the file read back
// by a real iCalendar parser (python3-icalendar).
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <set>

#include <nlohmann/json.hpp>

#include "app/bridge_operations.hpp"
#include "app/import_export/event_ics.hpp"
#include "app/import_export/ics.hpp"
#include "app/app_fixture.hpp"
#include "platform/platform.hpp"
#include "state/time_math.hpp"

namespace vantreo {
namespace {

namespace fs = std::filesystem;

// A stored event together with whether the export is expected to write it.
struct ScheduleRow {
  Event event;
  bool kept;  // false: an instant lies outside the years 1 to 9999
};

// Out of order on purpose: the export follows the stored order, ascending start.
const std::vector<ScheduleRow>& goldenSchedule() {
  // Ten rows are kept and three are not, and tests below rely on both numbers, so a new row may
  // change them as well as the golden file. Runs into 10000 starts at 23:00 on the last day of
  // 9999 and lasts two hours, so only its end is out of range.
  static const std::vector<ScheduleRow> rows{
      {{"000000a1", "Night Practice", 1741390200000, 3600000, 0}, true},  // 2025-03-07 23:30, past midnight
      {{"000000a2", "Briefing; pit lane, gate 3", 1741420800000, 1800000, 1}, true},
      {{"000000b2", "Briefing (again)", 1741424400000, 0, 1}, true},       // zero duration
      {{"000000b3", "C:\\Pit\\Docs", 1741428000000, -900000, 2}, true},    // negative, unknown type
      {{"000000b4", "Two\nLines\r\nand CRLF", 1741431600000, 2700000, 0}, true},
      {{"000000a3",
        "Long qualifying session for the drivers of cars seven and eight: \U0001F3C1 then the race to the flag, "
        "forty laps \U0001F469\u200D\U0001F527",
        1741435200000, 5400000, 0},
       true},
      {{"000000a4", "New Year's Eve Run", 1767222000000, 7200000, 0}, true},  // 2025-12-31 23:00 into 2026
      {{"000000a5", "Before year one", -62135596800001, 0, 0}, false},
      {{"000000b5", "Scrutineering", 1741330800000, 5400000, 1}, true},
      {{"000000a6", "First instant", -62135596800000, 0, 1}, true},
      {{"000000a7", "Last second", 253402300799000, 999, 0}, true},
      {{"000000a8", "Runs into 10000", 253402297200000, 7200000, 0}, false},
      {{"000000a9", "Year 10000", 253402300800000, 0, 0}, false},
  };
  return rows;
}

// Adds a schedule with fixed ids and an export bracketed by two clock readings. A test loads the
// schedule and sets dialogs.answer before it exports.
class ExportIcsTest : public AppTest {
 protected:
  // Goes through a pack because AddEvent takes no id, and the UIDs in the golden file have to be
  // the same on each run. The comma in the team name brings escaping into the calendar's name.
  void loadGoldenSchedule() {
    EventPack pack{{}, "UTC+2"};  // the zone does not matter: the file is in UTC
    for (const ScheduleRow& row : goldenSchedule()) pack.events.push_back(row.event);
    manager->ImportEventPack(pack);
    manager->SetTeamname("Pit Crew, Nr. 7");
  }

  // The export, with the moments just before and after it (whole seconds, as DTSTAMP has them).
  Result<std::int64_t> exportTimed(std::int64_t& before, std::int64_t& after) {
    // Without the cut, an export begun at 08:00:00.700 would carry the stamp 08:00:00 and seem to
    // come before its own start. The later reading can keep its fraction, because cutting a stamp
    // only makes it smaller.
    before = floorDiv(nowMillis(), 1000) * 1000;
    auto result = app->ExportEventsICS();
    after = nowMillis();
    return result;
  }
};

// The file's DTSTAMP values, which all name the one moment of the export.
std::string commonStamp(const std::string& text) {
  // A match uses up the line break on either side. That misses no stamp, since other lines stand
  // between the stamps of two events.
  static const std::regex stampLine("\r\nDTSTAMP:([0-9]{8}T[0-9]{6}Z)\r\n");
  std::set<std::string> stamps;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), stampLine); it != std::sregex_iterator(); ++it) {
    stamps.insert((*it)[1]);
  }
  // Equal stamps merge in the set, so a size of 1 means that all events share one. An ASSERT would
  // not compile here, as the function returns a value.
  EXPECT_EQ(stamps.size(), 1u);
  return stamps.empty() ? "" : *stamps.begin();
}

TEST_F(ExportIcsTest, ExportWritesTheScheduleAsTheGoldenFileAndCountsWhatIsLeftOut) {
  loadGoldenSchedule();
  const fs::path out = dir.path() / "events.ics";
  dialogs.answer = out.string();

  std::int64_t before = 0, after = 0;
  const auto leftOut = exportTimed(before, after);
  ASSERT_TRUE(leftOut) << leftOut.error().message;
  // The three rows of goldenSchedule with kept set to false.
  EXPECT_EQ(*leftOut, 3);

  std::string text = contentOf(out);
  const std::string stamp = commonStamp(text);
  // Stamps have a fixed width and run from year down to second, so comparing them as text compares
  // them in time.
  EXPECT_GE(stamp, *icsUtcDateTime(before));
  EXPECT_LE(stamp, *icsUtcDateTime(after));
  // The golden file was written at a fixed moment.
  text = std::regex_replace(text, std::regex("DTSTAMP:" + stamp), "DTSTAMP:20250307T080000Z");
  EXPECT_EQ(text, contentOf(fs::path(VANTREO_FIXTURES) / "app" / "events_golden.ics"));

  ASSERT_EQ(dialogs.saved.size(), 1u);
  const SaveFileOptions& shown = dialogs.saved[0];
  EXPECT_EQ(shown.title, "Export calendar");
  EXPECT_EQ(shown.proposedName, "vantreo-events.ics");
  ASSERT_EQ(shown.filters.size(), 1u);
  EXPECT_EQ(shown.filters[0].displayName, "iCalendar files (*.ics)");
  EXPECT_EQ(shown.filters[0].patterns, "*.ics");
}

// What python3-icalendar makes of the file, as JSON (tests/tools/read_ics.py).
nlohmann::json readWithIcalendar(const fs::path& file) {
  // Standard error joins the output, so that a failed run can show Python's own message in the
  // report below.
  const std::string command =
      std::string(VANTREO_SYSTEM_PYTHON) + " " + VANTREO_ICS_READER + " '" + file.string() + "' 2>&1";
#ifdef _WIN32
  FILE* pipe = nullptr;  // the host's Python cannot be started from under Wine; the callers skip
#else
  FILE* pipe = ::popen(command.c_str(), "r");
#endif
  if (pipe == nullptr) {
    ADD_FAILURE() << "cannot start " << command;
    return {};
  }
  std::string output;
  char chunk[4096];
  // Reads until the stream ends before the pipe is closed, so the reader can finish writing and
  // its exit status reflects the whole run.
  for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) output.append(chunk, n);
#ifdef _WIN32
  const int status = 1;
#else
  const int status = ::pclose(pipe);
#endif
  if (status != 0) {
    // ADD_FAILURE does not stop the test. The null JSON returned next does, through the caller's
    // check for an object.
    ADD_FAILURE() << command << " failed (is python3-icalendar installed? scripts/ensure-deps test):\n" << output;
    return {};
  }
  return nlohmann::json::parse(output);
}

// iCalendar text has a single escape for a line break, so the CRLF in a name comes back as a line
// feed. The pattern takes CR and LF together; replacing the CR alone would leave two feeds.
std::string withLineFeeds(std::string text) {
  text = std::regex_replace(text, std::regex("\r\n?"), "\n");
  return text;
}

// No name here has a backslash before "n": python3-icalendar 4.0.3 (Debian 12) unescapes by
// chained replacements and reads the correctly escaped "\\n" as a line break. The escaping
// table of ics_test pins that case instead.
TEST_F(ExportIcsTest, ACalendarParserReadsTheSameEventsNamesAndInstants) {
  SKIP_ON_WINDOWS("the calendar parser is the build machine's Python, which a program under Wine cannot start");
  loadGoldenSchedule();
  // Enough further events to pass through the file's buffer several times.
  for (int i = 0; i < 200; ++i) {
    // From i = 1 on, each end carries a fraction of a second that the file cannot hold: event 1
    // lasts 61001 ms and is read back as 61 seconds.
    manager->AddEvent("Stint " + std::to_string(i) + ", driver " + std::to_string(i % 3), 1741500000000 + i * 90000LL,
                      60000 + i * 1001, i % 2);
  }
  const fs::path out = dir.path() / "weekend.ics";
  dialogs.answer = out.string();
  std::int64_t before = 0, after = 0;
  const auto leftOut = exportTimed(before, after);
  ASSERT_TRUE(leftOut) << leftOut.error().message;
  ASSERT_EQ(*leftOut, 3);
  ASSERT_GT(fs::file_size(out), 3 * 4096u);

  const nlohmann::json parsed = readWithIcalendar(out);
  // Ends the test when the reader failed and returned null, before the lookups below.
  ASSERT_TRUE(parsed.is_object());
  EXPECT_EQ(parsed["VERSION"], "2.0");
  EXPECT_EQ(parsed["CALSCALE"], "GREGORIAN");
  EXPECT_FALSE(parsed.contains("METHOD")) << "METHOD:PUBLISH asks for an ORGANIZER that the board has not got";
  EXPECT_EQ(parsed["NAME"], "Pit Crew, Nr. 7 schedule");
  EXPECT_EQ(parsed["X-WR-CALNAME"], "Pit Crew, Nr. 7 schedule");

  // The file keeps the stored order, so once the left-out events are removed both lists match
  // index by index. Removing them by name works only while no kept event shares a name with a
  // left-out one.
  std::set<std::string> outside;
  for (const ScheduleRow& row : goldenSchedule()) {
    if (!row.kept) outside.insert(row.event.name);
  }
  std::vector<DisplayEvent> kept;
  for (const DisplayEvent& event : manager->GetState().events) {
    if (!outside.contains(event.name)) kept.push_back(event);
  }
  const nlohmann::json& events = parsed["events"];
  // Has to stop the test on a mismatch, because the loop uses one index for both lists.
  ASSERT_EQ(events.size(), kept.size());
  std::set<std::string> uids;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    const DisplayEvent& want = kept[i];
    const nlohmann::json& got = events[i];
    SCOPED_TRACE(want.name);
    EXPECT_EQ(got["summary"], withLineFeeds(want.name));
    EXPECT_EQ(got["start"], floorDiv(want.startTime, 1000) * 1000);
    // An instant has no end; a reader takes its start as its end.
    const std::int64_t start = floorDiv(want.startTime, 1000) * 1000;
    // A negative duration counts as zero, so the event of -900000 ms has no end. Nor has Last
    // second, whose 999 ms stay within the second it starts in.
    const std::int64_t end = floorDiv(want.startTime + std::max<std::int64_t>(want.duration, 0), 1000) * 1000;
    if (end > start) {
      EXPECT_EQ(got["end"], end);
    } else {
      EXPECT_TRUE(got["end"].is_null()) << got["end"];
    }
    // Type 1 alone is organisational; the unknown type 2 in the golden schedule comes back as
    // Track.
    EXPECT_EQ(got["categories"], nlohmann::json::array({want.type == 1 ? "Organizational" : "Track"}));
    EXPECT_GE(got["stamp"].get<std::int64_t>(), before);
    EXPECT_LE(got["stamp"].get<std::int64_t>(), after);
    EXPECT_TRUE(uids.insert(got["uid"].get<std::string>()).second) << "repeated UID " << got["uid"];
  }
}

// Calendar programs recognise an event they already hold by its UID, so UIDs that changed between
// exports would lead to duplicates on a second import.
TEST_F(ExportIcsTest, ASecondExportGivesTheSameUids) {
  loadGoldenSchedule();
  std::vector<std::string> uidLines[2];
  for (auto& lines : uidLines) {
    // Both rounds use the same path, so each text has to be read before the next export replaces
    // it.
    const fs::path out = dir.path() / "again.ics";
    dialogs.answer = out.string();
    ASSERT_TRUE(app->ExportEventsICS());
    const std::string text = contentOf(out);
    static const std::regex uidLine("\r\nUID:([^\r]*)\r\n");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), uidLine); it != std::sregex_iterator(); ++it) {
      lines.push_back((*it)[1]);
    }
  }
  // One UID for each kept row. Without this count, two empty lists would also compare as equal.
  EXPECT_EQ(uidLines[0].size(), 10u);
  EXPECT_EQ(uidLines[0], uidLines[1]);
}

TEST_F(ExportIcsTest, AnEmptyScheduleGivesAnEmptyCalendar) {
  const fs::path out = dir.path() / "old.ics";
  writeText(out, std::string(10000, 'x'));
  dialogs.answer = out.string();
  // Clears the team name so that the header falls back to the product's name.
  manager->SetTeamname("");
  const auto leftOut = app->ExportEventsICS();
  ASSERT_TRUE(leftOut);
  EXPECT_EQ(*leftOut, 0);
  EXPECT_EQ(contentOf(out),
            "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Vantreo//Vantreo countdown board//EN\r\n"
            "CALSCALE:GREGORIAN\r\nNAME:Vantreo schedule\r\nX-WR-CALNAME:Vantreo schedule\r\n"
            "END:VCALENDAR\r\n");
}

TEST_F(ExportIcsTest, ACancelledExportWritesNothing) {
  loadGoldenSchedule();
  dialogs.answer = std::string();
  const auto leftOut = app->ExportEventsICS();
  ASSERT_TRUE(leftOut);
  // The loaded schedule has three events that cannot be written, yet the answer is 0: a cancelled
  // export reports nothing as left out.
  EXPECT_EQ(*leftOut, 0);
  EXPECT_EQ(dialogs.saved.size(), 1u);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1) << "only vantreo/";
}

// The bridge calls the export by name with an empty argument array and answers in text, so the
// count arrives as the string "3" and not as a number.
TEST_F(ExportIcsTest, TheBridgeAnswersWithTheLeftOutCount) {
  loadGoldenSchedule();
  dialogs.answer = (dir.path() / "bridge.ics").string();
  const auto answer = callOperation(*app, "ExportEventsICS", nlohmann::json::array());
  ASSERT_TRUE(answer) << answer.error().message;
  EXPECT_EQ(*answer, std::optional<std::string>("3"));
}

}  // namespace
}  // namespace vantreo
