#include "shell/gtk/unix_instance.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "state/files.hpp"

namespace vantreo {
namespace {

constexpr std::string_view verb = "present";
// A request is one short line; a desktop's token is far shorter.
constexpr std::size_t longestRequest = 512;

Error systemFailure(std::string_view what) { return Error{std::string(what) + ": " + std::strerror(errno)}; }

// FNV-1a: a short, stable name for a folder path, the same in every build of the program.
std::uint64_t fnv1a(std::string_view text) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

socklen_t addressOf(const std::string& name, sockaddr_un& address) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  // Abstract: sun_path starts with a zero byte; the name is not a file and goes with the socket.
  std::memcpy(address.sun_path + 1, name.data(), name.size());
  return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
}

// Whether the other end of a connected socket is a process of this user.
bool peerIsThisUser(int fd) {
  ucred peer{};
  socklen_t size = sizeof peer;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::geteuid();
}

void setTimeout(int fd, int option, int milliseconds) {
  timeval limit{milliseconds / 1000, (milliseconds % 1000) * 1000};
  (void)::setsockopt(fd, SOL_SOCKET, option, &limit, sizeof limit);
}

}  // namespace

UnixSingleInstance::UnixSingleInstance(std::filesystem::path configFolder) : folder(std::move(configFolder)) {}

UnixSingleInstance::~UnixSingleInstance() {
  if (listenFd >= 0) ::shutdown(listenFd, SHUT_RDWR);  // wakes the server's accept
  if (server.joinable()) server.join();
  if (listenFd >= 0) ::close(listenFd);
  if (lockFd >= 0) ::close(lockFd);
}

std::string UnixSingleInstance::socketName(const std::filesystem::path& configFolder) {
  std::error_code ignored;
  std::filesystem::path real = std::filesystem::canonical(configFolder, ignored);
  if (real.empty()) real = std::filesystem::absolute(configFolder, ignored).lexically_normal();
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(fnv1a(real.native())));
  return "vantreo-" + std::to_string(::geteuid()) + "-" + hex;
}

Result<bool> UnixSingleInstance::claim() {
  if (auto made = makeDirectories(folder); !made) return std::unexpected(made.error());
  const std::filesystem::path lockPath = folder / "instance.lock";
  const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return std::unexpected(systemFailure("open " + lockPath.string()));
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int why = errno;
    ::close(fd);
    if (why == EWOULDBLOCK) return false;
    errno = why;
    return std::unexpected(systemFailure("lock " + lockPath.string()));
  }
  lockFd = fd;
  // Bound now, so a start right after this one already finds the door: its request waits in
  // the queue until the window is up and listens.
  const int sock = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (sock >= 0) {
    sockaddr_un address;
    const socklen_t size = addressOf(socketName(folder), address);
    if (::bind(sock, reinterpret_cast<sockaddr*>(&address), size) == 0 && ::listen(sock, 8) == 0) {
      listenFd = sock;
    } else {
      // Another user's process holds the name: this copy still runs alone, only unreachable.
      std::fprintf(stderr, "vantreo: a later start cannot bring this window to the front: %s\n",
                   std::strerror(errno));
      ::close(sock);
    }
  }
  return true;
}

std::string UnixSingleInstance::requestFor(const std::string& token) {
  std::string line(verb);
  if (!token.empty()) line += " " + token;
  return line + "\n";
}

std::optional<std::string> UnixSingleInstance::tokenOf(std::string_view line) {
  if (!line.ends_with('\n')) return std::nullopt;
  line.remove_suffix(1);
  if (!line.starts_with(verb)) return std::nullopt;
  line.remove_prefix(verb.size());
  if (line.empty()) return std::string();
  if (line[0] != ' ' || line.size() == 1) return std::nullopt;
  line.remove_prefix(1);
  // Tokens are printable ASCII without spaces; anything else is not from a start of ours.
  for (char c : line) {
    if (c <= ' ' || c > '~') return std::nullopt;
  }
  return std::string(line);
}

Result<void> UnixSingleInstance::askToPresent() {
  const int sock = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (sock < 0) return std::unexpected(systemFailure("socket"));
  sockaddr_un address;
  const socklen_t size = addressOf(socketName(folder), address);
  setTimeout(sock, SO_SNDTIMEO, 2000);
  Result<void> result;
  if (::connect(sock, reinterpret_cast<sockaddr*>(&address), size) != 0) {
    result = std::unexpected(systemFailure("connect"));
  } else if (!peerIsThisUser(sock)) {
    result = fail("the socket belongs to another user");
  } else {
    // The desktop's token of this start: Wayland's activation token, else X11's startup id.
    const char* token = std::getenv("XDG_ACTIVATION_TOKEN");
    if (!token || !*token) token = std::getenv("DESKTOP_STARTUP_ID");
    std::string line = requestFor(token ? token : "");
    if (!tokenOf(line)) line = requestFor("");
    if (::send(sock, line.data(), line.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(line.size())) {
      result = std::unexpected(systemFailure("send"));
    }
  }
  ::close(sock);
  return result;
}

void UnixSingleInstance::listen(std::function<void(const std::string&)> present) {
  if (listenFd < 0 || server.joinable()) return;
  onPresent = std::move(present);
  server = std::thread([this] { serve(); });
}

void UnixSingleInstance::serve() {
  for (;;) {
    const int client = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;  // shut down
    }
    // A stranger, or a client that never sends, is simply dropped.
    setTimeout(client, SO_RCVTIMEO, 1000);
    char buffer[longestRequest];
    std::size_t got = 0;
    if (peerIsThisUser(client)) {
      while (got < sizeof buffer && (got == 0 || buffer[got - 1] != '\n')) {
        const ssize_t n = ::recv(client, buffer + got, sizeof buffer - got, 0);
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
      }
    }
    ::close(client);
    if (auto token = tokenOf(std::string_view(buffer, got)); token && onPresent) onPresent(*token);
  }
}

}  // namespace vantreo
