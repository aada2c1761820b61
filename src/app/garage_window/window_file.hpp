#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/garage_window/placement.hpp"
#include "state/error.hpp"

// window.json: the machine-local window choices, apart from every file of the board itself.
namespace vantreo {

// $XDG_CONFIG_HOME/vantreo/window.json (or below $HOME/.config).
Result<std::filesystem::path> windowFilePath();

// The choices in a file's text. Unknown keys are ignored and missing ones keep their default;
// anything else that does not fit (not JSON, a value of the wrong type, a size below one
// pixel) rejects the whole text, naming the key.
Result<WindowPrefs> parseWindowPrefs(std::string_view text);

// The file's text: indented JSON, keys in a fixed order.
std::string windowPrefsText(const WindowPrefs& prefs);

// Reads the file: nothing when there is none yet (the first start), an error when it cannot
// be read or understood.
Result<std::optional<WindowPrefs>> readWindowPrefs(const std::filesystem::path& path);

// Writes the file atomically, creating its folder.
Result<void> writeWindowPrefs(const std::filesystem::path& path, const WindowPrefs& prefs);

}  // namespace vantreo
