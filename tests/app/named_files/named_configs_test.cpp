// Named event configurations and settings presets on disk.
#include <gtest/gtest.h>

#include <functional>

#include "app/named_files/named_files.hpp"
#include "app/app_fixture.hpp"
#include "state/json_form.hpp"
#include "state/zones.hpp"

namespace vantreo {
namespace {

namespace fs = std::filesystem;

// These two texts are compared in full, both for validateName directly and for the App operations
// that pass its error on.
const std::string kEmptyName = "config name must not be empty";
const std::string kInvalidName = "config name contains invalid characters";

TEST(ValidateName, RefusesEmptyNamesAndPathParts) {
  // Blank means Unicode blank too: the tab, U+3000 and U+00A0 together count as empty. Two dots in
  // a row are refused anywhere, as in "Race..1", but a single "." passes. A leading space is valid
  // as long as something else follows.
  const struct {
    std::string name;
    std::string error;  // empty: valid
  } cases[] = {
      {"", kEmptyName},
      {"   ", kEmptyName},
      {"\t\u3000\u00a0", kEmptyName},
      {"a/b", kInvalidName},
      {"a\\b", kInvalidName},
      {"..", kInvalidName},
      {"Race..1", kInvalidName},
      {" ../up ", kInvalidName},
      {"/", kInvalidName},
      {"Race.1", ""},
      {".", ""},
      {" Leading space", ""},
      {"Z\xc3\xbcrich 2025", ""},
      {"Default", ""},
  };
  for (const auto& c : cases) {
    const auto result = validateName(c.name);
    if (c.error.empty()) {
      EXPECT_TRUE(result) << c.name;
    } else {
      // The assertion has to come before error() is read, because a successful result holds no
      // error.
      ASSERT_FALSE(result) << c.name;
      EXPECT_EQ(result.error().message, c.error) << c.name;
    }
  }
}

// Each operation that takes names, reduced to one name; a rename gets the name on either side.
struct NamedOperation {
  // Printed with each failure, since the loops run many operations through the same assertions.
  const char* what;
  // The App is passed in at call time because the table is built before a test fixture exists.
  std::function<Result<void>(App&, const std::string&)> call;
};

// Where a rename takes two names, the other one is a fixed valid name, so a refusal can only come
// from the name under test. The NUL test further down also relies on "new" being the fixed target.
const NamedOperation kNamedOperations[] = {
    {"SaveConfig", [](App& a, const std::string& n) { return a.SaveConfig(n); }},
    {"LoadConfig", [](App& a, const std::string& n) { return a.LoadConfig(n); }},
    {"RenameConfig old", [](App& a, const std::string& n) { return a.RenameConfig(n, "new"); }},
    {"RenameConfig new", [](App& a, const std::string& n) { return a.RenameConfig("old", n); }},
    {"DeleteConfig", [](App& a, const std::string& n) { return a.DeleteConfig(n); }},
    {"SaveSettingsConfig", [](App& a, const std::string& n) { return a.SaveSettingsConfig(n); }},
    {"LoadSettingsConfig", [](App& a, const std::string& n) { return a.LoadSettingsConfig(n); }},
    {"RenameSettingsConfig old", [](App& a, const std::string& n) { return a.RenameSettingsConfig(n, "new"); }},
    {"RenameSettingsConfig new", [](App& a, const std::string& n) { return a.RenameSettingsConfig("old", n); }},
    {"DeleteSettingsConfig", [](App& a, const std::string& n) { return a.DeleteSettingsConfig(n); }},
};

// No folder is prepared here on purpose: an operation that created its folder before checking the
// name would leave configs() behind and fail the last check.
TEST_F(AppTest, EveryNamedOperationRefusesBadNamesBeforeTouchingTheDisk) {
  for (const auto& op : kNamedOperations) {
    for (const auto& [name, message] : {std::pair{std::string("  "), kEmptyName}, std::pair{std::string("a/b"), kInvalidName},
                                        std::pair{std::string(".."), kInvalidName}}) {
      const auto result = op.call(*app, name);
      ASSERT_FALSE(result) << op.what << " " << name;
      EXPECT_EQ(result.error().message, message) << op.what << " " << name;
    }
  }
  // The name is tested before the folders are made.
  EXPECT_FALSE(fs::exists(configs()));
}

TEST_F(AppTest, SaveConfigWritesTheScheduleAndLoadConfigBringsItBack) {
  manager->AddEvent("Race", 1741381200000, 7200000, 0);
  manager->AddEvent("Briefing", 1741334400000, 1800000, 1);
  ASSERT_TRUE(manager->SetTimezone("UTC+2"));
  manager->SetTeamname("Blue Team");
  // Exported before saving, so that both the file and the later load are compared with the same
  // snapshot.
  const AppState saved = manager->ExportState();

  ASSERT_TRUE(app->SaveConfig("Weekend 1"));
  const fs::path file = configs() / "Weekend 1.json";
  // The file holds exactly the events and the time zone label; the team name set above is not part
  // of it.
  EXPECT_EQ(contentOf(file), *serialize(EventPack{saved.events, saved.timezone}));
  EXPECT_EQ(permissionBits(file), expect::kNewFileBits);
  EXPECT_EQ(permissionBits(configs()), expect::kNewFolderBits);

  // Events, zone and team name are all changed between save and load. The first two must come
  // back, and the team name must keep its new value, which shows what a schedule file covers.
  manager->ResetAll();
  ASSERT_TRUE(manager->SetTimezone("UTC-5"));
  manager->SetTeamname("Red Team");
  ASSERT_TRUE(app->LoadConfig("Weekend 1"));

  const AppState loaded = manager->ExportState();
  EXPECT_EQ(loaded.events, saved.events);
  EXPECT_EQ(loaded.timezone, "UTC+2");
  EXPECT_EQ(loaded.settings.teamname, "Red Team") << "loading a schedule leaves the settings alone";
  // The change went to the state file at once.
  EXPECT_NE(contentOf(manager->stateFilePath()).find("\"Briefing\""), std::string::npos);
}

TEST_F(AppTest, SavingUnderAnExistingNameOverwritesIt) {
  manager->AddEvent("First", 1000, 1000, 0);
  ASSERT_TRUE(app->SaveConfig("Weekend"));
  // Clearing the events first means that "First" could survive only if the old file content did.
  manager->ResetAll();
  manager->AddEvent("Second", 2000, 1000, 0);
  ASSERT_TRUE(app->SaveConfig("Weekend"));

  const std::string body = contentOf(configs() / "Weekend.json");
  EXPECT_EQ(body.find("First"), std::string::npos);
  EXPECT_NE(body.find("Second"), std::string::npos);
  EXPECT_EQ(*app->ListConfigs(), std::vector<std::string>{"Weekend"});
}

TEST_F(AppTest, ANameIsUsedExactlyAsPassedSurroundingSpaceIncluded) {
  // Blanks matter when testing for an empty name but are not trimmed from the file name, so "
  // Weekend " and "Weekend" are two different configurations.
  ASSERT_TRUE(app->SaveConfig(" Weekend "));
  EXPECT_TRUE(fs::exists(configs() / " Weekend .json"));
  EXPECT_EQ(*app->ListConfigs(), std::vector<std::string>{" Weekend "});

  const auto trimmed = app->LoadConfig("Weekend");
  ASSERT_FALSE(trimmed);
  EXPECT_EQ(trimmed.error().message, "cannot read config \"Weekend\": open " + (configs() / "Weekend.json").string() +
                                         ": " + expect::kNotFound);
  EXPECT_TRUE(app->LoadConfig(" Weekend "));
}

TEST_F(AppTest, ListingsKeepLowerCaseJsonFilesSortedByTheirBytes) {
  ASSERT_TRUE(app->ListSettingsConfigs());  // makes both folders
  EXPECT_EQ(permissionBits(configs()), expect::kNewFolderBits);
  EXPECT_EQ(permissionBits(presets()), expect::kNewFolderBits);
  // Only the exact ending ".json" counts, so "UPPER.JSON", "mixed.Json" and "x.json.bak" drop out.
  // The ending is cut off for the listing, which turns ".json" into an empty name. Byte order puts
  // "10" before "9" and capitals before small letters.
  for (const char* file : {"b.json", "A.json", "9.json", "10.json", ".json", "notes.txt", "UPPER.JSON", "mixed.Json",
                           "json", "x.json.bak"}) {
    writeText(configs() / file, "{}");
  }
  // A folder is left out even though its name has the right ending.
  fs::create_directory(configs() / "folder.json");
  writeText(presets() / "Default.json", "{}");
  writeText(presets() / "default.json", "{}");
  if (expect::kWindows) {
    // No symbolic links without a privilege, and names differing in case only are one file.
    EXPECT_EQ(*app->ListConfigs(), (std::vector<std::string>{"", "10", "9", "A", "b"}));
    EXPECT_EQ(*app->ListSettingsConfigs(), (std::vector<std::string>{"Default"}));
    return;
  }
  // The relative target is resolved from the link's own folder, so this points at
  // configs()/b.json. A link to a regular file is listed like a file.
  fs::create_symlink("b.json", configs() / "link.json");
  EXPECT_EQ(*app->ListConfigs(), (std::vector<std::string>{"", "10", "9", "A", "b", "link"}));
  EXPECT_EQ(*app->ListSettingsConfigs(), (std::vector<std::string>{"Default", "default"}));
}

// Nothing creates the folders beforehand: listing must make them and return an empty list instead
// of an error.
TEST_F(AppTest, ListingsOfEmptyFoldersAreEmpty) {
  const auto configsList = app->ListConfigs();
  ASSERT_TRUE(configsList) << configsList.error().message;
  EXPECT_TRUE(configsList->empty());
  const auto presetsList = app->ListSettingsConfigs();
  ASSERT_TRUE(presetsList) << presetsList.error().message;
  EXPECT_TRUE(presetsList->empty());
}

// The operations of the two kinds that behave alike, side by side.
struct Kind {
  // Shown through SCOPED_TRACE, so a failure inside the shared loop tells which kind it belongs
  // to.
  const char* what;
  // Pointers to members let one test body run for both kinds; folder is called on the fixture, the
  // three operations on the App.
  fs::path (AppTest::*folder)() const;
  Result<void> (App::*save)(const std::string&);
  Result<void> (App::*rename)(const std::string&, const std::string&);
  Result<void> (App::*remove)(const std::string&);
  // The start of the message for a taken name; the quoted name and " already exists" follow it.
  const char* exists;
  // The start of the message for a failed delete; the quoted name and the file system's error
  // follow it.
  const char* cannotDelete;
};

const Kind kKinds[] = {
    {"configs", &AppTest::configs, &App::SaveConfig, &App::RenameConfig, &App::DeleteConfig, "a config named",
     "cannot delete config"},
    {"presets", &AppTest::presets, &App::SaveSettingsConfig, &App::RenameSettingsConfig, &App::DeleteSettingsConfig,
     "a settings config named", "cannot delete settings config"},
};

TEST_F(AppTest, RenameMovesTheFileUnlessTheNewNameIsTaken) {
  // Windows file names hold no double quote.
  const std::string fresh = expect::kWindows ? "New '1'" : "New \"1\"";
  // The name as messages show it: put in double quotes, with a double quote inside escaped by a
  // backslash. A single quote is left as it is.
  const std::string shown = expect::kWindows ? "\"New '1'\"" : "\"New \\\"1\\\"\"";
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.what);
    const fs::path folder = (this->*kind.folder)();
    // The raw pointer is needed because the standard smart pointers have no ->* operator.
    ASSERT_TRUE((app.get()->*kind.save)("Old"));
    ASSERT_TRUE((app.get()->*kind.save)("Other"));
    // Kept to prove that a rename moves the content unchanged and that a refused rename does not
    // overwrite it.
    const std::string body = contentOf(folder / "Old.json");

