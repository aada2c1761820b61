#pragma once

#include <windows.h>

#include <optional>
#include <string>

namespace vantreo {

// WebView2Loader.dll, loaded from beside the program at run time (MinGW cannot link the
// loader statically). Its functions stay null when the file is missing.
struct WebView2Loader {
  using GetVersion = HRESULT(STDAPICALLTYPE*)(PCWSTR browserFolder, LPWSTR* version);
  using Compare = HRESULT(STDAPICALLTYPE*)(PCWSTR first, PCWSTR second, int* result);
  using CreateEnvironment = HRESULT(STDAPICALLTYPE*)(PCWSTR browserFolder, PCWSTR userDataFolder, void* options,
                                                     void* completed);

  HMODULE module = nullptr;
  GetVersion getVersion = nullptr;
  Compare compare = nullptr;
  CreateEnvironment createEnvironment = nullptr;

  // The loader beside the program file (never one found on the search path).
  static const WebView2Loader& load();

  // The installed runtime's version ("120.0.2210.91"), or nothing when none is installed or
  // the loader is missing.
  std::optional<std::string> installedVersion() const;
  // -1, 0 or 1 as first is older, the same or newer than second; nothing on bad input.
  std::optional<int> compareVersions(const std::string& first, const std::string& second) const;
};

}  // namespace vantreo
