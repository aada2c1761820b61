#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "state/error.hpp"

namespace vantreo {

// A file opened for writing, filled through a buffer of bufferSize bytes.
// Every failure is reported in the "op path: cause" style of the file helpers.
class BufferedFile {
 public:
  static constexpr std::size_t bufferSize = 4096;

  // Creates the file (permission bits 666 less the umask) or truncates it.
  static Result<BufferedFile> create(const std::string& path);

  BufferedFile(BufferedFile&& other) noexcept;
  BufferedFile& operator=(BufferedFile&&) = delete;
  BufferedFile(const BufferedFile&) = delete;
  BufferedFile& operator=(const BufferedFile&) = delete;
  ~BufferedFile();

  Result<void> write(std::string_view bytes);
  // Writes what is buffered and closes the file; a failure of either is reported.
  Result<void> close();

 private:
  BufferedFile(int openFd, std::string filePath);
  Result<void> flush();

  int fd;
  std::string path;
  std::string buffer;
};

}  // namespace vantreo
