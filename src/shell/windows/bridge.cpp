#include "shell/windows/bridge.hpp"

#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "shell/bridge_message.hpp"

namespace vantreo {
namespace {

// The page's way to the program: the web view's messages. The call id pairs an answer with its
// promise.
constexpr std::string_view sendToProgram = R"js(
  const port = window.chrome && window.chrome.webview;
  if (!port) return;
  const waiting = new Map();
  let lastId = 0;
  port.addEventListener('message', (event) => {
    const answer = event.data;
    const promise = answer && waiting.get(answer.id);
    if (!promise) return;
    waiting.delete(answer.id);
    if (typeof answer.error === 'string') promise.reject(new Error(answer.error));
    else promise.resolve(answer.result);
  });
  const send = (message) => new Promise((resolve, reject) => {
    const id = ++lastId;
    let text;
    try {
      text = JSON.stringify({ id, ...message });
    } catch (e) {
      reject(new Error('arguments cannot be sent: ' + e.message));
      return;
    }
    waiting.set(id, { resolve, reject });
    port.postMessage(text);
  });
)js";

// {"id", "result"} (no result for an operation without one) or {"id", "error"}.
std::string answerFrame(const std::string& id, const BridgeAnswer& answer) {
  if (!answer) return "{\"id\":" + id + ",\"error\":" + nlohmann::json(answer.error().message).dump() + "}";
  std::string frame = "{\"id\":" + id;
  if (*answer) frame += ",\"result\":" + **answer;
  return frame + "}";
}

}  // namespace

// Where answers go; cleared on the window thread when the web view goes.
struct Bridge::Target {
  WebView* view;
};

Bridge::Bridge(App& boundApp, std::shared_ptr<CallTracker> tracker, std::shared_ptr<WindowThread> windowThread, WebView& view,
               std::function<Result<void>(const std::string&)> opener)
    : app(boundApp),
      calls(std::move(tracker)),
      thread(std::move(windowThread)),
      target(std::make_shared<Target>(Target{&view})),
      openAddress(std::move(opener)) {}

Bridge::~Bridge() { detach(); }

std::string_view Bridge::script() {
  static const std::string script = pageBridgeScript(sendToProgram);
  return script;
}

void Bridge::detach() { target->view = nullptr; }

void Bridge::handle(std::string_view text) {
  if (!target->view) return;
  const nlohmann::json message = nlohmann::json::parse(text, nullptr, false);
  // Without an id there is no promise to settle.
  const auto id = message.is_object() ? message.find("id") : message.end();
  if (!message.is_object() || id == message.end() || !(id->is_number_integer() || id->is_string())) return;
  const std::string idText = id->dump();
  auto answerLater = [thread = thread, target = target, idText](const std::string&, BridgeAnswer answer) {
    thread->post([target, frame = answerFrame(idText, answer)] {
      if (target->view) target->view->postJson(frame);
    });
  };
  if (auto now = takeBridgeMessage(app, calls, message, openAddress, std::move(answerLater))) {
    target->view->postJson(answerFrame(idText, *now));
  }
}

}  // namespace vantreo
