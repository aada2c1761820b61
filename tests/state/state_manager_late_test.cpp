// The state manager when the day runs late: shifts and their undo, delays, the red flag, the message.
#include <gtest/gtest.h>

#include <map>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "state/json_form.hpp"
#include "state/state_manager.hpp"
#include "test_support.hpp"

namespace vantreo {
namespace {

constexpr std::int64_t kMinute = 60'000;
// 1 January 2026, 07:00 UTC.
constexpr std::int64_t kDay = 1'767'250'800'000;
// Minutes count from 07:00 UTC, so at(60) is 08:00 and at(-600) is 21:00 on the day before.
constexpr std::int64_t at(std::int64_t minutes) { return kDay + minutes * kMinute; }

// Gives each test a manager on a temporary folder and a clock it can set. The manager reads now
// through a lambda that holds this fixture's address, so assigning to now moves the time for a
// manager that already exists, and no manager may outlive the fixture.
class StateManagerLateTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    file = dir / "vantreo" / "state.json";
  }

  // Calling this again on the same folder acts as a restart, since the new manager reads the state
  // file the earlier one wrote. On failure it returns null after a failed expectation, and the
  // tests use the pointer without a check.
  std::unique_ptr<StateManager> make() {
    auto made = StateManager::create(dir, [this] { return now.load(); });
    EXPECT_TRUE(made) << made.error().message;
    return made ? std::move(*made) : nullptr;
  }

  // A race day with an orga event and a track event at one moment, an empty id, a repeated id
  // and a last event that ends after midnight in the schedule's zone (UTC).
  static EventPack raceDay() {
    // Race starts 1000 minutes after 07:00, at 23:40, and ends at 00:40 the next day.
    return EventPack{{
                         {"a", "FP1", at(0), 30 * kMinute, kTrackEvent},
                         {"b", "Briefing", at(60), 15 * kMinute, kOrgaEvent},
                         {"c", "FP2", at(60), 30 * kMinute, kTrackEvent},
                         {"", "Q1", at(120), 20 * kMinute, kTrackEvent},
                         {"d", "Q2", at(180), 20 * kMinute, kTrackEvent},
                         {"d", "Race", at(1000), 60 * kMinute, kTrackEvent},
                     },
                     "UTC"};
  }

  // The import also saves, so state.json exists from here on and tests can compare its text before
  // and after a change.
  std::unique_ptr<StateManager> withRaceDay() {
    auto m = make();
    m->ImportEventPack(raceDay());
    return m;
  }

  // name@start minutes[/planned minutes] of each event in list order.
  static std::vector<std::string> layout(const std::vector<Event>& events) {
    std::vector<std::string> out;
    for (const Event& e : events) {
      std::string line = e.name + "@" + std::to_string((e.startTime - kDay) / kMinute);
      // A plannedStart of 0 means the event is on plan and gets no slash. Q1 moved from minute 120
      // to 140 reads "Q1@140/120".
      if (e.plannedStart != 0) line += "/" + std::to_string((e.plannedStart - kDay) / kMinute);
      out.push_back(line);
    }
    return out;
  }

  std::atomic<std::int64_t> now{at(-600)};
  std::filesystem::path file;
};

// from is inclusive: events starting at that moment move too. moved is the count ShiftEvents
// returns, and after is the expected result of layout().
struct ShiftCase {
  const char* what;
  std::int64_t from;
  std::int64_t delta;
  bool trackOnly;
  std::int64_t moved;
  std::vector<std::string> after;
};

