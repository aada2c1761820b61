/*
 * Collects written bytes and hands them to a platform::File in blocks of bufferSize. write() calls
 * flush() each time the buffer is full, and close() has to be called to send the remainder and to
 * learn of late errors.
 */
#include "app/import_export/buffered_file.hpp"

#include <utility>

namespace vantreo {

Result<BufferedFile> BufferedFile::create(const std::string& path) {
  auto file = platform::File::open(platform::pathFromUtf8(path), platform::File::Mode::createOrTruncate);
  if (!file) return std::unexpected(file.error());
  return BufferedFile(std::move(*file));
}

BufferedFile::BufferedFile(platform::File openFile) : file(std::move(openFile)) { buffer.reserve(bufferSize); }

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
  auto written = file.write(buffer);
  // Cleared even after a failure, so a later close() does not send the same bytes again.
  buffer.clear();
  return written;
}

Result<void> BufferedFile::close() {
  auto flushed = flush();
  auto closed = file.close();
  // The earlier error, from the flush, is the one reported.
  return flushed ? closed : flushed;
}

}  // namespace vantreo
