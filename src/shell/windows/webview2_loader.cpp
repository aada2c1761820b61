/*
 * Loads the WebView2 loader library once and looks up its functions, then wraps the version
 * queries so that a missing function or a failed call gives an empty optional.
 */
#include "shell/windows/webview2_loader.hpp"

#include <combaseapi.h>

#include <filesystem>

#include "shell/windows/wide.hpp"

namespace vantreo {

const WebView2Loader& WebView2Loader::load() {
  // Runs on the first call only; a failed load is kept too and not tried again in this process.
  static const WebView2Loader loader = [] {
    WebView2Loader made;
    std::wstring self(MAX_PATH, L'\0');
    const DWORD size = GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
    self.resize(size);
    const auto path = std::filesystem::path(self).parent_path() / L"WebView2Loader.dll";
    // With a full path, this flag makes the library's own dependencies resolve from its folder
    // first.
    made.module = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (made.module) {
      made.getVersion = reinterpret_cast<GetVersion>(
          reinterpret_cast<void*>(GetProcAddress(made.module, "GetAvailableCoreWebView2BrowserVersionString")));
      made.compare = reinterpret_cast<Compare>(
          reinterpret_cast<void*>(GetProcAddress(made.module, "CompareBrowserVersions")));
      made.createEnvironment = reinterpret_cast<CreateEnvironment>(
          reinterpret_cast<void*>(GetProcAddress(made.module, "CreateCoreWebView2EnvironmentWithOptions")));
    }
    return made;
  }();
  return loader;
}

std::optional<std::string> WebView2Loader::installedVersion() const {
  if (!getVersion) return std::nullopt;
  LPWSTR version = nullptr;
  const HRESULT result = getVersion(nullptr, &version);
  if (FAILED(result) || !version) return std::nullopt;
  std::string text = narrow(version);
  // The call allocated this string for its caller, so it is freed here, after narrow has made a
  // copy.
  CoTaskMemFree(version);
  return text;
}

std::optional<int> WebView2Loader::compareVersions(const std::string& first, const std::string& second) const {
  if (!compare) return std::nullopt;
  int order = 0;
  if (FAILED(compare(widen(first).c_str(), widen(second).c_str(), &order))) return std::nullopt;
  // Only the sign counts: -5 would become -1 and 7 would become 1.
  return order < 0 ? -1 : order > 0 ? 1 : 0;
}

}  // namespace vantreo