    ASSERT_TRUE((app.get()->*kind.rename)("Old", fresh));
    EXPECT_FALSE(fs::exists(folder / "Old.json"));
    EXPECT_EQ(contentOf(folder / (fresh + ".json")), body);

    // Renaming to the same name is no silent success: the target exists, so it is refused like any
    // other taken name.
    auto toItself = (app.get()->*kind.rename)("Other", "Other");
    ASSERT_FALSE(toItself);
    EXPECT_EQ(toItself.error().message, std::string(kind.exists) + " \"Other\" already exists");

    auto onto = (app.get()->*kind.rename)("Other", fresh);
    ASSERT_FALSE(onto);
    EXPECT_EQ(onto.error().message, std::string(kind.exists) + " " + shown + " already exists");
    EXPECT_EQ(contentOf(folder / (fresh + ".json")), body) << "the taken name keeps its file";
    EXPECT_TRUE(fs::exists(folder / "Other.json"));

    // With a free target the missing source shows up, and the message is the file system's own,
    // naming both paths without a "cannot" prefix.
    auto missing = (app.get()->*kind.rename)("Missing", "Fresh");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message, "rename " + (folder / "Missing.json").string() + " " +
                                           (folder / "Fresh.json").string() + ": " + expect::kNotFound);
  }
}

