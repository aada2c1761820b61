// The platform layer on Windows: wide-character calls throughout, paths made from UTF-8.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
// After windows.h, which they need.
#include <iphlpapi.h>
#include <bcrypt.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <utility>
#include <vector>

#include "platform/platform.hpp"
#include "platform/write_limit.hpp"

namespace vantreo::platform {
namespace {

std::wstring wide(std::string_view utf8) {
  if (utf8.empty()) return {};
  // Invalid sequences become U+FFFD rather than failing; a name never reaches a code page.
  const int size = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(size), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), size);
  return out;
}

std::string narrow(std::wstring_view text) {
  if (text.empty()) return {};
  const int size =
      ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
  return out;
}

// The texts met most often, fixed in English like the rest of the program, so they do not
// change with the system's language or version. Others come from the system.
std::string codeText(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND: return "the system cannot find the file specified";
    case ERROR_PATH_NOT_FOUND: return "the system cannot find the path specified";
    case ERROR_ACCESS_DENIED: return "access is denied";
    case ERROR_FILE_EXISTS: return "the file exists";
    case ERROR_ALREADY_EXISTS: return "cannot create a file when that file already exists";
    case ERROR_INVALID_NAME: return "the filename, directory name, or volume label syntax is incorrect";
    case ERROR_DIRECTORY: return "the directory name is invalid";
    case ERROR_DISK_FULL: return "there is not enough space on the disk";
    case ERROR_HANDLE_DISK_FULL: return "the disk is full";
    case ERROR_SHARING_VIOLATION:
      return "the process cannot access the file because it is being used by another process";
    case ERROR_WRITE_PROTECT: return "the media is write protected";
    default: break;
  }
  wchar_t* buffer = nullptr;
  const DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
  DWORD length = ::FormatMessageW(flags, nullptr, code, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
                                  reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  if (length == 0) {
    length = ::FormatMessageW(flags, nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  }
  std::string text = length == 0 ? std::string() : narrow(std::wstring_view(buffer, length));
  ::LocalFree(buffer);
  while (!text.empty() && (text.back() == '.' || text.back() == '\r' || text.back() == '\n' || text.back() == ' ')) {
    text.pop_back();
  }
  if (text.empty()) return "error " + std::to_string(code);
  if (text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] - 'A' + 'a');
  return text;
}

DWORD codeOf(Errc errc) {
  switch (errc) {
    case Errc::notFound: return ERROR_FILE_NOT_FOUND;
    case Errc::exists: return ERROR_FILE_EXISTS;
    case Errc::invalidArgument: return ERROR_INVALID_NAME;
    case Errc::notDirectory: return ERROR_DIRECTORY;
    case Errc::accessDenied: return ERROR_ACCESS_DENIED;
    case Errc::noSpace: return ERROR_DISK_FULL;
  }
  return ERROR_INVALID_PARAMETER;
}

Error osError(std::string_view op, const std::filesystem::path& path, DWORD code) {
  return Error{std::string(op) + " " + utf8Of(path) + ": " + codeText(code)};
}

Error osError(std::string_view op, const std::filesystem::path& from, const std::filesystem::path& to, DWORD code) {
  return Error{std::string(op) + " " + utf8Of(from) + " " + utf8Of(to) + ": " + codeText(code)};
}

bool hasNul(const std::filesystem::path& path) { return path.native().find(L'\0') != std::wstring::npos; }

HANDLE handleOf(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }
const std::intptr_t kClosed = reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE);

// Every open file lets others read, write, rename and remove it: a save replaces the state
// file while readers have it open.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Failures that pass once another program (a virus scanner, a backup) lets go of the file.
bool isPassing(DWORD code) {
  return code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION || code == ERROR_ACCESS_DENIED ||
         code == ERROR_UNABLE_TO_REMOVE_REPLACED || code == ERROR_UNABLE_TO_MOVE_REPLACEMENT;
}

}  // namespace

