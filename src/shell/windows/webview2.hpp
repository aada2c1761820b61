#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>

#include "shell/windows/web_view.hpp"
#include "state/error.hpp"

struct ICoreWebView2Controller;
struct ICoreWebView2;
struct ICoreWebView2Environment;

namespace vantreo {

// The WebView interface over Microsoft Edge WebView2, filling a parent window. Made, used and
// closed on the window's thread; its events go to the given WebViewEvents.
class WebView2View : public WebView {
 public:
  using Ready = std::function<void(Result<std::unique_ptr<WebView2View>>)>;
  // Starts the runtime with its user data in userDataFolder; ready gets the view (or why not)
  // once WebView2 has made it, from the window's message loop.
  static void create(HWND parent, const std::wstring& userDataFolder, WebViewEvents& events, Ready ready);
  ~WebView2View() override;

  // The parent window changed size or place, or got the focus.
  void fitTo(HWND parent);
  void parentMoved();
  void focus();

  void applySettings(const WebViewSettings& settings) override;
  void addScriptAtDocumentStart(std::string_view script) override;
  void addResourceFilter(std::string_view uriPattern) override;
  void navigate(std::string_view uri) override;
  void postJson(std::string_view json) override;
  void close() override;

  // F11 pressed while the page has the keyboard (WebView2 takes the keys from the window).
  std::function<void()> onF11;

 private:
  WebView2View(ICoreWebView2Environment* environment, ICoreWebView2Controller* controller, WebViewEvents& events);
  void connectEvents();

  ICoreWebView2Environment* environment;
  ICoreWebView2Controller* controller;
  ICoreWebView2* view = nullptr;
  WebViewEvents& events;
};

}  // namespace vantreo
