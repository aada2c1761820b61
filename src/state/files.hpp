#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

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

// The temporary file's name for an atomic write of the file called name: ".<name>.tmp-<id>",
// or ".tmp-<id><id>" when that would be too long for a file name.
std::string temporaryNameFor(std::string_view name);
// Whether a file name is one a write of a JSON file above left behind when the process ended
// in the middle of it: ".<name>.json.tmp-<id>" or ".tmp-<id><id>", ids of lowercase hex.
bool isLeftTemporaryName(std::string_view name);

// Removes such left temporary files from a folder and its subfolders (two levels down,
// symbolic links not followed); nothing else. Call it only while no other process of the
// program may be writing there. Gives what could not be looked at or removed.
std::vector<Error> removeLeftTemporaries(const std::filesystem::path& folder);

// Copies a file to a new path that must not exist yet (permission bits 644).
Result<void> copyFile(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace vantreo
