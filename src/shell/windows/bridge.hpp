#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "app/app.hpp"
#include "shell/call_tracker.hpp"
#include "shell/windows/main_thread.hpp"
#include "shell/windows/web_view.hpp"

namespace vantreo {

// Connects the page's window.vantreo object to App over the web view's messages: the page
// sends {"id", "call", "args"} (or {"id", "openInBrowser"}) as text; each call runs on a thread
// of its own and its answer, {"id", "result"} or {"id", "error"}, is posted back to the page
// on the window's thread. The tracker is shared with the calls: an abandoned call may outlive
// the bridge, and so is the window thread (posting to an ended one drops the answer).
class Bridge {
 public:
  // openAddress opens an http(s) address in the system browser (window thread).
  Bridge(App& boundApp, std::shared_ptr<CallTracker> tracker, std::shared_ptr<WindowThread> windowThread, WebView& view,
         std::function<Result<void>(const std::string&)> opener);
  ~Bridge();
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

  // The script that defines window.vantreo; run in every document before the page's scripts.
  static std::string_view script();

  // One message from the page (window thread).
  void handle(std::string_view text);

  // The web view is going: answers still to come are dropped (window thread).
  void detach();

 private:
  struct Target;
  App& app;
  std::shared_ptr<CallTracker> calls;
  std::shared_ptr<WindowThread> thread;
  std::shared_ptr<Target> target;
  std::function<Result<void>(const std::string&)> openAddress;
};

}  // namespace vantreo
