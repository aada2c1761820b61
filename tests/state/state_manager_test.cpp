/*
 * Drives StateManager through its public calls on a real folder and compares what it holds in
 * memory, what state.json contains and what a newly created manager reads back. Some tests write a
 * file by hand before creating the manager, to check loading, defaults and repair; others start
 * empty and change the state through calls that save before they return. The fixture sets the
 * clock and the computer's time zone, so results do not depend on the machine. A change that
 * cannot be saved must be refused and must leave memory as it was, which several tests check
 * together with the exact error text.
 */
#include "state/state_manager.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <fstream>
#include <functional>
#include <limits>
#include <set>
#include <sstream>

#include "state/json_form.hpp"
#include "test_support.hpp"

namespace vantreo {
namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// Holds the folder, the clock and the zone shared by the tests. The manager's clock lambda refers
// to this fixture, so a manager must be gone before the fixture is. A test that loads a hand-made
// file has to create folder and write file before it calls make().
class StateManagerTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    folder = dir / "vantreo";
    file = folder / "state.json";
  }

  // Only creation reads the state file, so a second call on the same folder stands for a restart
  // of the program. A failure is reported here and gives null.
  std::unique_ptr<StateManager> make() {
    auto made = StateManager::create(dir, [this] { return now.load(); });
    EXPECT_TRUE(made) << made.error().message;
    return made ? std::move(*made) : nullptr;
  }

  // What the file on disk holds, read back as state.
  AppState onDisk() const {
    // Parsing fills in no defaults and sorts nothing, so the result shows empty colours and zero
    // sizes as they were saved. Loading through make() would hide them.
    auto read = parseAppState(slurp(file));
    EXPECT_TRUE(read) << read.error().message;
    return read ? *read : AppState{};
  }

  static std::vector<std::string> idsOf(const std::vector<Event>& events) {
    std::vector<std::string> ids;
    for (const auto& e : events) ids.push_back(e.id);
    return ids;
  }

  // A zone without daylight saving, so the computer's label is UTC+5:30 on any date.
  ScopedEnv tz{"TZ", "IST-5:30"};
  std::atomic<std::int64_t> now{1'000'000};
  std::filesystem::path folder;
  std::filesystem::path file;
};

// The built-in settings in the written form, byte for byte: a change to a default shows here.
// The page's tests compare its own defaults with the same file (frontend/src/lib/defaults.test.ts).
TEST(DefaultSettings, AreTheWrittenFormOfTheGoldenFile) {
  // Opened as binary because the comparison is byte for byte and Windows would otherwise translate
  // line ends.
  std::ifstream in(std::string(VANTREO_FIXTURES) + "/state/default_settings.json", std::ios::binary);
  std::ostringstream golden;
  golden << in.rdbuf();
  // A fixture that cannot be opened gives an empty text. Stopping here tells that apart from a
  // changed default.
  ASSERT_FALSE(golden.str().empty());
  EXPECT_EQ(serialize(defaultSettings()).value(), golden.str());
}

TEST_F(StateManagerTest, FirstStartRunsOnDefaultsAndWritesNothing) {
  auto m = [&] {
    // The mode of a new folder depends on the process's umask. The lambda limits the fixed mask to
    // the creation, so the earlier one is back for the rest of the test.
    const expect::ScopedUmask mask(022);
    return make();
  }();
  ASSERT_TRUE(m);
  // In TZ the sign counts westwards, so IST-5:30 lies ahead of UTC and gives the label UTC+5:30.
  EXPECT_EQ(m->ExportState(), (AppState{defaultSettings(), {}, "UTC+5:30"}));
  EXPECT_EQ(m->stateFilePath(), file);
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  EXPECT_EQ(modeOf(folder), expect::kNewFolderBits);
  EXPECT_FALSE(std::filesystem::exists(file));
}

// The parent is a plain file, so the folder vantreo cannot be made in it. The message names that
// parent, the path which is in the way, and not the folder that was wanted.
TEST_F(StateManagerTest, CreateFailsWhenTheFolderCannotBeMade) {
  spit(dir / "blocker", "");
  auto made = StateManager::create(dir / "blocker");
  ASSERT_FALSE(made);
  EXPECT_EQ(made.error().message,
            "cannot create config directory: mkdir " + (dir / "blocker").string() + ": " + expect::kNotDirectory);
}

TEST_F(StateManagerTest, CreateFindsTheUserConfigDirectory) {
  SKIP_ON_WINDOWS("Windows has no $XDG_CONFIG_HOME; FilesConfigDir.RoamingApplicationDataOnWindows tests its folder");
  {
    // Both variables have to be gone, since either one would be enough to find a folder. The block
    // ends before XDG_CONFIG_HOME is set for the case that succeeds.
    ScopedEnv xdg("XDG_CONFIG_HOME", nullptr);
    ScopedEnv home("HOME", nullptr);
    auto made = StateManager::create();
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error().message, "cannot find config directory: neither $XDG_CONFIG_HOME nor $HOME are defined");
  }
  ScopedEnv xdg("XDG_CONFIG_HOME", dir.string().c_str());
  auto made = StateManager::create();
  ASSERT_TRUE(made);
  // Without an argument the configuration directory takes the place of dir, and the layout below
  // it is the same.
  EXPECT_EQ((*made)->stateFilePath(), file);
}

struct LoadCase {
  const char* name;
  const char* text;
  std::function<void(AppState&)> expect;  // edits the built-in defaults into what must be loaded
};