std::filesystem::path pathFromUtf8(std::string_view utf8) { return std::filesystem::path(wide(utf8)); }

std::string utf8Of(const std::filesystem::path& path) { return narrow(path.native()); }

std::string errorText(Errc errc) { return codeText(codeOf(errc)); }

Error failure(std::string_view op, const std::filesystem::path& path, Errc errc) {
  return osError(op, path, codeOf(errc));
}

File::File(std::intptr_t openHandle, std::filesystem::path shownAs) : handle(openHandle), shown(std::move(shownAs)) {}

File::File(File&& other) noexcept
    : handle(std::exchange(other.handle, kClosed)), shown(std::move(other.shown)), written(other.written) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (handle != kClosed) ::CloseHandle(handleOf(handle));
    handle = std::exchange(other.handle, kClosed);
    shown = std::move(other.shown);
    written = other.written;
  }
  return *this;
}

File::~File() {
  if (handle != kClosed) ::CloseHandle(handleOf(handle));
}

Result<File> File::open(const std::filesystem::path& path, Mode mode, const std::filesystem::path& shownAs) {
  const std::filesystem::path& shown = shownAs.empty() ? path : shownAs;
  if (hasNul(path)) return std::unexpected(osError("open", shown, ERROR_INVALID_NAME));
  DWORD access = GENERIC_READ;
  DWORD creation = OPEN_EXISTING;
  switch (mode) {
    case Mode::read: break;
    case Mode::createNew: access = GENERIC_WRITE; creation = CREATE_NEW; break;
    case Mode::createOrTruncate: access = GENERIC_READ | GENERIC_WRITE; creation = CREATE_ALWAYS; break;
  }
  // No security attributes: the handle is not inherited by child processes.
  const HANDLE h = ::CreateFileW(path.c_str(), access, kShareAll, nullptr, creation, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::unexpected(osError("open", shown, ::GetLastError()));
  return File(reinterpret_cast<std::intptr_t>(h), shown);
}

Result<std::string> File::read(std::size_t maxBytes) {
  std::string content;
  LARGE_INTEGER size{};
  if (::GetFileSizeEx(handleOf(handle), &size) && size.QuadPart > 0) {
    content.reserve(std::min(static_cast<std::size_t>(size.QuadPart), maxBytes));
  }
  char chunk[65536];
  while (content.size() < maxBytes) {
    const DWORD want = static_cast<DWORD>(std::min(sizeof chunk, maxBytes - content.size()));
    DWORD got = 0;
    if (!::ReadFile(handleOf(handle), chunk, want, &got, nullptr)) {
      return std::unexpected(osError("read", shown, ::GetLastError()));
    }
    if (got == 0) break;
    content.append(chunk, got);
  }
  return content;
}

Result<void> File::write(std::string_view bytes) {
  const auto allowed = allowedWrite(written, bytes.size());
  const bool cut = allowed < bytes.size();
  bytes = bytes.substr(0, allowed);
  while (!bytes.empty()) {
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    DWORD put = 0;
    if (!::WriteFile(handleOf(handle), bytes.data(), want, &put, nullptr)) {
      return std::unexpected(osError("write", shown, ::GetLastError()));
    }
    bytes.remove_prefix(put);
    written += put;
  }
  if (cut) return std::unexpected(osError("write", shown, ERROR_DISK_FULL));
  return {};
}

Result<void> File::flush() {
  if (!::FlushFileBuffers(handleOf(handle))) return std::unexpected(osError("sync", shown, ::GetLastError()));
  return {};
}

Result<void> File::close() {
  if (handle == kClosed) return {};
  const HANDLE h = handleOf(std::exchange(handle, kClosed));
  if (!::CloseHandle(h)) return std::unexpected(osError("close", shown, ::GetLastError()));
  return {};
}

// Windows has no permission bits; a replaced file keeps its attributes and access rights.
void File::setPermissions(unsigned) {}

Kind kindOf(const std::filesystem::path& path, bool followLinks) {
  if (hasNul(path)) return Kind::unknown;
  DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD code = ::GetLastError();
    return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ? Kind::missing : Kind::unknown;
  }
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    if (!followLinks) return Kind::other;
    // Ask what the link leads to.
    const HANDLE h = ::CreateFileW(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      const DWORD code = ::GetLastError();
      return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ? Kind::missing : Kind::unknown;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = ::GetFileInformationByHandle(h, &info);
    ::CloseHandle(h);
    if (!known) return Kind::unknown;
    attributes = info.dwFileAttributes;
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return Kind::folder;
  if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) return Kind::other;
  return Kind::file;
}

