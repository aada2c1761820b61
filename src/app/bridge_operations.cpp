/*
 * Turns an operation name and a JSON argument list from the page into a call on App, and the
 * result into JSON text. callOperation finds the row in the table, checks the argument count and
 * runs the row's function pointer, an instance of invoke made for that method. invoke converts the
 * arguments with fromArgument, makes the call when they all fit, and passes a result through
 * answerOf to the matching toAnswer overload. An operation with a new parameter or result type
 * therefore needs a converter or an overload as well as a row.
 */
#include "app/bridge_operations.hpp"

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "state/json_form.hpp"
#include "state/quote.hpp"

namespace vantreo {
namespace {

using json = nlohmann::json;
using Answer = Result<std::optional<std::string>>;

// Words a refused value for the converters' messages. 2.5 is a number with a fraction, 5.0 one
// written with a decimal point, and 1e300 lies beyond 9223372036854775808, which is 2 to the 63rd.
// Null does not get here, because the converters accept it first.
std::string describe(const json& value) {
  switch (value.type()) {
    case json::value_t::string: return "a text";
    case json::value_t::boolean: return value.get<bool>() ? "true" : "false";
    case json::value_t::number_float: {
      const double number = value.get<double>();
      if (std::isfinite(number) && std::trunc(number) != number) return "a number with a fraction";
      if (std::abs(number) >= 9223372036854775808.0) return "a number beyond the 64-bit range";
      return "a number written with a decimal point or exponent";
    }
    case json::value_t::number_unsigned:
      return value.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                 ? "a number beyond the 64-bit range"
                 : "a number";
    case json::value_t::array: return "a list";
    case json::value_t::object: return "an object";
    default: return "a number";
  }
}

// Positions count from 1, as invoke passes I + 1: the start time of AddEvent is "AddEvent:
// argument 2".
std::string argumentLabel(std::string_view operation, std::size_t position) {
  return std::string(operation) + ": argument " + std::to_string(position);
}

// One converter per parameter type the bound operations take. JSON null gives the zero value.
template <typename T>
Result<T> fromArgument(const json& value, std::string_view operation, std::size_t position);

template <>
Result<std::string> fromArgument<std::string>(const json& value, std::string_view operation, std::size_t position) {
  if (value.is_null()) return std::string();
  if (value.is_string()) return value.get<std::string>();
  return fail(argumentLabel(operation, position) + " must be a text, got " + describe(value));
}

template <>
Result<std::int64_t> fromArgument<std::int64_t>(const json& value, std::string_view operation,
                                                std::size_t position) {
  if (value.is_null()) return std::int64_t{0};
  // is_number_integer() is also true for unsigned values, so they are excluded here and get the
  // range check below. The JSON parser stores a plain 42 as unsigned, so ordinary positive numbers
  // take that second path.
  if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<std::int64_t>();
  // 9223372036854775807 still passes; one more is refused, where a bare cast would turn it into a
  // negative number.
  if (value.is_number_unsigned() &&
      value.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    return static_cast<std::int64_t>(value.get<std::uint64_t>());
  }
  return fail(argumentLabel(operation, position) + " must be a whole number, got " + describe(value));
}

// No other type counts as true or false: the number 1 and the text "true" are both refused.
template <>
Result<bool> fromArgument<bool>(const json& value, std::string_view operation, std::size_t position) {
  if (value.is_null()) return false;
  if (value.is_boolean()) return value.get<bool>();
  return fail(argumentLabel(operation, position) + " must be true or false, got " + describe(value));
}

template <>
Result<Settings> fromArgument<Settings>(const json& value, std::string_view operation, std::size_t position) {
  if (value.is_null()) return Settings{};
  if (!value.is_object()) {
    return fail(argumentLabel(operation, position) + " must be a settings object, got " + describe(value));
  }
  auto settings = settingsFromJson(value);
  if (!settings) return wrap(argumentLabel(operation, position) + " is not a settings object", settings.error());
  return settings;
}

// The JSON text of each result type the bound operations give, compact.
Result<std::string> toAnswer(const CurrentState& value) { return serialize(value, JsonStyle::Compact); }
// These overloads have to stand above answerOf. For std::string, integers and vectors of strings,
// argument-dependent lookup does not search this namespace, so the template finds only what is
// declared before it.
Result<std::string> toAnswer(const DisplayEvent& value) { return serialize(value, JsonStyle::Compact); }
Result<std::string> toAnswer(const Settings& value) { return serialize(value, JsonStyle::Compact); }
Result<std::string> toAnswer(const std::string& value) { return jsonString(value); }
// A bool result would convert to this overload and be written as 1 or 0, so an operation returning
// bool needs an overload of its own.
Result<std::string> toAnswer(std::int64_t value) { return std::to_string(value); }

Result<std::string> toAnswer(const GarageWindowState& value) {
  json monitors = json::array();
  for (const MonitorChoice& choice : value.monitors) {
    monitors.push_back(
        {{"id", choice.id}, {"label", choice.label}, {"primary", choice.primary}, {"connected", choice.connected}});
  }
  const json answer{{"monitors", std::move(monitors)},
                    {"monitor", value.monitor},
                    {"fullscreen", value.fullscreen},
                    {"keepScreenOn", value.keepScreenOn},
                    {"startWithComputer", value.startWithComputer},
                    {"startWithComputerBuild", value.startWithComputerBuild}};
  // The replace handler writes U+FFFD for bytes that are not valid UTF-8, where the default
  // handler would throw, so an odd monitor label cannot stop the answer.
  return answer.dump(-1, ' ', false, json::error_handler_t::replace);
}

Result<std::string> toAnswer(const ScreensStatus& value) {
  const json answer{{"enabled", value.enabled},     {"port", value.port},     {"addresses", value.addresses},
                    {"qrPath", value.qrPath},       {"qrSize", value.qrSize}, {"connected", value.connected},
                    {"error", value.error}};
  return answer.dump();
}

// Joins JSON text by hand because the events already come from serialize as text. A cancelled
// dialog gives the text null, which is still an answer, unlike the std::nullopt of an operation
// without a result.
Result<std::string> toAnswer(const std::optional<ImportPreview>& value) {
  if (!value) return std::string("null");
  auto list = [](const auto& items, auto each) -> Result<std::string> {
    std::string text = "[";
    for (const auto& item : items) {
      auto one = each(item);
      if (!one) return one;
      // A length above 1 means an item already follows the opening bracket, so two items give
      // [a,b] and none give []. The first item that fails ends the list with its error.
      if (text.size() > 1) text += ',';
      text += *one;
    }
    return text + "]";
  };
  auto event = [](const DisplayEvent& e) { return serialize(e, JsonStyle::Compact); };
  auto added = list(value->added, event);
  auto changed = list(value->changed, [&](const std::pair<DisplayEvent, DisplayEvent>& pair) -> Result<std::string> {
    auto before = event(pair.first);
    auto after = event(pair.second);
    if (!before) return before;
    if (!after) return after;
    return "{\"before\":" + *before + ",\"after\":" + *after + "}";
  });
  auto missing = list(value->missing, event);
  auto skipped = list(value->skipped, [](const SkippedEntry& entry) -> Result<std::string> {
    return "{\"entry\":" + jsonString(entry.entry) + ",\"reason\":" + jsonString(entry.reason) + "}";
  });
  // Must come before the parts are dereferenced below. If several lists failed, the first in this
  // order is reported.
  for (const auto* part : {&added, &changed, &missing, &skipped}) {
    if (!*part) return *part;
  }
  return "{\"file\":" + jsonString(value->file) + ",\"added\":" + *added + ",\"changed\":" + *changed +
         ",\"missing\":" + *missing + ",\"skipped\":" + *skipped + "}";
}

// An empty name list goes to the page as null.
Result<std::string> toAnswer(const std::vector<std::string>& value) {
  if (value.empty()) return std::string("null");
  return serialize(value, JsonStyle::Compact);
}

template <typename T>
struct IsResult : std::false_type {};
template <typename T>
struct IsResult<Result<T>> : std::true_type {};

// By now the operation has run, so an error with this prefix concerns the answer alone and does
// not mean that nothing was changed.
Answer wrapAnswer(Result<std::string> text) {
  if (!text) return wrap("cannot write the answer", text.error());
  return std::optional<std::string>(std::move(*text));
}

// A failed Result passes its error on unchanged, a successful Result<void> gives no answer, and
// any other value is written as JSON. Methods that return plain void are dealt with in invoke,
// since void cannot be passed as an argument.
template <typename R>
Answer answerOf(R&& returned) {
  using Plain = std::remove_cvref_t<R>;
  if constexpr (IsResult<Plain>::value) {
    if (!returned) return std::unexpected(returned.error());
    if constexpr (std::is_void_v<typename Plain::value_type>) {
      return std::nullopt;
    } else {
      return wrapAnswer(toAnswer(*returned));
    }
  } else {
    return wrapAnswer(toAnswer(returned));
  }
}

using Operation = Answer (*)(App&, std::string_view, const json&);

// Expects args to be an array with one entry per parameter: args[I] on a const json has no bounds
// check, so callOperation compares the sizes first. The arguments are converted before the method
// is called, so a bad last one leaves the App untouched.
template <auto Method, typename R, typename... Params, std::size_t... I>
Answer invoke(App& app, [[maybe_unused]] std::string_view name, [[maybe_unused]] const json& args,
              std::index_sequence<I...>) {
  // Braced initialisation converts the arguments left to right.
  std::tuple<Result<std::remove_cvref_t<Params>>...> converted{
      fromArgument<std::remove_cvref_t<Params>>(args[I], name, I + 1)...};
  // The fold keeps the first error and ignores later ones. If arguments 2 and 3 of AddEvent are
  // both unfit, the message names argument 2.
  std::optional<Error> refused;
  ((refused || std::get<I>(converted) ? void() : void(refused = std::get<I>(converted).error())), ...);
  if (refused) return std::unexpected(*refused);
  if constexpr (std::is_void_v<R>) {
    (app.*Method)(*std::get<I>(converted)...);
    return std::nullopt;
  } else {
    return answerOf((app.*Method)(*std::get<I>(converted)...));
  }
}

// Uses the pointer for its type alone. Only non-const member functions match this form, so a const
// method of App could not be bound as it stands.
template <typename R, typename... Params>
constexpr std::size_t arity(R (App::*)(Params...)) {
  return sizeof...(Params);
}

// The unnamed parameter lets the compiler deduce R and Params. Method is a template argument, so
// the lambda captures nothing and converts to the plain function pointer that Operation is.
template <auto Method, typename R, typename... Params>
Operation bindWith(R (App::*)(Params...)) {
  return [](App& app, std::string_view name, const json& args) -> Answer {
    return invoke<Method, R, Params...>(app, name, args, std::index_sequence_for<Params...>{});
  };
}

// Binds a member function of App: its parameter types drive the conversion of the arguments.
template <auto Method>
Operation bind() {
  return bindWith<Method>(Method);
}

struct Row {
  std::string_view name;
  // Taken from the method's signature by arity, so it follows when a parameter is added or
  // removed.
  std::size_t argumentCount;
  Operation operation;
  AtClose atClose;
};

template <auto Method>
Row row(std::string_view name, AtClose atClose) {
  return Row{name, arity(Method), bind<Method>(), atClose};
}

constexpr AtClose Finish = AtClose::Finish;
constexpr AtClose Abandon = AtClose::Abandon;

// The bridge table: one row per bound operation.
const std::array<Row, 36>& table() {
  // Built once, on the first call. The size must match the number of rows: one row too many does
  // not compile, but one too few leaves an empty entry with a null operation. Change it here, in
  // the return type and in operationNames together. Exports are marked Abandon because they write
  // a file the operator chose, not the state file, a configuration or a preset.
  static const std::array<Row, 36> rows{
      row<&App::GetState>("GetState", Abandon),
      row<&App::AddEvent>("AddEvent", Finish),
      row<&App::UpdateEvent>("UpdateEvent", Finish),
      row<&App::DeleteEvent>("DeleteEvent", Finish),
      row<&App::DuplicateEvent>("DuplicateEvent", Finish),
      row<&App::ResetAll>("ResetAll", Finish),
      row<&App::SetOffset>("SetOffset", Finish),
      row<&App::SetTeamname>("SetTeamname", Finish),
      row<&App::UpdateSettings>("UpdateSettings", Finish),
      row<&App::GetAvailableTimezones>("GetAvailableTimezones", Abandon),
      row<&App::SetTimezone>("SetTimezone", Finish),
      row<&App::ExportEventsCSV>("ExportEventsCSV", Abandon),
      row<&App::ExportEventsICS>("ExportEventsICS", Abandon),
      row<&App::PickLogo>("PickLogo", Abandon),
      row<&App::PreviewImport>("PreviewImport", Abandon),
      row<&App::ApplyImport>("ApplyImport", Finish),
      row<&App::SaveConfig>("SaveConfig", Finish),
      row<&App::LoadConfig>("LoadConfig", Finish),
      row<&App::ListConfigs>("ListConfigs", Abandon),
      row<&App::RenameConfig>("RenameConfig", Finish),
      row<&App::DeleteConfig>("DeleteConfig", Finish),
      row<&App::SaveSettingsConfig>("SaveSettingsConfig", Finish),
      row<&App::LoadSettingsConfig>("LoadSettingsConfig", Finish),
      row<&App::ListSettingsConfigs>("ListSettingsConfigs", Abandon),
      row<&App::GetDefaultSettings>("GetDefaultSettings", Abandon),
      row<&App::RenameSettingsConfig>("RenameSettingsConfig", Finish),
      row<&App::DeleteSettingsConfig>("DeleteSettingsConfig", Finish),
      row<&App::GetScreen>("GetScreen", Abandon),
      row<&App::SetFullscreen>("SetFullscreen", Finish),
      row<&App::SetMonitor>("SetMonitor", Finish),
      row<&App::SetKeepScreenOn>("SetKeepScreenOn", Finish),
      row<&App::SetStartWithComputer>("SetStartWithComputer", Finish),
      row<&App::GetScreens>("GetScreens", Abandon),
      row<&App::SetScreens>("SetScreens", Finish),
      row<&App::NewScreensAddress>("NewScreensAddress", Finish),
      row<&App::PublishBoard>("PublishBoard", Abandon),
  };
  return rows;
}

}  // namespace

std::span<const std::string_view> operationNames() {
  // Static, so the returned span stays valid after the call.
  static const auto names = [] {
    std::array<std::string_view, 36> list{};
    for (std::size_t i = 0; i < list.size(); ++i) list[i] = table()[i].name;
    return list;
  }();
  return names;
}

AtClose atClose(std::string_view name) {
  for (const Row& entry : table()) {
    if (entry.name == name) return entry.atClose;
  }
  return AtClose::Abandon;
}

Answer callOperation(App& app, std::string_view name, const json& args) {
  // Checked ahead of the table, so a name such as startScreens gets this message and not the one
  // for an unknown operation.
  if (!name.empty() && name.front() >= 'a' && name.front() <= 'z') {
    return fail("operation " + goQuote(name) + " cannot be called from the page");
  }
  for (const Row& entry : table()) {
    if (entry.name != name) continue;
    // An operation without parameters still needs an empty list; null is refused here.
    if (!args.is_array()) return fail(std::string(name) + ": the arguments must be a list");
    if (args.size() != entry.argumentCount) {
      return fail(std::string(name) + " takes " + std::to_string(entry.argumentCount) + " argument" +
                  (entry.argumentCount == 1 ? "" : "s") + ", got " + std::to_string(args.size()));
    }
    return entry.operation(app, name, args);
  }
  return fail("unknown operation " + goQuote(name));
}

}  // namespace vantreo
