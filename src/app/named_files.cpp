/*
 * Keeps named JSON texts in one folder, where a file's name without ".json" is the entry's name,
 * and holds the file helpers this rests on. Saving, reading, renaming and removing validate the
 * name first, then get the folder from folder(), which creates it on demand, and build the path
 * with fileOf. A failing step ends the operation, and its error travels up as a Result, often with
 * a prefix telling what was attempted. The helpers call POSIX and Linux functions directly and
 * turn errno into an error right after the failed call. Nothing is cached, so each listing reads
 * the folder afresh.
 */
#include "app/named_files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>

#include "app/unicode_text.hpp"
#include "state/files.hpp"
#include "state/quote.hpp"

namespace vantreo {

// Listing a folder that does not exist yet makes it and gives an empty list, not an error.
Result<std::filesystem::path> NamedFiles::folder() const {
  if (auto made = makeDirectories(dir); !made) return wrap("cannot create " + noun + "s directory", made.error());
  return dir;
}

// The name is joined as it stands, so it must have passed validateName: a "/" or ".." in it could
// lead out of the folder.
std::filesystem::path NamedFiles::fileOf(const std::filesystem::path& folder, std::string_view name) {
  return folder / (std::string(name) + ".json");
}

std::string NamedFiles::quoted(std::string_view verb, const std::string& name) const {
  return std::string(verb) + " " + noun + " " + goQuote(name);
}

Result<void> NamedFiles::save(const std::string& name, const std::function<Result<std::string>()>& body) const {
  if (auto ok = validateName(name); !ok) return ok;
  auto folder = this->folder();
  if (!folder) return std::unexpected(folder.error());
  // The text is produced in full before the write starts, so a failing body leaves an existing
  // file as it was.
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
  auto names = listJsonNames(folder->string());
  if (!names) return wrap("cannot read " + noun + "s directory", names.error());
  return names;
}

Result<void> NamedFiles::rename(const std::string& oldName, const std::string& newName) const {
  if (auto ok = validateName(oldName); !ok) return ok;
  if (auto ok = validateName(newName); !ok) return ok;
  auto folder = this->folder();
  if (!folder) return std::unexpected(folder.error());
  const std::string to = fileOf(*folder, newName).string();
  // Renaming a name to itself ends here too, since its own file exists. A target that appears
  // after this test is left to renameFile.
  if (pathExists(to)) return fail("a " + noun + " named " + goQuote(newName) + " already exists");
  return renameFile(fileOf(*folder, oldName).string(), to);
}

Result<void> NamedFiles::remove(const std::string& name) const {
  if (auto ok = validateName(name); !ok) return ok;
  auto folder = this->folder();
  if (!folder) return std::unexpected(folder.error());
  if (auto removed = removeFile(fileOf(*folder, name).string()); !removed) {
    return wrap(quoted("cannot delete", name), removed.error());
  }
  return {};
}

Result<void> validateName(std::string_view name) {
  const std::string_view trimmed = trimUnicodeSpace(name);
  if (trimmed.empty()) return fail("config name must not be empty");
  // Two dots in a row are refused anywhere, so "a..b" fails while "a.b" passes.
  if (trimmed.find_first_of("/\\") != std::string_view::npos || trimmed.find("..") != std::string_view::npos) {
    return fail("config name contains invalid characters");
  }
  return {};
}

Result<std::vector<std::string>> listJsonNames(const std::string& dir) {
  if (auto ok = checkPath("open", dir); !ok) return std::unexpected(ok.error());
  // The deleter closes the folder on every way out; unique_ptr does not call it when opendir gave
  // null.
  const std::unique_ptr<DIR, int (*)(DIR*)> folder(::opendir(dir.c_str()), ::closedir);
  if (!folder) return std::unexpected(osError("open", dir, errno));
  std::vector<std::string> names;
  while (true) {
    // readdir returns null both at the end and on failure, and only a failure sets errno, so a
    // value left from earlier must be cleared before each call.
    errno = 0;
    const dirent* entry = ::readdir(folder.get());
    if (entry == nullptr) {
      if (errno != 0) return std::unexpected(osError("readdirent", dir, errno));
      break;
    }
    const std::string_view fileName = entry->d_name;
    if (fileName == "." || fileName == ".." || !fileName.ends_with(".json")) continue;
    bool isFolder = entry->d_type == DT_DIR;
    if (entry->d_type == DT_UNKNOWN) {
      // Some file systems do not fill in the type; ask for the entry itself, links not followed.
      struct stat status {};
      // A link to a folder is not a folder here, which matches DT_LNK above. If the status cannot
      // be read, the entry stays in the list.
      isFolder = ::fstatat(::dirfd(folder.get()), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
                 S_ISDIR(status.st_mode);
    }
    if (isFolder) continue;
    names.emplace_back(fileName.substr(0, fileName.size() - 5));
  }
  // readdir promises no order.
  std::sort(names.begin(), names.end());
  return names;
}

bool pathExists(const std::string& path) {
  if (!checkPath("stat", path)) return false;
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0;
}

Result<void> renameFile(const std::string& from, const std::string& to) {
  if (!checkPath("rename", from) || !checkPath("rename", to)) {
    return std::unexpected(osError("rename", from, to, EINVAL));
  }
  // RENAME_NOREPLACE makes the test and the rename one step in the kernel. A target that already
  // exists gives EEXIST, which is not among the codes that lead to the plain rename below.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  int err = errno;
  // File systems without the no-replace flag get a plain rename; the caller has
  // already made sure the target did not exist.
  if (err == EINVAL || err == ENOSYS || err == ENOTSUP) {
    if (::rename(from.c_str(), to.c_str()) == 0) return {};
    err = errno;
  }
  return std::unexpected(osError("rename", from, to, err));
}

Result<void> removeFile(const std::string& path) {
  if (auto ok = checkPath("remove", path); !ok) return ok;
  if (::unlink(path.c_str()) == 0) return {};
  return std::unexpected(osError("remove", path, errno));
}

Result<std::string> readFilePrefix(const std::string& path, std::size_t maxBytes) {
  if (auto ok = checkPath("open", path); !ok) return std::unexpected(ok.error());
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(osError("open", path, errno));
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  std::string bytes;
  char chunk[65536];
  // One read may give fewer bytes than asked, so this goes on to the limit or the end of the file.
  // With maxBytes 100000 the first request is for 65536 bytes and, if that is filled, the next for
  // 34464.
  while (bytes.size() < maxBytes) {
    const std::size_t want = std::min(sizeof chunk, maxBytes - bytes.size());
    const ssize_t got = ::read(fd, chunk, want);
    if (got < 0) {
      // A signal interrupted the read before it got any data; nothing is lost by asking again.
      if (errno == EINTR) continue;
      return std::unexpected(osError("read", path, errno));
    }
    if (got == 0) break;
    bytes.append(chunk, static_cast<std::size_t>(got));
  }
  return bytes;
}

}  // namespace vantreo
