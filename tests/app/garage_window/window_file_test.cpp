/*
 * Checks that the window preferences survive a trip through window.json and that a damaged text is
 * refused as a whole, with a message naming the fault. parseWindowPrefs judges the text alone;
 * readWindowPrefs puts the path before that message and answers a missing file with success and an
 * empty optional. A caller can thus tell a first start from an error.
 */
#include "app/garage_window/window_file.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/app_fixture.hpp"
#include "app/temp_dir.hpp"

namespace vantreo {
namespace {

TEST(WindowFile, WritesAndReadsBackEveryChoice) {
  TempDir dir;
  const auto path = dir.path() / "vantreo" / "window.json";
  WindowPrefs prefs;
  prefs.fullscreen = true;
  // The quotes have to be escaped in the JSON; the negative x below is a window left of the
  // origin.
  prefs.monitor = "DELL U2720Q \"left\"";
  prefs.geometry = Rect{-1280, 20, 1100, 820};
  prefs.maximized = true;
  prefs.keepScreenOn = false;
  // The vantreo folder does not exist yet, so the write has to create it.
  ASSERT_TRUE(writeWindowPrefs(path, prefs));
  auto read = readWindowPrefs(path);
  ASSERT_TRUE(read) << read.error().message;
  ASSERT_TRUE(*read);
  EXPECT_EQ(**read, prefs);
  // Written atomically: no temporary file is left beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(path.parent_path()), {}), 1);
}

TEST(WindowFile, NoFileIsTheFirstStart) {
  TempDir dir;
  auto read = readWindowPrefs(dir.path() / "window.json");
  ASSERT_TRUE(read);
  EXPECT_FALSE(*read);
}

TEST(WindowFile, MissingKeysKeepTheirDefaultsAndUnknownOnesAreIgnored) {
  auto prefs = parseWindowPrefs(R"({"fullscreen": true, "later": {"a": 1}})");
  ASSERT_TRUE(prefs) << prefs.error().message;
  EXPECT_TRUE(prefs->fullscreen);
  EXPECT_TRUE(prefs->keepScreenOn);
  EXPECT_FALSE(prefs->geometry);
  EXPECT_EQ(prefs->monitor, "");
}

TEST(WindowFile, RefusesADamagedTextNamingWhatIsWrong) {
  // Values are not converted: 1 is no boolean and 0.5 no whole number. 99999999999 is whole but
  // exceeds 2147483647, the most a 32-bit int can hold, and gets the same message as a fraction.
  const std::vector<std::pair<std::string, std::string>> cases{
      {"", "parse error"},
      {"{\"fullscreen\": tru", "parse error"},
      {"[true]", "the file must hold a JSON object"},
      {R"({"fullscreen": "yes"})", "\"fullscreen\" must be true or false"},
      {R"({"keepScreenOn": 1})", "\"keepScreenOn\" must be true or false"},
      {R"({"monitor": 3})", "\"monitor\" must be a text"},
      {R"({"geometry": [0, 0, 10, 10]})", "\"geometry\" must be an object"},
      {R"({"geometry": {"x": 0, "y": 0, "width": 800}})", "\"geometry\" lacks \"height\""},
      {R"({"geometry": {"x": 0, "y": 0, "width": 0, "height": 600}})",
       "\"geometry\": \"width\" must be a whole number of at least 1"},
      {R"({"geometry": {"x": 0.5, "y": 0, "width": 800, "height": 600}})", "\"geometry\": \"x\" must be a whole number"},
      {R"({"geometry": {"x": 0, "y": 99999999999, "width": 800, "height": 600}})",
       "\"geometry\": \"y\" must be a whole number"},
  };
  for (const auto& [text, message] : cases) {
    auto prefs = parseWindowPrefs(text);
    ASSERT_FALSE(prefs) << text;
    // Compared by prefix, so what follows the listed words, such as a parser's detail, does not
    // matter.
    EXPECT_TRUE(prefs.error().message.starts_with(message)) << text << ": " << prefs.error().message;
  }
}

TEST(WindowFile, AnUnreadableFileIsAnErrorNamingThePath) {
  TempDir dir;
  const auto path = dir.path() / "window.json";
  writeText(path, "{\"fullscreen\": 1}");
  auto read = readWindowPrefs(path);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().message, path.string() + ": \"fullscreen\" must be true or false");

  // A folder where the file should be cannot be read either.
  std::filesystem::remove(path);
  // The path exists now, so this must not pass for the missing file of a first start.
  std::filesystem::create_directory(path);
  EXPECT_FALSE(readWindowPrefs(path));
}

}  // namespace
}  // namespace vantreo
