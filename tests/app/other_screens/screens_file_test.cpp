/*
 * Checks the record that keeps the screens' settings on disk: writing it, reading it back, the
 * message for each kind of broken content, and the keys it holds. Parsing is tested on plain text,
 * reading and writing on real files in a temporary folder of each test. Texts and messages are
 * compared whole, so a change to the file's form or to a message's wording has to be made here
 * too.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "app/other_screens/screens_file.hpp"
#include "app/app_fixture.hpp"
#include "platform/platform.hpp"
#include "app/temp_dir.hpp"

namespace vantreo {
namespace {

const std::string goodKey = "0123456789abcdef0123456789abcdef01234567";

// The result has two layers: the outer one says whether reading worked, the inner one whether
// there was a record. A missing file is a success with an empty inner value, which callers must
// check before they use the record.
TEST(ScreensFile, AMissingFileIsNoRecordAndNoError) {
  TempDir dir;
  auto read = readScreensConfig(dir.path() / "screens.json");
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_FALSE(read->has_value());
}

TEST(ScreensFile, WrittenRecordReadsBackAndHasTheDocumentedForm) {
  TempDir dir;
  // The test does not make the vantreo folder itself, so the write has to create it.
  const auto path = dir.path() / "vantreo" / "screens.json";
  ASSERT_TRUE(writeScreensConfig(path, ScreensConfig{true, 47123, goodKey, ""}));
  // The exact bytes count: two spaces of indent, the order of the keys and the last line break.
  // The empty address leaves no "address" line.
  EXPECT_EQ(contentOf(path), "{\n  \"enabled\": true,\n  \"port\": 47123,\n  \"key\": \"" + goodKey + "\"\n}\n");
  auto read = readScreensConfig(path);
  ASSERT_TRUE(read && read->has_value());
  EXPECT_TRUE((*read)->enabled);
  EXPECT_EQ((*read)->port, 47123);
  EXPECT_EQ((*read)->key, goodKey);
}

// Each text has one fault. Port 4.5 fails for its type, 0 and 70000 for their range.
// 18446744073709551615 is 2^64 - 1, more than a signed 64-bit number holds, and must still end in
// the range message. The plain digit keys of 39 and 41 characters sit just beside the valid length
// of 40.
TEST(ScreensFile, UnreadableRecordsAreErrorsThatNameTheFault) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"{", "not valid JSON"},
      {"[]", "not a JSON object"},
      {R"({"enabled": "yes", "port": 47100, "key": ""})", "\"enabled\" must be true or false"},
      {R"({"enabled": false, "port": 4.5, "key": ""})", "\"port\" must be a whole number"},
      {R"({"enabled": false, "port": 0, "key": ""})", "the port must be a whole number from 1 to 65535"},
      {R"({"enabled": false, "port": 70000, "key": ""})", "the port must be a whole number from 1 to 65535"},
      {R"({"enabled": false, "port": 18446744073709551615, "key": ""})", "the port must be a whole number from 1 to 65535"},
      {R"({"enabled": false, "port": 47100})", "\"key\" must be a text"},
      {R"({"enabled": false, "port": 47100, "key": "short"})", "\"key\" is not a valid key"},
      {R"({"enabled": false, "port": 47100, "key": "0123456789abcdef0123456789abcdef/../x"})", "\"key\" is not a valid key"},
      // Only the form the program writes: 40 lower-case hexadecimal digits.
      {R"({"enabled": false, "port": 47100, "key": "0123456789abcdef0123456789abcdef0123456"})", "\"key\" is not a valid key"},
      {R"({"enabled": false, "port": 47100, "key": "0123456789abcdef0123456789abcdef012345678"})", "\"key\" is not a valid key"},
      {R"({"enabled": false, "port": 47100, "key": "0123456789ABCDEF0123456789abcdef01234567"})", "\"key\" is not a valid key"},
      {R"({"enabled": false, "port": 47100, "key": "0123456789abcdef0123456789abcdef0123456g"})", "\"key\" is not a valid key"},
      {R"({"enabled": false, "port": 47100, "key": "0123456789abcdef0123456789abcdef_-_-_-_-"})", "\"key\" is not a valid key"},
      {"{\"enabled\": false, \"port\": 47100, \"key\": \"" + std::string(3000, 'a') + "\"}", "\"key\" is not a valid key"},
      {R"({"enabled": false, "port": 47100, "key": "", "address": 7})", "\"address\" must be an IP address"},
      {R"({"enabled": false, "port": 47100, "key": "", "address": "evil.example/x"})", "\"address\" must be an IP address"},
      {R"({"enabled": true, "port": 47100, "key": ""})", "\"key\" is missing"},
  };
  for (const auto& [text, message] : cases) {
    auto parsed = parseScreensConfig(text);
    ASSERT_FALSE(parsed) << text;
    EXPECT_EQ(parsed.error().message, message) << text;
  }
  // An empty key is fine while the screens are off. The last row above differs from this text only
  // in being enabled, and there the key is missing.
  EXPECT_TRUE(parseScreensConfig(R"({"enabled": false, "port": 47100, "key": ""})"));
}

// Parsing knows no path and gives the bare message; reading puts the path and a colon in front of
// it.
TEST(ScreensFile, AnUnreadableFileNamesItsPath) {
  TempDir dir;
  const auto path = dir.path() / "screens.json";
  writeText(path, "{\"enabled\": tru");
  auto read = readScreensConfig(path);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().message, path.string() + ": not valid JSON");
}

TEST(ScreensFile, AFailedWriteLeavesTheOldFileWhole) {
  TempDir dir;
  const auto path = dir.path() / "screens.json";
  ASSERT_TRUE(writeScreensConfig(path, ScreensConfig{true, 47100, goodKey, ""}));
  const std::string before = contentOf(path);
  // The disk fills while the new file is written: the old one must stay as it was.
  platform::limitWritesForTests(8);
  auto written = writeScreensConfig(path, ScreensConfig{false, 1234, goodKey, ""});
  // Lifted before the checks, so the limit covers only the second write and does not reach into
  // later tests of the same process.
  platform::limitWritesForTests(std::nullopt);
  EXPECT_FALSE(written);
  EXPECT_EQ(contentOf(path), before);
  // A partly written helper file would show up here: after the failure the old record must be the
  // only entry in the folder.
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    EXPECT_EQ(entry.path().filename(), "screens.json") << "left behind: " << entry.path();
  }
}

TEST(ScreensFile, AChosenAddressIsAnAddedKeyAndAFileWithoutOneKeepsItsForm) {
  TempDir dir;
  const auto path = dir.path() / "screens.json";
  ASSERT_TRUE(writeScreensConfig(path, ScreensConfig{true, 47123, goodKey, "fd00::7"}));
  // The address comes last, after the same three lines as before, so a record without one keeps
  // its old text.
  EXPECT_EQ(contentOf(path), "{\n  \"enabled\": true,\n  \"port\": 47123,\n  \"key\": \"" + goodKey +
                                 "\",\n  \"address\": \"fd00::7\"\n}\n");
  EXPECT_EQ(readScreensConfig(path)->value().address, "fd00::7");
  // A file from before the choice existed reads as "the best address".
  auto old = parseScreensConfig("{\"enabled\": true, \"port\": 47100, \"key\": \"" + goodKey + "\"}");
  ASSERT_TRUE(old);
  EXPECT_EQ(old->address, "");
}

// The length and isScreensKey are checked apart, so the generator must agree with the form that
// the parser accepts. The insert reports false for a key already in the set, which catches a
// repeat among the 50.
TEST(ScreensFile, KeysAreLongUrlSafeAndFresh) {
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    const std::string key = newScreensKey();
    EXPECT_EQ(key.size(), 40u);
    EXPECT_TRUE(isScreensKey(key)) << key;
    EXPECT_TRUE(seen.insert(key).second) << "repeated key " << key;
  }
}

}  // namespace
}  // namespace vantreo
