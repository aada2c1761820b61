#include "state/files.hpp"

#include "state/json_form.hpp"

#include <algorithm>
#include <optional>

#include "state/ids.hpp"

namespace vantreo {

using platform::Errc;
using platform::File;
using platform::Kind;

Result<void> makeDirectories(const std::filesystem::path& path) {
  switch (platform::kindOf(path)) {
    case Kind::folder:
      return {};
    case Kind::file:
    case Kind::other:
      return std::unexpected(platform::failure("mkdir", path, Errc::notDirectory));
    case Kind::missing:
    case Kind::unknown:
      break;
  }
  // Make the parent first; a trailing separator makes no parent of its own.
  std::filesystem::path parent = path.parent_path();
  if (!path.has_filename() && parent.has_parent_path()) {
    parent = parent.parent_path();
  }
  if (!parent.empty() && parent != path && parent != path.root_path()) {
    if (auto ok = makeDirectories(parent); !ok) {
      return ok;
    }
  }
  if (auto made = platform::makeFolder(path); !made) {
    // Another process may have made it meanwhile.
    if (platform::kindOf(path) == Kind::folder) {
      return {};
    }
    return made;
  }
  return {};
}

Result<std::string> readFile(const std::filesystem::path& path) {
  auto file = File::open(path, File::Mode::read);
  if (!file) {
    return std::unexpected(file.error());
  }
  return file->read();
}

namespace {

constexpr std::string_view tmpMark = ".tmp-";

bool isLowerHex(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

}  // namespace

std::string temporaryNameFor(std::string_view name) {
  std::string tmpName = "." + std::string(name) + std::string(tmpMark) + generateID();
  // Past the usual limit of a file name a long name gets a short temporary one.
  if (tmpName.size() > 255) tmpName = std::string(tmpMark) + generateID() + generateID();
  return tmpName;
}

bool isLeftTemporaryName(std::string_view name) {
  constexpr std::size_t idLength = 8;
  if (name.size() == tmpMark.size() + 2 * idLength && name.starts_with(tmpMark)) {
    return isLowerHex(name.substr(tmpMark.size()));
  }
  // ".<name>.json.tmp-<id>": every file written this way in the configuration folder is JSON.
  constexpr std::string_view json = ".json";
  const std::size_t tail = json.size() + tmpMark.size() + idLength;
  if (name.size() < tail + 1 || name[0] != '.') return false;
  const std::string_view end = name.substr(name.size() - tail);
  return end.starts_with(json) && end.substr(json.size()).starts_with(tmpMark) &&
         isLowerHex(end.substr(json.size() + tmpMark.size()));
}

Result<void> writeFileAtomically(const std::filesystem::path& path, std::string_view bytes) {
  auto target = platform::replaceTarget(path);
  if (!target) {
    return std::unexpected(target.error());
  }
  const std::filesystem::path dir = target->path.parent_path();
  const std::string name = platform::utf8Of(target->path.filename());

  // Failures name the file the caller asked for, never the temporary one.
  std::optional<File> file;
  std::filesystem::path tmp;
  for (int attempt = 0; attempt < 100 && !file; ++attempt) {
    tmp = dir / platform::pathFromUtf8(temporaryNameFor(name));
    auto opened = File::open(tmp, File::Mode::createNew, path);
    if (opened) {
      file = std::move(*opened);
    } else if (const Kind kind = platform::kindOf(tmp, false); kind == Kind::missing || kind == Kind::unknown) {
      // Not a name taken by chance: the folder itself is the trouble.
      return std::unexpected(opened.error());
    }
  }
  if (!file) {
    return std::unexpected(platform::failure("open", path, Errc::exists));
  }

  auto failWith = [&](Error error) -> Result<void> {
    (void)file->close();
    (void)platform::removeFile(tmp);
    return std::unexpected(std::move(error));
  };
  if (target->permissions) {
    file->setPermissions(*target->permissions);
  }
  if (auto ok = file->write(bytes); !ok) {
    return failWith(ok.error());
  }
  if (auto ok = file->flush(); !ok) {
    return failWith(ok.error());
  }
  if (auto ok = file->close(); !ok) {
    return failWith(ok.error());
  }
  // The folder is not synced as well: after a crash the old or the new file stands whole,
  // which is all a save promises, and a second sync would double its cost.
  if (auto ok = platform::replaceFile(tmp, target->path); !ok) {
    // A replace that lost the old file leaves the new one as the only copy: it stays.
    if (platform::kindOf(target->path, false) == Kind::missing) return std::unexpected(ok.error());
    return failWith(ok.error());
  }
  return {};
}

namespace {

// The file a ".<name>.json.tmp-<id>" temporary was written for; empty for a short temporary name.
std::string targetOfTemporary(std::string_view name) {
  const std::size_t mark = name.rfind(tmpMark);
  if (name.empty() || name[0] != '.' || mark == std::string_view::npos || mark <= 1) return {};
  return std::string(name.substr(1, mark - 1));
}

void removeLeftTemporariesIn(const std::filesystem::path& folder, int depth, std::vector<Error>& problems) {
  auto entries = platform::listFolder(folder);
  if (!entries) {
    // A folder that is not there has nothing left in it.
    if (platform::kindOf(folder, false) != Kind::missing) problems.push_back(entries.error());
    return;
  }
  for (const platform::FolderEntry& entry : *entries) {
    const std::filesystem::path path = folder / platform::pathFromUtf8(entry.name);
    if (entry.isFolder) {
      if (depth > 0) removeLeftTemporariesIn(path, depth - 1, problems);
    } else if (isLeftTemporaryName(entry.name) && platform::kindOf(path, false) == Kind::file) {
      // A replace that lost its target left the new file, whole, as the only copy: it goes into
      // place. One cut short by a crash does not read as JSON and goes.
      const std::string target = targetOfTemporary(entry.name);
      if (!target.empty()) {
        const std::filesystem::path targetPath = folder / platform::pathFromUtf8(target);
        if (platform::kindOf(targetPath, false) == Kind::missing) {
          auto text = readFile(path);
          if (text && parseJsonText(*text) && platform::renameNoReplace(path, targetPath)) continue;
        }
      }
      if (auto removed = platform::removeFile(path); !removed) problems.push_back(removed.error());
    }
  }
}

}  // namespace

std::vector<Error> removeLeftTemporaries(const std::filesystem::path& folder) {
  std::vector<Error> problems;
  // The configuration folder, its configs and their settings presets; no deeper.
  removeLeftTemporariesIn(folder, 2, problems);
  return problems;
}

Result<void> copyFile(const std::filesystem::path& from, const std::filesystem::path& to) {
  auto content = readFile(from);
  if (!content) {
    return std::unexpected(content.error());
  }
  auto file = File::open(to, File::Mode::createNew);
  if (!file) {
    return std::unexpected(file.error());
  }
  auto failWith = [&](Error error) -> Result<void> {
    (void)file->close();
    (void)platform::removeFile(to);
    return std::unexpected(std::move(error));
  };
  if (auto ok = file->write(*content); !ok) {
    return failWith(ok.error());
  }
  if (auto ok = file->flush(); !ok) {
    return failWith(ok.error());
  }
  if (auto ok = file->close(); !ok) {
    return failWith(ok.error());
  }
  return {};
}

}  // namespace vantreo
