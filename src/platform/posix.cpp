// The platform layer on Linux and other POSIX systems.
#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <utility>

#include "platform/platform.hpp"
#include "platform/write_limit.hpp"

namespace vantreo::platform {
namespace {

// Lowers just the first letter, so ENOENT reads "no such file or directory" after the colon of a
// longer message.
std::string errnoText(int err) {
  char buf[256];
  // The GNU strerror_r may return a static text instead of filling buf.
  std::string text = ::strerror_r(err, buf, sizeof buf);
  if (!text.empty()) {
    // tolower is undefined for negative values, which a plain char may hold, hence the cast.
    text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  }
  return text;
}

Error osError(std::string_view op, const std::filesystem::path& path, int err) {
  return Error{std::string(op) + " " + path.native() + ": " + errnoText(err)};
}

Error osError(std::string_view op, const std::filesystem::path& from, const std::filesystem::path& to, int err) {
  return Error{std::string(op) + " " + from.native() + " " + to.native() + ": " + errnoText(err)};
}

int codeOf(Errc errc) {
  switch (errc) {
    case Errc::notFound: return ENOENT;
    case Errc::exists: return EEXIST;
    case Errc::invalidArgument: return EINVAL;
    case Errc::notDirectory: return ENOTDIR;
    case Errc::accessDenied: return EACCES;
    case Errc::noSpace: return ENOSPC;
  }
  // Reached only by a value outside the enum. With no default case above, the compiler can warn
  // when a new Errc has no code.
  return EINVAL;
}

// The system calls take a C string that ends at the first NUL, so "a\0b" would act on "a", a
// different file from the one named.
bool hasNul(const std::filesystem::path& path) { return path.native().find('\0') != std::string::npos; }

}  // namespace

// Paths are plain bytes here, so neither direction converts or checks the text.
std::filesystem::path pathFromUtf8(std::string_view utf8) { return std::filesystem::path(std::string(utf8)); }

std::string utf8Of(const std::filesystem::path& path) { return path.native(); }

std::string errorText(Errc errc) { return errnoText(codeOf(errc)); }

Error failure(std::string_view op, const std::filesystem::path& path, Errc errc) {
  return osError(op, path, codeOf(errc));
}

File::File(std::intptr_t openHandle, std::filesystem::path shownAs) : handle(openHandle), shown(std::move(shownAs)) {}

// The source is left with -1, so its destructor does not close the descriptor that now belongs to
// this object.
File::File(File&& other) noexcept
    : handle(std::exchange(other.handle, -1)), shown(std::move(other.shown)), written(other.written) {}

File& File::operator=(File&& other) noexcept {
  // Without this test a self-move would close the descriptor and then keep its number.
  if (this != &other) {
    if (handle >= 0) ::close(static_cast<int>(handle));
    handle = std::exchange(other.handle, -1);
    shown = std::move(other.shown);
    written = other.written;
  }
  return *this;
}

File::~File() {
  // A failed close cannot be reported from here; a caller that needs to know calls close() first.
  if (handle >= 0) ::close(static_cast<int>(handle));
}

Result<File> File::open(const std::filesystem::path& path, Mode mode, const std::filesystem::path& shownAs) {
  const std::filesystem::path& shown = shownAs.empty() ? path : shownAs;
  if (hasNul(path)) return std::unexpected(osError("open", shown, EINVAL));
  // Set in the open call itself, so that a child started by another thread at that moment cannot
  // inherit the descriptor.
  int flags = O_CLOEXEC;
  // The system uses these bits only when the call creates the file; an existing file keeps its
  // own.
  mode_t bits = 0;
  switch (mode) {
    case Mode::read: flags |= O_RDONLY; break;
    // O_EXCL makes the test for an existing name and the creation one step, so two processes
    // cannot both succeed.
    case Mode::createNew: flags |= O_WRONLY | O_CREAT | O_EXCL; bits = 0644; break;
    case Mode::createOrTruncate: flags |= O_RDWR | O_CREAT | O_TRUNC; bits = 0666; break;
  }
  const int fd = ::open(path.c_str(), flags, bits);
  if (fd < 0) return std::unexpected(osError("open", shown, errno));
  return File(fd, shown);
}

Result<std::string> File::read(std::size_t maxBytes) {
  std::string content;
  struct stat st {};
  // The size only saves reallocations. The loop below still reads to the end, so a file that grows
  // or reports size 0, as those in /proc do, is read too.
  if (::fstat(static_cast<int>(handle), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    content.reserve(std::min(static_cast<std::size_t>(st.st_size), maxBytes));
  }
  char chunk[65536];
  while (content.size() < maxBytes) {
    // With maxBytes 70000, the first read asks for 65536 bytes and, if it gets them all, the next
    // for 4464.
    const std::size_t want = std::min(sizeof chunk, maxBytes - content.size());
    const ssize_t got = ::read(static_cast<int>(handle), chunk, want);
    if (got < 0) {
      // A signal arrived before any byte was read, so the call is simply repeated.
      if (errno == EINTR) continue;
      return std::unexpected(osError("read", shown, errno));
    }
    if (got == 0) break;
    content.append(chunk, static_cast<std::size_t>(got));
  }
  return content;
}

Result<void> File::write(std::string_view bytes) {
  // If allowedWrite grants 4 of 10 bytes, those 4 are still written before the call fails with
  // ENOSPC, just as a disk fills up partway through.
  const auto allowed = allowedWrite(written, bytes.size());
  const bool cut = allowed < bytes.size();
  bytes = bytes.substr(0, allowed);
  while (!bytes.empty()) {
    const ssize_t n = ::write(static_cast<int>(handle), bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(osError("write", shown, errno));
    }
    // The system may take fewer bytes than offered; the loop goes on with the rest.
    bytes.remove_prefix(static_cast<std::size_t>(n));
    written += static_cast<std::uint64_t>(n);
  }
  if (cut) return std::unexpected(osError("write", shown, ENOSPC));
  return {};
}

Result<void> File::flush() {
  // After write the bytes may still sit in the kernel's cache, where a power loss would drop them.
  // A file meant to replace another has to be flushed before the rename.
  if (::fsync(static_cast<int>(handle)) != 0) return std::unexpected(osError("sync", shown, errno));
  return {};
}

Result<void> File::close() {
  if (handle < 0) return {};
  // The handle is given up before the result is known. Linux frees the number even when close
  // fails, and a second close could hit a file opened since.
  const int fd = static_cast<int>(std::exchange(handle, -1));
  if (::close(fd) != 0) return std::unexpected(osError("close", shown, errno));
  return {};
}

// Unlike the bits given to open, these are not reduced by the umask.
void File::setPermissions(unsigned bits) { ::fchmod(static_cast<int>(handle), static_cast<mode_t>(bits)); }

Kind kindOf(const std::filesystem::path& path, bool followLinks) {
  if (hasNul(path)) return Kind::unknown;
  struct stat st {};
  // A link whose target is gone is missing when followed and other when not.
  const int rc = followLinks ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
  // Only ENOENT proves that nothing is there. A refused lookup gives unknown, so that a caller
  // does not take the name for free.
  if (rc != 0) return errno == ENOENT ? Kind::missing : Kind::unknown;
  if (S_ISREG(st.st_mode)) return Kind::file;
  if (S_ISDIR(st.st_mode)) return Kind::folder;
  return Kind::other;
}

Result<void> makeFolder(const std::filesystem::path& path) {
  if (hasNul(path)) return std::unexpected(osError("mkdir", path, EINVAL));
  // Makes the last level only: a missing parent fails with ENOENT, an existing folder with EEXIST.
  if (::mkdir(path.c_str(), 0755) != 0) return std::unexpected(osError("mkdir", path, errno));
  return {};
}

Result<std::vector<FolderEntry>> listFolder(const std::filesystem::path& path) {
  if (hasNul(path)) return std::unexpected(osError("open", path, EINVAL));
  // The owner closes the folder on each way out, the error returns included.
  const std::unique_ptr<DIR, int (*)(DIR*)> folder(::opendir(path.c_str()), ::closedir);
  if (!folder) return std::unexpected(osError("open", path, errno));
  std::vector<FolderEntry> entries;
  while (true) {
    // readdir returns null both at the end and on failure, and only errno tells them apart. It is
    // cleared on each round because other calls in the loop may set it.
    errno = 0;
    const dirent* entry = ::readdir(folder.get());
    if (entry == nullptr) {
      if (errno != 0) return std::unexpected(osError("readdirent", path, errno));
      break;
    }
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    bool isFolder = entry->d_type == DT_DIR;
    if (entry->d_type == DT_UNKNOWN) {
      // Some file systems do not fill in the type; ask for the entry itself, links not followed.
      struct stat status {};
      isFolder = ::fstatat(::dirfd(folder.get()), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
                 S_ISDIR(status.st_mode);
    }
    // The name is copied because the next readdir may overwrite the entry.
    entries.push_back(FolderEntry{std::string(name), isFolder});
  }
  return entries;
}

Result<ReplaceTarget> replaceTarget(const std::filesystem::path& path) {
  if (hasNul(path)) return std::unexpected(osError("open", path, EINVAL));
  // A symbolic link is written through, as an in-place write would.
  ReplaceTarget target{path, std::nullopt};
  struct stat lst {};
  if (::lstat(path.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) {
    // A rename onto the link would replace the link and leave the real file as it was. realpath
    // follows a whole chain of links; when it fails, the path stays the link's own.
    if (char* real = ::realpath(path.c_str(), nullptr); real != nullptr) {
      target.path = real;
      std::free(real);
    }
  }
  // An existing file keeps its permission bits; one the user may not write stays unwritten,
  // as with an in-place write.
  struct stat st {};
  if (::stat(target.path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    // A rename needs write permission on the folder, not on the file, so without this test a
    // read-only file would be replaced.
    if (::access(target.path.c_str(), W_OK) != 0) return std::unexpected(osError("open", path, errno));
    // The mask drops the file type and keeps the permission bits: 0100644 becomes 0644.
    target.permissions = st.st_mode & 07777;
  }
  return target;
}

Result<void> replaceFile(const std::filesystem::path& from, const std::filesystem::path& target) {
  // The one-step replacement works within a single file system; across two, rename fails with
  // EXDEV. The new file therefore has to be written on the target's file system.
  if (::rename(from.c_str(), target.c_str()) != 0) return std::unexpected(osError("rename", from, target, errno));
  return {};
}

Result<void> renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (hasNul(from) || hasNul(to)) return std::unexpected(osError("rename", from, to, EINVAL));
  // The kernel tests for the target and renames in one step, so a file that appears at the last
  // moment is not overwritten.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  // Saved before another call can change errno. A taken name gives EEXIST, which is not among the
  // codes below, so it is reported and does not reach the plain rename.
  int err = errno;
  // File systems without the no-replace flag get a plain rename; the callers have
  // already made sure the target did not exist.
  if (err == EINVAL || err == ENOSYS || err == ENOTSUP) {
    if (::rename(from.c_str(), to.c_str()) == 0) return {};
    err = errno;
  }
  return std::unexpected(osError("rename", from, to, err));
}

Result<void> removeFile(const std::filesystem::path& path) {
  if (hasNul(path)) return std::unexpected(osError("remove", path, EINVAL));
  // unlink removes a symbolic link itself, not its target, and refuses a folder.
  if (::unlink(path.c_str()) != 0) return std::unexpected(osError("remove", path, errno));
  return {};
}

bool randomBytes(unsigned char* buffer, std::size_t length) {
  std::size_t got = 0;
  while (got < length) {
    // The call may return fewer bytes than asked, so each round continues where the last one
    // stopped.
    const ssize_t n = ::getrandom(buffer + got, length - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    got += static_cast<std::size_t>(n);
  }
  if (got == length) return true;
  // Kernels without getrandom: the device file is the same source.
  auto device = File::open("/dev/urandom", File::Mode::read);
  if (!device) return false;
  auto bytes = device->read(length - got);
  // A short read counts as failure, so true always means that the whole buffer was filled.
  if (!bytes || bytes->size() != length - got) return false;
  std::memcpy(buffer + got, bytes->data(), bytes->size());
  return true;
}

Result<std::filesystem::path> userConfigDir() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // A relative value is passed over in favour of $HOME; it is named as the problem only when $HOME
  // gives nothing either.
  if (xdg != nullptr && xdg[0] == '/') return std::filesystem::path(xdg);
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] != '\0') return std::filesystem::path(home) / ".config";
  if (xdg != nullptr && xdg[0] != '\0') return fail("path in $XDG_CONFIG_HOME is relative and $HOME is not defined");
  return fail("neither $XDG_CONFIG_HOME nor $HOME are defined");
}

std::optional<std::int64_t> utcOffsetSeconds() {
  // Pick up a zone changed since the last call; localtime_r alone may not.
  ::tzset();
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (::localtime_r(&now, &local) == nullptr) return std::nullopt;
  // Seconds east of UTC: 7200 for UTC+2, negative to the west.
  return local.tm_gmtoff;
}

std::optional<std::string> fileNameProblem(std::string_view) { return std::nullopt; }

// Compared byte by byte, so "Main" and "main" are two files.
bool sameFileName(std::string_view a, std::string_view b) { return a == b; }

namespace {

// The interfaces that carry a default route, from the kernel's routing tables.
std::set<std::string> defaultRouteInterfaces() {
  std::set<std::string> out;
  // If the file cannot be opened, the reads below fail at once and no IPv4 route is added.
  std::ifstream v4("/proc/net/route");
  std::string line;
  std::getline(v4, line);  // the column names
  while (std::getline(v4, line)) {
    std::istringstream fields(line);
    std::string name, destination, gateway, flags, refs, use, metric, mask;
    if (fields >> name >> destination >> gateway >> flags >> refs >> use >> metric >> mask &&
        destination == "00000000" && mask == "00000000") {
      out.insert(name);
    }
  }
  std::ifstream v6("/proc/net/ipv6_route");
  while (std::getline(v6, line)) {
    std::istringstream fields(line);
    std::string destination, length, source, sourceLength, next, metric, refs, use, flags, name;
    // A default route is ::/0, so the prefix length is 00 and the address is 32 zero digits. The
    // kernel may also list such an entry on lo as an unreachable route, which leads nowhere.
    if (fields >> destination >> length >> source >> sourceLength >> next >> metric >> refs >> use >> flags >> name &&
        length == "00" && destination == std::string(32, '0') && name != "lo") {
      out.insert(name);
    }
  }
  return out;
}

}  // namespace

std::vector<HostAddress> hostAddresses() {
  std::vector<HostAddress> out;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return out;
  const std::set<std::string> routed = defaultRouteInterfaces();
  for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
    // The list has one entry per address, and an interface without an address may appear with a
    // null pointer.
    if (!entry->ifa_addr || !(entry->ifa_flags & IFF_UP)) continue;
    char text[INET6_ADDRSTRLEN] = {};
    const int family = entry->ifa_addr->sa_family;
    if (family == AF_INET) {
      inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(entry->ifa_addr)->sin_addr, text, sizeof text);
    } else if (family == AF_INET6) {
      // The zone is not part of sin6_addr, so the same link-local address on two interfaces gives
      // the same text; the first one found is kept.
      inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(entry->ifa_addr)->sin6_addr, text, sizeof text);
    } else {
      continue;
    }
    const bool seen = std::any_of(out.begin(), out.end(), [&](const HostAddress& a) { return a.ip == text; });
    if (seen) continue;
    HostAddress address;
    address.ip = text;
    address.interfaceName = entry->ifa_name ? entry->ifa_name : "";
    address.defaultRoute = routed.contains(address.interfaceName);
    address.loopback = (entry->ifa_flags & IFF_LOOPBACK) != 0;
    address.tunnel = (entry->ifa_flags & IFF_POINTOPOINT) != 0;
    out.push_back(std::move(address));
  }
  // The list can go now, since the texts and names were copied into out.
  freeifaddrs(list);
  return out;
}

bool nearDescriptorLimit(std::intptr_t socket) {
  // The system hands out the lowest free number, so a socket's number tells how many are open.
  constexpr rlim_t reserve = 32;
  rlimit limit{};
  // The soft limit is the one that makes calls fail. When it cannot be read, the answer is the
  // same as for no limit.
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return false;
  // With a limit of 1024, socket 991 passes and 992 is the first to give true. Adding the reserve,
  // instead of subtracting it from the limit, avoids an unsigned wrap when the limit is below 32.
  return static_cast<rlim_t>(socket) + reserve >= limit.rlim_cur;
}

}  // namespace vantreo::platform
