#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "app/app.hpp"
#include "shell/call_tracker.hpp"
#include "state/error.hpp"

namespace vantreo {

// What the page sends through the bridge, in both shells: a call of a bound operation by name
// with its arguments (a JSON array, converted by callOperation), or an address for the browser.
struct BridgeCall {
  std::string name;
  nlohmann::json args;
};
struct BrowserRequest {
  std::string address;
};
using BridgeRequest = std::variant<BridgeCall, BrowserRequest>;

// Reads one message of the page ({"call": NAME, "args": [...]} or {"openInBrowser": ADDRESS}).
Result<BridgeRequest> readBridgeRequest(const nlohmann::json& message);

// The answer to one message: the JSON text of the result (nothing for an operation without
// one), or why it failed.
using BridgeAnswer = Result<std::optional<std::string>>;

// Runs a bound operation (see callOperation); an exception becomes the call's error.
BridgeAnswer runBridgeCall(App& app, const std::string& name, const nlohmann::json& args);

using AddressOpener = std::function<Result<void>(const std::string&)>;
// Gets a call's name and its answer on the call's own thread; takes them to the page's thread.
using CallAnswerSink = std::function<void(const std::string& name, BridgeAnswer answer)>;

// Takes one message of the page, on the page's thread. A malformed message, an address for the
// browser (given to openAddress only when it is an http(s) one) and a call whose thread cannot
// start are answered at once: that answer is returned. Any other call runs on a thread of its
// own, counted by calls while it runs, and its answer goes to deliver.
std::optional<BridgeAnswer> takeBridgeMessage(App& app, const std::shared_ptr<CallTracker>& calls,
                                              const nlohmann::json& message, const AddressOpener& openAddress,
                                              CallAnswerSink deliver);

// The script that defines window.vantreo for the page: App.<Name>(...args) and
// openInBrowser(url), each returning a promise. send is the shell's own part: script lines that
// define `send(message)`, which hands the message to the program and returns a promise of the
// answer (they may end the script early with `return` when there is no way to the program).
std::string pageBridgeScript(std::string_view send);

// True for an http or https address (the only kind the system browser is asked to open).
bool isWebAddress(std::string_view address);

}  // namespace vantreo