Result<void> makeFolder(const std::filesystem::path& path) {
  if (hasNul(path)) return std::unexpected(osError("mkdir", path, ERROR_INVALID_NAME));
  if (!::CreateDirectoryW(path.c_str(), nullptr)) return std::unexpected(osError("mkdir", path, ::GetLastError()));
  return {};
}

Result<std::vector<FolderEntry>> listFolder(const std::filesystem::path& path) {
  if (hasNul(path)) return std::unexpected(osError("open", path, ERROR_INVALID_NAME));
  const std::wstring pattern = path.native() + L"\\*";
  WIN32_FIND_DATAW found{};
  const HANDLE search =
      ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
  std::vector<FolderEntry> entries;
  if (search == INVALID_HANDLE_VALUE) {
    const DWORD code = ::GetLastError();
    // A folder without entries, not even "." (a drive's root).
    if (code == ERROR_FILE_NOT_FOUND) return entries;
    return std::unexpected(osError("open", path, code));
  }
  const std::unique_ptr<void, BOOL (*)(HANDLE)> closer(search, ::FindClose);
  do {
    const std::wstring_view name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    // Like a link on Linux, a folder link is not taken for a folder.
    const bool isFolder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                          (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
    entries.push_back(FolderEntry{narrow(name), isFolder});
  } while (::FindNextFileW(search, &found));
  if (const DWORD code = ::GetLastError(); code != ERROR_NO_MORE_FILES) {
    return std::unexpected(osError("readdirent", path, code));
  }
  return entries;
}

Result<ReplaceTarget> replaceTarget(const std::filesystem::path& path) {
  if (hasNul(path)) return std::unexpected(osError("open", path, ERROR_INVALID_NAME));
  // A read-only file stays unwritten, as with an in-place write; a folder in the way is never
  // replaced by a file (Wine's ReplaceFileW would do it).
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
    return std::unexpected(osError("open", path, ERROR_ACCESS_DENIED));
  }
  return ReplaceTarget{path, std::nullopt};
}

