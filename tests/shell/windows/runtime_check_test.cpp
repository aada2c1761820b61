#include "shell/windows/runtime_check.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "shell/windows/webview2_loader.hpp"

namespace vantreo {
namespace {

// A computer with a given runtime, if any; the installer may bring one.
class FakeRuntimeSystem : public RuntimeSystem {
 public:
  std::optional<std::string> installed;
  // Left empty, downloadAndRun still reports success but installed stays as it was: an installer
  // that ran and brought nothing.
  std::optional<std::string> installerBrings;
  bool answerYes = false;
  bool asked = false;
  std::vector<std::string> downloads;

  std::optional<std::string> installedVersion() override { return installed; }
  std::optional<int> compareVersions(const std::string& first, const std::string& second) override {
    // Dotted numbers, part by part, as the loader compares them.
    auto parts = [](const std::string& text) {
      std::vector<long> numbers;
      std::size_t start = 0;
      while (start <= text.size()) {
        const auto dot = text.find('.', start);
        // After the last dot, dot is npos, and npos - start still exceeds what is left, so substr
        // takes the rest. An empty part makes stol throw instead of counting as zero.
        numbers.push_back(std::stol(text.substr(start, dot - start)));
        if (dot == std::string::npos) break;
        start = dot + 1;
      }
      return numbers;
    };
    const auto a = parts(first), b = parts(second);
    return a < b ? -1 : a > b ? 1 : 0;
  }
  bool askToInstall() override {
    asked = true;
    return answerYes;
  }
  Result<void> downloadAndRun(const std::string& address) override {
    downloads.push_back(address);
    if (installerBrings) installed = installerBrings;
    return {};
  }
};

TEST(RuntimeCheck, ARecentRuntimeGoesOnWithoutAskingAnOldOrMissingOneAsks) {
  const std::vector<std::pair<std::optional<std::string>, bool>> cases{
      {"94.0.992.31", true},  {"120.0.2210.91", true}, {"94.0.992.30", false},
      {"93.0.961.52", false}, {"94.0.1000.0", true},   {std::nullopt, false},
  };
  for (const auto& [installed, enough] : cases) {
    FakeRuntimeSystem system;
    system.installed = installed;
    const auto checked = ensureWebViewRuntime(system, "http://127.0.0.1/setup.exe");
    EXPECT_EQ(checked.has_value(), enough) << installed.value_or("none");
    EXPECT_EQ(system.asked, !enough) << installed.value_or("none");
    if (!enough) {
      EXPECT_EQ(checked.error().message, "WebView2 runtime not installed");
    }
    // answerYes stays false in these rows, so even the refused ones must end without a download.
    EXPECT_TRUE(system.downloads.empty());
  }
}

TEST(RuntimeCheck, YesDownloadsFromTheGivenAddressAndGoesOnOnlyIfTheRuntimeIsThereThen) {
  FakeRuntimeSystem installs;
  installs.answerYes = true;
  installs.installerBrings = "131.0.2903.70";
  // installed is empty until downloadAndRun sets it, so the check passes only if it looks for the
  // version again after the installer ran.
  EXPECT_TRUE(ensureWebViewRuntime(installs, "http://127.0.0.1:8000/setup.exe"));
  EXPECT_EQ(installs.downloads, std::vector<std::string>{"http://127.0.0.1:8000/setup.exe"});

  FakeRuntimeSystem stillMissing;
  stillMissing.answerYes = true;
  const auto checked = ensureWebViewRuntime(stillMissing, std::string(runtimeBootstrapperAddress));
  ASSERT_FALSE(checked);
  EXPECT_EQ(checked.error().message, "WebView2 runtime not installed");
  EXPECT_EQ(stillMissing.downloads, std::vector<std::string>{"https://go.microsoft.com/fwlink/p/?LinkId=2124703"});
}

// The real loader (WebView2Loader.dll beside the test program, when the build has the SDK):
// Wine has no runtime, and the loader's comparison is the one the check relies on.
TEST(RuntimeCheck, TheLoaderFindsNoRuntimeUnderWineAndComparesVersions) {
  const WebView2Loader& loader = WebView2Loader::load();
  if (!loader.module) GTEST_SKIP() << "WebView2Loader.dll is not beside the test program";
  EXPECT_EQ(loader.installedVersion(), std::nullopt);
  EXPECT_EQ(loader.compareVersions("94.0.992.31", "94.0.992.31"), 0);
  EXPECT_EQ(loader.compareVersions("94.0.992.30", "94.0.992.31"), -1);
  EXPECT_EQ(loader.compareVersions("120.0.2210.91", "94.0.992.31"), 1);
}

}  // namespace
}  // namespace vantreo
