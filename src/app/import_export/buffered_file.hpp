#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/platform.hpp"
#include "state/error.hpp"

namespace vantreo {

// A file opened for writing, filled through a buffer of bufferSize bytes.
// Every failure is reported in the "op path: cause" style of the file helpers.
class BufferedFile {
 public:
  static constexpr std::size_t bufferSize = 4096;

  // Creates the file (permission bits 666 less the umask) or truncates it. The path is UTF-8.
  static Result<BufferedFile> create(const std::string& path);

  Result<void> write(std::string_view bytes);
  // Writes what is buffered and closes the file; a failure of either is reported.
  Result<void> close();

 private:
  explicit BufferedFile(platform::File openFile);
  Result<void> flush();

  platform::File file;
  std::string buffer;
};

}  // namespace vantreo
