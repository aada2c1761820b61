/*
 * Pins the JSON form of the state, the settings, event packs and the records sent over the bridge:
 * the bytes written, the values read back and the exact error messages. goldenState and the golden
 * file describe the same state, one as code and one as text, so a change to either needs the
 * other. Reading is strict about types but lets null, absent and unknown keys pass as zero values.
 * Several tests write, read and write again, since a saved file must not change its bytes without
 * a change of content.
 */
#include "state/json_form.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <string>

namespace vantreo {
namespace {

// Binary mode keeps the line ends as they are on disk, which a comparison byte for byte needs. A
// file that cannot be opened gives an empty text and no error, so the golden test first checks
// that it got something.
std::string fixture(const std::string& name) {
  std::ifstream in(std::string(VANTREO_FIXTURES) + "/state/" + name, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The state that the golden file holds.
AppState goldenState() {
  // The values cover the writer's edge cases: quotes, a backslash, control characters and an emoji
  // in texts, the largest int64, an empty id, a negative font size. The form takes them all as
  // they are; it checks types, not whether a value makes sense.
  AppState s;
  s.settings.offset = -300000;
  s.settings.teamname = "Équipe \"Vite\" \\ 7";
  s.settings.logoData = "data:image/png;base64,iVBORw0KGgo=";
  s.settings.showLogo = true;
  s.settings.colors = {"#000000", "#ffffff", "#ffffff", "#ffffff", "#ffffff",
                       "#ffffff", "#ffffff", "#ffffff", "#123abc"};
  s.settings.fontSizes = {8, 6.5, 14, 1.15, 0.1, -3};
  s.settings.highlights = {{10, "#ff0000", false, 1},
                           {5, "#ff0000", true, 0.25},
                           {0, "#00ff00", false, 1},
                           {-1, "", true, 100000}};
  s.events = {{"0a1b2c3d", "Line\nTab\t<&>", -1, std::numeric_limits<std::int64_t>::max(), 0},
              {"", "Grand Prix 🏁", 1741386600000, -90000, 7}};
  s.timezone = "UTC+2";
  return s;
}

TEST(JsonForm, WrittenFormMatchesGoldenFileByteForByte) {
  const std::string golden = fixture("written_form.json");
  ASSERT_FALSE(golden.empty());
  const auto written = serialize(goldenState());
  // The text after << is evaluated only when the check fails, so error() is not called on a good
  // result.
  ASSERT_TRUE(written) << written.error().message;
  EXPECT_EQ(*written, golden);
}

// The compact style writes the same JSON: byte for byte what the library makes of the golden file.
TEST(JsonForm, CompactFormIsTheGoldenFileWithoutLayout) {
  const auto compact = serialize(goldenState(), JsonStyle::Compact);
  ASSERT_TRUE(compact) << compact.error().message;
  // ordered_json keeps the keys in the file's order. The plain json type sorts them by name, and
  // its dump would differ from the compact form.
  EXPECT_EQ(*compact, nlohmann::ordered_json::parse(fixture("written_form.json")).dump());
}

TEST(JsonForm, GoldenFileReadsBackToTheSameState) {
  const auto read = parseAppState(fixture("written_form.json"));
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_EQ(*read, goldenState());
}

TEST(JsonForm, EmptyListIsWrittenAsBrackets) {
  const auto written = serialize(EventPack{{}, "UTC"});
  ASSERT_TRUE(written);
  EXPECT_EQ(*written, "{\n  \"events\": [],\n  \"timezone\": \"UTC\"\n}");
}

TEST(JsonForm, FloatsInShortestFormThatReadsBack) {
  // The rows mark where the notation changes: 0.000001 and 1e20 are written out in digits, while
  // 1e-7 and 1e21 take an exponent, with a plus sign when it is positive and no padding zeros.
  // Whole numbers get no fraction, except negative zero, which needs its ".0".
  const std::pair<double, const char*> cases[] = {
      {8, "8"},
      {1.15, "1.15"},
      {0.1, "0.1"},
      {-3, "-3"},
      {-0.0, "-0.0"},
      {0.0, "0"},
      {100000, "100000"},
      {123456789.125, "123456789.125"},
      {1e20, "100000000000000000000"},
      {1e21, "1e+21"},
      {0.000001, "0.000001"},
      {1e-7, "1e-7"},
      {2.5e-10, "2.5e-10"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
  };
  for (const auto& [value, text] : cases) {
    EXPECT_EQ(formatFloat(value), text);
    // Exact equality is meant here: the short text must give back the very same double, not one
    // close to it.
    EXPECT_EQ(std::strtod(text, nullptr), value) << text;
    // Read as JSON too, where "-0" would be the integer 0.
    const auto read = parseJsonText(text);
    ASSERT_TRUE(read) << text;
    EXPECT_EQ(read->get<double>(), value) << text;
    // -0.0 equals 0.0, so the comparison above cannot notice a lost sign.
    EXPECT_EQ(std::signbit(read->get<double>()), std::signbit(value)) << text;
  }
}

// A hand-made preset or state file may hold -0.0; saving it must not change the file's bytes later.
TEST(JsonForm, NegativeZeroInAFileStaysNegativeZeroThroughEverySave) {
  const std::string preset = R"({"fontSizes":{"clock":-0.0,"orgaBar":-0},"highlights":{"trackUrgent":{"speed":-0.0}}})";
  const auto read = parseSettings(preset);
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_TRUE(std::signbit(read->fontSizes.clock));
  EXPECT_TRUE(std::signbit(read->highlights.trackUrgent.speed));
  EXPECT_FALSE(std::signbit(read->fontSizes.orgaBar)) << "-0 is the integer zero";

  const auto first = serialize(*read);
  ASSERT_TRUE(first);
  const auto again = parseSettings(*first);
  ASSERT_TRUE(again) << again.error().message;
  EXPECT_TRUE(std::signbit(again->fontSizes.clock));
  EXPECT_TRUE(std::signbit(again->highlights.trackUrgent.speed));
  // The first save may change the spelling of a hand-made file, as "-0" becomes "0" for orgaBar.
  // From then on the text must stand still, however often it is read and saved.
  EXPECT_EQ(serialize(*again).value(), *first);

  AppState state;
  state.settings = *read;
  const auto stateText = serialize(state);
  ASSERT_TRUE(stateText);
  const auto stateAgain = parseAppState(*stateText);
  ASSERT_TRUE(stateAgain) << stateAgain.error().message;
  EXPECT_EQ(serialize(*stateAgain).value(), *stateText);
  EXPECT_EQ(serialize(*stateAgain, JsonStyle::Compact).value(), serialize(state, JsonStyle::Compact).value());
}

TEST(JsonForm, NonFiniteFloatFailsToSerialize) {
  Settings s;
  s.fontSizes.clock = std::numeric_limits<double>::quiet_NaN();
  auto written = serialize(s);
  ASSERT_FALSE(written);
  // JSON has no notation for NaN or infinity. The library's own dump would write null, which reads
  // back as zero, so the value would be lost in silence; here the whole call fails.
  EXPECT_EQ(written.error().message, "unsupported value: NaN");
  s.fontSizes.clock = -std::numeric_limits<double>::infinity();
  written = serialize(s);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().message, "unsupported value: -Inf");
}

TEST(JsonForm, StringsAreEscapedAsJsonNeedsAndStayValid) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain", R"("plain")"},
      {"q\"b\\", R"("q\"b\\")"},
      {std::string("\x01\b\f\n\r\t\0", 7), R"("\u0001\b\f\n\r\t\u0000")"},
      {"\x7f", "\"\x7f\""},
      {"a\xe2\x80\xa8" "b\xe2\x80\xa9", R"("a\u2028b\u2029")"},
      {"Ü東🏁", "\"Ü東🏁\""},
      {"bad\xff" "byte\xc3", R"("bad\ufffdbyte\ufffd")"},
      {"\xed\xa0\x80", R"("\ufffd\ufffd\ufffd")"},  // a surrogate is no UTF-8
  };
  for (const auto& [input, text] : cases) {
    const std::string written = jsonString(input);
    EXPECT_EQ(written, text);
    EXPECT_TRUE(parseJsonText(written)) << written;
    // Records and lists escape their texts the same way.
    EXPECT_EQ(serialize(std::vector<std::string>{input, input}, JsonStyle::Compact), "[" + text + "," + text + "]");
  }
}

struct RejectCase {
  const char* text;
  const char* message;
};

// One wrong type anywhere rejects the whole file.
TEST(JsonForm, WrongTypesRejectTheWholeState) {
  // The message shows the value of a number but only the type of anything else, then the path,
  // with list positions in brackets and no path for the root. For int64 the spelling counts: 1.0
  // is refused like 1.5. One above the maximum still fits an unsigned integer and is shown in
  // full, while one below the minimum fits no integer type, is parsed as a double and appears
  // rounded as -9.223372036854776e+18.
  const RejectCase cases[] = {
      {"[]", "cannot read array as AppState"},
      {"\"state\"", "cannot read string as AppState"},
      {R"({"settings":{"offset":1.5}})", "cannot read number 1.5 as int64 at settings.offset"},
      {R"({"settings":{"offset":1.0}})", "cannot read number 1.0 as int64 at settings.offset"},
      {R"({"settings":{"offset":"3"}})", "cannot read string as int64 at settings.offset"},
      {R"({"settings":{"offset":1e20}})", "cannot read number 1e+20 as int64 at settings.offset"},
      {R"({"settings":{"offset":9223372036854775808}})",
       "cannot read number 9223372036854775808 as int64 at settings.offset"},
      {R"({"settings":{"offset":-9223372036854775809}})",
       "cannot read number -9.223372036854776e+18 as int64 at settings.offset"},
      {R"({"settings":{"teamname":7}})", "cannot read number 7 as string at settings.teamname"},
      {R"({"settings":{"showLogo":"true"}})", "cannot read string as bool at settings.showLogo"},
      {R"({"settings":{"colors":[]}})", "cannot read array as ColorSettings at settings.colors"},
      {R"({"settings":{"colors":{"clock":false}}})", "cannot read bool as string at settings.colors.clock"},
      {R"({"settings":{"fontSizes":{"clock":"6"}}})", "cannot read string as float64 at settings.fontSizes.clock"},
      {R"({"settings":{"highlights":{"trackUrgent":{"flashing":1}}}})",
       "cannot read number 1 as bool at settings.highlights.trackUrgent.flashing"},
      {R"({"settings":{"highlights":{"orgaWarning":{"threshold":2.5}}}})",
       "cannot read number 2.5 as int64 at settings.highlights.orgaWarning.threshold"},
      {R"({"events":{}})", "cannot read object as list of Event at events"},
      {R"({"events":[{"id":"a"},1]})", "cannot read number 1 as Event at events[1]"},
      {R"({"events":[{"id":"a","startTime":"5"}]})", "cannot read string as int64 at events[0].startTime"},
      {R"({"events":[{"type":0.5}]})", "cannot read number 0.5 as int64 at events[0].type"},
      {R"({"timezone":3})", "cannot read number 3 as string at timezone"},
      {R"({"settings":{"clockShows":true}})", "cannot read bool as string at settings.clockShows"},
  };
  for (const auto& c : cases) {
    const auto read = parseAppState(c.text);
    ASSERT_FALSE(read) << c.text;
    EXPECT_EQ(read.error().message, c.message) << c.text;
  }
}

TEST(JsonForm, Int64FieldsTakeEveryWholeNumberThatFits) {
  const auto read = parseAppState(
      R"({"settings":{"offset":-9223372036854775808},"events":[{"startTime":9223372036854775807,"duration":-0}]})");
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_EQ(read->settings.offset, std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(read->events.at(0).startTime, std::numeric_limits<std::int64_t>::max());
  // "-0" has neither fraction nor exponent, so unlike 1.0 it counts as a whole number.
  EXPECT_EQ(read->events.at(0).duration, 0);
}

TEST(JsonForm, FloatFieldsRefuseNumbersBeyondFloat64) {
  // The largest double is about 1.8e308, so 1e400 has no finite value. Only the refusal is checked
  // here, not its text.
  const auto read = parseAppState(R"({"settings":{"fontSizes":{"clock":1e400}}})");
  EXPECT_FALSE(read);
}

TEST(JsonForm, InvalidJsonIsRefusedWithoutTheLibraryPrefix) {
  const char* texts[] = {"", "{", "not json", "{\"events\":[]}}", "{\"a\":1,}", "{\"teamname\":\"\xff\"}"};
  for (const char* text : texts) {
    const auto read = parseAppState(text);
    ASSERT_FALSE(read) << text;
    // rfind with position 0 can match only at the very start, so the bracketed exception name that
    // the library puts before its messages would fail this. The column is left open, as it differs
    // from text to text.
    EXPECT_EQ(read.error().message.rfind("parse error at line 1, column ", 0), 0u) << read.error().message;
  }
}

TEST(JsonForm, NullAbsentAndUnknownKeysLeaveZeroValues) {
  // In the last text "Timezone" differs from the real key only in its capital letter. Keys match
  // by exact case, so it is an unknown key and "UTC+3" is dropped.
  const char* texts[] = {
      "{}",
      "null",
      R"({"settings":null,"events":null,"timezone":null})",
      R"({"settings":{"offset":null,"teamname":null,"colors":null,"fontSizes":{"clock":null},
          "highlights":{"trackWarning":null}},"later":{"x":[1,"y"]},"Timezone":"UTC+3"})",
  };
  for (const char* text : texts) {
    const auto read = parseAppState(text);
    ASSERT_TRUE(read) << text << ": " << read.error().message;
    EXPECT_EQ(*read, AppState{}) << text;
  }
  // A null list element is a zero event, as a null anywhere else.
  const auto pack = parseEventPack(R"({"events":[null,{"id":"x","extra":1}]})");
  ASSERT_TRUE(pack);
  EXPECT_EQ(pack->events, (std::vector<Event>{Event{}, Event{"x", "", 0, 0, 0}}));
}

