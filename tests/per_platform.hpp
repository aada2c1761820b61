#pragma once

// What each system decides for itself, for the tests to expect: its error texts, its
// permission bits, and the tests that cannot apply to it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace vantreo::expect {

#ifdef _WIN32
inline constexpr bool kWindows = true;
// Windows has no permission bits; the C library shows a writable file as 666, a folder as 777.
inline constexpr unsigned kNewFileBits = 0666;
inline constexpr unsigned kNewFolderBits = 0777;
inline const std::string kNotFound = "the system cannot find the file specified";
inline const std::string kPathNotFound = "the system cannot find the path specified";
inline const std::string kExists = "the file exists";
inline const std::string kInvalidArgument = "the filename, directory name, or volume label syntax is incorrect";
inline const std::string kNotDirectory = "the directory name is invalid";
inline const std::string kAccessDenied = "access is denied";
inline const std::string kNoSpace = "there is not enough space on the disk";
// A file where a folder of the path should be.
inline const std::string kParentIsFile = kPathNotFound;
// Creating a file where a folder is.
inline const std::string kFolderInTheWay = kAccessDenied;
// Windows does not open a folder as a file at all.
inline std::string readingAFolder(const std::string& path) { return "open " + path + ": " + kAccessDenied; }
#else
inline constexpr bool kWindows = false;
inline constexpr unsigned kNewFileBits = 0644;
inline constexpr unsigned kNewFolderBits = 0755;
inline const std::string kNotFound = "no such file or directory";
inline const std::string kPathNotFound = "no such file or directory";
inline const std::string kExists = "file exists";
inline const std::string kInvalidArgument = "invalid argument";
inline const std::string kNotDirectory = "not a directory";
inline const std::string kAccessDenied = "permission denied";
inline const std::string kNoSpace = "no space left on device";
inline const std::string kParentIsFile = kNotDirectory;
inline const std::string kFolderInTheWay = "is a directory";
// Linux opens a folder and refuses to read it.
inline std::string readingAFolder(const std::string& path) { return "read " + path + ": is a directory"; }
#endif

}  // namespace vantreo::expect

// For a test whose subject the system does not have; the reason is printed with the skip.
#define SKIP_ON_WINDOWS(reason)                          \
  do {                                                   \
    if (::vantreo::expect::kWindows) GTEST_SKIP() << (reason); \
  } while (false)

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace vantreo::expect {

// Sets the umask for one test where the system has one.
class ScopedUmask {
 public:
#ifdef _WIN32
  explicit ScopedUmask(unsigned) {}
#else
  explicit ScopedUmask(unsigned mask) : old(::umask(static_cast<mode_t>(mask))) {}
  ~ScopedUmask() { ::umask(old); }

 private:
  mode_t old;
#endif
};

// Sets an environment variable, or removes it for a null value.
inline void setEnv(const char* name, const char* value) {
#ifdef _WIN32
  // An empty value removes the variable.
  ::_putenv_s(name, value != nullptr ? value : "");
#else
  if (value != nullptr) {
    ::setenv(name, value, 1);
  } else {
    ::unsetenv(name);
  }
#endif
}

// Sets or unsets an environment variable for one scope and puts the old value back; the C
// library's idea of the zone follows (TZ is one of them).
class ScopedEnv {
 public:
  ScopedEnv(const char* variable, const char* value) : name(variable) {
    if (const char* old = std::getenv(name)) saved = old;
    set(value);
  }
  ~ScopedEnv() { set(saved ? saved->c_str() : nullptr); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  void set(const char* value) {
    setEnv(name, value);
#ifdef _WIN32
    ::_tzset();
#else
    ::tzset();
#endif
  }

  const char* name;
  std::optional<std::string> saved;
};

// The permission bits as the C library of the system shows them.
inline unsigned permissionBits(const std::filesystem::path& path) {
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  if (ec) return 0;
  return static_cast<unsigned>(status.permissions()) & 07777;
}

}  // namespace vantreo::expect
