#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>

#include "state/error.hpp"
#include "state/records.hpp"

namespace vantreo {

#ifdef _WIN32
// MinGW-w64's reader-writer lock lets two writers in at once under load (concurrent AddEvent
// calls lost events under Wine), so on Windows readers take turns like writers.
class StateLock {
 public:
  void lock() { mutex.lock(); }
  void unlock() { mutex.unlock(); }
  void lock_shared() { mutex.lock(); }
  void unlock_shared() { mutex.unlock(); }

 private:
  std::mutex mutex;
};
#else
using StateLock = std::shared_mutex;
#endif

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

  // Every change is written before it counts: when the state file cannot be written, the
  // change is dropped, memory keeps what the file holds and the call fails with the cause.
  Result<DisplayEvent> AddEvent(const std::string& name, std::int64_t startTime, std::int64_t duration,
                                std::int64_t type);
  Result<void> UpdateEvent(const std::string& id, const std::string& name, std::int64_t startTime,
                           std::int64_t duration, std::int64_t type);
  Result<void> DeleteEvent(const std::string& id);
  Result<DisplayEvent> DuplicateEvent(const std::string& id);
  Result<void> SetOffset(std::int64_t offset);
  Result<void> SetTeamname(const std::string& teamname);
  Result<void> UpdateSettings(const Settings& settings);
  Result<void> ResetAll();
  Result<void> SetTimezone(const std::string& label);
  AppState ExportState() const;
  Result<void> ImportState(const AppState& imported);
  Result<void> ImportEventPack(const EventPack& pack);
  // Puts events in place of the schedule's events when those still equal expected (nothing else
  // changed them in between); sorted and saved once. Fails with "the schedule changed since the
  // preview" otherwise, changing nothing.
  Result<void> replaceEventsIfUnchanged(const std::vector<Event>& expected, std::vector<Event> events);
  CurrentState GetState() const;

  // Moves every event that starts at from or later (only track events when trackOnly) by delta;
  // each keeps the start it had before its first shift as its plan. Gives the number moved; a
  // shift that moves nothing changes and writes nothing.
  Result<std::int64_t> ShiftEvents(std::int64_t from, std::int64_t delta, bool trackOnly);
  // Makes every event's present start its plan.
  Result<void> ClearDelays();
  // Puts back the times and plans from before the last shift, while the events are as it left them.
  Result<void> UndoShift();
  // Stops the track event that runs now.
  Result<void> RedFlag();
  // Ends the red flag: extend lengthens the stopped session by the time it stood, shiftLater
  // moves every later event by as much; together one shift that UndoShift takes back.
  Result<void> Resume(bool extend, bool shiftLater);
  // An empty text clears the message.
  Result<void> SetMessage(const std::string& text, bool flash);

  const std::filesystem::path& stateFilePath() const { return filePath; }
  // The program's configuration folder, the one that holds the state file.
  std::filesystem::path folder() const { return filePath.parent_path(); }
  // How many saves failed since the start; each failure is also reported on stderr.
  std::uint64_t failedSaveCount() const;

 private:
  StateManager(std::filesystem::path filePath, Clock clock);

  void Load();
  static void applyDefaults(AppState& target);
  // Writes next and, once it is on disk, makes it the state; called with the write lock held.
  Result<void> commit(AppState next);
  Result<void> keepUnreadableAside();
  static void sortEvents(AppState& target);
  std::string nextEvent(std::int64_t type) const;
  // Saves the events after a shift, sorted, and keeps them for UndoShift with the events from
  // before it; called with the write lock held.
  Result<void> commitShift(std::vector<Event> before, AppState next);

  mutable StateLock mu;
  AppState state;
  std::filesystem::path filePath;
  Clock clock;
  // A state file found at start that could not be read as state; copied aside before the
  // first save overwrites it.
  bool keepUnreadableFile = false;
  std::uint64_t failedSaves = 0;
  // The last shift: the events before it and as it left them. Undoable while they are unchanged.
  struct ShiftRecord {
    std::vector<Event> before;
    std::vector<Event> after;
  };
  std::optional<ShiftRecord> lastShift;
};

}  // namespace vantreo