TEST(JsonForm, BareSettingsAndEventPackRoundTrip) {
  const AppState s = goldenState();
  const auto settingsText = serialize(s.settings);
  ASSERT_TRUE(settingsText);
  const auto settings = parseSettings(*settingsText);
  ASSERT_TRUE(settings);
  EXPECT_EQ(*settings, s.settings);
  // The 19 characters end inside the value -300000. They show that offset comes first and that
  // bare settings have no object wrapped around them.
  EXPECT_EQ(settingsText->substr(0, 19), "{\n  \"offset\": -3000");

  const auto packText = serialize(EventPack{s.events, s.timezone});
  ASSERT_TRUE(packText);
  const auto pack = parseEventPack(*packText);
  ASSERT_TRUE(pack);
  EXPECT_EQ(*pack, (EventPack{s.events, s.timezone}));
  // A pack must be an object; a list at the root is not taken as its events.
  EXPECT_FALSE(parseEventPack("[1]"));
  EXPECT_EQ(parseSettings("[1]").error().message, "cannot read array as Settings");
}

// "clockShows" came after the other settings keys: a record that never set it is written without
// the key, so the state, preset and bridge forms stay what they were; once set it is written last.
TEST(JsonForm, ClockShowsIsWrittenLastAndOnlyOnceSet) {
  const std::string withoutKey = serialize(goldenState()).value();
  EXPECT_EQ(withoutKey.find("clockShows"), std::string::npos);
  // "anything" stands for a word the form does not know: it is stored and read back like the
  // others, so the reader does not check the choice.
  for (const std::string value : {"schedule", "computer", "anything"}) {
    SCOPED_TRACE(value);
    AppState s = goldenState();
    s.settings.clockShows = value;
    const auto j = nlohmann::ordered_json::parse(serialize(s, JsonStyle::Compact).value());
    const auto& settings = j.at("settings");
    // In ordered_json the last element is the last key written, which a type that sorts its keys
    // could not show.
    EXPECT_EQ(std::prev(settings.end()).key(), "clockShows");
    EXPECT_EQ(std::prev(settings.end()).value(), value);
    EXPECT_EQ(parseAppState(serialize(s).value()).value(), s);
    const Settings bare = parseSettings(serialize(s.settings).value()).value();
    EXPECT_EQ(bare, s.settings);
    // Everything before the new key is the old form: the key is appended, nothing else moves.
    const std::string indented = serialize(s.settings).value();
    const std::string old = serialize(goldenState().settings).value();
    // The old text ends in a line break and a closing brace. With those two characters cut off,
    // the rest must open the new text unchanged; what follows is a comma, the new key and the same
    // ending.
    EXPECT_EQ(indented.substr(0, old.size() - 2), old.substr(0, old.size() - 2));
    EXPECT_EQ(indented.substr(old.size() - 2), ",\n  \"clockShows\": \"" + value + "\"\n}");
  }
  // Read from a file or a preset that lacks it, or has null: empty, the computer's time.
  EXPECT_EQ(parseSettings(R"({"teamname":"T"})").value().clockShows, "");
  EXPECT_EQ(parseSettings(R"({"clockShows":null})").value().clockShows, "");
  EXPECT_EQ(parseSettings(R"({"clockShows":"schedule"})").value().clockShows, "schedule");
}

