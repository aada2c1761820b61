/*
 * Turns JSON messages from the page into work for the program, and builds the script through which
 * the page sends them. A message is first parsed into a variant; a browser address is then
 * answered on the spot, while a call moves to a detached thread that hands its answer to deliver.
 * The tracker's begin and end bracket such a call, so that a wait at exit can see it.
 */
#include "shell/bridge_message.hpp"

#include <cctype>
#include <exception>
#include <system_error>
#include <thread>
#include <utility>

#include "app/bridge_operations.hpp"
#include "shell/test_trace.hpp"

namespace vantreo {
namespace {

// The page's only door to the program: any name is passed on, and the program refuses what it
// does not bind.
constexpr std::string_view pageObject = R"js(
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
)js";

}  // namespace

Result<BridgeRequest> readBridgeRequest(const nlohmann::json& message) {
  if (!message.is_object()) return fail("malformed bridge message");
  // This key wins when a message carries both kinds of request.
  if (auto url = message.find("openInBrowser"); url != message.end()) {
    if (!url->is_string()) return fail("the address must be a text");
    return BrowserRequest{url->get<std::string>()};
  }
  auto call = message.find("call");
  auto args = message.find("args");
  if (call == message.end() || !call->is_string() || args == message.end()) {
    return fail("malformed bridge message");
  }
  return BridgeCall{call->get<std::string>(), *args};
}

BridgeAnswer runBridgeCall(App& app, const std::string& name, const nlohmann::json& args) {
  try {
    return callOperation(app, name, args);
  } catch (const std::exception& e) {
    return fail(name + " failed: " + e.what());
  } catch (...) {
    return fail(name + " failed");
  }
}

std::optional<BridgeAnswer> takeBridgeMessage(App& app, const std::shared_ptr<CallTracker>& calls,
                                              const nlohmann::json& message, const AddressOpener& openAddress,
                                              CallAnswerSink deliver) {
  auto request = readBridgeRequest(message);
  if (!request) return std::unexpected(request.error());
  if (auto* browser = std::get_if<BrowserRequest>(&*request)) {
    if (!isWebAddress(browser->address)) return fail("only http and https addresses can be opened");
    if (auto opened = openAddress(browser->address); !opened) return std::unexpected(opened.error());
    return BridgeAnswer(std::optional<std::string>());
  }
  auto& call = std::get<BridgeCall>(*request);
  if (call.name == "GetState") {
    // Start-up moment for the benchmarks: only the first counts.
    static bool asked = false;
    if (!std::exchange(asked, true)) traceMoment("first-call GetState");
  }
  const AtClose kind = atClose(call.name);
  // Counted before the thread exists, so a call is never running uncounted; the catch below takes
  // the count back when no thread starts.
  calls->begin(kind);
  try {
    // app is held by reference and must outlive the call; calls is a shared_ptr copy, which keeps
    // the tracker alive until end has run.
    std::thread([&app, calls, kind, name = std::move(call.name), args = std::move(call.args),
                 deliver = std::move(deliver)] {
      // end follows deliver, so the call counts as running until its answer is handed over.
      deliver(name, runBridgeCall(app, name, args));
      calls->end(kind);
    }).detach();
  } catch (const std::system_error& e) {
    calls->end(kind);
    return fail(std::string("cannot start the call: ") + e.what());
  }
  return std::nullopt;
}

std::string pageBridgeScript(std::string_view send) {
  std::string script = "(() => {\n";
  // The shell's part goes first: a return in it leaves the function before window.vantreo is
  // defined.
  script += send;
  script += pageObject;
  return script + "})();\n";
}

bool isWebAddress(std::string_view address) {
  const auto colon = address.find(':');
  if (colon == std::string_view::npos) return false;
  std::string scheme;
  for (char c : address.substr(0, colon)) scheme += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return (scheme == "http" || scheme == "https") && address.substr(colon + 1).starts_with("//") &&
         address.size() > colon + 3;
}

}  // namespace vantreo
