#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/file_dialogs.hpp"
#include "app/import_export/import_plan.hpp"
#include "app/named_files/named_files.hpp"
#include "app/other_screens/screens.hpp"
#include "app/garage_window/controller.hpp"
#include "state/error.hpp"
#include "state/records.hpp"
#include "state/state_manager.hpp"

namespace vantreo {

// The facade the page calls through the bridge. Upper-case methods are bound by
// name (see bridge_operations); lower-case ones are never reachable from the page.
class App {
 public:
  // folder is the program's configuration folder, the state file's; the named configurations
  // and presets lie below it. Manager and dialogs must outlive the App.
  App(StateManager& manager, const std::filesystem::path& folder, FileDialogs& fileDialogs);
  // The window's screen choices, attached by the shell; the Screen operations fail without
  // them. The controller must stay until the process ends, like the App.
  void attachScreen(GarageWindowController* controller) { screen = controller; }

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
  // The number of events left out because the calendar format cannot hold their instants.
  Result<std::int64_t> ExportEventsICS();
  Result<std::string> PickLogo();
  // Reads a calendar or CSV file the operator picks and compares it with the schedule, changing
  // nothing; nothing when the dialog was cancelled. ApplyImport carries out the last preview.
  Result<std::optional<ImportPreview>> PreviewImport();
  Result<void> ApplyImport(bool removeMissing);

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

  // Serves other screens as screens.json says, from now until stopScreens().
  void startScreens(ScreenServing& server);
  void stopScreens();

  Result<GarageWindowState> GetScreen();
  Result<GarageWindowState> SetFullscreen(bool on);
  Result<GarageWindowState> SetMonitor(const std::string& id);
  Result<GarageWindowState> SetKeepScreenOn(bool on);
  Result<GarageWindowState> SetStartWithComputer(bool on);

 private:
  GarageWindowController* screen = nullptr;
  StateManager& state;
  FileDialogs& dialogs;
  NamedFiles configs;
  NamedFiles presets;
  std::filesystem::path screensFile;
  Screens screens;
  // The last preview and the schedule it was made from; taken by ApplyImport.
  struct PendingImport {
    std::vector<Event> schedule;
    ImportPlan plan;
  };
  std::mutex importMutex;
  std::optional<PendingImport> pendingImport;
};

}  // namespace vantreo
