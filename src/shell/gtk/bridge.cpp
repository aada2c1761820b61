#include "shell/gtk/bridge.hpp"

#include <exception>
#include <system_error>
#include <memory>
#include <optional>
#include <thread>
#include <functional>
#include <utility>
#include <variant>

#include <nlohmann/json.hpp>

#include "app/bridge_operations.hpp"
#include "shell/bridge_message.hpp"
#include "shell/gtk/glib_ptr.hpp"
#include "shell/gtk/main_thread.hpp"
#include "shell/test_trace.hpp"

namespace vantreo {
namespace {

constexpr const char* handlerName = "vantreo";

// The page's only door to the program: window.vantreo.App.<Name>(...args) returns a
// promise; any name is passed on, and the program refuses what it does not bind.
constexpr const char* bridgeScript = R"js(
(() => {
  const port = window.webkit.messageHandlers.vantreo;
  const decoder = new TextDecoder();
  const send = (message) => {
    let text;
    try {
      text = JSON.stringify(message);
    } catch (e) {
      return Promise.reject(new Error('arguments cannot be sent: ' + e.message));
    }
    // Answers come as UTF-8 JSON text in an ArrayBuffer: far cheaper to hand over than a
    // structured value or a string, for a GetState of a thousand events.
    return port.postMessage(text).then((answer) => (typeof answer === 'string' ? JSON.parse(answer) : answer));
  };
  const App = new Proxy(Object.create(null), {
    get(_, name) {
      if (typeof name !== 'string' || name === 'then') return undefined;
      return (...args) => send({ call: name, args });
    },
  });
  const openInBrowser = (url) => send({ openInBrowser: String(url) });
  Object.defineProperty(window, 'vantreo', {
    value: Object.freeze({ App, openInBrowser }),
    enumerable: true,
  });
})();
)js";

using ReplyPtr = BoxedPtr<WebKitScriptMessageReply, webkit_script_message_reply_unref>;

// A call waiting for its answer. Created, answered and released on the main thread only.
struct PendingReply {
  ReplyPtr reply;
  GObjectPtr<JSCContext> context;

  // text: the JSON form of the answer, or nothing for an operation without a result.
  void returnJson(std::optional<std::string> text) {
    GObjectPtr<JSCValue> result;
    if (text) {
      result = adopt(jsc_value_new_string(context.get(), text->c_str()));
    } else {
      result = adopt(jsc_value_new_undefined(context.get()));
    }
    webkit_script_message_reply_return_value(reply.get(), result.get());
  }

  void returnError(const std::string& message) {
    webkit_script_message_reply_return_error_message(reply.get(), message.c_str());
  }
};

// Start-up moments for the benchmarks: only the first of each counts.
void traceFirst(bool& seen, const char* what) {
  if (!std::exchange(seen, true)) traceMoment(what);
}

// Runs on a thread of its own; the answer goes back to the main thread.
void runCall(App& app, std::shared_ptr<CallTracker> calls, AtClose kind, std::string name,
             nlohmann::json arguments, std::shared_ptr<PendingReply> pending) {
  Result<std::optional<std::string>> answer = runBridgeCall(app, name, arguments);
  // The reply and its context are released on the main thread, where they belong.
  postToMain([answer = std::move(answer), pending = std::move(pending), name = std::move(name)]() mutable {
    if (answer) {
      pending->returnJson(std::move(*answer));
      if (name == "GetState") {
        static bool answered = false;
        traceFirst(answered, "first-answer GetState");
      }
    } else {
      pending->returnError(answer.error().message);
    }
  });
  calls->end(kind);
}

}  // namespace

void Bridge::attach(WebKitUserContentManager* content) {
  webkit_user_content_manager_register_script_message_handler_with_reply(content, handlerName, nullptr);
  g_signal_connect(content, "script-message-with-reply-received::vantreo", G_CALLBACK(onMessage), this);
  BoxedPtr<WebKitUserScript, webkit_user_script_unref> script(
      webkit_user_script_new(bridgeScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
  webkit_user_content_manager_add_script(content, script.get());
}

gboolean Bridge::onMessage(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                           gpointer self) {
  static_cast<Bridge*>(self)->handle(message, reply);
  return TRUE;
}

void Bridge::handle(JSCValue* message, WebKitScriptMessageReply* reply) {
  auto pending = std::make_unique<PendingReply>();
  pending->reply.reset(webkit_script_message_reply_ref(reply));
  pending->context = retain(jsc_value_get_context(message));

  nlohmann::json parsed;
  if (jsc_value_is_string(message)) {
    parsed = nlohmann::json::parse(takeString(jsc_value_to_string(message)), nullptr, false);
  }
  auto request = readBridgeRequest(parsed);
  if (!request) {
    pending->returnError(request.error().message);
    return;
  }
  if (auto* browser = std::get_if<BrowserRequest>(&*request)) {
    if (auto opened = openAddress(browser->address)) {
      pending->returnJson(std::nullopt);
    } else {
      pending->returnError(opened.error().message);
    }
    return;
  }
  auto& call = std::get<BridgeCall>(*request);

  auto shared = std::shared_ptr<PendingReply>(std::move(pending));
  std::string name = std::move(call.name);
  if (name == "GetState") {
    static bool asked = false;
    traceFirst(asked, "first-call GetState");
  }
  const AtClose kind = atClose(name);
  calls->begin(kind);
  try {
    std::thread(runCall, std::ref(app), calls, kind, std::move(name), std::move(call.args), shared).detach();
  } catch (const std::system_error& e) {
    calls->end(kind);
    shared->returnError(std::string("cannot start the call: ") + e.what());
  }
}

}  // namespace vantreo