TEST_F(AppTest, DeleteRemovesTheFileAndReportsAMissingOne) {
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.what);
    const fs::path folder = (this->*kind.folder)();
    ASSERT_TRUE((app.get()->*kind.save)("Gone"));
    // A second file guards against a delete that reaches further than the one name.
    ASSERT_TRUE((app.get()->*kind.save)("Kept"));
    ASSERT_TRUE((app.get()->*kind.remove)("Gone"));
    EXPECT_FALSE(fs::exists(folder / "Gone.json"));
    EXPECT_TRUE(fs::exists(folder / "Kept.json"));

    // Deleting is not idempotent: the second call fails, and the message joins the kind's own
    // prefix, the quoted name and the path.
    auto again = (app.get()->*kind.remove)("Gone");
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().message, std::string(kind.cannotDelete) + " \"Gone\": remove " +
                                         (folder / "Gone.json").string() + ": " + expect::kNotFound);
  }
}

TEST_F(AppTest, TheDefaultPresetCanBeWrittenAndReadButNeverMoved) {
  manager->SetTeamname("Default Team");
  ASSERT_TRUE(app->SaveSettingsConfig("Default"));
  ASSERT_TRUE(app->SaveSettingsConfig("Other"));
  // The changed name makes the load visible; without it the next check would pass even if loading
  // did nothing.
  manager->SetTeamname("Changed");
  ASSERT_TRUE(app->LoadSettingsConfig("Default"));
  EXPECT_EQ(manager->ExportState().settings.teamname, "Default Team");

  // The rows also fix the order of the checks. The old name is compared with "Default" first, so
  // "Default" to "Default" gives the message about the old name. Both comparisons come before name
  // validation: an empty name on the other side does not produce the empty-name error.
  const struct {
    std::function<Result<void>()> call;
    const char* message;
  } refused[] = {
      {[&] { return app->RenameSettingsConfig("Default", "Other2"); }, "cannot rename the Default configuration"},
      {[&] { return app->RenameSettingsConfig("Default", "Default"); }, "cannot rename the Default configuration"},
      {[&] { return app->RenameSettingsConfig("Default", ""); }, "cannot rename the Default configuration"},
      {[&] { return app->RenameSettingsConfig("Other", "Default"); }, "cannot rename to Default"},
      {[&] { return app->RenameSettingsConfig("", "Default"); }, "cannot rename to Default"},
      {[&] { return app->DeleteSettingsConfig("Default"); }, "cannot delete the Default configuration"},
  };
  for (const auto& c : refused) {
    const auto result = c.call();
    ASSERT_FALSE(result) << c.message;
    EXPECT_EQ(result.error().message, c.message);
  }
  // Both files must still be there after all the refused calls.
  EXPECT_TRUE(fs::exists(presets() / "Default.json"));
  EXPECT_TRUE(fs::exists(presets() / "Other.json"));

  if (expect::kWindows) {
    // The file system takes "default" for "Default": refused in the program's words.
    for (const auto& [result, message] :
         {std::pair{app->RenameSettingsConfig("Other", "default"), "cannot rename to Default"},
          std::pair{app->RenameSettingsConfig("DEFAULT", "x"), "cannot rename the Default configuration"},
          std::pair{app->DeleteSettingsConfig("default"), "cannot delete the Default configuration"}}) {
      ASSERT_FALSE(result) << message;
      EXPECT_EQ(result.error().message, message);
    }
    // The three calls above ran while the list was being built, before the first assertion; this
    // listing shows that none of them moved or removed a file.
    EXPECT_EQ(*app->ListSettingsConfigs(), (std::vector<std::string>{"Default", "Other"}));
    return;
  }
  // Only the exact name is reserved.
  EXPECT_TRUE(app->RenameSettingsConfig("Other", "default"));
  // These steps build on each other: "Other" becomes "default", then " Default" with a leading
  // space, and is then deleted under that name. The real "Default" is the one left.
  EXPECT_TRUE(app->RenameSettingsConfig("default", " Default"));
  EXPECT_TRUE(app->DeleteSettingsConfig(" Default"));
  EXPECT_EQ(*app->ListSettingsConfigs(), std::vector<std::string>{"Default"});
}