// The list is sorted again after a shift, and a moved event that lands on an occupied start goes
// behind those already there. Moving Q2 from 180 by -120 puts it at 60, after Briefing and FP2,
// while Race goes from 1000 to 880.
TEST_F(StateManagerLateTest, ShiftEventsMovesEveryEventFromThatStartOn) {
  const std::vector<std::string> unmoved{"FP1@0", "Briefing@60", "FP2@60", "Q1@120", "Q2@180", "Race@1000"};
  const std::vector<ShiftCase> cases{
      {"equal starts move together", at(60), 20 * kMinute, false, 5,
       {"FP1@0", "Briefing@80/60", "FP2@80/60", "Q1@140/120", "Q2@200/180", "Race@1020/1000"}},
      {"track events only", at(60), 20 * kMinute, true, 4,
       {"FP1@0", "Briefing@60", "FP2@80/60", "Q1@140/120", "Q2@200/180", "Race@1020/1000"}},
      {"one ms after a start leaves it", at(60) + 1, 20 * kMinute, false, 3,
       {"FP1@0", "Briefing@60", "FP2@60", "Q1@140/120", "Q2@200/180", "Race@1020/1000"}},
      {"earlier, crossing the events before", at(120), -90 * kMinute, false, 3,
       {"FP1@0", "Q1@30/120", "Briefing@60", "FP2@60", "Q2@90/180", "Race@910/1000"}},
      {"earlier, onto an earlier start, keeps the moved ones behind", at(180), -120 * kMinute, false, 2,
       {"FP1@0", "Briefing@60", "FP2@60", "Q2@60/180", "Q1@120", "Race@880/1000"}},
      {"past midnight", at(1000), 9 * 60 * kMinute, false, 1,
       {"FP1@0", "Briefing@60", "FP2@60", "Q1@120", "Q2@180", "Race@1540/1000"}},
      {"everything", at(-1), kMinute, false, 6,
       {"FP1@1/0", "Briefing@61/60", "FP2@61/60", "Q1@121/120", "Q2@181/180", "Race@1001/1000"}},
      {"zero minutes", at(0), 0, false, 0, unmoved},
      {"after the last start", at(1000) + 1, 20 * kMinute, false, 0, unmoved},
  };
  for (const ShiftCase& c : cases) {
    SCOPED_TRACE(c.what);
    auto m = withRaceDay();
    const std::string before = slurp(file);
    // Repeated and empty ids were made unique at load; each id goes with its event.
    std::map<std::string, std::string> idOf;
    // Taken after the import, because the empty id and the second "d" have been replaced by then.
    // Names are unique in this day, so they can serve as keys across the reordering.
    for (const Event& e : m->ExportState().events) idOf[e.name] = e.id;
    EXPECT_EQ(m->ShiftEvents(c.from, c.delta, c.trackOnly), c.moved);
    const AppState state = m->ExportState();
    EXPECT_EQ(layout(state.events), c.after);
    for (const Event& e : state.events) {
      EXPECT_EQ(e.id, idOf[e.name]) << e.name;
    }
    if (c.moved == 0) {
      EXPECT_EQ(slurp(file), before);
    } else {
      EXPECT_EQ(parseAppState(slurp(file)).value(), state);
    }
  }
}

TEST_F(StateManagerLateTest, ShiftThatMovesNothingWritesNothing) {
  auto m = withRaceDay();
  // With the file gone, its mere existence afterwards shows whether a shift has saved.
  std::filesystem::remove(file);
  EXPECT_EQ(m->ShiftEvents(at(0), 0, false), 0);
  EXPECT_EQ(m->ShiftEvents(at(2000), 5 * kMinute, false), 0);
  EXPECT_EQ(m->ShiftEvents(at(1000), 5 * kMinute, true), 1);
  EXPECT_TRUE(std::filesystem::exists(file));
}

TEST_F(StateManagerLateTest, RepeatedShiftsKeepTheFirstPlanAndBackOnPlanIsNoDelay) {
  auto m = withRaceDay();
  const std::string original = slurp(file);
  m->ShiftEvents(at(120), 10 * kMinute, false);
  // The second shift has to name 130, where Q1 stands after the first one. The plan stays at the
  // first start: 120 + 10 + 15 gives 145/120.
  m->ShiftEvents(at(130), 15 * kMinute, false);
  EXPECT_EQ(layout(m->ExportState().events),
            (std::vector<std::string>{"FP1@0", "Briefing@60", "FP2@60", "Q1@145/120", "Q2@205/180", "Race@1025/1000"}));
  const CurrentState view = m->GetState();
  EXPECT_EQ(view.events[3].plannedStart, at(120));
  EXPECT_EQ(view.events[3].startTime, at(145));
  EXPECT_EQ(view.events[0].plannedStart, 0);
  // Back where they were planned: no plan is left, and the file is as before the shifts.
  m->ShiftEvents(at(145), -25 * kMinute, false);
  EXPECT_EQ(layout(m->ExportState().events), layout(raceDay().events));
  EXPECT_EQ(slurp(file), original);
}

