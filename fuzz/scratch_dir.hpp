#pragma once

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace vantreo::fuzz {

// A folder of the run's own, in memory when /dev/shm is there: targets write files on every input.
inline const std::filesystem::path& scratchDir() {
  // Never destroyed: the clean-up at exit runs after the destructors of static objects.
  static const std::filesystem::path* dir = [] {
    std::string pattern = std::filesystem::exists("/dev/shm") ? "/dev/shm/vantreo-fuzz-XXXXXX"
                                                              : "/tmp/vantreo-fuzz-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
      std::perror("mkdtemp");
      std::abort();
    }
    return new std::filesystem::path(pattern);
  }();
  static const bool cleanUp = [] {
    return std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(*dir, ignored);
    }) == 0;
  }();
  (void)cleanUp;
  return *dir;
}

}  // namespace vantreo::fuzz