TEST_F(AppTest, FailedLoadsReportTheCauseAndChangeNothing) {
  // Creates both folders, so the cases below fail on the file itself and writeText has a place to
  // write.
  ASSERT_TRUE(app->ListSettingsConfigs());
  manager->AddEvent("Kept", 5000, 1000, 0);
  manager->SetTeamname("Kept Team");
  const AppState before = manager->ExportState();
  // The state file is compared as well as the state in memory, because a load that failed halfway
  // might already have saved something.
  const std::string stateFile = contentOf(manager->stateFilePath());

  // The failures come in three stages: no file, text that is not a JSON object, and an object with
  // a value of the wrong type, such as a text for startTime or a fraction for offset. The first
  // gives a read error, the others a parse error.
  const struct {
    const char* what;
    const char* body;  // nullptr: no file
    bool preset;
    std::string prefix;  // the whole message when there is no file
  } cases[] = {
      {"missing config", nullptr, false, "cannot read config \"X\": open " + (configs() / "X.json").string() +
                                             ": " + expect::kNotFound},
      {"config holding a list", "[1, 2]", false, "cannot parse config \"X\": "},
      {"config not JSON", "{\"events\": [", false, "cannot parse config \"X\": "},
      {"config with a wrong type", "{\"events\": [{\"startTime\": \"soon\"}]}", false, "cannot parse config \"X\": "},
      {"missing preset", nullptr, true, "cannot read settings config \"X\": open " + (presets() / "X.json").string() +
                                            ": " + expect::kNotFound},
      {"preset holding a list", "[]", true, "cannot parse settings config \"X\": "},
      {"preset not JSON", "teamname", true, "cannot parse settings config \"X\": "},
      {"preset with a wrong type", "{\"offset\": 1.5}", true, "cannot parse settings config \"X\": "},
  };
  for (const auto& c : cases) {
    const fs::path file = (c.preset ? presets() : configs()) / "X.json";
    // Each case reuses the name "X", so the file of the case before has to go first. Removing a
    // file that does not exist is no error for fs::remove.
    fs::remove(file);
    if (c.body != nullptr) writeText(file, c.body);
    const auto result = c.preset ? app->LoadSettingsConfig("X") : app->LoadConfig("X");
    ASSERT_FALSE(result) << c.what;
    const std::string& message = result.error().message;
    if (c.body == nullptr) {
      EXPECT_EQ(message, c.prefix) << c.what;
    } else {
      // The reader's own words follow the prefix.
      EXPECT_TRUE(message.starts_with(c.prefix)) << c.what << ": " << message;
      EXPECT_GT(message.size(), c.prefix.size()) << c.what;
    }
    // nlohmann::json starts its exception texts with this tag; it must be stripped before the
    // message reaches the user.
    EXPECT_EQ(message.find("[json.exception"), std::string::npos) << message;
    // Checked after every case, so a failure points to the load that changed the state.
    EXPECT_EQ(manager->ExportState(), before) << c.what;
  }
  EXPECT_EQ(contentOf(manager->stateFilePath()), stateFile);
}

