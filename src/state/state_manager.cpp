/*
 * Keeps the schedule and settings in memory and writes the whole state to one JSON file after each
 * change. Creation fills in defaults and then loads the file over them. Public methods that change
 * the state hold the mutex exclusively through the change, any sorting and the save; those that
 * read share it. The private helpers take no lock, so their caller must already hold it, except
 * during creation, when nobody else has the manager yet. A failed save leaves the change in memory
 * and is counted and reported on stderr.
 */
#include "state/state_manager.hpp"

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "state/files.hpp"
#include "state/ids.hpp"
#include "state/json_form.hpp"
#include "state/quote.hpp"
#include "state/time_math.hpp"
#include "state/zones.hpp"

namespace vantreo {
namespace {

// The back end has no log; a lost save must still not pass unnoticed.
void reportLine(const std::string& line) {
  const std::string text = line + "\n";
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

// Has no colons or spaces, so it can be part of a file name: 5 March 2024, 07:08:09 UTC gives
// 20240305T070809Z.
std::string utcStamp() {
  const CivilTime t = civilTime(nowMillis(), FixedZone{});
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04lld%02d%02dT%02d%02d%02dZ", static_cast<long long>(t.year), t.month, t.day, t.hour,
                t.minute, t.second);
  return buf;
}

Result<void> notFound(const std::string& id) { return fail("event " + goQuote(id) + " not found"); }

}  // namespace

Settings defaultSettings() {
  Settings s;
  s.teamname = "-Teamname-";
  s.colors = {"#000000", "#ffffff", "#ffffff", "#ffffff", "#ffffff", "#ffffff", "#ffffff", "#ffffff", "#ffffff"};
  s.fontSizes = {8, 6, 14, 19, 3, 5};
  s.highlights = {
      .trackWarning = {10, "#ff0000", false, 1},
      .trackUrgent = {5, "#ff0000", true, 1},
      .trackActive = {0, "#00ff00", false, 1},
      .orgaWarning = {10, "#ff0000", true, 1},
  };
  return s;
}

StateManager::StateManager(std::filesystem::path path, Clock source)
    : filePath(std::move(path)), clock(std::move(source)) {
  // nextEvent calls the clock without a check, so an empty one is replaced here.
  if (!clock) {
    clock = nowMillis;
  }
}

Result<std::unique_ptr<StateManager>> StateManager::create() {
  auto dir = userConfigDir();
  if (!dir) {
    return wrap("cannot find config directory", dir.error());
  }
  return create(*dir);
}

Result<std::unique_ptr<StateManager>> StateManager::create(const std::filesystem::path& configDir, Clock clock) {
  const std::filesystem::path folder = configDir / "vantreo";
  if (auto made = makeDirectories(folder); !made) {
    return wrap("cannot create config directory", made.error());
  }
  std::unique_ptr<StateManager> manager(new StateManager(folder / "state.json", std::move(clock)));
  // Defaults come before Load, because Load returns early on a missing or unreadable file and the
  // manager must still be usable. Such a file does not make creation fail.
  manager->state.settings = defaultSettings();
  manager->applyDefaults();
  manager->Load();
  return manager;
}

void StateManager::Load() {
  auto text = readFile(filePath);
  if (!text) {
    // Missing is the normal first start; anything else is a file worth keeping.
    keepUnreadableFile = platform::kindOf(filePath, false) != platform::Kind::missing;
    return;
  }
  auto parsed = parseAppState(*text);
  if (!parsed) {
    // The state keeps its defaults, and the file stays where it is until the first Save moves it
    // aside.
    keepUnreadableFile = true;
    return;
  }
  // This replaces the defaults set at creation too, so keys missing from the file must be filled
  // in again afterwards.
  state = std::move(*parsed);
  applyDefaults();
  // A file written by hand or by another tool may be out of order; the page relies on the order.
  sortEvents();
}

// Treats zero values as missing, so an empty colour or a size of 0 cannot survive a load or an
// import. A highlight rule is replaced whole: a trackWarning with threshold 20 but no colour
// becomes the default with threshold 10. Teamname and offset stay as they are, even when empty or
// zero.
void StateManager::applyDefaults() {
  if (state.timezone.empty()) {
    state.timezone = systemUtcOffset();
  }

  const Settings defaults = defaultSettings();
  Settings& s = state.settings;
  forEachFieldPair(s.colors, defaults.colors, [](std::string& color, const std::string& fallback) {
    if (color.empty()) {
      color = fallback;
    }
  });
  forEachFieldPair(s.fontSizes, defaults.fontSizes, [](double& size, double fallback) {
    if (size == 0) {  // negative zero too; NaN is not 0
      size = fallback;
    }
  });
  forEachFieldPair(s.highlights, defaults.highlights, [](HighlightRule& rule, const HighlightRule& fallback) {
    if (rule.color.empty()) {
      rule = fallback;
    }
  });
}

// Builds the text before touching the disk, so a state that JSON cannot hold, such as one with a
// NaN font size, leaves the existing file alone. Needs the exclusive lock, since it also changes
// keepUnreadableFile and the failure count.
void StateManager::Save() {
  auto text = serialize(state);
  if (!text) {
    saveFailed("Error saving state: " + text.error().message);
    return;
  }
  if (keepUnreadableFile) {
    // Move the file found at start aside under a name that is not taken yet.
    const std::string base = platform::utf8Of(filePath) + ".unreadable-" + utcStamp();
    std::string aside = base;
    // If the plain name is taken, the suffixes -2, -3 and so on are tried until one is free.
    for (int n = 2; platform::kindOf(platform::pathFromUtf8(aside), false) != platform::Kind::missing; ++n) {
      aside = base + "-" + std::to_string(n);
    }
    // The file may have disappeared since the start, and then there is nothing to move.
    if (platform::kindOf(filePath, false) != platform::Kind::missing) {
      if (auto moved = platform::renameNoReplace(filePath, platform::pathFromUtf8(aside)); !moved) {
        // Better an unsaved change than an operator's lost schedule.
        saveFailed("Error saving state: " + moved.error().message);
        return;
      }
    }
    // Cleared only once the old file is out of the way, so after a failed move the next save tries
    // again instead of overwriting it.
    keepUnreadableFile = false;
    reportLine("Unreadable state file kept as " + aside);
  }
  if (auto written = writeFileAtomically(filePath, *text); !written) {
    saveFailed("Error saving state: " + written.error().message);
  }
}

void StateManager::saveFailed(const std::string& line) {
  ++failedSaves;
  reportLine(line);
}

std::uint64_t StateManager::failedSaveCount() const {
  std::shared_lock lock(mu);
  return failedSaves;
}

void StateManager::sortEvents() {
  // Stable, so events with the same start keep their order and a newly added one lands after them.
  std::stable_sort(state.events.begin(), state.events.end(),
                   [](const Event& a, const Event& b) { return a.startTime < b.startTime; });
}

std::string StateManager::nextEvent(std::int64_t type) const {
  // With an offset of -60000 the next event is looked up as of one minute ago. The saturating sum
  // keeps extreme offsets from overflowing.
  const std::int64_t effectiveNow = saturatingAdd(clock(), state.settings.offset);
  return nextEventId(state.events, type, effectiveNow);
}

DisplayEvent StateManager::addEventLocked(const std::string& name, std::int64_t startTime, std::int64_t duration,
                                          std::int64_t type) {
  Event event{generateID(), name, startTime, duration, type};
  state.events.push_back(event);
  sortEvents();
  Save();
  // Formats the local copy, because after sorting the new event may be anywhere in the list.
  return toDisplayEvent(event, parseUtcOffset(state.timezone));
}

DisplayEvent StateManager::AddEvent(const std::string& name, std::int64_t startTime, std::int64_t duration,
                                    std::int64_t type) {
  std::unique_lock lock(mu);
  return addEventLocked(name, startTime, duration, type);
}

Result<void> StateManager::UpdateEvent(const std::string& id, const std::string& name, std::int64_t startTime,
                                       std::int64_t duration, std::int64_t type) {
  std::unique_lock lock(mu);
  const auto it = std::find_if(state.events.begin(), state.events.end(), [&](const Event& e) { return e.id == id; });
  if (it == state.events.end()) {
    return notFound(id);
  }
  it->name = name;
  it->startTime = startTime;
  it->duration = duration;
  it->type = type;
  // The new start may move the event, so the iterator must not be used to reach it after this.
  sortEvents();
  Save();
  return {};
}

Result<void> StateManager::DeleteEvent(const std::string& id) {
  std::unique_lock lock(mu);
  const auto it = std::find_if(state.events.begin(), state.events.end(), [&](const Event& e) { return e.id == id; });
  if (it == state.events.end()) {
    return notFound(id);
  }
  // Erasing keeps the others in order, so no sort is needed.
  state.events.erase(it);
  Save();
  return {};
}

Result<DisplayEvent> StateManager::DuplicateEvent(const std::string& id) {
  // The copy is taken in an inner scope so that the shared lock is released before AddEvent locks
  // the same mutex exclusively; holding both would deadlock. The duplicate gets its own id and
  // sorts after the original, as their starts are equal.
  Event copy;
  {
    std::shared_lock lock(mu);
    const auto it =
        std::find_if(state.events.begin(), state.events.end(), [&](const Event& e) { return e.id == id; });
    if (it == state.events.end()) {
      return std::unexpected(notFound(id).error());
    }
    copy = *it;
  }
  return AddEvent(copy.name, copy.startTime, copy.duration, copy.type);
}

void StateManager::SetOffset(std::int64_t offset) {
  std::unique_lock lock(mu);
  state.settings.offset = offset;
  Save();
}

void StateManager::SetTeamname(const std::string& teamname) {
  std::unique_lock lock(mu);
  state.settings.teamname = teamname;
  Save();
}

void StateManager::UpdateSettings(const Settings& settings) {
  std::unique_lock lock(mu);
  state.settings = settings;
  Save();
}

void StateManager::ResetAll() {
  std::unique_lock lock(mu);
  // Only the events and the offset are reset; timezone, teamname, colours and the other settings
  // stay.
  state.events.clear();
  state.settings.offset = 0;
  Save();
}

Result<void> StateManager::SetTimezone(const std::string& label) {
  // Checked before locking, so a rejected label neither changes nor saves anything.
  if (!isValidTimezone(label)) {
    return fail("invalid timezone " + goQuote(label));
  }
  std::unique_lock lock(mu);
  state.timezone = label;
  Save();
  return {};
}

AppState StateManager::ExportState() const {
  std::shared_lock lock(mu);
  return state;
}

void StateManager::ImportState(const AppState& imported) {
  std::unique_lock lock(mu);
  state = imported;
  applyDefaults();
  sortEvents();
  Save();
}

Result<void> StateManager::replaceEventsIfUnchanged(const std::vector<Event>& expected, std::vector<Event> events) {
  std::unique_lock lock(mu);
  // Comparing and replacing under one exclusive lock lets no other change slip in between. The
  // comparison covers each field and the order of the events, so even a renamed event causes a
  // refusal.
  if (state.events != expected) return fail("the schedule changed since the preview");
  state.events = std::move(events);
  sortEvents();
  Save();
  return {};
}

void StateManager::ImportEventPack(const EventPack& pack) {
  std::unique_lock lock(mu);
  state.events = pack.events;
  // A pack carries no settings, so the current ones stay and only an empty timezone needs a
  // fallback.
  state.timezone = pack.timezone.empty() ? systemUtcOffset() : pack.timezone;
  sortEvents();
  Save();
}

CurrentState StateManager::GetState() const {
  // One shared lock covers the whole snapshot, so the next ids refer to the same events that are
  // listed.
  std::shared_lock lock(mu);
  const FixedZone zone = parseUtcOffset(state.timezone);
  CurrentState current;
  current.events.reserve(state.events.size());
  for (const Event& e : state.events) {
    current.events.push_back(toDisplayEvent(e, zone));
  }
  current.nextTrackId = nextEvent(kTrackEvent);
  current.nextOrgaId = nextEvent(kOrgaEvent);
  current.settings = state.settings;
  current.timezone = state.timezone;
  return current;
}

}  // namespace vantreo
