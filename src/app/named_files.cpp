#include "app/named_files.hpp"

#include <algorithm>

#include "app/unicode_text.hpp"
#include "platform/platform.hpp"

namespace vantreo {

Result<void> validateName(std::string_view name) {
  const std::string_view trimmed = trimUnicodeSpace(name);
  if (trimmed.empty()) return fail("config name must not be empty");
  if (trimmed.find_first_of("/\\") != std::string_view::npos || trimmed.find("..") != std::string_view::npos) {
    return fail("config name contains invalid characters");
  }
  if (auto problem = platform::fileNameProblem(name)) return fail(*problem);
  return {};
}

Result<std::vector<std::string>> listJsonNames(const std::string& dir) {
  auto entries = platform::listFolder(platform::pathFromUtf8(dir));
  if (!entries) return std::unexpected(entries.error());
  std::vector<std::string> names;
  for (const auto& entry : *entries) {
    if (entry.isFolder || !entry.name.ends_with(".json")) continue;
    names.push_back(entry.name.substr(0, entry.name.size() - 5));
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool pathExists(const std::string& path) {
  const auto kind = platform::kindOf(platform::pathFromUtf8(path));
  return kind != platform::Kind::missing && kind != platform::Kind::unknown;
}

Result<void> renameFile(const std::string& from, const std::string& to) {
  return platform::renameNoReplace(platform::pathFromUtf8(from), platform::pathFromUtf8(to));
}

Result<void> removeFile(const std::string& path) { return platform::removeFile(platform::pathFromUtf8(path)); }

Result<std::string> readFilePrefix(const std::string& path, std::size_t maxBytes) {
  auto file = platform::File::open(platform::pathFromUtf8(path), platform::File::Mode::read);
  if (!file) return std::unexpected(file.error());
  return file->read(maxBytes);
}

}  // namespace vantreo
