/*
 * Exercises the calls made by name with JSON arguments: the table of operations, the conversion of
 * arguments, the refusals and the JSON of the answers. Most tests go through the fixture's call,
 * which parses the arguments, runs callOperation on the App and parses the answer back. Effects
 * are then checked on the manager itself or on its state file, so an answer is not taken as proof
 * that something happened or did not.
 */
#include "app/bridge_operations.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "app_fixture.hpp"
#include "state/json_form.hpp"

namespace vantreo {
namespace {

using json = nlohmann::json;

// Adds call to the App fixture, with three outcomes to tell apart: an error, success without a
// result (nullopt), and success with JSON. An operation that answers null belongs to the third, so
// tests look at has_value before is_null.
class BridgeOperationsTest : public AppTest {
 protected:
  // The answer parsed back, keys in the order written; an error, or nothing for no result.
  Result<std::optional<nlohmann::ordered_json>> call(std::string_view name, const std::string& argsText) {
    // The argument text must itself be valid JSON, since parse throws on anything else; wrong
    // shapes, such as an object in place of the list, still get through to callOperation.
    auto answer = callOperation(*app, name, json::parse(argsText));
    if (!answer) return std::unexpected(answer.error());
    if (!*answer) return std::nullopt;
    // The first star opens the Result, the second the optional. The ordered form keeps the keys as
    // written, which the key order check for GetState relies on.
    return nlohmann::ordered_json::parse(**answer);
  }
};

TEST_F(BridgeOperationsTest, BindsEveryOperationByItsNameWithItsArgumentCount) {
  const std::vector<std::pair<std::string, std::size_t>> expected{
      {"GetState", 0},           {"AddEvent", 4},           {"UpdateEvent", 5},
      {"DeleteEvent", 1},        {"DuplicateEvent", 1},     {"ResetAll", 0},
      {"SetOffset", 1},          {"SetTeamname", 1},        {"UpdateSettings", 1},
      {"GetAvailableTimezones", 0}, {"SetTimezone", 1},     {"ExportEventsCSV", 0},
      {"ExportEventsICS", 0},    {"PickLogo", 0},           {"PreviewImport", 0},      {"ApplyImport", 1},
      {"SaveConfig", 1},         {"LoadConfig", 1},
      {"ListConfigs", 0},        {"RenameConfig", 2},       {"DeleteConfig", 1},
      {"SaveSettingsConfig", 1}, {"LoadSettingsConfig", 1}, {"ListSettingsConfigs", 0},
      {"GetDefaultSettings", 0}, {"RenameSettingsConfig", 2}, {"DeleteSettingsConfig", 1},
      {"GetScreen", 0},          {"SetFullscreen", 1},      {"SetMonitor", 1},
      {"SetKeepScreenOn", 1},    {"SetStartWithComputer", 1},
      {"GetScreens", 0},         {"SetScreens", 2},         {"NewScreensAddress", 0},
      {"PublishBoard", 1},
  };
  // Stops the test on a different size, so the index below stays valid for both lists. The names
  // are compared by position, so a new operation must be entered at the same place in both.
  ASSERT_EQ(operationNames().size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const auto& [name, count] = expected[i];
    EXPECT_EQ(operationNames()[i], name);
    // One argument too many reaches the row of that name and is refused with its count.
    json tooMany = json::array();
    // The loop includes count itself and so pushes one null too many: SetOffset gets two and must
    // answer "SetOffset takes 1 argument, got 2". ResetAll gets one and is refused, though it
    // takes none.
    for (std::size_t a = 0; a <= count; ++a) tooMany.push_back(nullptr);
    auto answer = callOperation(*app, name, tooMany);
    ASSERT_FALSE(answer) << name;
    EXPECT_EQ(answer.error().message, name + " takes " + std::to_string(count) + (count == 1 ? " argument" : " arguments") +
                                          ", got " + std::to_string(count + 1));
  }
}

// Closing the window waits for a call only while it may be writing the state file, a
// configuration or a preset; a call that only reads or asks (or exports, or picks a logo) may
// hang in the file system and is abandoned.
TEST(BridgeOperationsAtClose, OnlyCallsThatWriteTheProgramsOwnFilesAreWaitedFor) {
  // The operations expected to finish. One that is missing here is expected to be abandoned, so a
  // new operation that writes the program's own files has to be added to this list as well as to
  // the code.
  const std::vector<std::string_view> finish{
      "AddEvent",   "UpdateEvent",  "DeleteEvent",  "DuplicateEvent",     "ResetAll",
      "SetOffset",  "SetTeamname",  "UpdateSettings", "SetTimezone",      "SaveConfig",
      "LoadConfig", "RenameConfig", "DeleteConfig", "SaveSettingsConfig", "LoadSettingsConfig",
      "RenameSettingsConfig", "DeleteSettingsConfig", "SetFullscreen", "SetMonitor", "SetKeepScreenOn",
      "SetStartWithComputer", "SetScreens", "NewScreensAddress", "ApplyImport"};
  for (const std::string_view name : operationNames()) {
    const bool writes = std::find(finish.begin(), finish.end(), name) != finish.end();
    EXPECT_EQ(atClose(name), writes ? AtClose::Finish : AtClose::Abandon) << name;
  }
  // Names that are no operation at all, the empty one included, must also give Abandon and not
  // fail.
  for (const char* name : {"PickLogo", "ExportEventsCSV", "GetState", "NoSuchOperation", "configDir", ""}) {
    EXPECT_EQ(atClose(name), AtClose::Abandon) << name;
  }
}

TEST_F(BridgeOperationsTest, RefusesInternalAndUnknownNamesWithoutRunningAnything) {
  // Names must match exactly: "resetAll" differs from the real operation only in case and
  // "ResetAll " only by a space, yet neither may run it. The two kinds of refusal have different
  // texts, and a quote in the name is escaped in the message.
  const std::vector<std::pair<std::string, std::string>> cases{
      {"startup", "operation \"startup\" cannot be called from the page"},
      {"domReady", "operation \"domReady\" cannot be called from the page"},
      {"configDir", "operation \"configDir\" cannot be called from the page"},
      {"settingsConfigDir", "operation \"settingsConfigDir\" cannot be called from the page"},
      {"resetAll", "operation \"resetAll\" cannot be called from the page"},
      {"Reset", "unknown operation \"Reset\""},
      {"ResetAll ", "unknown operation \"ResetAll \""},
      {"", "unknown operation \"\""},
      {"Get\"State", "unknown operation \"Get\\\"State\""},
  };
  // One event to lose: had any of these names reached ResetAll, the count at the end would be 0.
  app->AddEvent("Race", 1, 2, 0);
  for (const auto& [name, message] : cases) {
    auto answer = call(name, "[]");
    ASSERT_FALSE(answer) << name;
    EXPECT_EQ(answer.error().message, message);
  }
  EXPECT_EQ(manager->GetState().events.size(), 1u);
}

struct ConversionCase {
  std::string operation;
  std::string args;
  std::string error;  // empty: the call succeeds
};

TEST_F(BridgeOperationsTest, ConvertsArgumentsStrictlyAndRunsNothingWhenOneDoesNotFit) {
  // Argument positions in the messages count from 1. 9223372036854775808 is one more than the
  // largest int64, so it must be refused and not wrap to a negative number. An error that ends in
  // ": " is only the beginning of the message.
  const std::vector<ConversionCase> cases{
      {"SetOffset", "[1.5]", "SetOffset: argument 1 must be a whole number, got a number with a fraction"},
      {"SetOffset", "[\"60000\"]", "SetOffset: argument 1 must be a whole number, got a text"},
      {"SetOffset", "[9223372036854775808]", "SetOffset: argument 1 must be a whole number, got a number beyond the 64-bit range"},
      {"SetOffset", "[1e300]", "SetOffset: argument 1 must be a whole number, got a number beyond the 64-bit range"},
      {"SetOffset", "[true]", "SetOffset: argument 1 must be a whole number, got true"},
      {"SetOffset", "[[1]]", "SetOffset: argument 1 must be a whole number, got a list"},
      {"AddEvent", "[\"Race\", \"1\", 2, 0]", "AddEvent: argument 2 must be a whole number, got a text"},
      {"AddEvent", "[5, 1, 2, 0]", "AddEvent: argument 1 must be a text, got a number"},
      {"AddEvent", "[\"Race\", 1, 2, 0.5]", "AddEvent: argument 4 must be a whole number, got a number with a fraction"},
      {"AddEvent", "[\"Race\", 1, 2]", "AddEvent takes 4 arguments, got 3"},
      {"AddEvent", "{\"name\": \"Race\"}", "AddEvent: the arguments must be a list"},
      {"SetTeamname", "[{\"a\": 1}]", "SetTeamname: argument 1 must be a text, got an object"},
      {"UpdateSettings", "[[]]", "UpdateSettings: argument 1 must be a settings object, got a list"},
      {"UpdateSettings", "[\"dark\"]", "UpdateSettings: argument 1 must be a settings object, got a text"},
      {"UpdateSettings", "[{\"teamname\": 5}]", "UpdateSettings: argument 1 is not a settings object: "},
      {"UpdateSettings", "[{\"fontSizes\": {\"clock\": \"big\"}}]", "UpdateSettings: argument 1 is not a settings object: "},
      {"UpdateSettings", "[{\"offset\": 0.25}]", "UpdateSettings: argument 1 is not a settings object: "},
      {"SetFullscreen", "[1]", "SetFullscreen: argument 1 must be true or false, got a number"},
      {"SetKeepScreenOn", "[\"true\"]", "SetKeepScreenOn: argument 1 must be true or false, got a text"},
      {"SetMonitor", "[false]", "SetMonitor: argument 1 must be a text, got false"},
  };
  // Gives the state a value other than zero and makes sure the file has been written before its
  // content is remembered.
  app->SetOffset(60000);
  const std::string before = contentOf(manager->stateFilePath());
  for (const auto& c : cases) {
    auto answer = call(c.operation, c.args);
    ASSERT_FALSE(answer) << c.operation << " " << c.args;
    EXPECT_TRUE(answer.error().message.starts_with(c.error)) << answer.error().message;
    // Where the expected text ends in ": ", a further cause follows that is not pinned down here;
    // all other messages must match to the last character.
    if (!c.error.ends_with(": ")) {
      EXPECT_EQ(answer.error().message, c.error);
    }
  }
  // The whole file is compared, so a refused call that wrote anything different would show, even
  // in a field not checked below.
  EXPECT_EQ(contentOf(manager->stateFilePath()), before);
  EXPECT_EQ(manager->GetState().settings.offset, 60000);
  EXPECT_TRUE(manager->GetState().events.empty());
}

TEST_F(BridgeOperationsTest, NullGivesTheZeroValueAndTheWholeInt64RangeFits) {
  // Both ends of the range must arrive exactly. A detour through double would already lose the
  // upper one, as 9223372036854775807 has no exact double.
  ASSERT_TRUE(call("SetOffset", "[-9223372036854775808]"));
  EXPECT_EQ(manager->GetState().settings.offset, INT64_MIN);
  ASSERT_TRUE(call("SetOffset", "[9223372036854775807]"));
  EXPECT_EQ(manager->GetState().settings.offset, INT64_MAX);
  // The offset still holds the largest int64 here, so the 0 that follows shows that null was
  // stored and not skipped.
  ASSERT_TRUE(call("SetOffset", "[null]"));
  EXPECT_EQ(manager->GetState().settings.offset, 0);

  auto added = call("AddEvent", "[null, null, null, null]");
  ASSERT_TRUE(added) << added.error().message;
  EXPECT_EQ((**added)["name"], "");
  EXPECT_EQ((**added)["startTime"], 0);

  // A null or partial settings record is taken as it is: zero values, no defaults.
  ASSERT_TRUE(call("UpdateSettings", "[{\"teamname\": \"Pit\", \"unknown\": [1, 2]}]"));
  Settings expected;
  expected.teamname = "Pit";
  EXPECT_EQ(manager->GetState().settings, expected);
  // The team name "Pit" is still set at this point, so equality with a fresh Settings shows that
  // null replaces the record and is not merged into it.
  ASSERT_TRUE(call("UpdateSettings", "[null]"));
  EXPECT_EQ(manager->GetState().settings, Settings{});
}

TEST_F(BridgeOperationsTest, AnswersWithTheJsonFormOfTheResult) {
  // No result: nothing, not null.
  auto reset = call("ResetAll", "[]");
  // Two checks: the call succeeded, and it carries no value. A JSON null would make has_value true
  // and fail the second.
  ASSERT_TRUE(reset);
  EXPECT_FALSE(reset->has_value());

  // An empty name list is null; a full one a list.
  auto none = call("ListConfigs", "[]");
  ASSERT_TRUE(none);
  ASSERT_TRUE(none->has_value());
  EXPECT_TRUE((**none).is_null());
  ASSERT_TRUE(call("SaveConfig", "[\"Le Mans\"]"));
  auto some = call("ListConfigs", "[]");
  ASSERT_TRUE(some);
  EXPECT_EQ((**some).dump(), R"(["Le Mans"])");

  auto added = call("AddEvent", R"(["Race 1", 1767250800000, 1800000, 0])");
  ASSERT_TRUE(added);
  // The answer to AddEvent must be the same record that GetState lists. The state was reset above,
  // so the new event is the only one and stands at index 0.
  EXPECT_EQ(**added, nlohmann::ordered_json::parse(*serialize(manager->GetState().events.at(0))));

  auto state = call("GetState", "[]");
  ASSERT_TRUE(state);
  std::vector<std::string> keys;
  for (const auto& item : (**state).items()) keys.push_back(item.key());
  // Vectors compare in order, so this fixes the sequence of the keys as well as their names.
  EXPECT_EQ(keys, (std::vector<std::string>{"settings", "events", "nextTrackId", "nextOrgaId", "timezone"}));

  // An empty text from the dialog is a successful answer, so it must arrive as the JSON text ""
  // and be neither null nor a missing result.
  dialogs.answer = std::string();
  auto logo = call("PickLogo", "[]");
  ASSERT_TRUE(logo);
  EXPECT_EQ((**logo).dump(), "\"\"");

  auto zones = call("GetAvailableTimezones", "[]");
  ASSERT_TRUE(zones);
  EXPECT_EQ((**zones).size(), 27u);
}

TEST_F(BridgeOperationsTest, PassesTheOperationsOwnErrorThrough) {
  // Count and types of the arguments fit, so the call gets past the conversion and the refusal
  // comes from the state. Its message must arrive unchanged, without the operation name that
  // conversion errors have in front.
  auto answer = call("UpdateEvent", R"(["x", "Race", 1, 2, 0])");
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().message, "event \"x\" not found");
  auto zone = call("SetTimezone", R"(["UTC+15"])");
  ASSERT_FALSE(zone);
  EXPECT_EQ(zone.error().message, "invalid timezone \"UTC+15\"");
}

TEST_F(BridgeOperationsTest, GetStateTextEqualsTheJsonFormForEveryKindOfText) {
  // Texts that JSON has to escape or that a writer may treat specially: quotes, backslashes,
  // control characters, bytes that are not UTF-8, a script end tag and the line separator U+2028.
  // The text with the NUL is given its length, 8, because a plain literal would end at the NUL.
  const std::vector<std::string> names{
      "Race 1",   "Zürich 🏁", "say \"go\"", "back\\slash", "tab\there\nline", std::string("nul\0byte", 8),
      "\x7f del", "broken \xff\xfe utf-8", "</script>", "\u2028", "",
  };
  for (std::size_t i = 0; i < names.size(); ++i) {
    // The first event starts five seconds before the epoch and the others follow a day apart,
    // which covers negative time stamps. The duration of -90000 ms is -1.5 minutes and is shown as
    // -1, as the division truncates toward zero. Each event gets a type of its own, from 0 up to
    // 10.
    manager->AddEvent(names[i], -5000 + static_cast<std::int64_t>(i) * 86400000, -90000, static_cast<std::int64_t>(i));
  }
  // Values near the ends of int64 must pass unchanged through the display form and the JSON. The
  // start and the duration add up to -1, so this event ended just before the epoch in spite of its
  // far start.
  manager->AddEvent("far", INT64_MAX - 1, INT64_MIN + 1, INT64_MIN);
  Settings settings;
  settings.teamname = "Team \"Ä\"";
  // Neither 1.15 nor 0.1 is exact in binary, so the comparison after reading back holds only if
  // the numbers are written with enough digits to restore the same double.
  settings.fontSizes.clock = 1.15;
  settings.highlights.trackUrgent.speed = 0.1;
  settings.offset = -3600000;
  manager->UpdateSettings(settings);

  const CurrentState state = manager->GetState();
  auto answer = callOperation(*app, "GetState", json::array());
  ASSERT_TRUE(answer);
  ASSERT_TRUE(*answer);
  // The answer is the record's JSON: the file form's JSON, without its layout.
  EXPECT_EQ(**answer, serialize(state, JsonStyle::Compact).value());
  // One event name contains a line break; in JSON it has to appear as an escape, so not even that
  // text may bring a raw one into the compact form.
  EXPECT_EQ(answer->value().find('\n'), std::string::npos);
  const auto parsed = nlohmann::ordered_json::parse(**answer);
  EXPECT_EQ(parsed, nlohmann::ordered_json::parse(serialize(state).value()));

  // And it reads back to the record, field by field; bytes that are not UTF-8 become U+FFFD.
  EXPECT_EQ(settingsFromJson(parsed["settings"]).value(), state.settings);
  // Stops before the loop if the counts differ, as the loop uses one index for both lists.
  ASSERT_EQ(parsed["events"].size(), state.events.size());
  for (std::size_t i = 0; i < state.events.size(); ++i) {
    const DisplayEvent& e = state.events[i];
    const auto& p = parsed["events"][i];
    // Each of the two bad bytes becomes its own U+FFFD, not one for the pair. The state keeps the
    // raw bytes, so the expected text is changed here and not in the record.
    const std::string name = e.name == "broken \xff\xfe utf-8" ? "broken \ufffd\ufffd utf-8" : e.name;
    EXPECT_EQ(p["id"], e.id);
    EXPECT_EQ(p["name"], name);
    EXPECT_EQ(p["type"], e.type);
    EXPECT_EQ(p["startTime"], e.startTime);
    EXPECT_EQ(p["duration"], e.duration);
    EXPECT_EQ(p["dateStr"], e.dateStr);
    EXPECT_EQ(p["timeStr"], e.timeStr);
    EXPECT_EQ(p["durationMin"], e.durationMin);
  }
  EXPECT_EQ(parsed["nextTrackId"], state.nextTrackId);
  EXPECT_EQ(parsed["nextOrgaId"], state.nextOrgaId);
  EXPECT_EQ(parsed["timezone"], state.timezone);
}

}  // namespace
}  // namespace vantreo
