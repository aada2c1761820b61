#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "state/error.hpp"
#include "state/records.hpp"

// JSON forms of the records: keys in record order, a strict reader, and the exact written form.
namespace vantreo {

// JSON values with keys in record order (what the bridge sends to the page).
nlohmann::ordered_json toJson(const Event& value);
nlohmann::ordered_json toJson(const DisplayEvent& value);
nlohmann::ordered_json toJson(const ColorSettings& value);
nlohmann::ordered_json toJson(const FontSizeSettings& value);
nlohmann::ordered_json toJson(const HighlightRule& value);
nlohmann::ordered_json toJson(const HighlightSettings& value);
nlohmann::ordered_json toJson(const Settings& value);
nlohmann::ordered_json toJson(const AppState& value);
nlohmann::ordered_json toJson(const CurrentState& value);
nlohmann::ordered_json toJson(const EventPack& value);

// Strict readers. A value of the wrong type anywhere rejects the whole record;
// null leaves a field at its zero value; unknown keys are ignored; missing keys stay zero.
// An int64 field takes only JSON integers that fit (no 1.5, no "3", no 1e20).
// The JSON value may be an ordered_json or a json.
Result<Event> eventFromJson(const nlohmann::json& value);
Result<Settings> settingsFromJson(const nlohmann::json& value);
Result<AppState> appStateFromJson(const nlohmann::json& value);
Result<EventPack> eventPackFromJson(const nlohmann::json& value);

// Parses a file's text. Errors are short lower-case texts without the library's prefix,
// e.g. "parse error at line 1, column 1: syntax error while parsing value - ...".
Result<nlohmann::json> parseJsonText(std::string_view text);
Result<AppState> parseAppState(std::string_view text);
Result<EventPack> parseEventPack(std::string_view text);
Result<Settings> parseSettings(std::string_view text);

// The written form: two-space indentation, [] and {} when empty, integers without fraction,
// floats in the shortest form that reads back to the same number (8, 1.15), no line break
// after the final brace. Fails only for a float that JSON cannot hold (NaN, infinity).
Result<std::string> writeJson(const nlohmann::ordered_json& value);

// Same text as writeJson(toJson(value)), written straight from the record:
// the bodies of the state file, configurations and presets.
Result<std::string> serialize(const AppState& value);
Result<std::string> serialize(const EventPack& value);
Result<std::string> serialize(const Settings& value);

// The float text of the written form (shortest round-trip; "8", "1.15", "1e+21" style for huge).
std::string formatFloat(double value);

}  // namespace vantreo