TEST_F(AppTest, LoadConfigFillsAMissingLabelAndKeepsAnUnparsableOne) {
  ASSERT_TRUE(app->ListConfigs());
  // Sets a label that a load has to replace: a file without a time zone takes the system's offset
  // and does not keep the zone in effect.
  ASSERT_TRUE(manager->SetTimezone("UTC+9"));
  writeText(configs() / "NoZone.json", R"({"events": [{"id": "x", "name": "B", "startTime": 2, "duration": 1, "type": 0},
                                                      {"id": "y", "name": "A", "startTime": 1, "duration": 1, "type": 1}]})");
  // A null event list counts as empty, and a label that SetTimezone's "UTC+n" style does not cover
  // is kept as written.
  writeText(configs() / "Gmt.json", R"({"events": null, "timezone": "GMT"})");

  ASSERT_TRUE(app->LoadConfig("NoZone"));
  AppState state = manager->ExportState();
  EXPECT_EQ(state.timezone, systemUtcOffset());
  ASSERT_EQ(state.events.size(), 2u);
  // In the file "B" starts at 2 and comes before "A", which starts at 1; the load puts them in
  // order of start time.
  EXPECT_EQ(state.events[0].name, "A") << "imported events are sorted";

  ASSERT_TRUE(app->LoadConfig("Gmt"));
  state = manager->ExportState();
  EXPECT_EQ(state.timezone, "GMT");
  EXPECT_TRUE(state.events.empty());
}

