#include "shell/windows/autostart.hpp"

#include <cwctype>
#include <filesystem>
#include <vector>

#include "platform/platform.hpp"

namespace vantreo {
namespace {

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

}  // namespace

std::wstring runCommand(std::wstring_view programPath) { return L"\"" + std::wstring(programPath) + L"\""; }

Result<RunKeyAutostart> RunKeyAutostart::forThisProgram() {
  std::vector<wchar_t> path(MAX_PATH);
  for (;;) {
    const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return fail("cannot find the program's own file: " + systemText(static_cast<LSTATUS>(::GetLastError())));
    if (length < path.size()) return RunKeyAutostart(std::wstring(path.data(), length));
    path.resize(path.size() * 2);
  }
}

bool RunKeyAutostart::enabled() {
  DWORD size = 0;
  return ::RegGetValueW(HKEY_CURRENT_USER, key.c_str(), std::wstring(runValueName).c_str(), RRF_RT_REG_SZ, nullptr,
                        nullptr, &size) == ERROR_SUCCESS;
}

Result<void> RunKeyAutostart::enable() {
  const std::wstring command = runCommand(program);
  HKEY run = nullptr;
  LSTATUS status = ::RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE,
                                     nullptr, &run, nullptr);
  if (status != ERROR_SUCCESS) return fail("cannot open the Run key: " + systemText(status));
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

}  // namespace vantreo
