/*
 * Turns start at login on and off through one string value in the user's Run key. Enabling picks a
 * program with target, quotes it with runCommand and stores it with write; the reading methods go
 * the other way, from storedCommand through runProgram to a path. Paths are wide strings at the
 * registry and UTF-8 where programs are compared or chosen. The registry is read afresh on each
 * query, so changes made outside the program are seen.
 */
#include "shell/windows/autostart.hpp"

#include <shlobj.h>

#include <cwchar>
#include <cwctype>
#include <filesystem>
#include <system_error>
#include <vector>

#include "app/garage_window/autostart_program.hpp"
#include "platform/platform.hpp"

namespace vantreo {
namespace {

// Windows' own text for a code, made to fit the end of a sentence: "Access is denied." with its
// line break becomes "access is denied". Where the system has no text, the number stands in, as in
// "error 1234".
std::string systemText(LSTATUS code) {
  wchar_t* text = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring message = length ? std::wstring(text, length) : L"error " + std::to_wstring(code);
  ::LocalFree(text);
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L'.')) {
    message.pop_back();
  }
  // The core's own words are lower case.
  if (!message.empty()) message[0] = static_cast<wchar_t>(::towlower(message[0]));
  return platform::utf8Of(std::filesystem::path(message));
}

std::string utf8(const std::wstring& path) { return platform::utf8Of(std::filesystem::path(path)); }

// The error_code overload makes a missing or unreadable path answer false instead of throwing.
bool isProgramFile(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(platform::pathFromUtf8(path), error);
}

// Windows names a file in letters of either case and with either slash; a short (8.3) name or a
// link names it too, which only the file system can tell.
bool sameProgram(const std::string& a, const std::string& b) {
  const std::filesystem::path first = platform::pathFromUtf8(a);
  const std::filesystem::path second = platform::pathFromUtf8(b);
  std::error_code error;
  // This needs files that exist. When it fails, the normalised spelling decides, so the path of a
  // deleted program can still match: C:/Apps/v.exe equals c:\apps\V.exe.
  if (std::filesystem::equivalent(first, second, error)) return true;
  const std::wstring x = first.lexically_normal().make_preferred().wstring();
  const std::wstring y = second.lexically_normal().make_preferred().wstring();
  return ::CompareStringOrdinal(x.c_str(), static_cast<int>(x.size()), y.c_str(), static_cast<int>(y.size()), TRUE) ==
         CSTR_EQUAL;
}

std::optional<std::wstring> readString(HKEY root, const std::wstring& key, const wchar_t* name) {
  // REG_SZ also takes an expandable string (%LOCALAPPDATA%\...), expanded, which may take more
  // room; asking for REG_EXPAND_SZ itself is refused unless unexpanded.
  constexpr DWORD kinds = RRF_RT_REG_SZ;
  DWORD size = 0;
  // With no buffer this only asks for the size, in bytes; a missing value or one of another type
  // ends here.
  if (::RegGetValueW(root, key.c_str(), name, kinds, nullptr, nullptr, &size) != ERROR_SUCCESS) return std::nullopt;
  // The value may grow between the size query and the read, so a read that comes up short is tried
  // again with the new size, four times at most.
  for (int attempt = 0; attempt < 4; ++attempt) {
    // One character more than asked for: 20 bytes give 11 characters, and size is then set to 22
    // bytes to match the buffer.
    std::wstring value(size / sizeof(wchar_t) + 1, L'\0');
    size = static_cast<DWORD>(value.size() * sizeof(wchar_t));
    const LSTATUS status = ::RegGetValueW(root, key.c_str(), name, kinds, nullptr, value.data(), &size);
    if (status == ERROR_SUCCESS) {
      // The buffer is longer than the text, so it is cut at the first null; otherwise the padding
      // would count in comparisons such as the one in refresh.
      value.resize(::wcsnlen(value.c_str(), value.size()));
      return value;
    }
    // Else size now says how much it takes.
    if (status != ERROR_MORE_DATA) return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

std::wstring runCommand(std::wstring_view programPath) { return L"\"" + std::wstring(programPath) + L"\""; }

std::optional<std::wstring> runProgram(std::wstring_view command) {
  while (!command.empty() && command.front() == L' ') command.remove_prefix(1);
  if (command.empty()) return std::nullopt;
  if (command.front() == L'"') {
    const std::size_t close = command.find(L'"', 1);
    // Arguments after the closing quote are dropped: "C:\A B\v.exe" -x gives C:\A B\v.exe. Without
    // a closing quote the rest of the value is taken.
    const std::wstring_view inside = command.substr(1, close == std::wstring_view::npos ? std::wstring_view::npos : close - 1);
    if (inside.empty()) return std::nullopt;
    return std::wstring(inside);
  }
  std::error_code error;
  // The whole value is tried first because an unquoted path may hold spaces: C:\My App\v.exe stays
  // whole if that file exists, else it is cut to C:\My.
  if (std::filesystem::is_regular_file(std::filesystem::path(command), error)) return std::wstring(command);
  return std::wstring(command.substr(0, command.find(L' ')));
}

std::vector<std::wstring> installedCopies(std::wstring_view uninstallKey, const std::wstring& localAppData) {
  std::vector<std::wstring> copies;
  const auto add = [&](const std::filesystem::path& program) {
    const std::wstring text = program.lexically_normal().wstring();
    for (const std::wstring& known : copies) {
      // Both sources may name the same file; the first one found stays, which keeps the order of
      // preference.
      if (sameProgram(utf8(known), utf8(text))) return;
    }
    copies.push_back(text);
  };
  if (auto location = readString(HKEY_CURRENT_USER, std::wstring(uninstallKey), L"InstallLocation");
      location && !location->empty()) {
    add(std::filesystem::path(*location) / L"vantreo.exe");
  }
  if (!localAppData.empty()) add(std::filesystem::path(localAppData) / L"Programs" / L"Vantreo" / L"vantreo.exe");
  return copies;
}

Result<RunKeyAutostart> RunKeyAutostart::forThisProgram() {
  std::vector<wchar_t> path(MAX_PATH);
  std::wstring running;
  for (;;) {
    const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return fail("cannot find the program's own file: " + systemText(static_cast<LSTATUS>(::GetLastError())));
    // A full buffer means the path was cut short, as the call then returns the buffer's size; only
    // a smaller length is a whole path. The buffer doubles until it fits, from 260 to 520 and so
    // on.
    if (length < path.size()) {
      running.assign(path.data(), length);
      break;
    }
    path.resize(path.size() * 2);
  }
  std::wstring localAppData;
  PWSTR local = nullptr;
  // On failure localAppData stays empty, and installedCopies then leaves out the installer's
  // default folder.
  if (SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &local))) localAppData = local;
  ::CoTaskMemFree(local);
  return RunKeyAutostart(std::move(running), installedCopies(uninstallKeyPath, localAppData));
}

