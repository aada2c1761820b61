// The facade's state operations forward to the state manager.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "app_fixture.hpp"
#include "state/zones.hpp"

namespace vantreo {
namespace {

// Success becomes a text of its own, so a call that should have been refused shows up as a failed
// comparison.
template <typename T>
std::string messageOf(const Result<T>& result) {
  return result ? "<succeeded>" : result.error().message;
}

// Follows one event through add, update, duplicate and delete, looking at the state and at the
// file on disk. The update puts the race 14 hours after the fixture's clock, so it has not ended
// when the next track event is looked for.
TEST_F(AppTest, EventOperationsReachTheStateAndItsFile) {
  const DisplayEvent race = app->AddEvent("Race", 1741381200000, 7200000, 0).value();
  EXPECT_EQ(race.name, "Race");
  EXPECT_EQ(race.durationMin, 120);
  ASSERT_TRUE(app->UpdateEvent(race.id, "Main Race", 1741384800000, 3600000, 0));
  const auto copy = app->DuplicateEvent(race.id);
  ASSERT_TRUE(copy) << copy.error().message;
  EXPECT_NE(copy->id, race.id);
  EXPECT_EQ(copy->name, "Main Race");

  CurrentState state = app->GetState();
  ASSERT_EQ(state.events.size(), 2u);
  // Compared with the head of the list, not with race or copy, so the check does not depend on
  // which of the two is sorted first.
  EXPECT_EQ(state.nextTrackId, state.events[0].id);
  EXPECT_NE(contentOf(manager->stateFilePath()).find("Main Race"), std::string::npos);

  ASSERT_TRUE(app->DeleteEvent(race.id));
  ASSERT_EQ(app->GetState().events.size(), 1u);
  EXPECT_EQ(app->GetState().events[0].id, copy->id);

  // The calls run while this table is built, before the loop compares their messages. Quotes
  // inside an id must come back escaped.
  const struct {
    std::string actual;
    const char* message;
  } refused[] = {
      {messageOf(app->UpdateEvent("nope", "x", 0, 0, 0)), "event \"nope\" not found"},
      {messageOf(app->DeleteEvent("say \"hi\"")), "event \"say \\\"hi\\\"\" not found"},
      {messageOf(app->DuplicateEvent("nope")), "event \"nope\" not found"},
      {messageOf(app->SetTimezone("UTC+15")), "invalid timezone \"UTC+15\""},
      {messageOf(app->SetTimezone("")), "invalid timezone \"\""},
  };
  for (const auto& c : refused) EXPECT_EQ(c.actual, c.message);
  ASSERT_EQ(app->GetState().events.size(), 1u) << "refused calls change nothing";

  app->ResetAll();
  EXPECT_TRUE(app->GetState().events.empty());
}

TEST_F(AppTest, SettingsOperationsReachTheState) {
  app->SetOffset(-120000);
  app->SetTeamname("Green Team");
  // The leading zero must survive: the label is stored as given, not rewritten to "UTC+5".
  ASSERT_TRUE(app->SetTimezone("UTC+05"));
  CurrentState state = app->GetState();
  EXPECT_EQ(state.settings.offset, -120000);
  EXPECT_EQ(state.settings.teamname, "Green Team");
  EXPECT_EQ(state.timezone, "UTC+05");

  Settings settings;
  settings.teamname = "Bare";
  app->UpdateSettings(settings);
  EXPECT_EQ(app->GetState().settings, settings) << "stored as given, without defaults";

  const std::vector<std::string> zones = app->GetAvailableTimezones();
  EXPECT_EQ(zones, availableTimezones());
  // 27 whole hours and 12 offsets with minutes. Twelve whole hours and two offsets with minutes
  // lie west of UTC, which puts "UTC" at index 14; eight steps on, past +3:30 and +4:30, comes
  // +5:30.
  ASSERT_EQ(zones.size(), 39u);
  EXPECT_EQ(zones.front(), "UTC-12");
  EXPECT_EQ(zones[14], "UTC");
  EXPECT_EQ(zones[22], "UTC+5:30");
  EXPECT_EQ(zones.back(), "UTC+14");
}

// The folder is given, never looked up again: the environment at the time of a call plays no part.
TEST_F(AppTest, NamedFilesLieBelowTheGivenFolderWhateverTheEnvironmentSays) {
  TempDir elsewhere;
  const std::string elsewhereText = elsewhere.path().string();
  const std::pair<const char*, const char*> environments[] = {{nullptr, nullptr}, {elsewhereText.c_str(), "/"}};
  for (const auto& [xdg, home] : environments) {
    SCOPED_TRACE(xdg ? "XDG_CONFIG_HOME elsewhere" : "no XDG_CONFIG_HOME and no HOME");
    expect::ScopedEnv xdgHome("XDG_CONFIG_HOME", xdg);
    expect::ScopedEnv userHome("HOME", home);
    // The second round saves under the same names again, so this also shows that saving over an
    // existing file works and leaves a single entry in the list.
    const auto savedConfig = app->SaveConfig("Weekend");
    ASSERT_TRUE(savedConfig) << savedConfig.error().message;
    const auto savedPreset = app->SaveSettingsConfig("Night");
    ASSERT_TRUE(savedPreset) << savedPreset.error().message;
    EXPECT_TRUE(std::filesystem::is_regular_file(configs() / "Weekend.json"));
    EXPECT_TRUE(std::filesystem::is_regular_file(presets() / "Night.json"));
    EXPECT_EQ(app->ListConfigs().value(), std::vector<std::string>{"Weekend"});
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere.path()));
  }
}

// A named configuration keeps each event's plan, so its delays come back with it; the red flag
// and the message belong to the day, not to the schedule, and presets know nothing of either.
TEST_F(AppTest, NamedConfigurationCarriesPlansAndDelaysOnly) {
  const std::int64_t start = now + 3600000;
  // FP1 began ten minutes before the fixture's clock and lasts an hour, so it is the running track
  // event that RedFlag needs. It also starts before the shift's from, which is why just one event
  // moves.
  app->AddEvent("FP1", now - 600000, 3600000, 0);
  app->AddEvent("FP2", start, 3600000, 0);
  ASSERT_EQ(app->ShiftEvents(start, 1200000, false), 1);
  ASSERT_TRUE(app->RedFlag());
  // Flag and message are set before saving; otherwise their absence from the files would prove
  // nothing.
  app->SetMessage("FP2 delayed", true);
  ASSERT_TRUE(app->SaveConfig("Late"));
  ASSERT_TRUE(app->SaveSettingsConfig("Night"));
  const std::string pack = contentOf(configs() / "Late.json");
  EXPECT_NE(pack.find("\"plannedStart\": " + std::to_string(start)), std::string::npos) << pack;
  EXPECT_EQ(pack.find("redFlag"), std::string::npos) << pack;
  EXPECT_EQ(pack.find("message"), std::string::npos) << pack;
  const std::string preset = contentOf(presets() / "Night.json");
  EXPECT_EQ(preset.find("plannedStart"), std::string::npos);
  EXPECT_EQ(preset.find("message"), std::string::npos);

  // Makes the delayed start the plan in memory, so the original plan checked below can only have
  // come from the file.
  app->ClearDelays();
  ASSERT_TRUE(app->LoadConfig("Late"));
  const CurrentState loaded = app->GetState();
  ASSERT_EQ(loaded.events.size(), 2u);
  EXPECT_EQ(loaded.events[1].startTime, start + 1200000);
  EXPECT_EQ(loaded.events[1].plannedStart, start);
}

}  // namespace
}  // namespace vantreo