// Race is planned for 23:40; six hours later is 05:40 on 2 January, so date and time must both be
// worked out from the moved start.
TEST_F(StateManagerLateTest, ShiftPastMidnightChangesTheDateShown) {
  auto m = withRaceDay();
  EXPECT_EQ(m->GetState().events[5].dateStr, "01.01.2026");
  m->ShiftEvents(at(1000), 6 * 60 * kMinute, false);
  const DisplayEvent race = m->GetState().events[5];
  EXPECT_EQ(race.dateStr, "02.01.2026");
  EXPECT_EQ(race.timeStr, "05:40");
  EXPECT_EQ(race.plannedStart, at(1000));
}

// FP2 is saved with start 80, the value it already has after the shift, so its plan of 60 stays.
// Briefing also stands at 80 but is saved with 90, which becomes its new plan and leaves no delay.
TEST_F(StateManagerLateTest, EditingTheStartMakesItThePlanAndOtherEditsKeepIt) {
  auto m = withRaceDay();
  m->ShiftEvents(at(60), 20 * kMinute, false);
  ASSERT_TRUE(m->UpdateEvent("c", "FP2 (wet)", at(80), 30 * kMinute, kTrackEvent));
  ASSERT_TRUE(m->UpdateEvent("b", "Briefing", at(90), 15 * kMinute, kOrgaEvent));
  EXPECT_EQ(layout(m->ExportState().events),
            (std::vector<std::string>{"FP1@0", "FP2 (wet)@80/60", "Briefing@90", "Q1@140/120", "Q2@200/180",
                                      "Race@1020/1000"}));
}

TEST_F(StateManagerLateTest, ClearDelaysMakesEveryTimeThePlan) {
  auto m = withRaceDay();
  std::filesystem::remove(file);
  m->ClearDelays();
  EXPECT_FALSE(std::filesystem::exists(file)) << "nothing to clear writes nothing";
  m->ShiftEvents(at(120), 10 * kMinute, false);
  m->ClearDelays();
  EXPECT_EQ(layout(m->ExportState().events),
            (std::vector<std::string>{"FP1@0", "Briefing@60", "FP2@60", "Q1@130", "Q2@190", "Race@1010"}));
  EXPECT_EQ(parseAppState(slurp(file)).value(), m->ExportState());
}

TEST_F(StateManagerLateTest, UndoShiftPutsBackTimesPlansAndOrderOnce) {
  auto m = withRaceDay();
  m->ShiftEvents(at(120), 10 * kMinute, false);
  const AppState firstShift = m->ExportState();
  const std::string firstFile = slurp(file);
  // Q2 goes from 190 to 40 and so passes Briefing and FP2. The undo has to restore the order as
  // well as the times.
  m->ShiftEvents(at(180), -150 * kMinute, false);
  ASSERT_TRUE(m->UndoShift());
  EXPECT_EQ(m->ExportState(), firstShift);
  EXPECT_EQ(slurp(file), firstFile);
  // Only the last shift is kept.
  const auto again = m->UndoShift();
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().message, "nothing to undo");
  EXPECT_EQ(m->ExportState(), firstShift);
}

