#pragma once

// Test builds only: a web view that is a loopback TCP connection to a test harness, so that the
// real program runs where there is no WebView2 runtime (under Wine). See LoopbackWebView.
#if VANTREO_TEST_HOOKS

#include <windows.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "shell/windows/main_thread.hpp"
#include "shell/windows/web_view.hpp"
#include "state/error.hpp"

namespace vantreo {

// The address in VANTREO_TEST_WEBVIEW ("127.0.0.1:PORT"), when set.
std::optional<std::string> loopbackWebViewAddress();

// Carries what the shell asks of the view to the harness, and what the page does back, as JSON
// lines. To the harness: {"do":"settings",...}, {"do":"script","script"}, {"do":"filter","pattern"},
// {"do":"navigate","uri"}, {"do":"post","json"}, {"do":"close"}, and the answers
// {"do":"resource","id","status","reason","headers","body" (hex)} and {"do":"navigation","id","allow"}.
// From the harness: {"message":TEXT} (a bridge frame as the page posts it), {"resource":URI,"id"},
// {"navigation":URI,"id","user"}, {"newWindow":URI,"user"}, {"fullScreen":BOOL}. Events reach
// WebViewEvents on the window's thread; when the harness hangs up, the window is closed.
class LoopbackWebView : public WebView {
 public:
  static Result<std::unique_ptr<LoopbackWebView>> connect(const std::string& address, HWND window,
                                                         std::shared_ptr<WindowThread> windowThread,
                                                         WebViewEvents& events);
  ~LoopbackWebView() override;
  LoopbackWebView(const LoopbackWebView&) = delete;
  LoopbackWebView& operator=(const LoopbackWebView&) = delete;

  void applySettings(const WebViewSettings& settings) override;
  void addScriptAtDocumentStart(std::string_view script) override;
  void addResourceFilter(std::string_view uriPattern) override;
  void navigate(std::string_view uri) override;
  void postJson(std::string_view json) override;
  void close() override;

  struct Link;

 private:
  explicit LoopbackWebView(std::shared_ptr<Link> link);
  std::shared_ptr<Link> link;
  std::thread reader;
};

}  // namespace vantreo

#endif
