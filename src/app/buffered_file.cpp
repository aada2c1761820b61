/*
 * Gathers written bytes in memory and passes them to a POSIX file descriptor in blocks of
 * bufferSize. create() opens the descriptor, write() fills the buffer and calls flush() when it is
 * full, and close() sends the remainder. The destructor only closes the descriptor, so the last
 * partial block reaches the file only through close().
 */
#include "app/buffered_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "state/files.hpp"

namespace vantreo {

Result<BufferedFile> BufferedFile::create(const std::string& path) {
  if (auto ok = checkPath("open", path); !ok) return std::unexpected(ok.error());
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return std::unexpected(osError("open", path, errno));
  return BufferedFile(fd, path);
}

BufferedFile::BufferedFile(int openFd, std::string filePath) : fd(openFd), path(std::move(filePath)) {
  buffer.reserve(bufferSize);
}

// The source is left with -1, so its destructor does not close the descriptor this object now
// owns.
BufferedFile::BufferedFile(BufferedFile&& other) noexcept
    : fd(std::exchange(other.fd, -1)), path(std::move(other.path)), buffer(std::move(other.buffer)) {}

BufferedFile::~BufferedFile() {
  if (fd >= 0) ::close(fd);
}

Result<void> BufferedFile::write(std::string_view bytes) {
  while (!bytes.empty()) {
    const std::size_t room = bufferSize - buffer.size();
    const std::size_t take = bytes.size() < room ? bytes.size() : room;
    buffer.append(bytes.substr(0, take));
    bytes.remove_prefix(take);
    if (buffer.size() == bufferSize) {
      if (auto ok = flush(); !ok) return ok;
    }
  }
  return {};
}

Result<void> BufferedFile::flush() {
  std::string_view pending = buffer;
  while (!pending.empty()) {
    const ssize_t written = ::write(fd, pending.data(), pending.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(osError("write", path, errno));
    }
    // One call may take only part of the bytes; the loop goes on with the rest.
    pending.remove_prefix(static_cast<std::size_t>(written));
  }
  buffer.clear();
  return {};
}

Result<void> BufferedFile::close() {
  auto flushed = flush();
  const int closing = std::exchange(fd, -1);
  // A flush error came first, so it is reported in preference to one from closing.
  if (::close(closing) != 0 && flushed) return std::unexpected(osError("close", path, errno));
  return flushed;
}

}  // namespace vantreo
