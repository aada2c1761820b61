/*
 * Carries the screens settings between JSON text and a ScreensConfig, and makes and checks the
 * key. Reading runs the file's text through parseScreensConfig, which stops at the first problem,
 * so a caller gets a fully checked config or an error. Writing checks nothing, so callers have to
 * pass values the parser will accept.
 */
#include "app/other_screens/screens_file.hpp"

#include <array>
#include <random>

#include <nlohmann/json.hpp>

#include "state/files.hpp"

namespace vantreo {

namespace {

// 160 random bits, four to a digit.
constexpr std::size_t keyDigits = 40;

}  // namespace

bool isScreensKey(std::string_view key) {
  if (key.size() != keyDigits) return false;
  for (const char c : key) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

namespace {

// An IP address as the computer lists its own (the QR code must hold the address).
bool isIpText(std::string_view ip) {
  // 45 characters is the longest text form of an IPv6 address, one ending in a dotted IPv4 part. A
  // zone such as "%eth0" is refused by its characters.
  if (ip.empty() || ip.size() > 45) return false;
  for (const char c : ip) {
    const bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == '.' || c == ':';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

Result<void> checkScreensPort(std::int64_t port) {
  if (port < 1 || port > 65535) return fail("the port must be a whole number from 1 to 65535");
  return {};
}

Result<ScreensConfig> parseScreensConfig(std::string_view text) {
  // The false turns exceptions off: malformed text comes back as a discarded value.
  const auto json = nlohmann::json::parse(text, nullptr, false);
  if (json.is_discarded()) return fail("not valid JSON");
  if (!json.is_object()) return fail("not a JSON object");
  ScreensConfig config;
  const auto enabled = json.find("enabled");
  if (enabled == json.end() || !enabled->is_boolean()) return fail("\"enabled\" must be true or false");
  config.enabled = enabled->get<bool>();
  const auto port = json.find("port");
  if (port == json.end() || !port->is_number_integer()) return fail("\"port\" must be a whole number");
  // An unsigned value above 65535 becomes 0, which the check below refuses, so a number too large
  // for int64_t is never converted.
  config.port = port->is_number_unsigned() && port->get<std::uint64_t>() > 65535 ? 0 : port->get<std::int64_t>();
  if (auto ok = checkScreensPort(config.port); !ok) return std::unexpected(ok.error());
  const auto key = json.find("key");
  if (key == json.end() || !key->is_string()) return fail("\"key\" must be a text");
  config.key = key->get<std::string>();
  // An empty key is allowed while serving was never switched on.
  if (!config.key.empty() && !isScreensKey(config.key)) return fail("\"key\" is not a valid key");
  if (config.enabled && config.key.empty()) return fail("\"key\" is missing");
  // The field may be absent, but an empty text is an error, which is why the writer leaves it out.
  if (const auto address = json.find("address"); address != json.end()) {
    if (!address->is_string() || !isIpText(address->get_ref<const std::string&>())) {
      return fail("\"address\" must be an IP address");
    }
    config.address = address->get<std::string>();
  }
  return config;
}

Result<std::optional<ScreensConfig>> readScreensConfig(const std::filesystem::path& path) {
  std::error_code error;
  // Only a definite "not there" gives the empty result. When the lookup itself fails, readFile
  // goes on to report the cause.
  if (!std::filesystem::exists(path, error) && !error) return std::optional<ScreensConfig>();
  auto text = readFile(path);
  if (!text) return std::unexpected(text.error());
  auto config = parseScreensConfig(*text);
  if (!config) return fail(path.string() + ": " + config.error().message);
  return std::optional<ScreensConfig>(std::move(*config));
}

Result<void> writeScreensConfig(const std::filesystem::path& path, const ScreensConfig& config) {
  if (auto made = makeDirectories(path.parent_path()); !made) return made;
  // Keeps the fields in the order they are added; the plain json type would sort them by name.
  nlohmann::ordered_json json;
  json["enabled"] = config.enabled;
  json["port"] = config.port;
  json["key"] = config.key;
  if (!config.address.empty()) json["address"] = config.address;
  return writeFileAtomically(path, json.dump(2) + "\n");
}

std::string newScreensKey() {
  std::random_device random;
  static constexpr char digits[] = "0123456789abcdef";
  std::string key;
  // 5 draws of 32 bits: 160 bits.
  for (std::size_t i = 0; i < keyDigits / 8; ++i) {
    std::uint32_t bits = random();
    for (int j = 0; j < 8; ++j) {
      // Takes the lowest four bits first: 0x1A3 gives "3a100000".
      key += digits[bits & 0xF];
      bits >>= 4;
    }
  }
  return key;
}

}  // namespace vantreo
