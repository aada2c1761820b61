// planImport and applyPlan: which entries of a file are which events of the schedule.
#include "app/import_export/import_plan.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantreo {
namespace {

// Entries are matched by calendar day, and the day depends on this zone: two hours ahead of UTC,
// so its midnight is 22:00 UTC of the day before.
const FixedZone kPlusTwo{"UTC+2", 7200};
constexpr std::int64_t kDay = 1783202400000;  // 2026-07-05 00:00 UTC+2
constexpr std::int64_t kHour = 3600000;

// The event's own id stays empty, because the id comes from the identity when the plan is made, or
// from the id callback when it is applied. The default type has to equal the 0 that the schedules
// below write out; otherwise an untouched session would count as changed.
ImportedEvent entry(std::string identity, std::string name, std::int64_t start, std::int64_t duration = kHour,
                    std::int64_t type = kTrackEvent) {
  return ImportedEvent{std::move(identity), Event{"", std::move(name), start, duration, type}};
}

// Joins id and name so that one comparison covers both, along with the order of the events. Start
// times and durations are not part of it, so tests that care about them compare whole events.
std::vector<std::string> names(const std::vector<Event>& events) {
  std::vector<std::string> out;
  for (const Event& e : events) out.push_back(e.id + " " + e.name);
  return out;
}

TEST(ImportPlan, IdentitiesOfOurOwnExportNameTheEventId) {
  // The suffix is dropped only when what stands before it is a non-empty, cleanly escaped id. An
  // empty id, a cut-off escape such as %2, or a ~2 part leaves the identity whole, as does a
  // foreign domain.
  const std::vector<std::pair<std::string, std::string>> cases{
      {"a1b2c3d4@vantreo", "a1b2c3d4"},
      {"id%20with%3Bspace@vantreo", "id with;space"},
      {"~2@vantreo", "~2@vantreo"},
      {"dup~2@vantreo", "dup~2@vantreo"},
      {"bad%2@vantreo", "bad%2@vantreo"},
      {"@vantreo", "@vantreo"},
      {"20260705-fp1@series.example", "20260705-fp1@series.example"},
      {"", ""},
  };
  for (const auto& [identity, id] : cases) EXPECT_EQ(idOfIdentity(identity), id) << identity;
}

TEST(ImportPlan, TheSameFileTwiceChangesNothing) {
  // The two events take different routes to the same result: FP1 is found by its identity, used
  // whole as the id, and Briefing, whose entry has no identity, by its name and day.
  const std::vector<Event> schedule{{"u1@x", "FP1", kDay + 9 * kHour, kHour, 0},
                                    {"b7", "Briefing", kDay + 8 * kHour, 1800000, 1}};
  ImportedFile file;
  file.events = {entry("u1@x", "FP1", kDay + 9 * kHour), entry("", "Briefing", kDay + 8 * kHour, 1800000, 1)};
  const ImportPlan plan = planImport(schedule, file, kPlusTwo);
  EXPECT_TRUE(plan.added.empty());
  EXPECT_TRUE(plan.changed.empty());
  EXPECT_TRUE(plan.missing.empty());
  EXPECT_EQ(plan.unchanged, 2u);
}

TEST(ImportPlan, AMovedSessionChangesThatEventOnly) {
  const std::vector<Event> schedule{{"q1", "Qualifying 1", kDay + 13 * kHour, 1800000, 0},
                                    {"q2", "Qualifying 2", kDay + 14 * kHour, 1800000, 0},
                                    {"mine", "Team lunch", kDay + 12 * kHour, kHour, 1}};
  ImportedFile file;
  // Q2 moved by 15 minutes; the names alone would also fit Q1's day, so the UID must decide.
  file.events = {entry("q1@vantreo", "Qualifying 1", kDay + 13 * kHour, 1800000),
                 entry("q2@vantreo", "Qualifying 2", kDay + 14 * kHour + 900000, 1800000),
                 entry("new@series", "Race", kDay + 30 * kHour, 2 * kHour)};
  const ImportPlan plan = planImport(schedule, file, kPlusTwo);
  ASSERT_EQ(plan.changed.size(), 1u);
  EXPECT_EQ(plan.changed[0].first, schedule[1]);
  // The new version keeps the schedule's id, q2, and not the full identity q2@vantreo, so applying
  // it updates the event instead of creating a second one.
  EXPECT_EQ(plan.changed[0].second, (Event{"q2", "Qualifying 2", kDay + 14 * kHour + 900000, 1800000, 0}));
  EXPECT_EQ(names(plan.added), (std::vector<std::string>{"new@series Race"}));
  EXPECT_EQ(names(plan.missing), (std::vector<std::string>{"mine Team lunch"}));
  EXPECT_EQ(plan.unchanged, 1u);
}

TEST(ImportPlan, WithoutUidsTheSameNameOnTheSameDayMatchesTheNearest) {
  // The 16:00 entry is 7 hours from a and 1 hour from b, so it takes b. The entry at 00:30 on the
  // 6th takes c, 8.5 hours away, as the only candidate of that day. With UTC days it would fall on
  // the 5th and take a, leaving c missing.
  const std::vector<Event> schedule{{"a", "Warm-up", kDay + 9 * kHour, kHour, 0},
                                    {"b", "Warm-up", kDay + 17 * kHour, kHour, 0},
                                    {"c", "Warm-up", kDay + 24 * kHour + 9 * kHour, kHour, 0}};
  ImportedFile file;
  // The day is the zone's: 00:30 on the 6th in UTC+2 is still the 5th in UTC.
  file.events = {entry("", "Warm-up", kDay + 16 * kHour), entry("", "Warm-up", kDay + 24 * kHour + kHour / 2)};
  const ImportPlan plan = planImport(schedule, file, kPlusTwo);
  ASSERT_EQ(plan.changed.size(), 2u);
  EXPECT_EQ(plan.changed[0].first.id, "b");
  EXPECT_EQ(plan.changed[1].first.id, "c");
  EXPECT_EQ(names(plan.missing), (std::vector<std::string>{"a Warm-up"}));
  EXPECT_TRUE(plan.added.empty());
}

TEST(ImportPlan, AppliedPlanReplacesAddsAndRemovesOnlyWhenAsked) {
  const std::vector<Event> schedule{{"q2", "Qualifying 2", kDay + 14 * kHour, 1800000, 0},
                                    {"gone", "Old session", kDay + 15 * kHour, kHour, 0}};
  ImportedFile file;
  file.events = {entry("q2@vantreo", "Qualifying 2", kDay + 14 * kHour + 900000, 1800000),
                 entry("", "No identity", kDay + 16 * kHour), entry("gone", "Clash", kDay + 17 * kHour)};
  const ImportPlan plan = planImport(schedule, file, kPlusTwo);
  // "gone" names a schedule event, so it matches it and changes it; the other two are added.
  ASSERT_EQ(plan.added.size(), 1u);
  // The counter is captured by reference and lives on across the applyPlan calls below. Only the
  // first of them adds an event, so only n1 is handed out.
  int made = 0;
  auto newId = [&](const std::set<std::string>& inUse) {
    std::string id = "n" + std::to_string(++made);
    EXPECT_FALSE(inUse.contains(id));
    return id;
  };
  // Changed events stay at their place in the schedule, and added ones follow at the end.
  EXPECT_EQ(names(applyPlan(schedule, plan, false, newId)),
            (std::vector<std::string>{"q2 Qualifying 2", "gone Clash", "n1 No identity"}));
  // An empty file matches nothing, so both events are missing. The same plan then removes both or
  // keeps both, depending only on the flag.
  const ImportPlan withMissing = planImport({schedule[1], {"x", "Extra", kDay, kHour, 1}}, ImportedFile{}, kPlusTwo);
  EXPECT_EQ(names(applyPlan({schedule[1], {"x", "Extra", kDay, kHour, 1}}, withMissing, true, newId)),
            std::vector<std::string>{});
  EXPECT_EQ(names(applyPlan({schedule[1], {"x", "Extra", kDay, kHour, 1}}, withMissing, false, newId)),
            (std::vector<std::string>{"gone Old session", "x Extra"}));
}

TEST(ImportPlan, AnAddedIdentityAlreadyInUseGetsAFreshId) {
  const std::vector<Event> schedule{{"dup@x", "Practice", kDay, kHour, 0}};
  ImportedFile file;
  file.events = {entry("dup@x", "Practice", kDay), entry("other@x", "Race", kDay + kHour)};
  ImportPlan plan = planImport(schedule, file, kPlusTwo);
  ASSERT_EQ(plan.added.size(), 1u);
  EXPECT_EQ(plan.added[0].id, "other@x");
  // The plan is extended by hand so that two added events claim other@x. The first one keeps it.
  // The second must find it taken, which shows that ids given out during the same run count as in
  // use.
  plan.added.push_back(Event{"other@x", "Race again", kDay + 2 * kHour, kHour, 0});
  const auto events = applyPlan(schedule, plan, false, [](const std::set<std::string>&) { return std::string("fresh"); });
  EXPECT_EQ(names(events), (std::vector<std::string>{"dup@x Practice", "other@x Race", "fresh Race again"}));
}

}  // namespace
}  // namespace vantreo
