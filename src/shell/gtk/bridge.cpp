/*
 * Carries calls from the page to App and their answers back, over WebKit's script messages with
 * reply. attach() registers the handler and injects the page's script; a message then passes
 * through onMessage() to handle(), which hands the parsed call to takeBridgeMessage(). The answer
 * comes back either at once or later through a callback that posts to the main thread. Both ways
 * end in the same PendingReply, which keeps WebKit's reply alive in the meantime.
 */
#include "shell/gtk/bridge.hpp"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "shell/bridge_message.hpp"
#include "shell/gtk/glib_ptr.hpp"
#include "shell/gtk/main_thread.hpp"
#include "shell/test_trace.hpp"

namespace vantreo {
namespace {

// Also spelled out in sendToProgram (messageHandlers.vantreo) and in the signal name in attach();
// all three must agree, or messages never arrive.
constexpr const char* handlerName = "vantreo";

// The page's way to the program: the message handler, whose reply settles the promise.
constexpr std::string_view sendToProgram = R"js(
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
)js";

using ReplyPtr = BoxedPtr<WebKitScriptMessageReply, webkit_script_message_reply_unref>;

// A call waiting for its answer. Created, answered and released on the main thread only.
struct PendingReply {
  ReplyPtr reply;
  // Needed to create the answer's JavaScript value, possibly long after the message itself is
  // gone.
  GObjectPtr<JSCContext> context;

  // text: the JSON form of the answer, or nothing for an operation without a result.
  void returnJson(std::optional<std::string> text) {
    GObjectPtr<JSCValue> result;
    if (text) {
      // A string answer is what makes the page's send() run JSON.parse; undefined passes through
      // it unchanged.
      result = adopt(jsc_value_new_string(context.get(), text->c_str()));
    } else {
      result = adopt(jsc_value_new_undefined(context.get()));
    }
    webkit_script_message_reply_return_value(reply.get(), result.get());
  }

  void returnError(const std::string& message) {
    webkit_script_message_reply_return_error_message(reply.get(), message.c_str());
  }

  // given tests for success, not for text: an operation without a result is a success holding
  // nothing, and resolves the promise with undefined.
  void answer(BridgeAnswer given) {
    if (given) {
      returnJson(std::move(*given));
    } else {
      returnError(given.error().message);
    }
  }
};

}  // namespace

// Must run before the page loads, as the script only enters documents started afterwards. The
// signal keeps a plain pointer to this Bridge and is not disconnected here, so the Bridge has to
// outlive the content manager's messages.
void Bridge::attach(WebKitUserContentManager* content) {
  webkit_user_content_manager_register_script_message_handler_with_reply(content, handlerName, nullptr);
  g_signal_connect(content, "script-message-with-reply-received::vantreo", G_CALLBACK(onMessage), this);
  const std::string bridgeScript = pageBridgeScript(sendToProgram);
  // Top frame only, so embedded frames get no bridge; at document start, so that it is there
  // before the page's own scripts run.
  BoxedPtr<WebKitUserScript, webkit_user_script_unref> script(
      webkit_user_script_new(bridgeScript.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
  webkit_user_content_manager_add_script(content, script.get());
}

// TRUE tells WebKit that the reply is taken care of, even if it is settled after this returns.
gboolean Bridge::onMessage(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                           gpointer self) {
  static_cast<Bridge*>(self)->handle(message, reply);
  return TRUE;
}

void Bridge::handle(JSCValue* message, WebKitScriptMessageReply* reply) {
  // The reply and its context are released on the main thread, where they belong.
  auto pending = std::make_shared<PendingReply>();
  // WebKit's own reference covers just the signal; a later answer needs one of its own.
  pending->reply.reset(webkit_script_message_reply_ref(reply));
  pending->context = retain(jsc_value_get_context(message));

  // A message that is not a string leaves this null, and malformed JSON gives a discarded value
  // instead of an exception, which must not pass through GLib's C frames. takeBridgeMessage() gets
  // either as it is.
  nlohmann::json parsed;
  if (jsc_value_is_string(message)) {
    parsed = nlohmann::json::parse(takeString(jsc_value_to_string(message)), nullptr, false);
  }
  // pending is moved on rather than copied, so the calling thread keeps no reference that could
  // release WebKit's objects there. The callback therefore works only once.
  auto answerLater = [pending](const std::string& name, BridgeAnswer answer) mutable {
    postToMain([answer = std::move(answer), pending = std::move(pending), name]() mutable {
      pending->answer(std::move(answer));
      if (name == "GetState") {
        // Start-up moment for the benchmarks: only the first counts.
        static bool answered = false;
        if (!std::exchange(answered, true)) traceMoment("first-answer GetState");
      }
    });
  };
  // A value here is the answer itself; without one, answerLater delivers it.
  if (auto now = takeBridgeMessage(app, calls, parsed, openAddress, std::move(answerLater))) {
    pending->answer(std::move(*now));
  }
}

}  // namespace vantreo
