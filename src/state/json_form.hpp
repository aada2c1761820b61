#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "state/error.hpp"
#include "state/records.hpp"

// JSON forms of the records: a strict reader, and the JSON text in the exact written form or compact.
namespace vantreo {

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

// How a record is written. Indented is the written form of the files: two-space indentation,
// [] and {} when empty, no line break after the final brace. Compact has no space or line
// break between tokens (the bridge's answers). Both write integers without fraction, floats in the
// shortest form that reads back to the same number (8, 1.15, -0.0), keys in record order, and
// escape U+2028, U+2029 and control characters; bytes that are not UTF-8 become \ufffd.
enum class JsonStyle { Indented, Compact };

// The JSON text of a record. Fails only for a float that JSON cannot hold (NaN, infinity).
Result<std::string> serialize(const AppState& value, JsonStyle style = JsonStyle::Indented);
Result<std::string> serialize(const EventPack& value, JsonStyle style = JsonStyle::Indented);
Result<std::string> serialize(const Settings& value, JsonStyle style = JsonStyle::Indented);
Result<std::string> serialize(const CurrentState& value, JsonStyle style = JsonStyle::Indented);
Result<std::string> serialize(const DisplayEvent& value, JsonStyle style = JsonStyle::Indented);
// A list of texts, e.g. names.
std::string serialize(const std::vector<std::string>& texts, JsonStyle style = JsonStyle::Indented);

// One text as a JSON string, escaped as in the records.
std::string jsonString(std::string_view text);

// The float text of the written form (shortest round-trip; "8", "1.15", "1e+21" style for huge;
// "-0.0" for negative zero).
std::string formatFloat(double value);

}  // namespace vantreo
