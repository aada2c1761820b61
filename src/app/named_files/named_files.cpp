/*
 * Stores named JSON texts as files of one folder, leaving the system calls to the platform layer.
 * Each operation on a name validates it, has folder() make the directory if needed, and only then
 * builds a path and acts on it. The free functions take paths as UTF-8 strings and convert them
 * with pathFromUtf8, while the class works with filesystem paths and converts back with utf8Of to
 * call them. Errors are passed up unchanged or wrapped with the action and the quoted name.
 */
#include "app/named_files/named_files.hpp"

#include <algorithm>

#include "app/import_export/unicode_text.hpp"
#include "platform/platform.hpp"
#include "state/files.hpp"
#include "state/quote.hpp"

namespace vantreo {

Result<std::filesystem::path> NamedFiles::folder() const {
  if (auto made = makeDirectories(dir); !made) return wrap("cannot create " + noun + "s directory", made.error());
  return dir;
}

std::filesystem::path NamedFiles::fileOf(const std::filesystem::path& folder, std::string_view name) {
  // Going through pathFromUtf8 keeps names outside ASCII right on systems whose paths are not
  // bytes. The name must be validated before this, as nothing here stops it from leading to
  // another folder.
  return folder / platform::pathFromUtf8(std::string(name) + ".json");
}

std::string NamedFiles::quoted(std::string_view verb, const std::string& name) const {
  return std::string(verb) + " " + noun + " " + goQuote(name);
}

Result<void> NamedFiles::save(const std::string& name, const std::function<Result<std::string>()>& body) const {
  if (auto ok = validateName(name); !ok) return ok;
  auto folder = this->folder();
  if (!folder) return std::unexpected(folder.error());
  // Running body after the name and folder checks spares its work when the save cannot succeed,
  // and running it before the write keeps the old file if it fails.
  auto text = body();
  if (!text) return std::unexpected(text.error());
  return writeFileAtomically(fileOf(*folder, name), *text);
}

Result<std::string> NamedFiles::read(const std::string& name) const {
  if (auto ok = validateName(name); !ok) return std::unexpected(ok.error());
  auto folder = this->folder();
  if (!folder) return std::unexpected(folder.error());
  auto text = readFile(fileOf(*folder, name));
  if (!text) return wrap(quoted("cannot read", name), text.error());
  return text;
}

Result<std::vector<std::string>> NamedFiles::list() const {
  auto folder = this->folder();
  if (!folder) return std::unexpected(folder.error());
  auto names = listJsonNames(platform::utf8Of(*folder));
  if (!names) return wrap("cannot read " + noun + "s directory", names.error());
  return names;
}

Result<void> NamedFiles::rename(const std::string& oldName, const std::string& newName) const {
  if (auto ok = validateName(oldName); !ok) return ok;
  if (auto ok = validateName(newName); !ok) return ok;
  auto folder = this->folder();
  if (!folder) return std::unexpected(folder.error());
  const std::string to = platform::utf8Of(fileOf(*folder, newName));
  // This gives the message that names the clash. It cannot rule out a file made just afterwards,
  // so the rename itself must also refuse to replace.
  if (pathExists(to)) return fail("a " + noun + " named " + goQuote(newName) + " already exists");
  return renameFile(platform::utf8Of(fileOf(*folder, oldName)), to);
}

Result<void> NamedFiles::remove(const std::string& name) const {
  if (auto ok = validateName(name); !ok) return ok;
  auto folder = this->folder();
  if (!folder) return std::unexpected(folder.error());
  if (auto removed = removeFile(platform::utf8Of(fileOf(*folder, name))); !removed) {
    return wrap(quoted("cannot delete", name), removed.error());
  }
  return {};
}

Result<void> validateName(std::string_view name) {
  const std::string_view trimmed = trimUnicodeSpace(name);
  if (trimmed.empty()) return fail("config name must not be empty");
  if (trimmed.find_first_of("/\\") != std::string_view::npos || trimmed.find("..") != std::string_view::npos) {
    return fail("config name contains invalid characters");
  }
  // The platform's own rules see the untrimmed name, because that is what becomes the file name.
  // The text it returns is the error as shown to the caller.
  if (auto problem = platform::fileNameProblem(name)) return fail(*problem);
  return {};
}

Result<std::vector<std::string>> listJsonNames(const std::string& dir) {
  auto entries = platform::listFolder(platform::pathFromUtf8(dir));
  if (!entries) return std::unexpected(entries.error());
  std::vector<std::string> names;
  for (const auto& entry : *entries) {
    if (entry.isFolder || !entry.name.ends_with(".json")) continue;
    // The suffix is five characters long: "show.json" has nine, so the first four, "show", are
    // kept.
    names.push_back(entry.name.substr(0, entry.name.size() - 5));
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool pathExists(const std::string& path) {
  const auto kind = platform::kindOf(platform::pathFromUtf8(path));
  // A path whose kind cannot be determined counts as absent, just like a missing one.
  return kind != platform::Kind::missing && kind != platform::Kind::unknown;
}

Result<void> renameFile(const std::string& from, const std::string& to) {
  return platform::renameNoReplace(platform::pathFromUtf8(from), platform::pathFromUtf8(to));
}

Result<void> removeFile(const std::string& path) { return platform::removeFile(platform::pathFromUtf8(path)); }

Result<std::string> readFilePrefix(const std::string& path, std::size_t maxBytes) {
  auto file = platform::File::open(platform::pathFromUtf8(path), platform::File::Mode::read);
  if (!file) return std::unexpected(file.error());
  // The file object is local, so it is released on return.
  return file->read(maxBytes);
}

}  // namespace vantreo
