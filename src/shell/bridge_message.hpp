#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "app/app.hpp"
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

// Runs a bound operation (see callOperation); an exception becomes the call's error.
Result<std::optional<std::string>> runBridgeCall(App& app, const std::string& name, const nlohmann::json& args);

// True for an http or https address (the only kind the system browser is asked to open).
bool isWebAddress(std::string_view address);

}  // namespace vantreo
