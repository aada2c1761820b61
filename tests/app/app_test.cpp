// The facade's state operations forward to the state manager.
#include <gtest/gtest.h>

#include "app_fixture.hpp"

namespace vantreo {
namespace {

template <typename T>
std::string messageOf(const Result<T>& result) {
  return result ? "<succeeded>" : result.error().message;
}

TEST_F(AppTest, EventOperationsReachTheStateAndItsFile) {
  const DisplayEvent race = app->AddEvent("Race", 1741381200000, 7200000, 0);
  EXPECT_EQ(race.name, "Race");
  EXPECT_EQ(race.durationMin, 120);
  ASSERT_TRUE(app->UpdateEvent(race.id, "Main Race", 1741384800000, 3600000, 0));
  const auto copy = app->DuplicateEvent(race.id);
  ASSERT_TRUE(copy) << copy.error().message;
  EXPECT_NE(copy->id, race.id);
  EXPECT_EQ(copy->name, "Main Race");

  CurrentState state = app->GetState();
  ASSERT_EQ(state.events.size(), 2u);
  EXPECT_EQ(state.nextTrackId, state.events[0].id);
  EXPECT_NE(contentOf(manager->stateFilePath()).find("Main Race"), std::string::npos);

  ASSERT_TRUE(app->DeleteEvent(race.id));
  ASSERT_EQ(app->GetState().events.size(), 1u);
  EXPECT_EQ(app->GetState().events[0].id, copy->id);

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
  ASSERT_EQ(zones.size(), 27u);
  EXPECT_EQ(zones.front(), "UTC-12");
  EXPECT_EQ(zones[12], "UTC");
  EXPECT_EQ(zones.back(), "UTC+14");
}

TEST_F(AppTest, FolderPathsLieBelowTheUserConfigurationDirectory) {
  EXPECT_EQ(*app->configDir(), configs().string());
  EXPECT_EQ(*app->settingsConfigDir(), presets().string());
  EXPECT_TRUE(std::filesystem::is_directory(presets()));
}

TEST(AppWithoutWindow, DialogOperationsFailInsteadOfCrashing) {
  // startup has not run: there is no context for the dialogs.
  TempDir dir;
  auto manager = StateManager::create(dir.path());
  ASSERT_TRUE(manager) << manager.error().message;
  App app(**manager);
  const auto exported = app.ExportEventsCSV();
  ASSERT_FALSE(exported);
  EXPECT_TRUE(exported.error().message.starts_with("save dialog error: ")) << exported.error().message;
  const auto calendar = app.ExportEventsICS();
  ASSERT_FALSE(calendar);
  EXPECT_TRUE(calendar.error().message.starts_with("save dialog error: ")) << calendar.error().message;
  const auto logo = app.PickLogo();
  ASSERT_FALSE(logo);
  EXPECT_TRUE(logo.error().message.starts_with("file dialog error: ")) << logo.error().message;
}

}  // namespace
}  // namespace vantreo
