#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <shared_mutex>
#include <string>

#include "state/error.hpp"
#include "state/records.hpp"

namespace vantreo {

// The built-in settings of a first start. A loaded file keeps what it holds; where a colour is
// empty, a font size zero or a highlight rule without colour, the built-in value stands in.
Settings defaultSettings();

// Owns the one AppState behind a reader-writer lock and writes the state file after every change.
class StateManager {
 public:
  // The computer's present time in ms since the epoch; replaced in tests.
  using Clock = std::function<std::int64_t()>;

  // NewStateManager: the per-user configuration directory, folder vantreo, file state.json.
  static Result<std::unique_ptr<StateManager>> create();
  // The same below an explicit configuration directory (the folder vantreo is made inside it).
  static Result<std::unique_ptr<StateManager>> create(const std::filesystem::path& configDir, Clock clock = {});

  StateManager(const StateManager&) = delete;
  StateManager& operator=(const StateManager&) = delete;

  DisplayEvent AddEvent(const std::string& name, std::int64_t startTime, std::int64_t duration, std::int64_t type);
  Result<void> UpdateEvent(const std::string& id, const std::string& name, std::int64_t startTime,
                           std::int64_t duration, std::int64_t type);
  Result<void> DeleteEvent(const std::string& id);
  Result<DisplayEvent> DuplicateEvent(const std::string& id);
  void SetOffset(std::int64_t offset);
  void SetTeamname(const std::string& teamname);
  void UpdateSettings(const Settings& settings);
  void ResetAll();
  Result<void> SetTimezone(const std::string& label);
  AppState ExportState() const;
  void ImportState(const AppState& imported);
  void ImportEventPack(const EventPack& pack);
  // Puts events in place of the schedule's events when those still equal expected (nothing else
  // changed them in between); sorted and saved once. Fails with "the schedule changed since the
  // preview" otherwise, changing nothing.
  Result<void> replaceEventsIfUnchanged(const std::vector<Event>& expected, std::vector<Event> events);
  CurrentState GetState() const;

  const std::filesystem::path& stateFilePath() const { return filePath; }
  // The program's configuration folder, the one that holds the state file.
  std::filesystem::path folder() const { return filePath.parent_path(); }
  // How many saves failed since the start; each failure is also reported on stderr.
  std::uint64_t failedSaveCount() const;

 private:
  StateManager(std::filesystem::path filePath, Clock clock);

  void Load();
  void applyDefaults();
  void Save();
  void saveFailed(const std::string& line);
  void sortEvents();
  std::string nextEvent(std::int64_t type) const;
  DisplayEvent addEventLocked(const std::string& name, std::int64_t startTime, std::int64_t duration,
                              std::int64_t type);

  mutable std::shared_mutex mu;
  AppState state;
  std::filesystem::path filePath;
  Clock clock;
  // A state file found at start that could not be read as state; copied aside before the
  // first save overwrites it.
  bool keepUnreadableFile = false;
  std::uint64_t failedSaves = 0;
};

}  // namespace vantreo
