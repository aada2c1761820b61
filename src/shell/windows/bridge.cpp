#include "shell/windows/bridge.hpp"

#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <variant>

#include <nlohmann/json.hpp>

#include "app/bridge_operations.hpp"
#include "shell/bridge_message.hpp"

namespace vantreo {
namespace {

// The page's only door to the program: window.vantreo.App.<Name>(...args) returns a promise;
// any name is passed on, and the program refuses what it does not bind. The call id pairs an
// answer with its promise.
constexpr std::string_view bridgeScript = R"js(
(() => {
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

std::string answerFrame(const std::string& id, const std::optional<std::string>& result) {
  std::string frame = "{\"id\":" + id;
  if (result) frame += ",\"result\":" + *result;
  return frame + "}";
}

std::string errorFrame(const std::string& id, const std::string& message) {
  return "{\"id\":" + id + ",\"error\":" + nlohmann::json(message).dump() + "}";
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

std::string_view Bridge::script() { return bridgeScript; }

void Bridge::detach() { target->view = nullptr; }

void Bridge::handle(std::string_view text) {
  if (!target->view) return;
  const nlohmann::json message = nlohmann::json::parse(text, nullptr, false);
  // Without an id there is no promise to settle.
  const auto id = message.is_object() ? message.find("id") : message.end();
  if (!message.is_object() || id == message.end() || !(id->is_number_integer() || id->is_string())) return;
  const std::string idText = id->dump();
  auto request = readBridgeRequest(message);
  if (!request) {
    target->view->postJson(errorFrame(idText, request.error().message));
    return;
  }
  if (auto* browser = std::get_if<BrowserRequest>(&*request)) {
    auto opened = isWebAddress(browser->address) ? openAddress(browser->address)
                                                 : fail("only http and https addresses can be opened");
    target->view->postJson(opened ? answerFrame(idText, std::nullopt) : errorFrame(idText, opened.error().message));
    return;
  }
  auto& call = std::get<BridgeCall>(*request);
  const AtClose kind = atClose(call.name);
  calls->begin(kind);
  auto run = [&app = app, calls = calls, kind, thread = thread, target = target, idText, name = std::move(call.name),
              args = std::move(call.args)] {
    auto answer = runBridgeCall(app, name, args);
    std::string frame = answer ? answerFrame(idText, *answer) : errorFrame(idText, answer.error().message);
    thread->post([target, frame = std::move(frame)] {
      if (target->view) target->view->postJson(frame);
    });
    calls->end(kind);
  };
  try {
    std::thread(std::move(run)).detach();
  } catch (const std::system_error& e) {
    calls->end(kind);
    target->view->postJson(errorFrame(idText, std::string("cannot start the call: ") + e.what()));
  }
}

}  // namespace vantreo
