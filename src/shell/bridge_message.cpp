#include "shell/bridge_message.hpp"

#include <cctype>
#include <exception>

#include "app/bridge_operations.hpp"

namespace vantreo {

Result<BridgeRequest> readBridgeRequest(const nlohmann::json& message) {
  if (!message.is_object()) return fail("malformed bridge message");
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

Result<std::optional<std::string>> runBridgeCall(App& app, const std::string& name, const nlohmann::json& args) {
  try {
    return callOperation(app, name, args);
  } catch (const std::exception& e) {
    return fail(name + " failed: " + e.what());
  } catch (...) {
    return fail(name + " failed");
  }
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