TEST(JsonForm, BridgeFormsHaveKeysInRecordOrder) {
  // The numbers 1, 2 and 3 differ, so two fields swapped between the record and its writer would
  // show in the text.
  const DisplayEvent d{"id1", "n", 1, 2, 3, "01.01.1970", "00:00", 0};
  EXPECT_EQ(serialize(d, JsonStyle::Compact).value(),
            R"({"id":"id1","name":"n","type":1,"startTime":2,"duration":3,"dateStr":"01.01.1970","timeStr":"00:00","durationMin":0})");
  CurrentState c;
  c.nextTrackId = "a";
  c.timezone = "UTC";
  const auto j = nlohmann::ordered_json::parse(serialize(c, JsonStyle::Compact).value());
  std::vector<std::string> keys;
  for (auto it = j.begin(); it != j.end(); ++it) {
    keys.push_back(it.key());
  }
  // nextOrgaId was never set and still gets its key, so unlike clockShows an unset value here does
  // not drop out of the form.
  EXPECT_EQ(keys, (std::vector<std::string>{"settings", "events", "nextTrackId", "nextOrgaId", "timezone"}));
  EXPECT_TRUE(j["events"].is_array());
  EXPECT_EQ(j["nextTrackId"], "a");
  // The bridge reads settings from the page through the same strict reader.
  const auto back = settingsFromJson(nlohmann::json::parse(serialize(goldenState().settings, JsonStyle::Compact).value()));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, goldenState().settings);
  // A fraction for offset is refused here as it is in a file, so the page cannot store what a
  // later read of the file would reject.
  EXPECT_FALSE(settingsFromJson(nlohmann::json::parse(R"({"offset":0.5})")));
}

