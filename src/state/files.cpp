#include "state/files.hpp"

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
    std::string tmpName = "." + name + ".tmp-" + generateID();
    if (tmpName.size() > 255) {
      tmpName = ".tmp-" + generateID() + generateID();
    }
    tmp = dir / platform::pathFromUtf8(tmpName);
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
