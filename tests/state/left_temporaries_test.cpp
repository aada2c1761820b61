/*
 * Checks how temporary files left by an interrupted atomic write are recognised and cleared away.
 * The name tests hold isLeftTemporaryName to a fixed table and to the names temporaryNameFor
 * makes, so that the writer and the cleaner stay in step. The folder tests lay out files with spit
 * in the fixture's directory, run removeLeftTemporaries once and look at what is on disk
 * afterwards. An empty result is expected from each of those runs, also where there was nothing to
 * clear.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/platform.hpp"
#include "state/files.hpp"
#include "test_support.hpp"

namespace vantreo {
namespace {

using LeftTemporaries = TempDirTest;

TEST(LeftTemporaryName, OnlyTheNamesAnAtomicWriteOfJsonMakes) {
  struct Case {
    std::string name;
    bool ours;
  };
  const std::vector<Case> cases = {
      {".state.json.tmp-0a1b2c3d", true},
      {".window.json.tmp-ffffffff", true},
      {".Race 1.json.tmp-01234567", true},
      {".tmp-0123456789abcdef", true},
      {"state.json.tmp-0a1b2c3d", false},   // no leading dot
      {".state.json.tmp-0A1B2C3D", false},  // upper case is never made
      {".state.json.tmp-0a1b2c3", false},   // short id
      {".state.json.tmp-0a1b2c3d4", false},
      {".state.json.tmp-0a1b2c3g", false},
      {".notes.txt.tmp-0a1b2c3d", false},   // only JSON files are written so
      {"..json.tmp-0a1b2c3d", true},
      {".json.tmp-0a1b2c3d", false},        // no name before .json
      {".tmp-0123456789abcde", false},
      {".tmp-0123456789abcdefa", false},
      {"state.json", false},
      {"window.json", false},
      {".state.json", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isLeftTemporaryName(c.name), c.ours) << c.name;
}

TEST(LeftTemporaryName, RecognisesWhatTheWriterNames) {
  // The last name is 255 bytes long already. A leading dot, ".tmp-" and eight digits around it
  // would make 269, so temporaryNameFor has to answer with a shorter form, and that form must be
  // recognised as well.
  const std::vector<std::string> names = {"state.json", "window.json", "screens.json", "Race weekend.json",
                                         std::string(250, 'x') + ".json"};
  for (const std::string& name : names) {
    const std::string tmp = temporaryNameFor(name);
    EXPECT_TRUE(isLeftTemporaryName(tmp)) << tmp;
    // 255 bytes is the usual limit for one file name; a longer temporary name could not be
    // created.
    EXPECT_LE(tmp.size(), 255u);
  }
}

TEST_F(LeftTemporaries, RemovesOursInTheFolderAndItsConfigsAndNothingElse) {
  std::filesystem::create_directories(dir / "configs" / "settings");
  std::filesystem::create_directories(dir / "configs" / "settings" / "deeper");
  const std::vector<std::filesystem::path> ours = {
      dir / ".state.json.tmp-0a1b2c3d", dir / ".window.json.tmp-11111111", dir / ".screens.json.tmp-22222222",
      dir / "configs" / ".Race.json.tmp-33333333", dir / "configs" / "settings" / ".Night.json.tmp-44444444",
      dir / ".tmp-0123456789abcdef"};
  const std::vector<std::filesystem::path> kept = {
      dir / "state.json", dir / "window.json", dir / "configs" / "Race.json", dir / "notes.tmp-0a1b2c3d",
      dir / ".notes.txt.tmp-0a1b2c3d", dir / "state.json.bad-0a1b2c3d",
      // Three levels down is not the program's.
      dir / "configs" / "settings" / "deeper" / ".x.json.tmp-55555555"};
  // The text is cut short on purpose. Whole JSON whose target is missing, as with screens.json
  // here, would be moved into place instead of removed, and the kept list would no longer tell the
  // whole story.
  for (const auto& path : ours) spit(path, "{\"half\":");
  for (const auto& path : kept) spit(path, "{}");
  // A folder named like a temporary file is not one.
  std::filesystem::create_directories(dir / ".odd.json.tmp-66666666");

  EXPECT_TRUE(removeLeftTemporaries(dir).empty());
  for (const auto& path : ours) EXPECT_FALSE(std::filesystem::exists(path)) << path;
  for (const auto& path : kept) EXPECT_TRUE(std::filesystem::exists(path)) << path;
  EXPECT_TRUE(std::filesystem::is_directory(dir / ".odd.json.tmp-66666666"));
}

// A replace that lost its target (ReplaceFileW's 1176) leaves the whole new file as the only copy.
TEST_F(LeftTemporaries, AWholeFileWhoseTargetIsGoneGoesIntoPlace) {
  spit(dir / ".state.json.tmp-0a1b2c3d", "{\"events\": []}");
  spit(dir / ".window.json.tmp-11111111", "{\"fullscreen\":");  // cut short: not restored
  spit(dir / ".screens.json.tmp-22222222", "{\"port\": 1}");
  spit(dir / "screens.json", "{\"port\": 2}");  // the target is there: the temporary goes
  EXPECT_TRUE(removeLeftTemporaries(dir).empty());
  EXPECT_EQ(slurp(dir / "state.json"), "{\"events\": []}");
  EXPECT_FALSE(std::filesystem::exists(dir / "window.json"));
  EXPECT_EQ(slurp(dir / "screens.json"), "{\"port\": 2}");
  for (const char* name : {".state.json.tmp-0a1b2c3d", ".window.json.tmp-11111111", ".screens.json.tmp-22222222"}) {
    EXPECT_FALSE(std::filesystem::exists(dir / name)) << name;
  }
}

TEST_F(LeftTemporaries, AMissingFolderIsNoProblem) {
  EXPECT_TRUE(removeLeftTemporaries(dir / "not-there").empty());
}

// Two links could lead the cleaner astray: configs, a folder it looks into, points elsewhere, and
// a link in the folder itself bears a temporary's name. The file behind both must survive, and the
// second link must stay a link, neither deleted nor renamed to window.json although its target
// holds whole JSON.
TEST_F(LeftTemporaries, LinksAreNotFollowed) {
  if (expect::kWindows) GTEST_SKIP() << "symbolic links need special rights on Windows";
  TempDir elsewhere;
  spit(elsewhere.path() / ".state.json.tmp-0a1b2c3d", "{}");
  std::filesystem::create_directory_symlink(elsewhere.path(), dir / "configs");
  std::filesystem::create_symlink(elsewhere.path() / ".state.json.tmp-0a1b2c3d", dir / ".window.json.tmp-0a1b2c3d");
  EXPECT_TRUE(removeLeftTemporaries(dir).empty());
  EXPECT_TRUE(std::filesystem::exists(elsewhere.path() / ".state.json.tmp-0a1b2c3d"));
  EXPECT_TRUE(std::filesystem::is_symlink(dir / ".window.json.tmp-0a1b2c3d"));
}

}  // namespace
}  // namespace vantreo