TEST(JsonForm, BothStylesWriteTheSameJsonForEveryRecord) {
  const AppState s = goldenState();
  CurrentState current;
  current.settings = s.settings;
  // One event with negative times and control characters in its name, and one with nothing set.
  current.events = {{"0a1b2c3d", "Line\nTab\t<&>", 7, -1, -90000, "31.12.1969", "23:59", -1}, {}};
  current.nextTrackId = "0a1b2c3d";
  current.timezone = "UTC-5";
  // An ASSERT that fails in a lambda returns from the lambda only, so the pairs after it are still
  // compared. It also requires that the lambda returns nothing.
  const auto same = [](const Result<std::string>& indented, const Result<std::string>& compact) {
    ASSERT_TRUE(indented && compact);
    // Line breaks inside texts are written as escapes, so a raw one could come only from the
    // layout.
    EXPECT_EQ(compact->find('\n'), std::string::npos) << *compact;
    // Both sides are ordered, so keys written in a different order count as a difference and not
    // only different values.
    EXPECT_EQ(nlohmann::ordered_json::parse(*compact), nlohmann::ordered_json::parse(*indented)) << *compact;
  };
  same(serialize(s), serialize(s, JsonStyle::Compact));
  same(serialize(EventPack{s.events, s.timezone}), serialize(EventPack{s.events, s.timezone}, JsonStyle::Compact));
  same(serialize(EventPack{}), serialize(EventPack{}, JsonStyle::Compact));
  same(serialize(s.settings), serialize(s.settings, JsonStyle::Compact));
  same(serialize(current), serialize(current, JsonStyle::Compact));
  same(serialize(current.events[0]), serialize(current.events[0], JsonStyle::Compact));
  EXPECT_EQ(serialize(EventPack{{}, "UTC"}, JsonStyle::Compact).value(), R"({"events":[],"timezone":"UTC"})");
  EXPECT_EQ(serialize(std::vector<std::string>{}, JsonStyle::Compact), "[]");
  // A float JSON cannot hold fails in either style.
  Settings nan;
  // The value sits deep inside the nested highlights, so the failure has to come up through each
  // record around it.
  nan.highlights.orgaWarning.speed = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(serialize(nan, JsonStyle::Compact).error().message, "unsupported value: NaN");
}

}  // namespace
}  // namespace vantreo
