#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>

#include "app/app.hpp"
#include "shell/call_tracker.hpp"

namespace vantreo {

// Connects the page's window.vantreo object to App: each call runs the named
// operation on a thread of its own and settles the page's promise on the main thread.
// The tracker is shared with the calls: an abandoned call may outlive the bridge.
class Bridge {
 public:
  // openAddress opens an http(s) address in the system browser (main thread only).
  Bridge(App& boundApp, std::shared_ptr<CallTracker> tracker, std::function<Result<void>(const std::string&)> opener)
      : app(boundApp), calls(std::move(tracker)), openAddress(std::move(opener)) {}
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

  // Installs the message handler and the script that defines window.vantreo.
  void attach(WebKitUserContentManager* content);

 private:
  static gboolean onMessage(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                            gpointer self);
  void handle(JSCValue* message, WebKitScriptMessageReply* reply);

  App& app;
  std::shared_ptr<CallTracker> calls;
  std::function<Result<void>(const std::string&)> openAddress;
};

}  // namespace vantreo
