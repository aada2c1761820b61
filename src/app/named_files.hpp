#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "state/error.hpp"

// The folder-is-the-catalogue storage of named configurations and presets.
namespace vantreo {

// A name must hold more than white space and no "/", "\" or "..". The name is
// trimmed for this test only; callers use it exactly as passed.
Result<void> validateName(std::string_view name);

// The names of the folder's non-folder entries that end in ".json" (lower case),
// without that suffix, sorted by their bytes. Fails as "open dir: cause".
Result<std::vector<std::string>> listJsonNames(const std::string& dir);

// Whether the path's status can be read (symbolic links followed).
bool pathExists(const std::string& path);

// Renames a file without replacing one that appeared at the target meanwhile.
// Fails as "rename from to: cause".
Result<void> renameFile(const std::string& from, const std::string& to);

// Removes a file. Fails as "remove path: cause".
Result<void> removeFile(const std::string& path);

// Reads at most maxBytes bytes from the start of a file, so a huge file is never
// loaded whole. Fails as "open path: cause" or "read path: cause".
Result<std::string> readFilePrefix(const std::string& path, std::size_t maxBytes);

}  // namespace vantreo
