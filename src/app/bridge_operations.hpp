#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/app.hpp"
#include "state/error.hpp"

namespace vantreo {

// The names of the operations the page can call, in the order of the bridge table.
std::span<const std::string_view> operationNames();

// What closing the window does with a call still running: a call that may be writing the state
// file, a configuration or a preset finishes first; any other is abandoned, so that a call stuck
// in the file system cannot keep a windowless program alive. Unknown names are abandoned.
enum class AtClose { Abandon, Finish };
AtClose atClose(std::string_view name);

// Runs the named operation with the page's arguments (a JSON array, in table order).
// Arguments are converted strictly; when one does not fit, or the count is wrong, or the
// name is not a bound operation, the call fails without running anything. The answer is
// the JSON text of the result's JSON form, or nothing for an operation without one.
Result<std::optional<std::string>> callOperation(App& app, std::string_view name, const nlohmann::json& args);

}  // namespace vantreo
