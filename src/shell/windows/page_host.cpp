/*
 * Connects the web view's events to the bridge, the page's files and the system browser. start
 * sets the view up, and the view then calls back here. Navigations and new windows share
 * sendToBrowser, which decides whether an address leaves the program.
 */
#include "shell/windows/page_host.hpp"

#include <iostream>
#include <utility>

#include "shell/bridge_message.hpp"
#include "shell/windows/page_scheme.hpp"

namespace vantreo {

WebViewSettings shellWebViewSettings(bool debugBuild) {
  WebViewSettings settings;
  settings.contextMenus = debugBuild;
  settings.devTools = debugBuild;
  return settings;
}

// The view and the bridge are held by reference, so both must outlive this object.
PageHost::PageHost(WebView& shown, Bridge& pageBridge, std::function<Result<void>(const std::string&)> opener,
                   std::function<void(bool)> fullScreen)
    : view(shown), bridge(pageBridge), openAddress(std::move(opener)), onFullScreen(std::move(fullScreen)) {}

void PageHost::start(const WebViewSettings& settings) {
  view.applySettings(settings);
  view.addScriptAtDocumentStart(Bridge::script());
  // The script and the filter must be in place before navigate, or the first document would load
  // without the bridge and its request would not be answered here.
  view.addResourceFilter(pageRequestFilter);
  view.navigate(pageAddress);
}

void PageHost::messageReceived(std::string_view text) { bridge.handle(text); }

WebResponse PageHost::resourceRequested(std::string_view uri) { return answerPageRequest(uri); }

bool PageHost::navigationStarting(std::string_view uri, bool userInitiated) {
  if (isPageAddress(uri)) return true;
  sendToBrowser(uri, userInitiated);
  return false;
}

void PageHost::newWindowRequested(std::string_view uri, bool userInitiated) { sendToBrowser(uri, userInitiated); }

void PageHost::fullScreenChanged(bool fullScreen) {
  if (onFullScreen) onFullScreen(fullScreen);
}

void PageHost::sendToBrowser(std::string_view uri, bool userInitiated) {
  // Only an address the user followed; a script cannot open browser windows on its own.
  if (!userInitiated || !isWebAddress(uri) || isPageAddress(uri)) return;
  // A browser that does not open is only logged; the page is not told.
  if (auto opened = openAddress(std::string(uri)); !opened) {
    std::cerr << "vantreo: " << opened.error().message << '\n';
  }
}

}  // namespace vantreo