TEST_F(StateManagerTest, LoadAppliesDefaultsOnlyWhereMissing) {
  const LoadCase cases[] = {
      {"missing team name stays empty", R"({"events":[],"timezone":"UTC"})",
       [](AppState& s) {
         // The team name is the exception among the settings: missing colours, sizes and rules get
         // the built-in values, while a missing name is read as empty and not as the default name.
         s.settings.teamname = "";
         s.timezone = "UTC";
       }},
      {"zero and negative zero sizes get defaults, others stay",
       R"({"settings":{"teamname":"T","fontSizes":{"teamname":0,"clock":-0.0,"nextName":-2,
          "nextCountdown":0.001,"futureTrack":0.0,"orgaBar":7.5}},"timezone":"UTC-3"})",
       [](AppState& s) {
         s.settings.teamname = "T";
         // Zero counts as missing, and -0.0 equals zero, so teamname, clock and futureTrack get 8,
         // 6 and 3. The negative -2 and the tiny 0.001 are not zero and stay.
         s.settings.fontSizes = {8, 6, -2, 0.001, 3, 7.5};
         s.timezone = "UTC-3";
       }},
      {"rule without colour replaced whole, rule with colour kept as read",
       R"({"settings":{"highlights":{"trackWarning":{"threshold":3,"flashing":true,"speed":9},
          "trackUrgent":{"color":"#abcdef"},"trackActive":{"threshold":4,"color":""}}}})",
       [](AppState& s) {
         s.settings.teamname = "";
         // The colour alone decides for the whole rule. trackUrgent has one, so its missing
         // threshold and speed remain 0. trackWarning and trackActive have none, so their
         // thresholds 3 and 4 are thrown away with the rest, and nothing differs from the defaults
         // there.
         s.settings.highlights.trackUrgent = {0, "#abcdef", false, 0};
         s.timezone = "UTC+5:30";
       }},
      {"empty colours get defaults, others stay",
       R"({"settings":{"teamname":"T","colors":{"background":"","clock":"#010203","separators":""}}})",
       [](AppState& s) {
         s.settings.teamname = "T";
         s.settings.colors.clock = "#010203";
       }},
      {"null events become an empty list; extra keys are ignored",
       R"({"settings":{"teamname":"T","offset":-60000,"logoData":"data:x","showLogo":true,"future":1},
          "events":null,"timezone":"GMT","version":2})",
       [](AppState& s) {
         s.settings.teamname = "T";
         s.settings.offset = -60000;
         s.settings.logoData = "data:x";
         s.settings.showLogo = true;
         s.timezone = "GMT";
       }},
      {"events kept as the file holds them",
       R"({"settings":{"teamname":"T"},"events":[{"id":"b","name":"B","startTime":5,"duration":-1,"type":9},
          {"id":"a","startTime":7}],"timezone":"UTC+05"})",
       [](AppState& s) {
         s.settings.teamname = "T";
         // A negative duration and an unknown type are not corrected on loading, and fields the
         // file leaves out are read as empty or zero.
         s.events = {{"b", "B", 5, -1, 9}, {"a", "", 7, 0, 0}};
         s.timezone = "UTC+05";
       }},
      {"events out of order are sorted by start, equal starts keep the file's order",
       R"({"settings":{"teamname":"T"},"events":[{"id":"race","startTime":9000},{"id":"q2","startTime":3000},
          {"id":"q1","startTime":1000},{"id":"q2b","startTime":3000},{"id":"old","startTime":-5}],"timezone":"UTC"})",
       [](AppState& s) {
         s.settings.teamname = "T";
         // The sort is stable: q2 and q2b both start at 3000 and stay in the order of the file.
         s.events = {{"old", "", -5, 0, 0},
                     {"q1", "", 1000, 0, 0},
                     {"q2", "", 3000, 0, 0},
                     {"q2b", "", 3000, 0, 0},
                     {"race", "", 9000, 0, 0}};
         s.timezone = "UTC";
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::create_directories(folder);
    spit(file, c.text);
    auto m = make();
    ASSERT_TRUE(m);
    // The zone starts as the computer's label, which is what a file without a timezone must get.
    // Each case then changes only what its text should change.
    AppState expected{defaultSettings(), {}, "UTC+5:30"};
    c.expect(expected);
    EXPECT_EQ(m->ExportState(), expected);
    EXPECT_EQ(slurp(file), c.text) << "loading writes nothing";
  }
}

// The page counts down to the next event the back end names, and lists events in the order given.
TEST_F(StateManagerTest, OutOfOrderFileCountsDownToTheEarliestEventFromTheStart) {
  std::filesystem::create_directories(folder);
  const std::string text =
      R"({"events":[{"id":"race","startTime":5000000,"duration":60000},)"
      R"({"id":"quali","startTime":2000000,"duration":60000},{"id":"done","startTime":0}],"timezone":"UTC"})";
  spit(file, text);
  auto m = make();
  const CurrentState view = m->GetState();
  // The clock stands at 1,000,000. The event at 0 has no length and is over, so quali at 2,000,000
  // comes next, although race stands before it in the file.
  EXPECT_EQ(view.nextTrackId, "quali");
  ASSERT_EQ(view.events.size(), 3u);
  EXPECT_EQ(view.events[0].id, "done");
  EXPECT_EQ(view.events[1].id, "quali");
  EXPECT_EQ(view.events[2].id, "race");
  EXPECT_EQ(slurp(file), text) << "loading writes nothing";
}

