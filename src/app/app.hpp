#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/file_dialogs.hpp"
#include "app/screens.hpp"
#include "state/error.hpp"
#include "state/records.hpp"
#include "state/state_manager.hpp"

namespace vantreo {

// The facade the page calls through the bridge. Upper-case methods are bound by
// name (see bridge_operations); lower-case ones are never reachable from the page.
class App {
 public:
  explicit App(StateManager& manager) : state(manager) {}

  // Hooks of the window shell. The context handle is what the file dialogs need.
  void startup(FileDialogs* context) { ctx = context; }
  void domReady() {}

  CurrentState GetState();
  DisplayEvent AddEvent(const std::string& name, std::int64_t startTime, std::int64_t duration, std::int64_t type);
  Result<void> UpdateEvent(const std::string& id, const std::string& name, std::int64_t startTime,
                           std::int64_t duration, std::int64_t type);
  Result<void> DeleteEvent(const std::string& id);
  Result<DisplayEvent> DuplicateEvent(const std::string& id);
  void ResetAll();
  void SetOffset(std::int64_t offset);
  void SetTeamname(const std::string& teamname);
  void UpdateSettings(const Settings& settings);
  std::vector<std::string> GetAvailableTimezones();
  Result<void> SetTimezone(const std::string& label);

  Result<void> ExportEventsCSV();
  Result<std::string> PickLogo();

  Result<void> SaveConfig(const std::string& name);
  Result<void> LoadConfig(const std::string& name);
  Result<std::vector<std::string>> ListConfigs();
  Result<void> RenameConfig(const std::string& oldName, const std::string& newName);
  Result<void> DeleteConfig(const std::string& name);

  Result<void> SaveSettingsConfig(const std::string& name);
  Result<void> LoadSettingsConfig(const std::string& name);
  Result<std::vector<std::string>> ListSettingsConfigs();
  Result<Settings> GetDefaultSettings();
  Result<void> RenameSettingsConfig(const std::string& oldName, const std::string& newName);
  Result<void> DeleteSettingsConfig(const std::string& name);

  // Other screens: the "Other screens" section and the board the main page publishes.
  ScreensStatus GetScreens();
  Result<ScreensStatus> SetScreens(bool enabled, std::int64_t port);
  Result<ScreensStatus> NewScreensAddress();
  void PublishBoard(const std::string& board);

  Screens& otherScreens() { return screens; }

  Result<std::string> configDir();
  Result<std::string> settingsConfigDir();

 private:
  FileDialogs* ctx = nullptr;
  StateManager& state;
  Screens screens;
};

}  // namespace vantreo