// Each change makes the remembered schedule out of date, and an undo after it would overwrite
// newer work. Even loading the same race day again or changing only a name drops the undo.
TEST_F(StateManagerLateTest, UndoShiftRefusesAfterTheEventsChanged) {
  const std::vector<std::pair<const char*, std::function<void(StateManager&)>>> changes{
      {"added", [](StateManager& m) { m.AddEvent("Warm-up", at(30), kMinute, kTrackEvent); }},
      {"renamed", [](StateManager& m) { ASSERT_TRUE(m.UpdateEvent("a", "FP1 wet", at(0), 30 * kMinute, 0)); }},
      {"deleted", [](StateManager& m) { ASSERT_TRUE(m.DeleteEvent("a")); }},
      {"delays cleared", [](StateManager& m) { m.ClearDelays(); }},
      {"configuration loaded", [](StateManager& m) { m.ImportEventPack(raceDay()); }},
      {"reset", [](StateManager& m) { m.ResetAll(); }},
      {"undone", [](StateManager& m) { ASSERT_TRUE(m.UndoShift()); }},
  };
  for (const auto& [what, change] : changes) {
    SCOPED_TRACE(what);
    auto m = withRaceDay();
    m->ShiftEvents(at(60), 20 * kMinute, false);
    change(*m);
    const AppState changed = m->ExportState();
    const auto undone = m->UndoShift();
    ASSERT_FALSE(undone);
    EXPECT_EQ(undone.error().message, "nothing to undo");
    EXPECT_EQ(m->ExportState(), changed);
  }
  // Loading a day is not a shift, so a manager that has only imported has nothing to undo.
  auto fresh = withRaceDay();
  EXPECT_EQ(fresh->UndoShift().error().message, "nothing to undo");
}

// The undo puts back the events alone. A message or team name set after the shift must not be lost
// with it.
TEST_F(StateManagerLateTest, UndoShiftStillWorksAfterChangesBesideTheSchedule) {
  auto m = withRaceDay();
  const AppState before = m->ExportState();
  m->ShiftEvents(at(60), 20 * kMinute, false);
  m->SetMessage("Q2 delayed", true);
  m->SetTeamname("Blue");
  ASSERT_TRUE(m->UndoShift());
  const AppState after = m->ExportState();
  EXPECT_EQ(after.events, before.events);
  EXPECT_EQ(after.message, "Q2 delayed");
  EXPECT_EQ(after.settings.teamname, "Blue");
}

TEST_F(StateManagerLateTest, RedFlagNeedsARunningTrackEvent) {
  auto m = withRaceDay();
  // Before the first session, in a gap, after the last one.
  for (const std::int64_t minute : {-1, 45, 1061}) {
    now = at(minute);
    const auto flagged = m->RedFlag();
    ASSERT_FALSE(flagged) << minute;
    EXPECT_EQ(flagged.error().message, "no session is running");
  }
  now = at(0);  // at the start the session has not begun yet
  EXPECT_EQ(m->RedFlag().error().message, "no session is running");
  EXPECT_EQ(m->GetState().redFlagSince, 0);
  EXPECT_EQ(m->Resume(true, true).error().message, "no red flag");

  now = at(10);
  ASSERT_TRUE(m->RedFlag());
  EXPECT_EQ(m->GetState().redFlagSince, at(10));
  // A second press keeps the first moment.
  now = at(12);
  ASSERT_TRUE(m->RedFlag());
  EXPECT_EQ(m->GetState().redFlagSince, at(10));
}

// Whether a session runs is judged by the clock plus the offset: at(0) plus 70 minutes is minute
// 70, inside FP2 (60 to 90). The flag's own moment is the plain clock time, at(0), so the stop is
// measured as 20 minutes whatever the offset. Briefing began at 60 as well, before the flag, and
// therefore does not move.
TEST_F(StateManagerLateTest, RedFlagFollowsTheOffsetAndSurvivesARestart) {
  {
    auto m = withRaceDay();
    Settings s = m->ExportState().settings;
    s.offset = 70 * kMinute;  // the board runs 70 min ahead: FP2 runs
    m->UpdateSettings(s);
    now = at(0);
    ASSERT_TRUE(m->RedFlag());
  }
  auto restarted = make();
  EXPECT_EQ(restarted->GetState().redFlagSince, at(0));
  now = at(20);
  ASSERT_TRUE(restarted->Resume(true, true));
  // FP2 stood 20 min: it runs 20 min longer and Q1 on starts 20 min later; FP1 is untouched.
  const AppState state = restarted->ExportState();
  EXPECT_EQ(layout(state.events),
            (std::vector<std::string>{"FP1@0", "Briefing@60", "FP2@60", "Q1@140/120", "Q2@200/180", "Race@1020/1000"}));
  EXPECT_EQ(state.events[2].duration, 50 * kMinute);
  EXPECT_EQ(state.redFlagSince, 0);
  // One more restart shows that the cleared flag has reached the file too.
  EXPECT_EQ(make()->GetState().redFlagSince, 0);
}

