/*
 * Makes sure a usable WebView2 runtime is present before the program goes on. ensureWebViewRuntime
 * holds the decisions and reaches the system through RuntimeSystem; WindowsRuntimeSystem does the
 * real work with the loader, a message box, a download and a child process. Success is judged by
 * the installed version, not by how the installer fared.
 */
#include "shell/windows/runtime_check.hpp"

#include <windows.h>
#include <urlmon.h>

#include <cstdlib>
#include <iostream>

#include "shell/windows/webview2_loader.hpp"
#include "shell/windows/wide.hpp"

namespace vantreo {
namespace {

bool recentEnough(RuntimeSystem& system) {
  const auto installed = system.installedVersion();
  if (!installed) return false;
  const auto order = system.compareVersions(*installed, std::string(minimumRuntimeVersion));
  return order && *order >= 0;
}

}  // namespace

Result<void> ensureWebViewRuntime(RuntimeSystem& system, std::string_view address) {
  if (recentEnough(system)) return {};
  if (!system.askToInstall()) return fail(std::string(runtimeMissingError));
  // A failed download or start is logged but does not decide the result; the version check below
  // does.
  if (auto installed = system.downloadAndRun(std::string(address)); !installed) {
    std::cerr << "vantreo: " << installed.error().message << '\n';
  }
  if (recentEnough(system)) return {};
  return fail(std::string(runtimeMissingError));
}

std::optional<std::string> WindowsRuntimeSystem::installedVersion() {
  return WebView2Loader::load().installedVersion();
}

std::optional<int> WindowsRuntimeSystem::compareVersions(const std::string& first, const std::string& second) {
  return WebView2Loader::load().compareVersions(first, second);
}

bool WindowsRuntimeSystem::askToInstall() {
#if VANTREO_TEST_HOOKS
  if (const char* answer = std::getenv("VANTREO_TEST_RUNTIME_ANSWER"); answer && *answer) {
    return std::string_view(answer) == "yes";
  }
#endif
  const int answer = MessageBoxW(nullptr,
                                 L"Vantreo needs the Microsoft Edge WebView2 runtime, which is not installed "
                                 L"on this computer (or is too old).\n\nDownload and install it now?",
                                 L"Missing Requirements", MB_YESNO | MB_ICONWARNING | MB_SETFOREGROUND);
  return answer == IDYES;
}

Result<void> WindowsRuntimeSystem::downloadAndRun(const std::string& address) {
  wchar_t folder[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
  // GetTempPathW gives 0 on failure, and the size it needs when the buffer is too small.
  if (length == 0 || length > MAX_PATH) return fail("no temporary folder for the runtime's installer");
  // The process id keeps two running copies from writing the same file.
  std::wstring file = std::wstring(folder) + L"MicrosoftEdgeWebview2Setup-" + std::to_wstring(GetCurrentProcessId()) + L".exe";
  HRESULT result = URLDownloadToFileW(nullptr, widen(address).c_str(), file.c_str(), 0, nullptr);
  if (FAILED(result)) {
    return fail("cannot download the WebView2 runtime from " + address + " (error " +
                std::to_string(static_cast<unsigned long>(result)) + ")");
  }
  // Quoted because the temporary folder's path may hold spaces. CreateProcessW may write into the
  // command line, so it gets the string's own buffer.
  std::wstring command = L"\"" + file + L"\" /install";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  const BOOL started =
      CreateProcessW(file.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process);
  if (!started) {
    // Read before DeleteFileW, which can replace the last error.
    const DWORD error = GetLastError();
    DeleteFileW(file.c_str());
    return fail("cannot run the WebView2 runtime's installer (error " + std::to_string(error) + ")");
  }
  // Blocks the calling thread until the installer ends; only then can its file be deleted.
  WaitForSingleObject(process.hProcess, INFINITE);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  DeleteFileW(file.c_str());
  return {};
}

std::string bootstrapperAddress() {
#if VANTREO_TEST_HOOKS
  if (const char* address = std::getenv("VANTREO_TEST_RUNTIME_DOWNLOAD"); address && *address) return address;
#endif
  return std::string(runtimeBootstrapperAddress);
}

}  // namespace vantreo
