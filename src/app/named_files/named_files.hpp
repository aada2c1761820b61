#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "state/error.hpp"

// The folder-is-the-catalogue storage of named configurations and presets.
namespace vantreo {

// One folder of named JSON files: the event configurations, or the settings presets. Every
// operation checks the names first, then makes the folder when it is missing.
class NamedFiles {
 public:
  // noun names one file in messages: "config" gives "cannot read config "x": ..." and
  // "cannot create configs directory: ...".
  NamedFiles(std::filesystem::path folder, std::string fileNoun) : dir(std::move(folder)), noun(std::move(fileNoun)) {}

  // The folder, made when missing.
  Result<std::filesystem::path> folder() const;
  // The file that holds a name.
  static std::filesystem::path fileOf(const std::filesystem::path& folder, std::string_view name);

  // Writes the text that body gives, replacing the file atomically. body runs after the checks.
  Result<void> save(const std::string& name, const std::function<Result<std::string>()>& body) const;
  // Reads the file and gives it to parse.
  template <typename T>
  Result<T> load(const std::string& name, Result<T> (*parse)(std::string_view)) const {
    auto text = read(name);
    if (!text) return std::unexpected(text.error());
    auto value = parse(*text);
    if (!value) return wrap(quoted("cannot parse", name), value.error());
    return value;
  }
  Result<std::vector<std::string>> list() const;
  // Renames unless a file of the new name exists.
  Result<void> rename(const std::string& oldName, const std::string& newName) const;
  Result<void> remove(const std::string& name) const;

 private:
  Result<std::string> read(const std::string& name) const;
  std::string quoted(std::string_view verb, const std::string& name) const;

  std::filesystem::path dir;
  std::string noun;
};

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
