#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vantreo {

// The browser settings the shell chooses; release builds turn every one of them off.
struct WebViewSettings {
  bool contextMenus = false;
  bool devTools = false;
  bool statusBar = false;
  bool zoom = false;
  bool browserAcceleratorKeys = false;
};

// The answer to one resource request. The body stays valid for the program's life (the page's
// files are static data).
struct WebResponse {
  int status = 404;
  std::string reason;
  std::string headers;  // "Name: value" lines separated by "\r\n", Content-Type among them
  const unsigned char* body = nullptr;
  std::size_t size = 0;
};

// What the web view reports, on the window's thread.
class WebViewEvents {
 public:
  virtual ~WebViewEvents() = default;
  // A message the page posted as text.
  virtual void messageReceived(std::string_view text) = 0;
  // A request inside a filter added with addResourceFilter.
  virtual WebResponse resourceRequested(std::string_view uri) = 0;
  // A navigation of the view; false cancels it.
  virtual bool navigationStarting(std::string_view uri, bool userInitiated) = 0;
  // The page asked for a new window (a link with a target, window.open); never opened.
  virtual void newWindowRequested(std::string_view uri, bool userInitiated) = 0;
  // The page entered or left full screen (the Fullscreen API).
  virtual void fullScreenChanged(bool fullScreen) = 0;
};

// The little the shell asks of the web view (WebView2 in the program, a fake in the tests).
// Called on the window's thread only.
class WebView {
 public:
  virtual ~WebView() = default;
  virtual void applySettings(const WebViewSettings& settings) = 0;
  // A script run in every document before the page's own scripts.
  virtual void addScriptAtDocumentStart(std::string_view script) = 0;
  // Requests matching the pattern (a "*" wildcard) go to WebViewEvents::resourceRequested.
  virtual void addResourceFilter(std::string_view uriPattern) = 0;
  virtual void navigate(std::string_view uri) = 0;
  // Posts a JSON value to the page (it arrives as the data of a message event).
  virtual void postJson(std::string_view json) = 0;
  virtual void close() = 0;
};

}  // namespace vantreo