std::wstring RunKeyAutostart::target() const {
  std::vector<std::string> installed;
  for (const std::wstring& copy : installedPrograms) installed.push_back(utf8(copy));
  return platform::pathFromUtf8(autostartProgram(utf8(runningProgram), installed, isProgramFile, sameProgram)).wstring();
}

std::optional<std::wstring> RunKeyAutostart::storedCommand() const {
  return readString(HKEY_CURRENT_USER, key, std::wstring(runValueName).c_str());
}

bool RunKeyAutostart::enabled() {
  const auto command = storedCommand();
  const auto program = command ? runProgram(*command) : std::nullopt;
  return program && isProgramFile(utf8(*program));
}

Result<void> RunKeyAutostart::enable() { return write(runCommand(target())); }

Result<void> RunKeyAutostart::write(const std::wstring& command) {
  HKEY run = nullptr;
  LSTATUS status = ::RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE,
                                     nullptr, &run, nullptr);
  if (status != ERROR_SUCCESS) return fail("cannot open the Run key: " + systemText(status));
  // The size is in bytes and must count the closing null: a command of 10 characters is stored as
  // 22 bytes.
  status = ::RegSetValueExW(run, std::wstring(runValueName).c_str(), 0, REG_SZ,
                            reinterpret_cast<const BYTE*>(command.c_str()),
                            static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
  ::RegCloseKey(run);
  if (status != ERROR_SUCCESS) return fail("cannot write the Run key: " + systemText(status));
  return {};
}

Result<void> RunKeyAutostart::disable() {
  const LSTATUS status = ::RegDeleteKeyValueW(HKEY_CURRENT_USER, key.c_str(), std::wstring(runValueName).c_str());
  // Already gone, or the key itself is missing: nothing starts the program either way.
  if (status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND || status == ERROR_PATH_NOT_FOUND) return {};
  return fail("cannot remove the Run key's value: " + systemText(status));
}

Result<void> RunKeyAutostart::refresh() {
  // Only a value the user left switched on; one whose program is gone counts too, as that is
  // what this repairs.
  const auto command = storedCommand();
  if (!command) return {};
  const std::wstring wanted = runCommand(target());
  // The match is exact, so a value that differs only in case or quoting is rewritten, while an
  // unchanged one costs no write.
  if (*command == wanted) return {};
  return write(wanted);
}

std::string RunKeyAutostart::uninstalledProgram() {
  if (!enabled()) return {};
  const auto program = runProgram(*storedCommand());
  if (!program) return {};
  std::vector<std::string> installed;
  for (const std::wstring& copy : installedPrograms) installed.push_back(utf8(copy));
  // The empty answer covers both autostart being off and an installed copy being the one that
  // starts; a path comes back only for a program outside the installed copies.
  if (isInstalledCopy(utf8(*program), installed, sameProgram)) return {};
  return utf8(*program);
}

}  // namespace vantreo