TEST_F(AppTest, APresetCarriesTheWholeSettingsRecordAndLeavesTheSchedule) {
  Settings settings = manager->ExportState().settings;
  // The values come from different parts of the record, nested ones and fractions among them, so a
  // field lost in writing or reading shows up in the comparison below.
  settings.offset = -90000;
  settings.teamname = "Night Crew";
  settings.logoData = "data:image/png;base64,AAAA";
  settings.showLogo = true;
  settings.colors.background = "#101010";
  settings.fontSizes.clock = 7.25;
  settings.highlights.trackUrgent = HighlightRule{3, "#00ffff", false, 0.5};
  settings.clockShows = "schedule";
  manager->UpdateSettings(settings);
  ASSERT_TRUE(app->SaveSettingsConfig("Night"));
  EXPECT_EQ(contentOf(presets() / "Night.json"), *serialize(settings));
  // Pins the layout of the text: "clockShows" is the last key, and the closing brace of the outer
  // object stands at the start of its own line.
  EXPECT_NE(contentOf(presets() / "Night.json").find("\"clockShows\": \"schedule\"\n}"), std::string::npos);
  EXPECT_EQ(permissionBits(presets() / "Night.json"), expect::kNewFileBits);

  // Wipes the settings, then sets an event and a zone that the preset does not hold. Loading must
  // restore the settings in full and leave the other two alone.
  manager->UpdateSettings(Settings{});
  manager->AddEvent("Race", 1000, 1000, 0);
  ASSERT_TRUE(manager->SetTimezone("UTC-3"));
  ASSERT_TRUE(app->LoadSettingsConfig("Night"));
  const AppState state = manager->ExportState();
  EXPECT_EQ(state.settings, settings);
  EXPECT_EQ(state.events.size(), 1u);
  EXPECT_EQ(state.timezone, "UTC-3");
}

