#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "state/error.hpp"

// File-system helpers with error texts in one style: "op path: cause",
// e.g. "open /home/u/.config/vantreo/state.json: no such file or directory".
namespace vantreo {

// The lower-case text of an errno value ("no such file or directory").
std::string errnoText(int err);

// "op path: <errno text>".
Error osError(std::string_view op, const std::string& path, int err);
// "op from to: <errno text>", the form of a failed rename.
Error osError(std::string_view op, const std::string& from, const std::string& to, int err);

// Refuses a path holding a NUL character with "op path: invalid argument", as the OS would,
// so a name never addresses a shorter file name.
Result<void> checkPath(std::string_view op, const std::string& path);

// The per-user configuration directory: $XDG_CONFIG_HOME when set and absolute,
// else $HOME/.config. Fails when neither can be had.
Result<std::filesystem::path> userConfigDir();

// Creates a folder with missing parents, permission bits 755. Fails as "mkdir path: cause".
Result<void> makeDirectories(const std::filesystem::path& path);

// Reads a whole file. Fails as "open path: cause" or "read path: cause".
Result<std::string> readFile(const std::filesystem::path& path);

// Replaces a file's content atomically: a temporary file in the same folder is written,
// flushed and synced, then renamed over the target. A new file gets permission bits 644
// (less the umask), an existing one keeps its bits. On failure the old file is untouched
// and no temporary file is left behind.
Result<void> writeFileAtomically(const std::filesystem::path& path, std::string_view bytes);

// Copies a file to a new path that must not exist yet (permission bits 644).
Result<void> copyFile(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace vantreo
