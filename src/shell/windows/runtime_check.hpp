#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "state/error.hpp"

namespace vantreo {

// The oldest WebView2 runtime the program works with.
inline constexpr std::string_view minimumRuntimeVersion = "94.0.992.31";
// Microsoft's published link to the runtime's bootstrapper.
inline constexpr std::string_view runtimeBootstrapperAddress = "https://go.microsoft.com/fwlink/p/?LinkId=2124703";
inline constexpr std::string_view runtimeMissingError = "WebView2 runtime not installed";

// What the check asks of the system (the loader, a message box, the download); a fake in tests.
class RuntimeSystem {
 public:
  virtual ~RuntimeSystem() = default;
  virtual std::optional<std::string> installedVersion() = 0;
  // -1, 0, 1 as first is older, the same or newer; nothing when the versions cannot be compared.
  virtual std::optional<int> compareVersions(const std::string& first, const std::string& second) = 0;
  // Asks whether to download and install the runtime; true for yes.
  virtual bool askToInstall() = 0;
  // Downloads the bootstrapper from address and runs it to its end.
  virtual Result<void> downloadAndRun(const std::string& address) = 0;
};

// Before the window opens: the runtime is there in a version new enough, or the user is asked to
// install it (from bootstrapperAddress); the error runtimeMissingError when it is still missing.
Result<void> ensureWebViewRuntime(RuntimeSystem& system, std::string_view bootstrapperAddress);

// The system's side: WebView2Loader.dll, MessageBoxW titled "Missing Requirements",
// URLDownloadToFileW and the bootstrapper run to its end. In test builds
// VANTREO_TEST_RUNTIME_ANSWER ("yes"/"no") answers the box without showing it.
class WindowsRuntimeSystem : public RuntimeSystem {
 public:
  std::optional<std::string> installedVersion() override;
  std::optional<int> compareVersions(const std::string& first, const std::string& second) override;
  bool askToInstall() override;
  Result<void> downloadAndRun(const std::string& address) override;
};

// The bootstrapper's address: the constant, or VANTREO_TEST_RUNTIME_DOWNLOAD in test builds.
std::string bootstrapperAddress();

}  // namespace vantreo
