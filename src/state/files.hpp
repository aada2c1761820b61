#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/platform.hpp"
#include "state/error.hpp"

// Whole-file helpers on top of the platform layer, with error texts in one style: "op path: cause",
// e.g. "open /home/u/.config/vantreo/state.json: no such file or directory".
namespace vantreo {

// The per-user configuration directory: on Linux $XDG_CONFIG_HOME when set and absolute,
// else $HOME/.config; on Windows the roaming application data folder.
using platform::userConfigDir;

// Creates a folder with missing parents, permission bits 755. Fails as "mkdir path: cause".
Result<void> makeDirectories(const std::filesystem::path& path);

// Reads a whole file. Fails as "open path: cause" or "read path: cause".
Result<std::string> readFile(const std::filesystem::path& path);

// Replaces a file's content atomically: a temporary file in the same folder is written,
// flushed to the disk, then put in place of the target in one step. A new file gets permission
// bits 644 (less the umask), an existing one keeps its bits. On failure the old file is
// untouched and no temporary file is left behind.
Result<void> writeFileAtomically(const std::filesystem::path& path, std::string_view bytes);

// Copies a file to a new path that must not exist yet (permission bits 644).
Result<void> copyFile(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace vantreo