namespace {

// Tests only: the failure the next ReplaceFileW meets, and how many moves into place fail after it.
std::atomic<DWORD> injectedReplaceCode{ERROR_SUCCESS};
std::atomic<int> injectedMoveFailures{0};

// ReplaceFileW, or the failure a test asked for with what it leaves behind: 1176 takes the old
// file away, 1177 leaves it under another name; in both the new file keeps its own name.
BOOL replaceOnce(const std::filesystem::path& from, const std::filesystem::path& target) {
  const DWORD injected = injectedReplaceCode.exchange(ERROR_SUCCESS);
  if (injected == ERROR_SUCCESS) {
    return ::ReplaceFileW(target.c_str(), from.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr);
  }
  if (injected == ERROR_UNABLE_TO_MOVE_REPLACEMENT) {
    ::DeleteFileW(target.c_str());
  } else if (injected == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2) {
    std::filesystem::path elsewhere = target;
    elsewhere += L".replaced";
    ::MoveFileExW(target.c_str(), elsewhere.c_str(), MOVEFILE_REPLACE_EXISTING);
  }
  ::SetLastError(injected);
  return FALSE;
}

BOOL moveOnce(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (injectedMoveFailures > 0) {
    --injectedMoveFailures;
    ::SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  return ::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
}

}  // namespace

void failNextReplaceForTests(unsigned long code, int failedMoves) {
  injectedReplaceCode = static_cast<DWORD>(code);
  injectedMoveFailures = failedMoves;
}

Result<void> replaceFile(const std::filesystem::path& from, const std::filesystem::path& target) {
  DWORD code = ERROR_SUCCESS;
  bool targetGone = false;
  for (int attempt = 0; attempt < 10; ++attempt) {
    if (attempt > 0) ::Sleep(static_cast<DWORD>(5 * attempt));
    if (!targetGone) {
      // ReplaceFileW keeps the old file's attributes and access rights, and works while
      // readers have the old file open (they all share delete).
      if (replaceOnce(from, target)) return {};
      code = ::GetLastError();
      // The old file left its name and the new one kept its own: from here on only the new
      // file can stand at the target, so it is moved there and never removed.
      targetGone = code == ERROR_UNABLE_TO_MOVE_REPLACEMENT || code == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2;
    }
    if (targetGone || code == ERROR_FILE_NOT_FOUND) {
      // No old file (yet, or any more).
      if (moveOnce(from, target)) return {};
      code = ::GetLastError();
      // Made by someone else meanwhile: replace that one.
      if (!targetGone && (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS)) continue;
    }
    if (!isPassing(code)) break;
  }
  return std::unexpected(osError("rename", from, target, code));
}

Result<void> renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (hasNul(from) || hasNul(to)) return std::unexpected(osError("rename", from, to, ERROR_INVALID_NAME));
  if (::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) return {};
  return std::unexpected(osError("rename", from, to, ::GetLastError()));
}

Result<void> removeFile(const std::filesystem::path& path) {
  if (hasNul(path)) return std::unexpected(osError("remove", path, ERROR_INVALID_NAME));
  if (!::DeleteFileW(path.c_str())) return std::unexpected(osError("remove", path, ::GetLastError()));
  return {};
}

bool randomBytes(unsigned char* buffer, std::size_t length) {
  while (length > 0) {
    const ULONG part = static_cast<ULONG>(std::min<std::size_t>(length, 1u << 20));
    if (!BCRYPT_SUCCESS(::BCryptGenRandom(nullptr, buffer, part, BCRYPT_USE_SYSTEM_PREFERRED_RNG))) return false;
    buffer += part;
    length -= part;
  }
  return true;
}

Result<std::filesystem::path> userConfigDir() {
  wchar_t* folder = nullptr;
  const HRESULT result = ::SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DEFAULT, nullptr, &folder);
  if (FAILED(result)) {
    ::CoTaskMemFree(folder);
    return fail("the roaming application data folder is unknown: " + codeText(static_cast<DWORD>(result)));
  }
  std::filesystem::path path(folder);
  ::CoTaskMemFree(folder);
  return path;
}

std::optional<std::int64_t> utcOffsetSeconds() {
  DYNAMIC_TIME_ZONE_INFORMATION zone{};
  const DWORD which = ::GetDynamicTimeZoneInformation(&zone);
  if (which == TIME_ZONE_ID_INVALID) return std::nullopt;
  // The bias is what to add to local time to get UTC, in minutes.
  std::int64_t bias = zone.Bias;
  if (which == TIME_ZONE_ID_DAYLIGHT) bias += zone.DaylightBias;
  if (which == TIME_ZONE_ID_STANDARD) bias += zone.StandardBias;
  return -bias * 60;
}

