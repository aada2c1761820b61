#include "app/app.hpp"

#include <filesystem>

#include "app/base64.hpp"
#include "app/buffered_file.hpp"
#include "app/event_csv.hpp"
#include "app/mime_sniff.hpp"
#include "app/named_files.hpp"
#include "state/files.hpp"
#include "state/json_form.hpp"
#include "state/quote.hpp"
#include "state/zones.hpp"

namespace vantreo {

namespace {

// The largest logo accepted; its data address stays below two thirds of a megabyte.
constexpr std::size_t maxLogoBytes = 512000;

std::string fileOfName(const std::string& dir, const std::string& name) {
  return (std::filesystem::path(dir) / (name + ".json")).string();
}

Result<std::string> makeConfigFolder(const std::filesystem::path& below, const char* createFailure) {
  auto base = userConfigDir();
  if (!base) return wrap("cannot find config directory", base.error());
  const std::filesystem::path dir = *base / "vantreo" / below;
  if (auto made = makeDirectories(dir); !made) return wrap(createFailure, made.error());
  return dir.string();
}

// Validates both names and finds the folder, in that order, then renames old to
// new unless new already exists.
Result<void> renameNamed(Result<std::string> (App::*folder)(), App& app, const std::string& oldName,
                         const std::string& newName, const char* existsPrefix) {
  if (auto ok = validateName(oldName); !ok) return ok;
  if (auto ok = validateName(newName); !ok) return ok;
  auto dir = (app.*folder)();
  if (!dir) return std::unexpected(dir.error());
  const std::string to = fileOfName(*dir, newName);
  if (pathExists(to)) return fail(std::string(existsPrefix) + " " + goQuote(newName) + " already exists");
  return renameFile(fileOfName(*dir, oldName), to);
}

Result<void> deleteNamed(Result<std::string> (App::*folder)(), App& app, const std::string& name,
                         const char* failurePrefix) {
  if (auto ok = validateName(name); !ok) return ok;
  auto dir = (app.*folder)();
  if (!dir) return std::unexpected(dir.error());
  if (auto removed = removeFile(fileOfName(*dir, name)); !removed) {
    return wrap(std::string(failurePrefix) + " " + goQuote(name), removed.error());
  }
  return {};
}

Result<std::vector<std::string>> listNamed(Result<std::string> (App::*folder)(), App& app,
                                           const char* failure) {
  auto dir = (app.*folder)();
  if (!dir) return std::unexpected(dir.error());
  auto names = listJsonNames(*dir);
  if (!names) return wrap(failure, names.error());
  return names;
}

}  // namespace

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
  const CurrentState view = state.GetState();
  if (ctx == nullptr) return fail("save dialog error: no window to show the dialog in");
  auto path = ctx->saveFile(SaveFileOptions{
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
  auto written = file->write(eventCsvHeader());
  for (const DisplayEvent& event : view.events) {
    if (!written) break;
    written = file->write(eventCsvRecord(event, zone));
  }
  if (written) written = file->close();
  if (!written) return wrap("cannot write file", written.error());
  return {};
}

Result<std::string> App::PickLogo() {
  if (ctx == nullptr) return fail("file dialog error: no window to show the dialog in");
  auto path = ctx->openFile(OpenFileOptions{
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
  if (path->size() >= 4 && path->ends_with(".svg")) mediaType = "image/svg+xml";
  return "data:" + mediaType + ";base64," + base64Encode(*bytes);
}

Result<void> App::SaveConfig(const std::string& name) {
  if (auto ok = validateName(name); !ok) return ok;
  auto dir = configDir();
  if (!dir) return std::unexpected(dir.error());
  AppState copy = state.ExportState();
  auto body = serialize(EventPack{std::move(copy.events), std::move(copy.timezone)});
  if (!body) return wrap("cannot serialize event pack", body.error());
  return writeFileAtomically(fileOfName(*dir, name), *body);
}

Result<void> App::LoadConfig(const std::string& name) {
  if (auto ok = validateName(name); !ok) return ok;
  auto dir = configDir();
  if (!dir) return std::unexpected(dir.error());
  auto text = readFile(fileOfName(*dir, name));
  if (!text) return wrap("cannot read config " + goQuote(name), text.error());
  auto pack = parseEventPack(*text);
  if (!pack) return wrap("cannot parse config " + goQuote(name), pack.error());
  state.ImportEventPack(*pack);
  return {};
}

Result<std::vector<std::string>> App::ListConfigs() {
  return listNamed(&App::configDir, *this, "cannot read configs directory");
}

Result<void> App::RenameConfig(const std::string& oldName, const std::string& newName) {
  return renameNamed(&App::configDir, *this, oldName, newName, "a config named");
}

Result<void> App::DeleteConfig(const std::string& name) {
  return deleteNamed(&App::configDir, *this, name, "cannot delete config");
}

Result<void> App::SaveSettingsConfig(const std::string& name) {
  if (auto ok = validateName(name); !ok) return ok;
  auto dir = settingsConfigDir();
  if (!dir) return std::unexpected(dir.error());
  auto body = serialize(state.ExportState().settings);
  if (!body) return wrap("cannot serialize settings", body.error());
  return writeFileAtomically(fileOfName(*dir, name), *body);
}

Result<void> App::LoadSettingsConfig(const std::string& name) {
  if (auto ok = validateName(name); !ok) return ok;
  auto dir = settingsConfigDir();
  if (!dir) return std::unexpected(dir.error());
  auto text = readFile(fileOfName(*dir, name));
  if (!text) return wrap("cannot read settings config " + goQuote(name), text.error());
  auto settings = parseSettings(*text);
  if (!settings) return wrap("cannot parse settings config " + goQuote(name), settings.error());
  state.UpdateSettings(*settings);
  return {};
}

Result<std::vector<std::string>> App::ListSettingsConfigs() {
  return listNamed(&App::settingsConfigDir, *this, "cannot read settings configs directory");
}

Result<Settings> App::GetDefaultSettings() {
  auto dir = settingsConfigDir();
  if (!dir) return std::unexpected(dir.error());
  // No readable default preset simply means there is none.
  auto text = readFile(fileOfName(*dir, "Default"));
  if (!text) return Settings{};
  auto settings = parseSettings(*text);
  if (!settings) return wrap("cannot parse Default settings", settings.error());
  return settings;
}

Result<void> App::RenameSettingsConfig(const std::string& oldName, const std::string& newName) {
  if (oldName == "Default") return fail("cannot rename the Default configuration");
  if (newName == "Default") return fail("cannot rename to Default");
  return renameNamed(&App::settingsConfigDir, *this, oldName, newName, "a settings config named");
}

Result<void> App::DeleteSettingsConfig(const std::string& name) {
  if (name == "Default") return fail("cannot delete the Default configuration");
  return deleteNamed(&App::settingsConfigDir, *this, name, "cannot delete settings config");
}

ScreensStatus App::GetScreens() { return screens.status(); }

Result<ScreensStatus> App::SetScreens(bool enabled, std::int64_t port) { return screens.configure(enabled, port); }

Result<ScreensStatus> App::NewScreensAddress() { return screens.renewKey(); }

void App::PublishBoard(const std::string& board) { screens.publish(board); }

Result<std::string> App::configDir() { return makeConfigFolder("configs", "cannot create configs directory"); }

Result<std::string> App::settingsConfigDir() {
  return makeConfigFolder(std::filesystem::path("configs") / "settings", "cannot create settings configs directory");
}

}  // namespace vantreo
