/*
 * Converts WindowPrefs to and from the JSON text of window.json, and reads and writes that file.
 * readWindowPrefs() hands the text to parseWindowPrefs(), which fills a default WindowPrefs key by
 * key; writeWindowPrefs() stores what windowPrefsText() produces. The first value that does not
 * fit ends the parse with an error, so a caller never gets half-read choices. A member added to
 * WindowPrefs has to be added to both directions to be remembered.
 */
#include "app/garage_window/window_file.hpp"

#include <nlohmann/json.hpp>

#include <system_error>
#include <tuple>
#include <utility>

#include "state/files.hpp"
#include "state/json_form.hpp"

namespace vantreo {
namespace {

using json = nlohmann::json;

Result<void> readFlag(const json& object, const char* key, bool& into) {
  auto it = object.find(key);
  // into keeps the value it came with, so the default of WindowPrefs stands.
  if (it == object.end()) return {};
  if (!it->is_boolean()) return fail(std::string("\"") + key + "\" must be true or false");
  into = it->get<bool>();
  return {};
}

// Unlike in readFlag(), a missing key is an error: a rectangle is usable only with all four
// numbers.
Result<int> readInt(const json& object, const char* key, int lowest) {
  auto it = object.find(key);
  if (it == object.end()) return fail(std::string("\"geometry\" lacks \"") + key + "\"");
  // A million pixels either way is beyond any desktop; larger is a damaged file.
  if (!it->is_number_integer() || it->get<std::int64_t>() < lowest || it->get<std::int64_t>() > 1000000) {
    return fail(std::string("\"geometry\": \"") + key + "\" must be a whole number" +
                (lowest > 0 ? " of at least " + std::to_string(lowest) : std::string()));
  }
  return static_cast<int>(it->get<std::int64_t>());
}

Result<Rect> readGeometry(const json& value) {
  if (!value.is_object()) return fail("\"geometry\" must be an object");
  Rect rect;
  // Each row ties a key to the member it fills and its lowest value. A position may be negative,
  // as on a monitor left of the origin, while a size must be at least 1.
  for (auto [key, field, lowest] : {std::tuple{"x", &Rect::x, -1000000}, std::tuple{"y", &Rect::y, -1000000},
                                     std::tuple{"width", &Rect::width, 1}, std::tuple{"height", &Rect::height, 1}}) {
    auto number = readInt(value, key, lowest);
    if (!number) return std::unexpected(number.error());
    rect.*field = *number;
  }
  return rect;
}

}  // namespace

Result<std::filesystem::path> windowFilePath() {
  auto base = userConfigDir();
  if (!base) return wrap("cannot find config directory", base.error());
  return *base / "vantreo" / "window.json";
}

Result<WindowPrefs> parseWindowPrefs(std::string_view text) {
  auto parsed = parseJsonText(text);
  if (!parsed) return std::unexpected(parsed.error());
  const json& object = *parsed;
  if (!object.is_object()) return fail("the file must hold a JSON object");
  WindowPrefs prefs;
  for (auto [key, flag] : {std::pair{"fullscreen", &WindowPrefs::fullscreen},
                           std::pair{"maximized", &WindowPrefs::maximized},
                           std::pair{"keepScreenOn", &WindowPrefs::keepScreenOn}}) {
    if (auto ok = readFlag(object, key, prefs.*flag); !ok) return std::unexpected(ok.error());
  }
  if (auto it = object.find("monitor"); it != object.end()) {
    if (!it->is_string()) return fail("\"monitor\" must be a text");
    prefs.monitor = it->get<std::string>();
  }
  // null counts the same as a missing key: no remembered geometry.
  if (auto it = object.find("geometry"); it != object.end() && !it->is_null()) {
    auto rect = readGeometry(*it);
    if (!rect) return std::unexpected(rect.error());
    prefs.geometry = *rect;
  }
  return prefs;
}

std::string windowPrefsText(const WindowPrefs& prefs) {
  // ordered_json keeps the keys in the order of insertion; plain json would sort them.
  nlohmann::ordered_json object;
  object["fullscreen"] = prefs.fullscreen;
  object["monitor"] = prefs.monitor;
  if (prefs.geometry) {
    object["geometry"] = {{"x", prefs.geometry->x},
                          {"y", prefs.geometry->y},
                          {"width", prefs.geometry->width},
                          {"height", prefs.geometry->height}};
  }
  object["maximized"] = prefs.maximized;
  object["keepScreenOn"] = prefs.keepScreenOn;
  return object.dump(2) + "\n";
}

Result<std::optional<WindowPrefs>> readWindowPrefs(const std::filesystem::path& path) {
  std::error_code error;
  // Only a definite absence counts as the first start. If the check itself fails, the code goes on
  // to readFile(), so that a real problem is reported as an error.
  if (!std::filesystem::exists(path, error) && !error) return std::optional<WindowPrefs>();
  auto text = readFile(path);
  if (!text) return std::unexpected(text.error());
  auto prefs = parseWindowPrefs(*text);
  if (!prefs) return wrap(path.string(), prefs.error());
  return std::optional<WindowPrefs>(std::move(*prefs));
}

Result<void> writeWindowPrefs(const std::filesystem::path& path, const WindowPrefs& prefs) {
  // The folder has to exist before a file can be written in it.
  if (auto made = makeDirectories(path.parent_path()); !made) return made;
  return writeFileAtomically(path, windowPrefsText(prefs));
}

}  // namespace vantreo