std::optional<std::string> fileNameProblem(std::string_view name) {
  for (const char c : name) {
    if (static_cast<unsigned char>(c) < 0x20 || std::string_view("<>:\"|?*").find(c) != std::string_view::npos) {
      return "config name contains invalid characters";
    }
  }
  // Device names stay reserved with any extension and with spaces before it ("NUL .json").
  std::string_view base = name.substr(0, name.find('.'));
  while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
  static constexpr std::array<std::string_view, 4> kDevices = {"CON", "PRN", "AUX", "NUL"};
  auto same = [](std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
             return (x >= 'a' && x <= 'z' ? x - 'a' + 'A' : x) == y;
           });
  };
  bool reserved = std::any_of(kDevices.begin(), kDevices.end(), [&](std::string_view d) { return same(base, d); });
  if (base.size() >= 4 && (same(base.substr(0, 3), "COM") || same(base.substr(0, 3), "LPT"))) {
    // COM1 to COM9 and the superscript digits ¹ ² ³ that Windows reserves as well.
    const std::string_view digit = base.substr(3);
    reserved = reserved || (digit.size() == 1 && digit[0] >= '1' && digit[0] <= '9') || digit == "\xc2\xb9" ||
               digit == "\xc2\xb2" || digit == "\xc2\xb3";
  }
  if (reserved) return "config name is reserved by Windows (CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9)";
  return std::nullopt;
}

bool sameFileName(std::string_view a, std::string_view b) {
  const std::wstring wa = wide(a);
  const std::wstring wb = wide(b);
  return ::CompareStringOrdinal(wa.data(), static_cast<int>(wa.size()), wb.data(), static_cast<int>(wb.size()),
                                TRUE) == CSTR_EQUAL;
}

std::vector<HostAddress> hostAddresses() {
  std::vector<HostAddress> out;
  constexpr ULONG flags = GAA_FLAG_INCLUDE_GATEWAYS | GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER;
  ULONG size = 16 * 1024;
  std::vector<unsigned char> buffer;
  ULONG result = ERROR_BUFFER_OVERFLOW;
  // The list can grow between the two calls; a few tries are enough.
  for (int attempt = 0; attempt < 4 && result == ERROR_BUFFER_OVERFLOW; ++attempt) {
    buffer.resize(size);
    result = ::GetAdaptersAddresses(AF_UNSPEC, flags, nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &size);
  }
  if (result != NO_ERROR) return out;
  for (auto* adapter = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()); adapter; adapter = adapter->Next) {
    if (adapter->OperStatus != IfOperStatusUp) continue;
    for (auto* unicast = adapter->FirstUnicastAddress; unicast; unicast = unicast->Next) {
      const SOCKADDR* raw = unicast->Address.lpSockaddr;
      if (!raw || (raw->sa_family != AF_INET && raw->sa_family != AF_INET6)) continue;
      char text[INET6_ADDRSTRLEN] = {};
      const void* bytes = raw->sa_family == AF_INET ? static_cast<const void*>(&reinterpret_cast<const sockaddr_in*>(raw)->sin_addr)
                                                    : static_cast<const void*>(&reinterpret_cast<const sockaddr_in6*>(raw)->sin6_addr);
      if (!::inet_ntop(raw->sa_family, bytes, text, sizeof text)) continue;
      const bool seen = std::any_of(out.begin(), out.end(), [&](const HostAddress& a) { return a.ip == text; });
      if (seen) continue;
      HostAddress address;
      address.ip = text;
      address.interfaceName = adapter->FriendlyName ? narrow(adapter->FriendlyName) : std::string();
      address.defaultRoute = adapter->FirstGatewayAddress != nullptr;
      address.loopback = adapter->IfType == IF_TYPE_SOFTWARE_LOOPBACK;
      address.tunnel = adapter->IfType == IF_TYPE_TUNNEL || adapter->IfType == IF_TYPE_PPP;
      out.push_back(std::move(address));
    }
  }
  return out;
}

// Sockets are not counted against the files a process may open on Windows.
bool nearDescriptorLimit(std::intptr_t) { return false; }

}  // namespace vantreo::platform
