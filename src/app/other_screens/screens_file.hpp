#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "state/error.hpp"

namespace vantreo {

// The port other screens are served on until the operator picks another.
inline constexpr std::int64_t defaultScreensPort = 47100;

// The choices of the "Other screens" section, kept in screens.json beside the state file.
struct ScreensConfig {
  bool enabled = false;
  std::int64_t port = defaultScreensPort;
  std::string key;  // empty until serving is first switched on
  // The IP address the operator chose for the QR code; empty: the best one. Written only when
  // chosen, so a file without a choice keeps the form it always had.
  std::string address;
};

// Reads the file: nothing when it does not exist, an error when it cannot be read or is
// not a well-formed record (wrong types, a port out of range, a key not of the form
// newScreensKey() makes).
Result<std::optional<ScreensConfig>> readScreensConfig(const std::filesystem::path& path);
Result<ScreensConfig> parseScreensConfig(std::string_view text);

// Writes the record atomically, creating the folder when needed.
Result<void> writeScreensConfig(const std::filesystem::path& path, const ScreensConfig& config);

// A fresh key: 160 random bits as 40 lower-case hexadecimal digits, safe in a URL path.
std::string newScreensKey();

// True for a key as newScreensKey() makes them: exactly 40 of 0-9 a-f.
bool isScreensKey(std::string_view key);

// Refuses a port outside 1 to 65535 with a message the page shows.
Result<void> checkScreensPort(std::int64_t port);

}  // namespace vantreo
