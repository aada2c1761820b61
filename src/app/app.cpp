/*
 * Carries out the page's operations by passing them to the state manager, the named-file stores,
 * the window's screen controller and the screens service, and does the work that needs several of
 * them together. Exports copy the state, ask for a path and write records through a BufferedFile.
 * An import takes two calls: PreviewImport leaves a plan in pendingImport and ApplyImport takes it
 * out, both under importMutex. Failures travel back as Result values, often wrapped with the step
 * that failed.
 */
#include "app/app.hpp"

#include <filesystem>

#include "app/logo/base64.hpp"
#include "app/import_export/buffered_file.hpp"
#include "app/import_export/event_csv.hpp"
#include "app/import_export/calendar_reader.hpp"
#include "state/ids.hpp"
#include "app/import_export/event_csv_reader.hpp"
#include "app/import_export/event_ics.hpp"
#include "app/import_export/ics.hpp"
#include "app/logo/mime_sniff.hpp"
#include "app/named_files/named_files.hpp"
#include "state/files.hpp"
#include "state/json_form.hpp"
#include "state/quote.hpp"
#include "state/time_math.hpp"
#include "state/zones.hpp"

namespace vantreo {

namespace {

// The largest logo accepted; its data address stays below two thirds of a megabyte.
constexpr std::size_t maxLogoBytes = 512000;

}  // namespace

// Presets live in a folder inside the one for configs. The screens file's path is only stored
// here, until startScreens hands it on.
App::App(StateManager& manager, const std::filesystem::path& folder, FileDialogs& fileDialogs)
    : state(manager),
      dialogs(fileDialogs),
      configs(folder / "configs", "config"),
      presets(folder / "configs" / "settings", "settings config"),
      screensFile(folder / "screens.json") {}

CurrentState App::GetState() { return state.GetState(); }

DisplayEvent App::AddEvent(const std::string& name, std::int64_t startTime, std::int64_t duration,
                           std::int64_t type) {
  return state.AddEvent(name, startTime, duration, type);
}

Result<void> App::UpdateEvent(const std::string& id, const std::string& name, std::int64_t startTime,
                              std::int64_t duration, std::int64_t type) {
  return state.UpdateEvent(id, name, startTime, duration, type);
}

Result<void> App::DeleteEvent(const std::string& id) { return state.DeleteEvent(id); }

Result<DisplayEvent> App::DuplicateEvent(const std::string& id) { return state.DuplicateEvent(id); }

void App::ResetAll() { state.ResetAll(); }

void App::SetOffset(std::int64_t offset) { state.SetOffset(offset); }

void App::SetTeamname(const std::string& teamname) { state.SetTeamname(teamname); }

void App::UpdateSettings(const Settings& settings) { state.UpdateSettings(settings); }

std::vector<std::string> App::GetAvailableTimezones() { return availableTimezones(); }

Result<void> App::SetTimezone(const std::string& label) { return state.SetTimezone(label); }

Result<void> App::ExportEventsCSV() {
  // Copied before the dialog opens, so events changed while the operator chooses a path do not
  // appear in the file.
  const CurrentState view = state.GetState();
  auto path = dialogs.saveFile(SaveFileOptions{
      .title = "Export Events to CSV",
      .proposedName = "events.csv",
      .filters = {FileFilter{"CSV Files (*.csv)", "*.csv"}},
  });
  if (!path) return wrap("save dialog error", path.error());
  if (path->empty()) return {};

  auto file = BufferedFile::create(*path);
  if (!file) return wrap("cannot create file", file.error());
  // The zone comes from the same view as the events, so both belong to one moment.
  const FixedZone zone = parseUtcOffset(view.timezone);
  // written carries the first failure along: the loop stops at it, close() is skipped, and the
  // last check reports it. A failing close() fails the export just as a failing write does.
  auto written = file->write(eventCsvHeader());
  for (const DisplayEvent& event : view.events) {
    if (!written) break;
    written = file->write(eventCsvRecord(event, zone));
  }
  if (written) written = file->close();
  if (!written) return wrap("cannot write file", written.error());
  return {};
}

Result<std::int64_t> App::ExportEventsICS() {
  const CurrentState view = state.GetState();
  auto path = dialogs.saveFile(SaveFileOptions{
      .title = "Export calendar",
      .proposedName = "vantreo-events.ics",
      .filters = {FileFilter{"iCalendar files (*.ics)", "*.ics"}},
  });
  if (!path) return wrap("save dialog error", path.error());
  if (path->empty()) return 0;

  // One stamp serves the whole file. It is worked out before create(), so a clock out of range
  // fails the export without touching the chosen path.
  const auto stamp = icsUtcDateTime(nowMillis());
  if (!stamp) return fail("the computer's clock lies outside the calendar's range");
  auto file = BufferedFile::create(*path);
  if (!file) return wrap("cannot create file", file.error());
  std::int64_t leftOut = 0;
  EventUids uids;
  auto written = file->write(eventIcsHeader(view.settings.teamname));
  for (const DisplayEvent& event : view.events) {
    if (!written) break;
    // Every event takes its UID, so the UIDs of the others do not depend on what is left out.
    const std::string uid = uids.next(event.id);
    const auto record = eventIcsRecord(event, uid, *stamp);
    // An event without a record is counted and passed over, not treated as a failure: with five
    // events of which one has no record, four are written and 1 is returned.
    if (record) {
      written = file->write(*record);
    } else {
      ++leftOut;
    }
  }
  if (written) written = file->write(eventIcsFooter());
  if (written) written = file->close();
  if (!written) return wrap("cannot write file", written.error());
  return leftOut;
}

Result<std::optional<ImportPreview>> App::PreviewImport() {
  auto path = dialogs.openFile(OpenFileOptions{
      .title = "Import events",
      .filters = {FileFilter{"Calendar or CSV files (*.ics, *.csv)", "*.ics;*.csv"}},
  });
  if (!path) return wrap("file dialog error", path.error());
  if (path->empty()) return std::nullopt;

  // One byte past the limit is enough to know the file is too large.
  auto text = readFilePrefix(*path, maxImportBytes + 1);
  if (!text) return wrap("cannot read file", text.error());
  if (text->size() > maxImportBytes) return fail("file too large (max 5 MB)");

  const std::filesystem::path file = platform::pathFromUtf8(*path);
  const AppState schedule = state.ExportState();
  const FixedZone zone = parseUtcOffset(schedule.timezone);
  std::string extension = platform::utf8Of(file.extension());
  // Lowers ASCII letters by hand, so .CSV is read like .csv whatever the locale; other bytes stay
  // as they are.
  for (char& c : extension) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  // Whatever does not end in .csv, a missing extension included, goes to the calendar reader.
  Result<ImportedFile> read = extension == ".csv" ? readEventCsv(*text, zone) : readCalendar(*text, zone);
  if (!read) return wrap(extension == ".csv" ? "cannot parse CSV" : "cannot parse calendar", read.error());

  ImportPlan plan = planImport(schedule.events, *read, zone);
  // Has to be built before the plan is moved into pendingImport.
  ImportPreview preview = previewOf(plan, zone, platform::utf8Of(file.filename()));
  // Locked for the handover alone, not during the dialog or the parsing. A new preview replaces
  // one still waiting; a cancelled or failed one has returned earlier and leaves it in place.
  const std::lock_guard lock(importMutex);
  pendingImport = PendingImport{schedule.events, std::move(plan)};
  return preview;
}

// Takes the pending import out under the lock, then works on it without the lock. The swap leaves
// pendingImport empty, so a second call fails, and after a failure further down a new preview is
// needed.
Result<void> App::ApplyImport(bool removeMissing) {
  std::optional<PendingImport> pending;
  {
    const std::lock_guard lock(importMutex);
    pending.swap(pendingImport);
  }
  if (!pending) return fail("nothing to import");
  // The lambda gives applyPlan fresh ids, drawing again until one is absent from the set it was
  // handed, so a new id cannot equal one already in that set.
  std::vector<Event> events = applyPlan(pending->schedule, pending->plan, removeMissing, [](const std::set<std::string>& inUse) {
    std::string id = generateID();
    while (inUse.contains(id)) id = generateID();
    return id;
  });
  return state.replaceEventsIfUnchanged(pending->schedule, std::move(events));
}

Result<std::string> App::PickLogo() {
  auto path = dialogs.openFile(OpenFileOptions{
      .title = "Select Team Logo",
      .filters = {FileFilter{"Images (*.png;*.jpg;*.jpeg;*.gif;*.svg;*.webp)", "*.png;*.jpg;*.jpeg;*.gif;*.svg;*.webp"}},
  });
  if (!path) return wrap("file dialog error", path.error());
  if (path->empty()) return std::string();

  // One byte past the limit is enough to know the file is too large.
  auto bytes = readFilePrefix(*path, maxLogoBytes + 1);
  if (!bytes) return wrap("cannot read file", bytes.error());
  if (bytes->size() > maxLogoBytes) return fail("file too large (max 500KB)");

  std::string mediaType(sniffMediaType(*bytes));
  // SVG is XML text with no fixed leading bytes to recognise, so here the file name overrides the
  // sniffed type.
  if (path->size() >= 4 && path->ends_with(".svg")) mediaType = "image/svg+xml";
  // Base64 turns three bytes into four characters and pads the last group: 512000 bytes make
  // 170667 groups, or 682668 characters after the prefix.
  return "data:" + mediaType + ";base64," + base64Encode(*bytes);
}

// Stores the events and the timezone but not the settings, which go to presets. The body is built
// from a local copy of the state, so its parts can be moved out without disturbing the live
// schedule.
Result<void> App::SaveConfig(const std::string& name) {
  return configs.save(name, [&]() -> Result<std::string> {
    AppState copy = state.ExportState();
    auto body = serialize(EventPack{std::move(copy.events), std::move(copy.timezone)});
    if (!body) return wrap("cannot serialize event pack", body.error());
    return body;
  });
}

// The file is parsed before the state is touched, so a missing or malformed pack leaves the
// schedule as it was.
Result<void> App::LoadConfig(const std::string& name) {
  auto pack = configs.load(name, parseEventPack);
  if (!pack) return std::unexpected(pack.error());
  state.ImportEventPack(*pack);
  return {};
}

Result<std::vector<std::string>> App::ListConfigs() { return configs.list(); }

Result<void> App::RenameConfig(const std::string& oldName, const std::string& newName) {
  return configs.rename(oldName, newName);
}

Result<void> App::DeleteConfig(const std::string& name) { return configs.remove(name); }

Result<void> App::SaveSettingsConfig(const std::string& name) {
  return presets.save(name, [&]() -> Result<std::string> {
    auto body = serialize(state.ExportState().settings);
    if (!body) return wrap("cannot serialize settings", body.error());
    return body;
  });
}

Result<void> App::LoadSettingsConfig(const std::string& name) {
  auto settings = presets.load(name, parseSettings);
  if (!settings) return std::unexpected(settings.error());
  state.UpdateSettings(*settings);
  return {};
}

Result<std::vector<std::string>> App::ListSettingsConfigs() { return presets.list(); }

// Returns the preset without applying it. A file that can be read but does not parse is an error,
// so a damaged preset is not mistaken for an absent one, which gives Settings{}.
Result<Settings> App::GetDefaultSettings() {
  auto dir = presets.folder();
  if (!dir) return std::unexpected(dir.error());
  // No readable default preset simply means there is none.
  auto text = readFile(NamedFiles::fileOf(*dir, "Default"));
  if (!text) return Settings{};
  auto settings = parseSettings(*text);
  if (!settings) return wrap("cannot parse Default settings", settings.error());
  return settings;
}

// GetDefaultSettings looks for a file of this fixed name. Renaming it away would make that call
// fall back to Settings{}, and renaming another preset to it would change what the call returns,
// so both names are checked.
Result<void> App::RenameSettingsConfig(const std::string& oldName, const std::string& newName) {
  if (platform::sameFileName(oldName, "Default")) return fail("cannot rename the Default configuration");
  if (platform::sameFileName(newName, "Default")) return fail("cannot rename to Default");
  return presets.rename(oldName, newName);
}

Result<void> App::DeleteSettingsConfig(const std::string& name) {
  if (platform::sameFileName(name, "Default")) return fail("cannot delete the Default configuration");
  return presets.remove(name);
}

namespace {
Error noScreen() { return Error{"the screen cannot be controlled here"}; }
}  // namespace

// The controller is optional: until attachScreen has set the pointer, this and the setters below
// answer with the shared error instead of dereferencing null.
Result<GarageWindowState> App::GetScreen() {
  if (!screen) return std::unexpected(noScreen());
  return screen->state();
}

Result<GarageWindowState> App::SetFullscreen(bool on) {
  if (!screen) return std::unexpected(noScreen());
  return screen->setFullscreen(on);
}

Result<GarageWindowState> App::SetMonitor(const std::string& id) {
  if (!screen) return std::unexpected(noScreen());
  return screen->setMonitor(id);
}

Result<GarageWindowState> App::SetKeepScreenOn(bool on) {
  if (!screen) return std::unexpected(noScreen());
  return screen->setKeepScreenOn(on);
}

Result<GarageWindowState> App::SetStartWithComputer(bool on) {
  if (!screen) return std::unexpected(noScreen());
  return screen->setStartWithComputer(on);
}

ScreensStatus App::GetScreens() { return screens.status(); }

Result<ScreensStatus> App::SetScreens(bool enabled, std::int64_t port) { return screens.configure(enabled, port); }

Result<ScreensStatus> App::NewScreensAddress() { return screens.renewKey(); }

void App::PublishBoard(const std::string& board) { screens.publish(board); }

void App::startScreens(ScreenServing& server) { screens.start(server, screensFile); }

void App::stopScreens() { screens.stop(); }

}  // namespace vantreo