// fp1Duration is in minutes. It changes with extend alone, while the starts in after depend on
// shiftLater alone.
struct ResumeCase {
  bool extend;
  bool shiftLater;
  std::int64_t fp1Duration;
  std::vector<std::string> after;
};

TEST_F(StateManagerLateTest, ResumeExtendsAndShiftsAsAskedAsOneUndoableShift) {
  // FP1 (0 to 30) stands from minute 10 to minute 30; the briefing at 5 had begun before.
  const std::vector<std::string> unmoved{"FP1@0", "Briefing@5", "FP2@60", "Q1@120", "Q2@180", "Race@1000"};
  const std::vector<ResumeCase> cases{
      {true, true, 50, {"FP1@0", "Briefing@5", "FP2@80/60", "Q1@140/120", "Q2@200/180", "Race@1020/1000"}},
      {true, false, 50, unmoved},
      {false, true, 30, {"FP1@0", "Briefing@5", "FP2@80/60", "Q1@140/120", "Q2@200/180", "Race@1020/1000"}},
      {false, false, 30, unmoved},
  };
  for (const ResumeCase& c : cases) {
    SCOPED_TRACE(std::string("extend ") + (c.extend ? "on" : "off") + ", shift later " + (c.shiftLater ? "on" : "off"));
    // The case before left the clock at minute 30, so it is put back before the day is loaded.
    now = at(-600);
    auto m = make();
    EventPack day = raceDay();
    // In raceDay() the briefing starts at 60 and would move with the others. At 5 it has begun
    // before the flag at 10, so its start must stay.
    day.events[1].startTime = at(5);
    m->ImportEventPack(day);
    const AppState before = m->ExportState();
    now = at(10);
    ASSERT_TRUE(m->RedFlag());
    now = at(30);
    // The stop lasted 30 - 10 = 20 minutes. FP1 grows from 30 to 50, and FP2, the first event
    // still to come, moves from 60 to 80.
    ASSERT_TRUE(m->Resume(c.extend, c.shiftLater));
    const AppState after = m->ExportState();
    EXPECT_EQ(after.redFlagSince, 0);
    EXPECT_EQ(layout(after.events), c.after);
    EXPECT_EQ(after.events[0].duration, c.fp1Duration * kMinute);
    EXPECT_EQ(parseAppState(slurp(file)).value(), after);
    const auto undone = m->UndoShift();
    // With both choices off the events are as before, so no undo is recorded. Otherwise one undo
    // takes back the longer FP1 and the later starts together.
    if (c.extend || c.shiftLater) {
      ASSERT_TRUE(undone);
      EXPECT_EQ(m->ExportState().events, before.events);
    } else {
      EXPECT_EQ(undone.error().message, "nothing to undo");
    }
    // This holds after the undo as well: it restores the schedule but does not raise the flag
    // again.
    EXPECT_EQ(m->Resume(c.extend, c.shiftLater).error().message, "no red flag");
  }
}

TEST_F(StateManagerLateTest, MessageIsKeptWithItsMomentUntilCleared) {
  now = at(3);
  {
    auto m = make();
    m->SetMessage("Q2 delayed — 20 min", true);
    const CurrentState view = m->GetState();
    EXPECT_EQ(view.message, "Q2 delayed — 20 min");
    EXPECT_TRUE(view.messageFlash);
    EXPECT_EQ(view.messageSince, at(3));
  }
  auto m = make();
  EXPECT_EQ(m->GetState().message, "Q2 delayed — 20 min");
  // The flash asked for here is dropped, because without a text there is nothing to flash.
  m->SetMessage("", true);
  const CurrentState cleared = m->GetState();
  EXPECT_EQ(cleared.message, "");
  EXPECT_FALSE(cleared.messageFlash);
  EXPECT_EQ(cleared.messageSince, 0);
  // A cleared message leaves nothing in the file.
  EXPECT_EQ(slurp(file).find("message"), std::string::npos);
}

}  // namespace
}  // namespace vantreo