// A hand-made file with -0.0: once written, the file's bytes stay the same from start to start.
TEST_F(StateManagerTest, NegativeZeroInTheFileKeepsTheFilesBytesAcrossSaves) {
  std::filesystem::create_directories(folder);
  spit(file, R"({"settings":{"teamname":"T","highlights":{"trackUrgent":{"color":"#ff0000","speed":-0.0}}},)"
             R"("events":[],"timezone":"UTC"})");
  // Loading writes nothing, so a change is needed to bring the file into the written form. The
  // manager lives only for this statement, which makes the next make() a restart.
  make()->SetOffset(60000);
  const std::string first = slurp(file);
  EXPECT_NE(first.find("\"speed\": -0.0"), std::string::npos) << first;
  make()->SetOffset(60000);
  EXPECT_EQ(slurp(file), first);
  // A plain comparison would not do, because -0.0 == 0.0 is true; only the sign bit shows that the
  // value came through unchanged.
  EXPECT_TRUE(std::signbit(make()->ExportState().settings.highlights.trackUrgent.speed));
}

TEST_F(StateManagerTest, NullEventsAreWrittenBackAsEmptyListAndExtraKeysDropped) {
  std::filesystem::create_directories(folder);
  spit(file, R"({"settings":{"teamname":"T"},"events":null,"timezone":"UTC","later":true})");
  auto m = make();
  m->SetOffset(60000);
  const std::string text = slurp(file);
  EXPECT_NE(text.find("\"events\": [],"), std::string::npos) << text;
  // A key the program does not know is gone after the first save, since the file is written from
  // the state in memory and not patched.
  EXPECT_EQ(text.find("later"), std::string::npos);
}

TEST_F(StateManagerTest, UnreadableFileIsKeptAsideBeforeTheFirstChange) {
  // One bad value spoils the whole file: a text as offset loses the good team name beside it. 1.5
  // is no whole number of milliseconds, and 1e20 is beyond the 64-bit range of about 9.2e18.
  const char* texts[] = {
      "not json at all",
      R"({"settings":{"teamname":"Kept","offset":"3"},"events":[]})",   // one wrong type
      R"({"events":[{"id":"x","startTime":1.5}]})",
      R"({"events":[{"id":"x","startTime":1e20}]})",
      "[]",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    spit(file, text);
    auto m = make();
    EXPECT_EQ(m->ExportState(), (AppState{defaultSettings(), {}, "UTC+5:30"}));
    // Creating the manager must neither move nor overwrite the file, so somebody who starts the
    // program and closes it again still has it in place.
    EXPECT_EQ(slurp(file), text) << "left untouched until the first change";

    CaptureStderr();
    m->SetTeamname("New");
    const std::string err = GetCapturedStderr();

    std::vector<std::filesystem::path> aside;
    // The name ends in a time stamp the test cannot foresee, so the file is looked up by its
    // prefix.
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
      if (e.path().filename().string().starts_with("state.json.unreadable-")) aside.push_back(e.path());
    }
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(slurp(aside[0]), text);
    // Only the length of the stamp is checked; the date in the sample name is arbitrary.
    EXPECT_EQ(aside[0].filename().string().size(), std::string("state.json.unreadable-20261215T120000Z").size());
    EXPECT_EQ(err, "Unreadable state file kept as " + aside[0].string() + "\n");
    EXPECT_EQ(onDisk().settings.teamname, "New");

    // Only once: later changes just write the state file.
    m->SetTeamname("Newer");
    std::size_t count = 0;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
      (void)e;
      ++count;
    }
    // state.json and the one file kept aside. A second copy, or a temporary file left over from
    // saving, would raise the count.
    EXPECT_EQ(count, 2u);
  }
}

TEST_F(StateManagerTest, StateFileThatIsAFolderIsMovedAsideToo) {
  // This makes state.json itself a folder, and one with content, so that it can neither be read as
  // a file nor simply be replaced by one.
  std::filesystem::create_directories(file / "inside");
  auto m = make();
  CaptureStderr();
  m->AddEvent("Race", 1, 2, 0);
  // Ends the capture and drops the notice, whose wording another test checks.
  GetCapturedStderr();
  EXPECT_EQ(onDisk().events.size(), 1u);
}

TEST_F(StateManagerTest, EveryChangeIsWrittenInTheWrittenForm) {
  auto m = make();
  m->SetTimezone("UTC+2");
  m->AddEvent("Race", 1'741'386'600'000, 5'400'000, 0);
  m->SetOffset(-120000);
  // The quotes make the saved text depend on escaping, so the reading back below also proves that
  // they survive the round trip.
  m->SetTeamname("Scuderia \"Nord\"");
  EXPECT_EQ(onDisk(), m->ExportState());
  EXPECT_EQ(slurp(file), serialize(m->ExportState()).value());
  EXPECT_EQ(modeOf(file), expect::kNewFileBits);

  // A new start reads the same state back.
  auto again = make();
  EXPECT_EQ(again->ExportState(), m->ExportState());
}

