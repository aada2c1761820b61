/*
 * Checks what a start does with the answer to its claim on the folder. chooseStart() turns claim
 * and request into run, end or runUnguarded and logs a line unless the copy is alone;
 * startOnFolder() gives the same choice and also clears leftovers of broken saves. A fake instance
 * supplies the answers, so no lock or socket is involved.
 */
#include "shell/single_instance.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/temp_dir.hpp"

namespace vantreo {
namespace {

// By default the claim succeeds and so does the request. asked counts the requests, so a case can
// also show that none was made.
struct FakeInstance : SingleInstance {
  Result<bool> claimAnswer = true;
  Result<void> askAnswer;
  int asked = 0;
  Result<bool> claim() override { return claimAnswer; }
  Result<void> askToPresent() override {
    ++asked;
    return askAnswer;
  }
  void listen(std::function<void(const std::string&)>) override {}
};

TEST(ChooseStart, TheFirstRunsASecondAsksTheFirstAndEnds) {
  struct Case {
    std::string what;
    Result<bool> claim;
    Result<void> ask;
    StartChoice choice;
    int asked;
    std::string line;
  };
  // Failing to reach the first copy still ends the second start, since the claim has shown that
  // another one runs. Only a claim that itself fails lets the start go on, unguarded and with the
  // reason in the log.
  const Case cases[] = {
      {"alone", true, {}, StartChoice::run, 0, ""},
      {"second", false, {}, StartChoice::end, 1, "vantreo: already running; its window is brought to the front\n"},
      {"second, the first cannot be reached", false, fail("connect: connection refused"), StartChoice::end, 1,
       "vantreo: already running; its window could not be brought to the front: connect: connection refused\n"},
      {"cannot tell", fail("open /x/instance.lock: permission denied"), {}, StartChoice::runUnguarded, 0,
       "vantreo: cannot tell whether the board already runs (open /x/instance.lock: permission denied); "
       "starting anyway\n"},
  };
  for (const auto& c : cases) {
    FakeInstance instance;
    instance.claimAnswer = c.claim;
    instance.askAnswer = c.ask;
    // A fresh log per case, because its whole text is compared.
    std::ostringstream log;
    EXPECT_EQ(chooseStart(instance, log), c.choice) << c.what;
    EXPECT_EQ(instance.asked, c.asked) << c.what;
    EXPECT_EQ(log.str(), c.line) << c.what;
  }
}

// Only the copy that runs alone on the folder may remove what an earlier run left in the middle
// of a save: a second copy or one that cannot tell would take a file the running copy is
// writing.
TEST(StartOnFolder, OnlyTheCopyRunningAloneRemovesTheLeftTemporaries) {
  struct Case {
    std::string what;
    Result<bool> claim;
    StartChoice choice;
    bool removed;
  };
  const Case cases[] = {
      {"alone", true, StartChoice::run, true},
      {"second", false, StartChoice::end, false},
      {"cannot tell", fail("open instance.lock: permission denied"), StartChoice::runUnguarded, false},
  };
  for (const auto& c : cases) {
    TempDir dir;
    // A leftover is named with a dot, the JSON file being saved, ".tmp-" and eight hex digits.
    // lookAlike fits that shape except for its .txt, so it must stay in every case, as must the
    // finished state.json.
    const auto left = dir.path() / ".state.json.tmp-0a1b2c3d";
    // The clearing has to reach into the configs folder as well, not just the top one.
    const auto leftInConfigs = dir.path() / "configs" / ".Race.json.tmp-33333333";
    const auto lookAlike = dir.path() / ".notes.txt.tmp-0a1b2c3d";
    std::filesystem::create_directories(dir.path() / "configs");
    std::ofstream(left) << "{\"events\": [";
    std::ofstream(leftInConfigs) << "{\"half\":";
    std::ofstream(dir.path() / "state.json") << "{}";
    std::ofstream(lookAlike) << "kept";
    FakeInstance instance;
    instance.claimAnswer = c.claim;
    std::ostringstream log;
    EXPECT_EQ(startOnFolder(instance, dir.path(), log), c.choice) << c.what;
    EXPECT_EQ(std::filesystem::exists(left), !c.removed) << c.what;
    EXPECT_EQ(std::filesystem::exists(leftInConfigs), !c.removed) << c.what;
    EXPECT_TRUE(std::filesystem::exists(lookAlike)) << c.what;
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "state.json")) << c.what;
  }
}

}  // namespace
}  // namespace vantreo
