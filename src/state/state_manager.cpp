#include "state/state_manager.hpp"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <optional>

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
  manager->state.settings = defaultSettings();
  applyDefaults(manager->state);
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
    keepUnreadableFile = true;
    return;
  }
  state = std::move(*parsed);
  applyDefaults(state);
  // New ids stay in memory and reach the file with the next change; loading writes nothing.
  makeIdsUnique(state.events);
  // A file written by hand or by another tool may be out of order; the page relies on the order.
  sortEvents(state);
}

void StateManager::applyDefaults(AppState& target) {
  if (target.timezone.empty()) {
    target.timezone = systemUtcOffset();
  }

  const Settings defaults = defaultSettings();
  Settings& s = target.settings;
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

namespace {
// How many names next to the state file are tried before keeping the unreadable file aside
// gives up; a folder that cannot be searched answers "unknown" for every one of them.
constexpr int kAsideNameTries = 100;
}  // namespace

Result<void> StateManager::keepUnreadableAside() {
  const std::string base = platform::utf8Of(filePath) + ".unreadable-" + utcStamp();
  std::optional<std::string> aside;
  for (int n = 1; n <= kAsideNameTries && !aside; ++n) {
    std::string name = n == 1 ? base : base + "-" + std::to_string(n);
    if (platform::kindOf(platform::pathFromUtf8(name), false) == platform::Kind::missing) aside = std::move(name);
  }
  if (!aside) {
    return fail("cannot keep the unreadable state file aside: no free name could be found next to " +
                platform::utf8Of(filePath));
  }
  if (platform::kindOf(filePath, false) != platform::Kind::missing) {
    // Better an unsaved change than an operator's lost schedule.
    if (auto moved = platform::renameNoReplace(filePath, platform::pathFromUtf8(*aside)); !moved) return moved;
  }
  keepUnreadableFile = false;
  reportLine("Unreadable state file kept as " + *aside);
  return {};
}

Result<void> StateManager::commit(AppState next) {
  auto text = serialize(next);
  Result<void> saved;
  if (!text) saved = std::unexpected(text.error());
  if (saved && keepUnreadableFile) saved = keepUnreadableAside();
  if (saved) saved = writeFileAtomically(filePath, *text);
  if (!saved) {
    // Memory keeps what the file holds, so the page never shows a change the file lost.
    ++failedSaves;
    reportLine("Error saving state: " + saved.error().message);
    return wrap("cannot save the state", saved.error());
  }
  state = std::move(next);
  return {};
}

std::uint64_t StateManager::failedSaveCount() const {
  std::shared_lock lock(mu);
  return failedSaves;
}

void StateManager::sortEvents(AppState& target) {
  std::stable_sort(target.events.begin(), target.events.end(),
                   [](const Event& a, const Event& b) { return a.startTime < b.startTime; });
}

std::string StateManager::nextEvent(std::int64_t type) const {
  const std::int64_t effectiveNow = saturatingAdd(clock(), state.settings.offset);
  return nextEventId(state.events, type, effectiveNow);
}

Result<DisplayEvent> StateManager::AddEvent(const std::string& name, std::int64_t startTime, std::int64_t duration,
                                            std::int64_t type) {
  std::unique_lock lock(mu);
  AppState next = state;
  const Event event{newIdAmong(next.events), name, startTime, duration, type};
  next.events.push_back(event);
  sortEvents(next);
  if (auto saved = commit(std::move(next)); !saved) return std::unexpected(saved.error());
  return toDisplayEvent(event, parseUtcOffset(state.timezone));
}

Result<void> StateManager::UpdateEvent(const std::string& id, const std::string& name, std::int64_t startTime,
                                       std::int64_t duration, std::int64_t type) {
  std::unique_lock lock(mu);
  AppState next = state;
  const auto it = std::find_if(next.events.begin(), next.events.end(), [&](const Event& e) { return e.id == id; });
  if (it == next.events.end()) {
    return notFound(id);
  }
  it->name = name;
  if (it->startTime != startTime) {
    // A start set by hand is the new plan.
    it->plannedStart = 0;
  }
  it->startTime = startTime;
  it->duration = duration;
  it->type = type;
  sortEvents(next);
  return commit(std::move(next));
}

Result<void> StateManager::DeleteEvent(const std::string& id) {
  std::unique_lock lock(mu);
  AppState next = state;
  const auto it = std::find_if(next.events.begin(), next.events.end(), [&](const Event& e) { return e.id == id; });
  if (it == next.events.end()) {
    return notFound(id);
  }
  next.events.erase(it);
  return commit(std::move(next));
}

Result<DisplayEvent> StateManager::DuplicateEvent(const std::string& id) {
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

Result<void> StateManager::SetOffset(std::int64_t offset) {
  std::unique_lock lock(mu);
  AppState next = state;
  next.settings.offset = offset;
  return commit(std::move(next));
}

Result<void> StateManager::SetTeamname(const std::string& teamname) {
  std::unique_lock lock(mu);
  AppState next = state;
  next.settings.teamname = teamname;
  return commit(std::move(next));
}

Result<void> StateManager::UpdateSettings(const Settings& settings) {
  std::unique_lock lock(mu);
  AppState next = state;
  next.settings = settings;
  return commit(std::move(next));
}

Result<void> StateManager::ResetAll() {
  std::unique_lock lock(mu);
  AppState next = state;
  next.events.clear();
  next.settings.offset = 0;
  // No session is left to stand.
  next.redFlagSince = 0;
  return commit(std::move(next));
}

Result<void> StateManager::SetTimezone(const std::string& label) {
  if (!isValidTimezone(label)) {
    return fail("invalid timezone " + goQuote(label));
  }
  std::unique_lock lock(mu);
  AppState next = state;
  next.timezone = label;
  return commit(std::move(next));
}

AppState StateManager::ExportState() const {
  std::shared_lock lock(mu);
  return state;
}

Result<void> StateManager::ImportState(const AppState& imported) {
  std::unique_lock lock(mu);
  AppState next = imported;
  applyDefaults(next);
  makeIdsUnique(next.events);
  sortEvents(next);
  return commit(std::move(next));
}

Result<void> StateManager::replaceEventsIfUnchanged(const std::vector<Event>& expected, std::vector<Event> events) {
  std::unique_lock lock(mu);
  if (state.events != expected) return fail("the schedule changed since the preview");
  AppState next = state;
  next.events = std::move(events);
  makeIdsUnique(next.events);
  sortEvents(next);
  return commit(std::move(next));
}

Result<void> StateManager::ImportEventPack(const EventPack& pack) {
  std::unique_lock lock(mu);
  AppState next = state;
  next.events = pack.events;
  next.timezone = pack.timezone.empty() ? systemUtcOffset() : pack.timezone;
  makeIdsUnique(next.events);
  sortEvents(next);
  return commit(std::move(next));
}

CurrentState StateManager::GetState() const {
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
  current.redFlagSince = state.redFlagSince;
  current.message = state.message;
  current.messageFlash = state.messageFlash;
  current.messageSince = state.messageSince;
  return current;
}

namespace {

void moveEvent(Event& e, std::int64_t delta) { moveEventStart(e, saturatingAdd(e.startTime, delta)); }

// The track event running at that effective time, as the board finds it: the first one not ended.
std::vector<Event>::iterator runningTrackEvent(std::vector<Event>& events, std::int64_t at) {
  const auto it = std::find_if(events.begin(), events.end(), [&](const Event& e) {
    return e.type == kTrackEvent && saturatingAdd(e.startTime, e.duration) >= at;
  });
  return it != events.end() && it->startTime < at ? it : events.end();
}

}  // namespace

Result<void> StateManager::commitShift(std::vector<Event> before, AppState next) {
  sortEvents(next);
  std::vector<Event> after = next.events;
  if (auto saved = commit(std::move(next)); !saved) return saved;
  lastShift = ShiftRecord{std::move(before), std::move(after)};
  return {};
}

Result<std::int64_t> StateManager::ShiftEvents(std::int64_t from, std::int64_t delta, bool trackOnly) {
  if (delta == 0) {
    return 0;
  }
  std::unique_lock lock(mu);
  AppState next = state;
  std::int64_t moved = 0;
  for (Event& e : next.events) {
    if (e.startTime >= from && (!trackOnly || e.type == kTrackEvent)) {
      moveEvent(e, delta);
      ++moved;
    }
  }
  if (moved == 0) return 0;
  if (auto saved = commitShift(state.events, std::move(next)); !saved) return std::unexpected(saved.error());
  return moved;
}

Result<void> StateManager::ClearDelays() {
  std::unique_lock lock(mu);
  AppState next = state;
  bool changed = false;
  for (Event& e : next.events) {
    changed = changed || e.plannedStart != 0;
    e.plannedStart = 0;
  }
  if (!changed) return {};
  return commit(std::move(next));
}

Result<void> StateManager::UndoShift() {
  std::unique_lock lock(mu);
  if (!lastShift || lastShift->after != state.events) {
    return fail("nothing to undo");
  }
  AppState next = state;
  next.events = lastShift->before;
  if (auto saved = commit(std::move(next)); !saved) return saved;
  lastShift.reset();
  return {};
}

Result<void> StateManager::RedFlag() {
  std::unique_lock lock(mu);
  if (state.redFlagSince != 0) {
    return {};  // already out
  }
  const std::int64_t now = clock();
  AppState next = state;
  if (runningTrackEvent(next.events, saturatingAdd(now, next.settings.offset)) == next.events.end()) {
    return fail("no session is running");
  }
  next.redFlagSince = now;
  return commit(std::move(next));
}

Result<void> StateManager::Resume(bool extend, bool shiftLater) {
  std::unique_lock lock(mu);
  if (state.redFlagSince == 0) {
    return fail("no red flag");
  }
  AppState next = state;
  const std::int64_t stood = std::max<std::int64_t>(0, clock() - next.redFlagSince);
  const std::int64_t since = saturatingAdd(next.redFlagSince, next.settings.offset);
  next.redFlagSince = 0;
  const auto session = runningTrackEvent(next.events, since);
  bool changed = false;
  if (stood > 0 && extend && session != next.events.end()) {
    session->duration = saturatingAdd(session->duration, stood);
    changed = true;
  }
  if (stood > 0 && shiftLater) {
    for (auto it = next.events.begin(); it != next.events.end(); ++it) {
      if (it != session && it->startTime >= since) {
        moveEvent(*it, stood);
        changed = true;
      }
    }
  }
  if (changed) return commitShift(state.events, std::move(next));
  return commit(std::move(next));
}

Result<void> StateManager::SetMessage(const std::string& text, bool flash) {
  std::unique_lock lock(mu);
  AppState next = state;
  next.message = text;
  next.messageFlash = flash && !text.empty();
  next.messageSince = text.empty() ? 0 : clock();
  return commit(std::move(next));
}

}  // namespace vantreo