TEST_F(StateManagerTest, AddEventKeepsTheListSortedAndReturnsItsDisplayForm) {
  auto m = make();
  ASSERT_TRUE(m->SetTimezone("UTC+2"));
  const DisplayEvent late = m->AddEvent("Late", 1'741'386'600'000, 90'000, 0).value();
  const DisplayEvent early = m->AddEvent("Early", 1'000, 119'999, 1).value();
  const DisplayEvent same = m->AddEvent("Same", 1'000, 0, 0).value();

  EXPECT_EQ(late.name, "Late");
  // The start is 22:30 UTC on 7 March. Two hours ahead it is already the 8th, so the date has to
  // follow the zone as well as the time.
  EXPECT_EQ(late.dateStr, "08.03.2025");
  EXPECT_EQ(late.timeStr, "00:30");
  // Minutes are cut off, not rounded: 90,000 ms gives 1, and so does 119,999 ms, one millisecond
  // short of two minutes.
  EXPECT_EQ(late.durationMin, 1);
  EXPECT_EQ(early.type, 1);
  EXPECT_EQ(early.durationMin, 1);
  EXPECT_EQ(late.id.size(), 8u);
  EXPECT_NE(late.id, early.id);

  const auto events = m->ExportState().events;
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[2].id, late.id);
  // Early and Same share a start and both come before Late, which was added first. Which of the
  // two leads is not checked here.
  EXPECT_EQ(events[0].startTime, 1'000);
  EXPECT_EQ(events[1].startTime, 1'000);
  EXPECT_EQ(onDisk().events, events);
  (void)same;
}

TEST_F(StateManagerTest, UpdateEventMovesItBehindEarlierOnes) {
  auto m = make();
  const auto a = m->AddEvent("A", 100, 10, 0).value();
  const auto b = m->AddEvent("B", 200, 10, 0).value();
  const auto c = m->AddEvent("C", 300, 10, 1).value();
  // The start goes from 100 to 250, between B at 200 and C at 300, so A has to change places with
  // B while it keeps its id.
  ASSERT_TRUE(m->UpdateEvent(a.id, "A2", 250, 60'000, 1));
  const auto state = m->GetState();
  ASSERT_EQ(state.events.size(), 3u);
  EXPECT_EQ(state.events[0].id, b.id);
  EXPECT_EQ(state.events[1].id, a.id);
  EXPECT_EQ(state.events[2].id, c.id);
  EXPECT_EQ(state.events[1].name, "A2");
  EXPECT_EQ(state.events[1].type, 1);
  EXPECT_EQ(state.events[1].durationMin, 1);
  EXPECT_EQ(onDisk().events, m->ExportState().events);
}

TEST_F(StateManagerTest, DeleteKeepsTheOrderAndTheLastDeleteLeavesAnEmptyList) {
  auto m = make();
  const auto a = m->AddEvent("A", 100, 10, 0).value();
  const auto b = m->AddEvent("B", 200, 10, 0).value();
  const auto c = m->AddEvent("C", 300, 10, 0).value();
  ASSERT_TRUE(m->DeleteEvent(b.id));
  EXPECT_EQ(idsOf(m->ExportState().events), (std::vector<std::string>{a.id, c.id}));
  ASSERT_TRUE(m->DeleteEvent(a.id));
  ASSERT_TRUE(m->DeleteEvent(c.id));
  EXPECT_TRUE(m->ExportState().events.empty());
  // An empty list must be written as [] and not left out or written as null.
  EXPECT_NE(slurp(file).find("\"events\": [],"), std::string::npos);
}

TEST_F(StateManagerTest, DuplicateMakesACopyWithANewId) {
  auto m = make();
  const auto a = m->AddEvent("Briefing", 500, 1'800'000, 1).value();
  const auto copy = m->DuplicateEvent(a.id);
  ASSERT_TRUE(copy);
  // The copy has the same start, name, length and type, so the id is the one thing that tells the
  // two rows apart.
  EXPECT_NE(copy->id, a.id);
  EXPECT_EQ(copy->name, "Briefing");
  EXPECT_EQ(copy->startTime, 500);
  EXPECT_EQ(copy->duration, 1'800'000);
  EXPECT_EQ(copy->type, 1);
  EXPECT_EQ(m->ExportState().events.size(), 2u);
  EXPECT_EQ(onDisk().events.size(), 2u);
}

// Rows are addressed by id: after any way in, each event has an id of its own, and deleting or
// editing one row never touches another.
TEST_F(StateManagerTest, EventsReadWithoutOrWithARepeatedIdGetTheirOwnAndActionsHitOnlyTheirRow) {
  // Holds the same five events as fileText below, and the two must be changed together. Rows 0 and
  // 1 have no id, and rows 2 and 3 share one.
  const std::vector<Event> read{{"", "Warm-up", 1000, 0, 0},
                                {"", "FP1", 2000, 0, 0},
                                {"dup", "FP2", 3000, 0, 0},
                                {"dup", "Debrief", 4000, 0, 1},
                                {"own", "Race", 5000, 0, 0}};
  const std::string fileText =
      R"({"events":[{"name":"Warm-up","startTime":1000},{"id":"","name":"FP1","startTime":2000},)"
      R"({"id":"dup","name":"FP2","startTime":3000},{"id":"dup","name":"Debrief","startTime":4000,"type":1},)"
      R"({"id":"own","name":"Race","startTime":5000}],"timezone":"UTC"})";
  struct Way {
    const char* name;
    std::function<void(StateManager&)> bringIn;  // after make(); the state file case comes in at start
  };
  const Way ways[] = {
      {"state file", [](StateManager&) {}},
      {"whole state", [&](StateManager& m) { ASSERT_TRUE(m.ImportState(AppState{{}, read, "UTC"})); }},
      {"event pack", [&](StateManager& m) { ASSERT_TRUE(m.ImportEventPack(EventPack{read, "UTC"})); }},
  };
  // Three ways in, five rows and two actions make 30 runs. Each starts from a new folder, so ids
  // from one run cannot reach the next.
  for (const Way& way : ways) {
    for (std::size_t row = 0; row < read.size(); ++row) {
      for (const bool del : {true, false}) {
        SCOPED_TRACE(std::string(way.name) + ", row " + read[row].name + (del ? ", delete" : ", edit"));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        spit(file, fileText);
        auto m = make();
        way.bringIn(*m);
        // Only in this case does the hand-made text still stand; both imports have saved over it
        // by now.
        if (std::string(way.name) == "state file") {
          EXPECT_EQ(slurp(file), fileText) << "loading writes nothing";
        }

        const std::vector<Event> before = m->ExportState().events;
        ASSERT_EQ(before.size(), read.size());
        std::set<std::string> distinct;
        for (std::size_t i = 0; i < before.size(); ++i) {
          EXPECT_EQ(before[i].name, read[i].name);
          distinct.insert(before[i].id);
        }
        EXPECT_EQ(distinct.size(), read.size()) << "every event has an id of its own";
        EXPECT_FALSE(distinct.contains(""));
        EXPECT_EQ(before[2].id, "dup") << "the first holder keeps its id";
        EXPECT_EQ(before[4].id, "own");
        // These are the two rows without an id and the second holder of "dup". Each gets eight
        // lower-case hex digits.
        for (const std::size_t fresh : {0u, 1u, 3u}) {
          EXPECT_EQ(before[fresh].id.size(), 8u);
          EXPECT_EQ(before[fresh].id.find_first_not_of("0123456789abcdef"), std::string::npos);
        }

        // Starting from the state before the action and changing just one row makes the comparison
        // catch an action that touches a second row.
        std::vector<Event> expected = before;
        if (del) {
          ASSERT_TRUE(m->DeleteEvent(before[row].id));
          expected.erase(expected.begin() + static_cast<std::ptrdiff_t>(row));
        } else {
          // The start is passed on unchanged so that the row keeps its place and expected[row]
          // still points to it.
          ASSERT_TRUE(m->UpdateEvent(before[row].id, "Edited", before[row].startTime, 60'000, before[row].type));
          expected[row].name = "Edited";
          expected[row].duration = 60'000;
        }
        EXPECT_EQ(m->ExportState().events, expected);
        EXPECT_EQ(onDisk().events, expected) << "the new ids are kept from this save on";
      }
    }
  }
}

TEST_F(StateManagerTest, NamelessIdsFromTheFileStayTheSameUntilTheNextStart) {
  std::filesystem::create_directories(folder);
  spit(file, R"({"events":[{"name":"A","startTime":1},{"name":"B","startTime":2}],"timezone":"UTC"})");
  auto m = make();
  const std::vector<Event> first = m->ExportState().events;
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first[0].id.size(), 8u);
  EXPECT_NE(first[0].id, first[1].id);
  EXPECT_EQ(m->GetState().events[0].id, first[0].id);
  EXPECT_EQ(m->GetState().events[1].id, first[1].id);
  // Setting the offset to the 0 it already has still saves, and that puts the generated ids into
  // the file. Without a save the next start would have to make up new ones.
  ASSERT_TRUE(m->SetOffset(0));
  auto again = make();
  EXPECT_EQ(again->ExportState().events, first) << "written once, the new ids are the file's own";
}

// call returns only success or failure, so that operations with different results fit into one
// table. message is compared in full, with the quoting of the id or label.
struct ErrorCase {
  const char* operation;
  std::function<Result<void>(StateManager&)> call;
  std::string message;
};

TEST_F(StateManagerTest, ErrorMessagesExactlyAndNothingChangedOrWritten) {
  const ErrorCase cases[] = {
      {"update", [](StateManager& m) { return m.UpdateEvent("nope", "x", 1, 2, 0); }, R"(event "nope" not found)"},
      {"delete", [](StateManager& m) { return m.DeleteEvent("nope"); }, R"(event "nope" not found)"},
      {"duplicate",
       [](StateManager& m) -> Result<void> {
         // DuplicateEvent returns an event on success; this passes on the error and drops the
         // value to match the table's type.
         auto r = m.DuplicateEvent("nope");
         if (!r) return std::unexpected(r.error());
         return {};
       },
       R"(event "nope" not found)"},
      {"empty id", [](StateManager& m) { return m.DeleteEvent(""); }, R"(event "" not found)"},
      {"quotes and backslash", [](StateManager& m) { return m.DeleteEvent(R"(a"b\c)"); },
       R"(event "a\"b\\c" not found)"},
      {"control characters", [](StateManager& m) { return m.UpdateEvent("x\ny\t\x01", "", 0, 0, 0); },
       R"(event "x\ny\t\x01" not found)"},
      {"case differs", [](StateManager& m) { return m.DeleteEvent("ABCDEF01"); }, R"(event "ABCDEF01" not found)"},
      {"zone too far east", [](StateManager& m) { return m.SetTimezone("UTC+15"); }, R"(invalid timezone "UTC+15")"},
      {"zone too far west", [](StateManager& m) { return m.SetTimezone("UTC-13"); }, R"(invalid timezone "UTC-13")"},
      {"empty zone", [](StateManager& m) { return m.SetTimezone(""); }, R"(invalid timezone "")"},
      {"fractional zone", [](StateManager& m) { return m.SetTimezone("UTC+5.5"); }, R"(invalid timezone "UTC+5.5")"},
      {"lower-case zone", [](StateManager& m) { return m.SetTimezone("utc+1"); }, R"(invalid timezone "utc+1")"},
      {"zone with quote", [](StateManager& m) { return m.SetTimezone("UTC\"+1"); }, R"(invalid timezone "UTC\"+1")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.operation);
    std::filesystem::remove_all(folder);
    auto m = make();
    // The import puts a file on disk, so there is a text to compare afterwards. Its id is lower
    // case, which makes "ABCDEF01" a miss that differs in case only.
    m->ImportState(AppState{{}, {{"abcdef01", "kept", 1, 2, 0}}, "UTC+1"});
    const AppState before = m->ExportState();
    const std::string fileBefore = slurp(file);
    const auto result = c.call(*m);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, c.message);
    EXPECT_EQ(m->ExportState(), before);
    EXPECT_EQ(slurp(file), fileBefore);
  }
}

// Here there is no file to compare with, so a needless save shows as a file that appears.
TEST_F(StateManagerTest, FailedOperationsOnAFreshStartWriteNoFile) {
  auto m = make();
  EXPECT_FALSE(m->DeleteEvent("x"));
  EXPECT_FALSE(m->SetTimezone("UTC+99"));
  EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(StateManagerTest, SetTimezoneStoresTheLabelAsPassed) {
  auto m = make();
  // UTC+14 and UTC-12 are the ends of the accepted range; UTC+15 and UTC-13 are refused in the
  // error table. "UTC+05" and "UTC-0" show that a label is not rewritten into a shorter form.
  for (const char* label : {"UTC+05", "UTC-0", "UTC+14", "UTC-12", "UTC"}) {
    ASSERT_TRUE(m->SetTimezone(label)) << label;
    EXPECT_EQ(m->ExportState().timezone, label);
    EXPECT_EQ(onDisk().timezone, label);
  }
  ASSERT_TRUE(m->SetTimezone("UTC+05"));
  m->AddEvent("E", 0, 0, 0);
  // The event is at 00:00 UTC, so 05:00 shows that the stored "UTC+05" is also understood when
  // times are worked out.
  EXPECT_EQ(m->GetState().events[0].timeStr, "05:00");
}

TEST_F(StateManagerTest, ResetAllDropsOnlyEventsAndOffset) {
  auto m = make();
  // Many settings are given values other than the defaults, so a reset that fell back to the
  // built-in settings would show in the comparison.
  Settings s = defaultSettings();
  s.teamname = "Team";
  s.logoData = "data:image/png;base64,AAAA";
  s.showLogo = true;
  s.colors.clock = "#123456";
  s.fontSizes.clock = 9.5;
  s.highlights.trackUrgent = {3, "#0000ff", false, 2};
  s.offset = 300'000;
  m->UpdateSettings(s);
  ASSERT_TRUE(m->SetTimezone("UTC-7"));
  m->AddEvent("A", 1, 1, 0);
  m->ResetAll();
  Settings expected = s;
  expected.offset = 0;
  EXPECT_EQ(m->ExportState(), (AppState{expected, {}, "UTC-7"}));
  EXPECT_EQ(onDisk(), m->ExportState());
}

// Values are kept as passed, in memory and in the file, and defaults come in only on loading. The
// same settings can therefore look different after a restart.
TEST_F(StateManagerTest, UpdateSettingsStoresWithoutDefaultsUntilTheNextStart) {
  auto m = make();
  Settings s = defaultSettings();
  s.colors.background = "";
  s.fontSizes.clock = 0;
  s.highlights.orgaWarning = {7, "", true, 3};
  m->UpdateSettings(s);
  EXPECT_EQ(m->GetState().settings, s);
  EXPECT_EQ(onDisk().settings, s);

  auto again = make();
  const Settings loaded = again->ExportState().settings;
  EXPECT_EQ(loaded.colors.background, "#000000");
  EXPECT_EQ(loaded.fontSizes.clock, 6);
  // The rule was saved without a colour, so its threshold 7 and speed 3 are lost too, and the
  // built-in rule takes its place as a whole.
  EXPECT_EQ(loaded.highlights.orgaWarning, (HighlightRule{10, "#ff0000", true, 1}));
}

TEST_F(StateManagerTest, ImportStateAppliesDefaultsAndSorts) {
  auto m = make();
  // Apart from the team name the settings are left unset and no zone is given. An import has to
  // complete them as loading a file does, unlike UpdateSettings.
  AppState imported;
  imported.settings.teamname = "Imported";
  imported.events = {{"b", "B", 20, 0, 0}, {"a", "A", 10, 0, 0}};
  m->ImportState(imported);
  AppState expected{defaultSettings(), {{"a", "A", 10, 0, 0}, {"b", "B", 20, 0, 0}}, "UTC+5:30"};
  expected.settings.teamname = "Imported";
  EXPECT_EQ(m->ExportState(), expected);
  EXPECT_EQ(onDisk(), expected);
}

TEST_F(StateManagerTest, ImportEventPackTakesEventsAndLabelAndLeavesSettings) {
  struct Case {
    const char* label;
    const char* stored;
    const char* timeStr;  // of an event at 00:00 UTC
  };
  // An empty label means the computer's zone, not UTC, so an event at 00:00 UTC is shown at 05:30.
  const Case cases[] = {{"", "UTC+5:30", "05:30"}, {"UTC+3", "UTC+3", "03:00"}, {"GMT", "GMT", "00:00"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto m = make();
    m->SetTeamname("Keep");
    // The events come in the wrong order, a day apart, and the earlier one has no id. The import
    // has to sort them and supply the id.
    m->ImportEventPack(EventPack{{{"z", "late", 86'400'000, 0, 0}, {"", "first", 0, -5, 42}}, c.label});
    const AppState state = m->ExportState();
    EXPECT_EQ(state.timezone, c.stored);
    EXPECT_EQ(state.settings.teamname, "Keep");
    ASSERT_EQ(state.events.size(), 2u);
    EXPECT_EQ(state.events[0].name, "first");
    EXPECT_EQ(state.events[0].id.size(), 8u) << "an event without an id gets one";
    EXPECT_EQ(state.events[1].id, "z");
    const CurrentState view = m->GetState();
    EXPECT_EQ(view.timezone, c.stored);
    EXPECT_EQ(view.events[0].timeStr, c.timeStr);
    EXPECT_EQ(onDisk(), state);
  }
}

// An event stays the next one of its type until its end has passed. t1 ends at 2000 and is still
// named at 2000, but at 2001 it is t2's turn. Event x runs from 1700 to 101,700 and would hide t2
// if its type 5 were taken for a track event.
TEST_F(StateManagerTest, GetStateFindsNextEventsAtTheEffectiveNow) {
  auto m = make();
  m->ImportState(AppState{{},
                          {{"t1", "", 1000, 1000, 0},  // ends at 2000
                           {"o1", "", 1500, 100, 1},   // ends at 1600
                           {"x", "", 1700, 100'000, 5},
                           {"t2", "", 5000, 1000, 0},
                           {"o2", "", 9000, 10, 1}},
                          "UTC"});
  struct Case {
    std::int64_t clock;
    std::int64_t offset;
    const char* track;
    const char* orga;
  };
  // The offset is added to the clock: 1000 + 1001 gives 2001, and 5000 - 4000 gives 1000. At 9011
  // o2, which ends at 9010, is over, and both ids are empty.
  const Case cases[] = {
      {0, 0, "t1", "o1"},      {2000, 0, "t1", "o2"},   // t1 ends exactly now
      {2001, 0, "t2", "o2"},   {1000, 1001, "t2", "o2"},  // a positive offset moves the effective now
      {5000, -4000, "t1", "o1"}, {9011, 0, "", ""},
  };
  for (const auto& c : cases) {
    now = c.clock;
    m->SetOffset(c.offset);
    const CurrentState s = m->GetState();
    EXPECT_EQ(s.nextTrackId, c.track) << c.clock << " + " << c.offset;
    EXPECT_EQ(s.nextOrgaId, c.orga) << c.clock << " + " << c.offset;
    EXPECT_EQ(s.events.size(), 5u) << "an event of another type is listed all the same";
  }
}

TEST_F(StateManagerTest, EffectiveNowSaturatesAtTheEndsOfInt64) {
  auto m = make();
  m->ImportState(AppState{{}, {{"end", "", std::numeric_limits<std::int64_t>::max() - 1, 10, 0}}, "UTC"});
  now = std::numeric_limits<std::int64_t>::max() - 5;
  // Clock plus offset would pass the largest 64-bit value and has to stop there. The event's end,
  // max - 1 plus 10, must stop there as well, and so the event is not over yet.
  m->SetOffset(std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(m->GetState().nextTrackId, "end");
  m->SetOffset(std::numeric_limits<std::int64_t>::min());
  // Now both parts are the smallest value, and the sum has to stop at the lower end, long before
  // the event.
  now = std::numeric_limits<std::int64_t>::min();
  EXPECT_EQ(m->GetState().nextTrackId, "end");
}

TEST_F(StateManagerTest, GetStateReturnsAnUnparsableLabelUnchangedWithUtcTexts) {
  auto m = make();
  m->ImportEventPack(EventPack{{{"a", "A", 1'741'338'300'000, 60'000, 0}}, "Europe/Berlin"});
  const CurrentState s = m->GetState();
  EXPECT_EQ(s.timezone, "Europe/Berlin");
  ASSERT_EQ(s.events.size(), 1u);
  // The label cannot be read as an offset, so the texts are in UTC: 09:05, where Berlin would show
  // 10:05 in early March. The label itself is still handed back as it came in.
  EXPECT_EQ(s.events[0], (DisplayEvent{"a", "A", 0, 1'741'338'300'000, 60'000, "07.03.2025", "09:05", 1}));
  EXPECT_EQ(s.settings, m->ExportState().settings);
}

// Drops the event from a result and keeps its error, so that adding and duplicating fit the table
// of changes below.
Result<void> withoutValue(const Result<DisplayEvent>& result) {
  if (!result) return std::unexpected(result.error());
  return {};
}

// A change the file did not take is refused with the cause, and memory keeps what the file
// holds: the page shows the error and never a change that a restart would lose.
TEST_F(StateManagerTest, FailedWriteRefusesTheChangeWithTheCauseAndKeepsMemoryAsTheFile) {
  struct Case {
    const char* name;
    std::function<Result<void>(StateManager&)> change;
  };
  const Case cases[] = {
      {"add", [](StateManager& m) { return withoutValue(m.AddEvent("Lost", 1, 2, 0)); }},
      {"update", [](StateManager& m) { return m.UpdateEvent(m.ExportState().events[0].id, "Lost", 1, 2, 0); }},
      {"delete", [](StateManager& m) { return m.DeleteEvent(m.ExportState().events[0].id); }},
      {"duplicate",
       [](StateManager& m) {
         return withoutValue(m.DuplicateEvent(m.ExportState().events[0].id));
       }},
      {"offset", [](StateManager& m) { return m.SetOffset(60'000); }},
      {"team name", [](StateManager& m) { return m.SetTeamname("Lost"); }},
      {"settings",
       [](StateManager& m) {
         Settings s = m.ExportState().settings;
         s.colors.clock = "#123456";
         return m.UpdateSettings(s);
       }},
      {"reset", [](StateManager& m) { return m.ResetAll(); }},
      {"time zone", [](StateManager& m) { return m.SetTimezone("UTC+9"); }},
      {"import", [](StateManager& m) { return m.ImportState(AppState{{}, {{"n", "Lost", 1, 0, 0}}, "UTC"}); }},
      {"event pack", [](StateManager& m) { return m.ImportEventPack(EventPack{{{"n", "Lost", 1, 0, 0}}, "UTC"}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(folder);
    auto m = make();
    // Two successful saves give memory and file a known content that differs from the defaults. A
    // refused change must lead back to exactly this state.
    ASSERT_TRUE(m->AddEvent("Kept", 5, 6, 0));
    ASSERT_TRUE(m->SetOffset(-60'000));
    const AppState saved = m->ExportState();
    // Put a file where the folder was, so the next write cannot create its file.
    std::filesystem::remove_all(folder);
    spit(folder, "");

    CaptureStderr();
    const Result<void> result = c.change(*m);
    const std::string err = GetCapturedStderr();
    const std::string cause = "open " + file.string() + ": " + expect::kParentIsFile;
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "cannot save the state: " + cause);
    EXPECT_EQ(err, "Error saving state: " + cause + "\n");
    // Each case has a manager of its own, so the count is 1 and does not grow from case to case.
    EXPECT_EQ(m->failedSaveCount(), 1u);
    EXPECT_EQ(m->ExportState(), saved);

    // The next successful save writes what memory holds.
    std::filesystem::remove(folder);
    std::filesystem::create_directories(folder);
    // A failed save must not block later ones: as soon as the folder is back, the same manager
    // writes its full state, including the event added before the failure.
    ASSERT_TRUE(m->SetTeamname("After"));
    EXPECT_EQ(onDisk(), m->ExportState());
  }
}

TEST_F(StateManagerTest, FailedSerialisationLeavesTheFileAndMemoryUntouched) {
  auto m = make();
  ASSERT_TRUE(m->SetTeamname("Saved"));
  const std::string before = slurp(file);
  Settings s = m->ExportState().settings;
  // JSON has no way to write NaN, so this save fails while the text is being made, before the file
  // is touched.
  s.fontSizes.clock = std::numeric_limits<double>::quiet_NaN();
  CaptureStderr();
  const auto result = m->UpdateSettings(s);
  EXPECT_EQ(GetCapturedStderr(), "Error saving state: unsupported value: NaN\n");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, "cannot save the state: unsupported value: NaN");
  EXPECT_EQ(slurp(file), before);
  // The old size must be back in memory. NaN is unequal to itself, so a value left behind would
  // fail this check too.
  EXPECT_EQ(m->ExportState().settings.fontSizes.clock, defaultSettings().fontSizes.clock);
}

// A state file kept aside needs a free name beside it. Where the system cannot tell whether a
// name is free (here: the names are past the system's path length, as in a folder that cannot
// be searched), the save fails at once, with the lock released, instead of trying for ever.
TEST_F(StateManagerTest, NoFreeNameForTheUnreadableFileFailsTheSaveClearly) {
  SKIP_ON_WINDOWS("the path length limit that makes every name unknown is POSIX's");
  // Deep enough that state.json fits below PATH_MAX but state.json.unreadable-... does not.
  std::filesystem::path deep = dir;
  const std::string part(200, 'd');
  while (deep.string().size() + 1 + part.size() + std::string("/vantreo/state.json").size() < 4095) deep /= part;
  // What is left until the full path of state.json is exactly 4095 bytes long, less the slash
  // before the extra part. The loop stops with between 0 and 200 bytes left, so the subtraction
  // does not wrap and the part is short enough for one file name.
  const std::size_t room = 4095 - deep.string().size() - std::string("/vantreo/state.json").size() - 1;
  if (room > 0) deep /= std::string(room, 'e');
  std::filesystem::create_directories(deep / "vantreo");
  const std::filesystem::path deepFile = deep / "vantreo" / "state.json";
  ASSERT_LE(deepFile.string().size(), 4095u);
  spit(deepFile, "not json");

  auto made = StateManager::create(deep, [this] { return now.load(); });
  // Creation succeeds because state.json itself can still be reached. The trouble starts with the
  // first save, which needs a longer name beside it.
  ASSERT_TRUE(made) << made.error().message;
  auto& m = **made;
  CaptureStderr();
  const auto result = m.SetTeamname("New");
  const std::string err = GetCapturedStderr();
  ASSERT_FALSE(result);
  const std::string cause =
      "cannot keep the unreadable state file aside: no free name could be found next to " + deepFile.string();
  EXPECT_EQ(result.error().message, "cannot save the state: " + cause);
  EXPECT_EQ(err, "Error saving state: " + cause + "\n");
  EXPECT_EQ(slurp(deepFile), "not json") << "the unreadable file stays as it was";
  // This is the built-in team name: the unreadable file left the manager on defaults, and the
  // refused change must not replace it.
  EXPECT_EQ(m.ExportState().settings.teamname, "-Teamname-");
  EXPECT_EQ(m.GetState().settings.teamname, "-Teamname-") << "the lock is free again";
}

}  // namespace
}  // namespace vantreo
