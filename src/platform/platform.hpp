#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "state/error.hpp"

// Everything that depends on the operating system, behind one interface; posix.cpp and
// windows.cpp implement it and CMake picks one. Failures read "op path: cause", where the
// cause is the system's own text for its error, in lower case.
namespace vantreo::platform {

// Paths are made from and shown as UTF-8 on every system (never through a code page).
std::filesystem::path pathFromUtf8(std::string_view utf8);
std::string utf8Of(const std::filesystem::path& path);

// Failures the program raises itself, in the system's own code and words.
enum class Errc { notFound, exists, invalidArgument, notDirectory, accessDenied, noSpace };
std::string errorText(Errc errc);
// "op path: cause".
Error failure(std::string_view op, const std::filesystem::path& path, Errc errc);

// The one owner of an open file. Binary, never inherited by child processes; other
// readers and writers may replace or remove the file while it is open.
class File {
 public:
  enum class Mode {
    read,
    createNew,        // fails with "file exists" when the name is taken
    createOrTruncate  // permission bits 666 less the umask
  };
  // Failures name the file as shownAs when given (a temporary file by the name it stands for).
  static Result<File> open(const std::filesystem::path& path, Mode mode, const std::filesystem::path& shownAs = {});

  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  // The one read loop: reads until the end of the file or maxBytes, whichever comes first.
  Result<std::string> read(std::size_t maxBytes = SIZE_MAX);
  // The one write loop: writes every byte or fails.
  Result<void> write(std::string_view bytes);
  // Makes what was written durable on the disk.
  Result<void> flush();
  // Closes now and reports a failure of the close itself; closing a closed file does nothing.
  Result<void> close();
  // Gives the file permission bits where the system has them.
  void setPermissions(unsigned bits);

 private:
  File(std::intptr_t handle, std::filesystem::path shown);
  std::intptr_t handle;
  std::filesystem::path shown;
  std::uint64_t written = 0;
};

// Tests only: from now on every file accepts at most this many bytes, and the write that
// would go past it fails as on a full disk. nullopt lifts the limit.
void limitWritesForTests(std::optional<std::uint64_t> bytesPerFile);

enum class Kind { missing, file, folder, other, unknown };
// What is at a path; followLinks false looks at a symbolic link itself. unknown: the system
// could not tell (for example, no permission to look).
Kind kindOf(const std::filesystem::path& path, bool followLinks = true);

// Makes one folder (permission bits 755 less the umask). Fails as "mkdir path: cause".
Result<void> makeFolder(const std::filesystem::path& path);

struct FolderEntry {
  std::string name;  // UTF-8
  bool isFolder;     // symbolic links are not followed
};
// The entries of a folder, "." and ".." left out. Fails as "open dir: cause".
Result<std::vector<FolderEntry>> listFolder(const std::filesystem::path& path);

// Where an atomic replace of path is to write, and the permission bits to give it.
struct ReplaceTarget {
  std::filesystem::path path;           // the file a symbolic link points to, else the path
  std::optional<unsigned> permissions;  // the existing file's, where the system has them
};
// Fails as "open path: cause" when the existing file may not be written.
Result<ReplaceTarget> replaceTarget(const std::filesystem::path& path);

// Puts a fully written and flushed file in place of target in one step: a reader sees the
// old or the new content, never a mix. Fails as "rename from to: cause"; the caller must not
// remove `from` when the target is then missing, since it may be the only copy left.
Result<void> replaceFile(const std::filesystem::path& from, const std::filesystem::path& target);
#ifdef _WIN32
// Tests only: the next replaceFile meets ReplaceFileW's failure `code` with what it leaves
// behind (1176: the old file gone; 1177: the old file under another name), and then the next
// `failedMoves` moves of the new file into place fail as denied.
void failNextReplaceForTests(unsigned long code, int failedMoves = 0);
#endif
// Renames, failing instead of replacing a file that is at the target. Fails as "rename from to: cause".
Result<void> renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to);
// Fails as "remove path: cause".
Result<void> removeFile(const std::filesystem::path& path);

// Fills the buffer from the system's cryptographic random source; false when there is none.
bool randomBytes(unsigned char* buffer, std::size_t length);

// The per-user configuration folder.
Result<std::filesystem::path> userConfigDir();

// The computer's present offset from UTC in seconds, daylight saving included.
std::optional<std::int64_t> utcOffsetSeconds();

// Why a configuration name cannot be a file name here (the program's own words), if it cannot.
std::optional<std::string> fileNameProblem(std::string_view name);
// Whether the file system takes the two names for the same file (case-insensitive on Windows).
bool sameFileName(std::string_view a, std::string_view b);

// One IP address of this computer, with what the list of the screens' addresses ranks it by.
struct HostAddress {
  std::string ip;             // "192.168.1.20", "fd00::5" (no zone)
  std::string interfaceName;  // the system's name: "eth0", "docker0", "Ethernet 2"
  bool defaultRoute = false;  // the interface carries a default route
  bool loopback = false;
  bool tunnel = false;        // a point-to-point or tunnel interface (a VPN, mostly)
};
// The addresses of the interfaces that are up, each once; empty when the system cannot say.
std::vector<HostAddress> hostAddresses();

// True when a socket just handed out by the system leaves too few descriptors for the
// program's own files (the state file, its temporary copy, the screens file); the server
// then closes it at once. Never true where sockets are not counted against files.
bool nearDescriptorLimit(std::intptr_t socket);

}  // namespace vantreo::platform