TEST_F(AppTest, APresetWithMissingKeysLoadsZeroValuesWithoutDefaults) {
  ASSERT_TRUE(app->ListSettingsConfigs());
  // "colors" is given with one of its keys and "extra" is unknown. The unknown key is ignored, and
  // missing keys take the values of a fresh Settings, inside nested objects too.
  writeText(presets() / "Sparse.json", R"({"teamname": "Sparse", "colors": {"clock": "#123456"}, "extra": 1})");
  ASSERT_TRUE(app->LoadSettingsConfig("Sparse"));
  Settings expected;
  expected.teamname = "Sparse";
  expected.colors.clock = "#123456";
  EXPECT_EQ(manager->ExportState().settings, expected);
}

TEST_F(AppTest, GetDefaultSettingsReadsTheDefaultPresetWhenThereIsOne) {
  // A missing Default preset is not an error: the caller gets a value-initialised Settings.
  auto none = app->GetDefaultSettings();
  ASSERT_TRUE(none) << none.error().message;
  EXPECT_EQ(*none, Settings{});

  manager->SetTeamname("Default Team");
  ASSERT_TRUE(app->SaveSettingsConfig("Default"));
  auto saved = app->GetDefaultSettings();
  ASSERT_TRUE(saved);
  EXPECT_EQ(*saved, manager->ExportState().settings);

  // Replaces the full preset with a sparse one, to show that missing keys stay at the values of a
  // fresh Settings here as well.
  writeText(presets() / "Default.json", R"({"teamname": "Only"})");
  Settings sparse;
  sparse.teamname = "Only";
  EXPECT_EQ(*app->GetDefaultSettings(), sparse) << "no defaults are applied";

  // Only a missing file falls back to empty settings; a file that exists but cannot be parsed must
  // be reported.
  writeText(presets() / "Default.json", "{\"teamname\": ");
  auto damaged = app->GetDefaultSettings();
  ASSERT_FALSE(damaged);
  EXPECT_TRUE(damaged.error().message.starts_with("cannot parse Default settings: ")) << damaged.error().message;
  EXPECT_GT(damaged.error().message.size(), std::string("cannot parse Default settings: ").size());
}

// Every operation that needs a folder, with the kind of folder it needs.
struct FolderOperation {
  const char* what;
  // Chooses the expected message: true for operations on the presets folder, false for those on
  // the configurations folder.
  bool preset;
  // Runs the operation and returns just its error, so that operations with different result types
  // fit in one table.
  std::function<Error(App&)> failure;
};

// For operations without arguments. T covers the different results of the listings and
// GetDefaultSettings; the value is dropped and only the error is kept.
template <typename T>
std::function<Error(App&)> failureOf(Result<T> (App::*op)()) {
  return [op](App& a) {
    auto r = (a.*op)();
    // Success becomes a marker text, so an unexpected success fails the message comparison and is
    // readable in the output.
    return r ? Error{"<succeeded>"} : r.error();
  };
}

// Args and Values are separate packs because the types differ: the operation takes const
// std::string&, while the table passes literals, which arrive as const char*. The pointers are
// captured by copy and turned into strings at the call; literals live as long as the program.
template <typename... Args, typename... Values>
std::function<Error(App&)> failureOf(Result<void> (App::*op)(Args...), Values... values) {
  return [op, values...](App& a) {
    auto r = (a.*op)(values...);
    return r ? Error{"<succeeded>"} : r.error();
  };
}

const FolderOperation kFolderOperations[] = {
    {"SaveConfig", false, failureOf(&App::SaveConfig, "x")},
    {"LoadConfig", false, failureOf(&App::LoadConfig, "x")},
    {"ListConfigs", false, failureOf(&App::ListConfigs)},
    {"RenameConfig", false, failureOf(&App::RenameConfig, "x", "y")},
    {"DeleteConfig", false, failureOf(&App::DeleteConfig, "x")},
    {"SaveSettingsConfig", true, failureOf(&App::SaveSettingsConfig, "x")},
    {"LoadSettingsConfig", true, failureOf(&App::LoadSettingsConfig, "x")},
    {"ListSettingsConfigs", true, failureOf(&App::ListSettingsConfigs)},
    {"GetDefaultSettings", true, failureOf(&App::GetDefaultSettings)},
    {"RenameSettingsConfig", true, failureOf(&App::RenameSettingsConfig, "x", "y")},
    {"DeleteSettingsConfig", true, failureOf(&App::DeleteSettingsConfig, "x")},
};

TEST_F(AppTest, EveryOperationReportsAFolderThatCannotBeMade) {
  // A file where the configurations folder belongs.
  writeText(configs(), "");
  // Presets operations expect this same path, since they fail at the configurations folder before
  // reaching their own.
  const std::string notDir = "mkdir " + configs().string() + ": " + expect::kNotDirectory;
  for (const auto& op : kFolderOperations) {
    EXPECT_EQ(op.failure(*app).message,
              (op.preset ? "cannot create settings configs directory: " : "cannot create configs directory: ") + notDir)
        << op.what;
  }

  // A file where only the presets folder belongs hinders the presets alone.
  fs::remove(configs());
  fs::create_directories(configs());
  writeText(presets(), "");
  const std::string presetsNotDir = "mkdir " + presets().string() + ": " + expect::kNotDirectory;
  for (const auto& op : kFolderOperations) {
    const std::string message = op.failure(*app).message;
    if (op.preset) {
      EXPECT_EQ(message, "cannot create settings configs directory: " + presetsNotDir) << op.what;
    } else {
      // The configuration operations may succeed or fail for their own reasons here. For example,
      // DeleteConfig finds no "x" because the row before renamed it to "y". What counts is that
      // none of them complains about a folder.
      EXPECT_EQ(message.find("directory: mkdir"), std::string::npos) << op.what << ": " << message;
    }
  }
}

TEST_F(AppTest, ANameHoldingNulNeverAddressesAShorterFileName) {
  // Creates "a.json.json" in both folders, so there is a valid neighbour whose content can be
  // checked afterwards.
  ASSERT_TRUE(app->SaveConfig("a.json"));
  ASSERT_TRUE(app->SaveSettingsConfig("a.json"));
  // The explicit length keeps the NUL and the "x": six characters, the NUL and one more make 8. A
  // path cut at the NUL would lose the added ".json" and end as "a.json".
  const std::string nul("a.json\0x", 8);
  const std::string configFile = contentOf(configs() / "a.json.json");
  // Without the NUL check these would address "a.json" inside the folder.
  writeText(configs() / "a.json", "keep");
  writeText(presets() / "a.json", "keep");

  // For "old" to the NUL name the source does not exist, yet the expected error is about the name,
  // so the NUL has to be noticed before the source is looked up.
  for (const auto& op : kNamedOperations) {
    const auto result = op.call(*app, nul);
    ASSERT_FALSE(result) << op.what;
    // Windows' name rules refuse the control character before the system sees the name.
    EXPECT_NE(result.error().message.find(expect::kWindows ? kInvalidName : expect::kInvalidArgument), std::string::npos)
        << op.what << ": " << result.error().message;
  }
  EXPECT_EQ(contentOf(configs() / "a.json"), "keep");
  EXPECT_EQ(contentOf(presets() / "a.json"), "keep");
  // "new" is the target in the table's renames; a file by that name would mean that the shortened
  // "a.json" had been moved.
  EXPECT_FALSE(fs::exists(configs() / "new.json"));
  EXPECT_FALSE(fs::exists(presets() / "new.json"));
  EXPECT_EQ(contentOf(configs() / "a.json.json"), configFile);

  const auto load = app->LoadConfig(nul);
  ASSERT_FALSE(load);
  // The quoted name shows the NUL as \x00, while the path after "open" carries the raw byte;
  // building the expected text from std::string keeps it.
  EXPECT_EQ(load.error().message,
            expect::kWindows ? kInvalidName
                             : "cannot read config \"a.json\\x00x\": open " + (configs() / nul).string() +
                                   ".json: invalid argument");
}

TEST_F(AppTest, AFailedWriteReturnsTheFileSystemErrorUnchanged) {
  ASSERT_TRUE(app->ListSettingsConfigs());
  // A folder in the file's place makes the write fail on each platform without touching
  // permissions.
  fs::create_directory(configs() / "Busy.json");
  fs::create_directory(presets() / "Busy.json");
  for (const auto& save : {&App::SaveConfig, &App::SaveSettingsConfig}) {
    const auto result = (app.get()->*save)("Busy");
    ASSERT_FALSE(result);
    // Loads and deletes put their own "cannot ..." in front, but a failed save passes the error on
    // as it is, so it must name the file by itself.
    EXPECT_FALSE(result.error().message.starts_with("cannot")) << result.error().message;
    EXPECT_NE(result.error().message.find("Busy.json"), std::string::npos) << result.error().message;
  }
  EXPECT_TRUE(fs::is_directory(configs() / "Busy.json"));
  EXPECT_TRUE(fs::is_directory(presets() / "Busy.json"));
}

}  // namespace
}  // namespace vantreo
