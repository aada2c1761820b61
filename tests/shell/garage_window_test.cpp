/*
 * Checks how a shell's garage window controller is put together: which autostart its switch
 * drives, and where the window's place is kept. The placer and the display keeper do nothing, so
 * results show only in return values, in a string the fake autostart appends to, and in the
 * fixture's log stream.
 */
#include "shell/garage_window.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "app/garage_window/window_file.hpp"
#include "state/test_support.hpp"

namespace vantreo {
namespace {

struct NoPlacer : WindowPlacer {
  void apply(const Placement&, const std::vector<Monitor>&) override {}
  void setFullscreen(bool, int) override {}
};

struct NoAwake : DisplayAwake {
  void hold() override {}
  void release() override {}
};

// A shell's own way of starting with the computer; notes what it was asked.
struct SwitchAutostart : Autostart {
  // A pointer, so an instance moved or copied into a Result still appends to the test's own
  // string.
  std::string* asked;
  explicit SwitchAutostart(std::string& notes) : asked(&notes) {}
  bool enabled() override { return false; }
  Result<void> enable() override {
    *asked += "enable;";
    return {};
  }
  Result<void> disable() override {
    *asked += "disable;";
    return {};
  }
};

class GarageWindowSetupTest : public testing::Test {
 protected:
  NoPlacer placer;
  NoAwake awake;
  std::ostringstream log;
};

TEST_F(GarageWindowSetupTest, TheShellsAutostartServesTheSwitchAndWithoutOneTheSwitchSaysWhy) {
  std::string asked;
  auto& working = makeGarageWindowController(placer, awake, Result<SwitchAutostart>(SwitchAutostart(asked)), log);
  ASSERT_TRUE(working.setStartWithComputer(true));
  ASSERT_TRUE(working.setStartWithComputer(false));
  EXPECT_EQ(asked, "enable;disable;");

  // This Result holds a reason instead of an autostart. Switching on has to hand that reason back
  // word for word, while switching off succeeds, because nothing can be on.
  auto& missing = makeGarageWindowController(
      placer, awake, Result<SwitchAutostart>(fail("the program's own path is unknown")), log);
  auto refused = missing.setStartWithComputer(true);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "the program's own path is unknown");
  EXPECT_TRUE(missing.setStartWithComputer(false)) << "switching off what cannot be on failed";
}

TEST_F(GarageWindowSetupTest, TheWindowsPlaceIsKeptInWindowJson) {
  const auto kept = keptWindowFile(log);
  const auto expected = windowFilePath();
  ASSERT_TRUE(expected) << expected.error().message;
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ(*kept, *expected);
  // With a usable folder nothing may be logged; the log is for the case where the place cannot be
  // kept.
  EXPECT_EQ(log.str(), "");
}

TEST_F(GarageWindowSetupTest, WithoutAConfigurationFolderThePlaceIsNotKeptAndTheLogSaysWhy) {
  SKIP_ON_WINDOWS("the roaming application data folder cannot be taken away");
  // Both variables have to go: the expected message names the two as the places looked in, and
  // either one left set could still give a folder.
  ScopedEnv xdg("XDG_CONFIG_HOME", nullptr);
  ScopedEnv home("HOME", nullptr);
  EXPECT_FALSE(keptWindowFile(log).has_value());
  EXPECT_EQ(log.str(), "vantreo: the window's place is not kept: cannot find config directory: neither "
                       "$XDG_CONFIG_HOME nor $HOME are defined\n");
}

}  // namespace
}  // namespace vantreo
