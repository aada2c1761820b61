#include "state/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "state/ids.hpp"

namespace vantreo {
namespace {

// Closes a descriptor on every way out.
class Fd {
 public:
  explicit Fd(int descriptor) : fd(descriptor) {}
  ~Fd() {
    if (fd >= 0) {
      ::close(fd);
    }
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd; }
  // Closes now and reports the error of close itself.
  int release() {
    const int rc = ::close(fd);
    fd = -1;
    return rc;
  }

 private:
  int fd;
};

bool hasNul(const std::string& path) { return path.find('\0') != std::string::npos; }

Result<void> writeAll(int fd, std::string_view bytes, const std::string& path) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      return std::unexpected(osError("write", path, errno));
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

}  // namespace

std::string errnoText(int err) {
  char buf[256];
  // The GNU strerror_r may return a static text instead of filling buf.
  std::string text = ::strerror_r(err, buf, sizeof buf);
  if (!text.empty()) {
    text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  }
  return text;
}

Error osError(std::string_view op, const std::string& path, int err) {
  return Error{std::string(op) + " " + path + ": " + errnoText(err)};
}

Error osError(std::string_view op, const std::string& from, const std::string& to, int err) {
  return Error{std::string(op) + " " + from + " " + to + ": " + errnoText(err)};
}

Result<void> checkPath(std::string_view op, const std::string& path) {
  if (hasNul(path)) {
    return std::unexpected(osError(op, path, EINVAL));
  }
  return {};
}

Result<std::filesystem::path> userConfigDir() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg != nullptr && xdg[0] == '/') {
    return std::filesystem::path(xdg);
  }
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] != '\0') {
    return std::filesystem::path(home) / ".config";
  }
  if (xdg != nullptr && xdg[0] != '\0') {
    return fail("path in $XDG_CONFIG_HOME is relative and $HOME is not defined");
  }
  return fail("neither $XDG_CONFIG_HOME nor $HOME are defined");
}

Result<void> makeDirectories(const std::filesystem::path& path) {
  const std::string p = path.string();
  if (auto ok = checkPath("mkdir", p); !ok) {
    return ok;
  }
  struct stat st {};
  if (::stat(p.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) {
      return {};
    }
    return std::unexpected(osError("mkdir", p, ENOTDIR));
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
  if (::mkdir(p.c_str(), 0755) != 0) {
    const int err = errno;
    // Another process may have made it meanwhile.
    if (::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      return {};
    }
    return std::unexpected(osError("mkdir", p, err));
  }
  return {};
}

Result<std::string> readFile(const std::filesystem::path& path) {
  const std::string p = path.string();
  if (auto ok = checkPath("open", p); !ok) {
    return std::unexpected(ok.error());
  }
  Fd fd(::open(p.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    return std::unexpected(osError("open", p, errno));
  }
  std::string content;
  struct stat st {};
  if (::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    content.reserve(static_cast<std::size_t>(st.st_size));
  }
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      return std::unexpected(osError("read", p, errno));
    }
    if (n == 0) {
      break;
    }
    content.append(buf, static_cast<std::size_t>(n));
  }
  return content;
}

Result<void> writeFileAtomically(const std::filesystem::path& path, std::string_view bytes) {
  const std::string shown = path.string();
  if (auto ok = checkPath("open", shown); !ok) {
    return ok;
  }

  // A symbolic link is written through, as an in-place write would.
  std::string target = shown;
  struct stat lst {};
  if (::lstat(target.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) {
    if (char* real = ::realpath(target.c_str(), nullptr); real != nullptr) {
      target = real;
      std::free(real);
    }
  }

  // An existing file keeps its permission bits; one the user may not write stays unwritten,
  // as with an in-place write.
  bool keepMode = false;
  mode_t mode = 0644;
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    if (::access(target.c_str(), W_OK) != 0) {
      return std::unexpected(osError("open", shown, errno));
    }
    keepMode = true;
    mode = st.st_mode & 07777;
  }

  const std::filesystem::path targetPath(target);
  std::filesystem::path dir = targetPath.parent_path();
  const std::string name = targetPath.filename().string();

  std::string tmp;
  int rawFd = -1;
  for (int attempt = 0; attempt < 100 && rawFd < 0; ++attempt) {
    std::string tmpName = "." + name + ".tmp-" + generateID();
    if (tmpName.size() > 255) {
      tmpName = ".tmp-" + generateID() + generateID();
    }
    tmp = (dir / tmpName).string();
    rawFd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (rawFd < 0 && errno != EEXIST) {
      return std::unexpected(osError("open", shown, errno));
    }
  }
  if (rawFd < 0) {
    return std::unexpected(osError("open", shown, EEXIST));
  }

  Fd fd(rawFd);
  auto failWith = [&](Error error) -> Result<void> {
    ::unlink(tmp.c_str());
    return std::unexpected(std::move(error));
  };
  if (keepMode) {
    ::fchmod(fd.get(), mode);
  }
  if (auto ok = writeAll(fd.get(), bytes, shown); !ok) {
    return failWith(ok.error());
  }
  if (::fsync(fd.get()) != 0) {
    return failWith(osError("sync", shown, errno));
  }
  if (fd.release() != 0) {
    return failWith(osError("close", shown, errno));
  }
  // The folder is not synced as well: after a crash the old or the new file stands whole,
  // which is all a save promises, and a second sync would double its cost.
  if (::rename(tmp.c_str(), target.c_str()) != 0) {
    return failWith(osError("rename", tmp, target, errno));
  }
  return {};
}

Result<void> copyFile(const std::filesystem::path& from, const std::filesystem::path& to) {
  auto content = readFile(from);
  if (!content) {
    return std::unexpected(content.error());
  }
  const std::string p = to.string();
  if (auto ok = checkPath("open", p); !ok) {
    return ok;
  }
  Fd fd(::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
  if (fd.get() < 0) {
    return std::unexpected(osError("open", p, errno));
  }
  auto failWith = [&](Error error) -> Result<void> {
    ::unlink(p.c_str());
    return std::unexpected(std::move(error));
  };
  if (auto ok = writeAll(fd.get(), *content, p); !ok) {
    return failWith(ok.error());
  }
  if (::fsync(fd.get()) != 0) {
    return failWith(osError("sync", p, errno));
  }
  if (fd.release() != 0) {
    return failWith(osError("close", p, errno));
  }
  return {};
}

}  // namespace vantreo
