#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "shell/windows/bridge.hpp"
#include "shell/windows/web_view.hpp"
#include "state/error.hpp"

namespace vantreo {

// The settings of this build: developer tools and the context menu in debug builds only.
WebViewSettings shellWebViewSettings(bool debugBuild);

// Shows the program's page in a web view and keeps it there: the page's files from memory,
// the bridge, and no navigation away (http and https addresses the user followed go to the
// system browser, anything else is refused).
class PageHost : public WebViewEvents {
 public:
  PageHost(WebView& view, Bridge& bridge, std::function<Result<void>(const std::string&)> opener,
           std::function<void(bool)> fullScreen);

  // Applies the settings, installs the bridge and the page's requests, opens the page.
  void start(const WebViewSettings& settings);

  void messageReceived(std::string_view text) override;
  WebResponse resourceRequested(std::string_view uri) override;
  bool navigationStarting(std::string_view uri, bool userInitiated) override;
  void newWindowRequested(std::string_view uri, bool userInitiated) override;
  void fullScreenChanged(bool fullScreen) override;

 private:
  void sendToBrowser(std::string_view uri, bool userInitiated);

  WebView& view;
  Bridge& bridge;
  std::function<Result<void>(const std::string&)> openAddress;
  std::function<void(bool)> onFullScreen;
};

}  // namespace vantreo
