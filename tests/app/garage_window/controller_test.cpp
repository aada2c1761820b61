/*
 * Drives GarageWindowController through start, changes and finish, with recording fakes for the
 * window, the display and the autostart entry, and a real window.json in a temporary folder. A
 * change is checked by the state returned, the calls the fakes recorded and the file read back
 * through stored(). Tests call start first, since it hands over the monitors that later calls pick
 * from. A second controller over the same file stands for the next start.
 */
#include "app/garage_window/controller.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "app/garage_window/window_file.hpp"
#include "app/app_fixture.hpp"
#include "app/temp_dir.hpp"

namespace vantreo {
namespace {

// Keeps the calls in order, so a test can count them as well as read them; a monitor is recorded
// as its index in the list given to the controller.
struct FakePlacer : WindowPlacer {
  std::vector<Placement> applied;
  std::vector<std::pair<bool, int>> fullscreens;
  void apply(const Placement& placement, const std::vector<Monitor>&) override { applied.push_back(placement); }
  void setFullscreen(bool on, int monitor) override { fullscreens.emplace_back(on, monitor); }
};

struct FakeAwake : DisplayAwake {
  std::vector<std::string> calls;
  void hold() override { calls.push_back("hold"); }
  void release() override { calls.push_back("release"); }
};

struct FakeAutostart : Autostart {
  bool on = false;
  // The switch flips only when this holds success, as a default Result<void> does. After a test
  // assigns a failure, enabled() stays at its earlier value, like an entry that could not be
  // written.
  Result<void> answer;
  bool enabled() override { return on; }
  Result<void> enable() override {
    if (answer) on = true;
    return answer;
  }
  Result<void> disable() override {
    if (answer) on = false;
    return answer;
  }
  int refreshes = 0;
  Result<void> refreshAnswer;
  Result<void> refresh() override {
    ++refreshes;
    return refreshAnswer;
  }
  std::string buildProgram;
  std::string uninstalledProgram() override { return buildProgram; }
};

Monitor laptop() { return Monitor{"eDP-1", {0, 0, 1920, 1080}, {0, 0, 1920, 1080}, 1, true}; }
Monitor tv() { return Monitor{"LG TV", {1920, 0, 1920, 1080}, {1920, 0, 1920, 1080}, 1, false}; }

class GarageWindowControllerTest : public testing::Test {
 protected:
  TempDir dir;
  std::filesystem::path file = dir.path() / "vantreo" / "window.json";
  FakePlacer placer;
  FakeAwake awake;
  FakeAutostart autostart;
  std::ostringstream log;
  // Stays the last member: it is built from the path, the fakes and the log above, and members are
  // initialised in declaration order and destroyed in reverse.
  GarageWindowController controller{file, placer, awake, autostart, log};

  // Reads the file anew, so it shows what reached the disk and not what the controller remembers.
  // The outer result tells a read error, the inner optional a missing file; either one fails the
  // test and gives default preferences instead of dereferencing nothing.
  WindowPrefs stored() {
    auto read = readWindowPrefs(file);
    EXPECT_TRUE(read && *read);
    return read && *read ? **read : WindowPrefs{};
  }
};

TEST_F(GarageWindowControllerTest, FirstStartIsAPlainWindowKeptAwakeWithNothingWritten) {
  const Placement placement = controller.start({laptop(), tv()});
  EXPECT_EQ(placement, (Placement{0, std::nullopt, 1024, 768, false, false}));
  EXPECT_EQ(awake.calls, std::vector<std::string>{"hold"});
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_EQ(log.str(), "");
  controller.finish();
  EXPECT_EQ(awake.calls, (std::vector<std::string>{"hold", "release"}));
}

TEST_F(GarageWindowControllerTest, TheChoicesAreKeptAndRestoredAtTheNextStart) {
  controller.start({laptop(), tv()});
  ASSERT_TRUE(controller.setMonitor("LG TV"));
  ASSERT_EQ(placer.applied.size(), 1u);
  EXPECT_EQ(placer.applied[0].monitor, 1);
  auto state = controller.setFullscreen(true);
  ASSERT_TRUE(state);
  EXPECT_TRUE(state->fullscreen);
  EXPECT_EQ(state->monitor, "LG TV");
  EXPECT_EQ(placer.fullscreens, (std::vector<std::pair<bool, int>>{{true, 1}}));
  ASSERT_TRUE(controller.setKeepScreenOn(false));
  controller.finish();

  FakePlacer placer2;
  FakeAwake awake2;
  GarageWindowController again(file, placer2, awake2, autostart, log);
  const Placement placement = again.start({laptop(), tv()});
  EXPECT_EQ(placement.monitor, 1);
  EXPECT_TRUE(placement.fullscreen);
  // keepScreenOn was stored as false, so this start does not call hold. The fresh fakes keep the
  // first run's calls out of the check.
  EXPECT_TRUE(awake2.calls.empty());
  EXPECT_FALSE(again.state().keepScreenOn);
}

TEST_F(GarageWindowControllerTest, AnUnreadableFileIsIgnoredWithOneLineAndReplacedAtTheNextChange) {
  std::filesystem::create_directories(file.parent_path());
  writeText(file, "{ not json");
  const Placement placement = controller.start({laptop()});
  EXPECT_EQ(placement, (Placement{0, std::nullopt, 1024, 768, false, false}));
  const std::string notice = log.str();
  EXPECT_TRUE(notice.starts_with("vantreo: window.json ignored: " + file.string() + ": parse error")) << notice;
  EXPECT_EQ(std::count(notice.begin(), notice.end(), '\n'), 1);
  // Start leaves the damaged text in place; the replacement comes with the first change below.
  EXPECT_EQ(contentOf(file), "{ not json");

  controller.windowChanged(Rect{10, 20, 900, 700}, false, "eDP-1");
  EXPECT_EQ(stored().geometry, (Rect{10, 20, 900, 700}));
}

TEST_F(GarageWindowControllerTest, WritesTheWindowOnlyWhenSomethingChanged) {
  controller.start({laptop()});
  controller.windowChanged(Rect{10, 20, 900, 700}, false, "eDP-1");
  const auto first = std::filesystem::last_write_time(file);
  // Setting the time back an hour makes a rewrite visible even where the file clock is coarse,
  // because a write would bring the time to the present.
  std::filesystem::last_write_time(file, first - std::chrono::hours(1));
  controller.windowChanged(Rect{10, 20, 900, 700}, false, "eDP-1");
  EXPECT_EQ(std::filesystem::last_write_time(file), first - std::chrono::hours(1));
  // Maximising keeps the size from before it.
  controller.windowChanged(std::nullopt, true, "eDP-1");
  EXPECT_EQ(stored().geometry, (Rect{10, 20, 900, 700}));
  EXPECT_TRUE(stored().maximized);
}

TEST_F(GarageWindowControllerTest, TheChosenMonitorComingBackGetsTheWindowAgain) {
  controller.start({laptop(), tv()});
  ASSERT_TRUE(controller.setMonitor("LG TV"));
  ASSERT_TRUE(controller.setFullscreen(true));
  placer.applied.clear();

  // Unplugged: the window goes to the laptop, and the TV stays the choice, shown as away.
  controller.monitorsChanged({laptop()}, "LG TV");
  ASSERT_EQ(placer.applied.size(), 1u);
  EXPECT_EQ(placer.applied[0].monitor, 0);
  const GarageWindowState away = controller.state();
  // The connected laptop and the absent choice make two entries, so the choice can still be
  // displayed.
  ASSERT_EQ(away.monitors.size(), 2u);
  EXPECT_FALSE(away.monitors[1].connected);
  EXPECT_EQ(away.monitor, "LG TV");
  EXPECT_EQ(stored().monitor, "LG TV");

  // Plugged back in: the window goes there, full screen.
  controller.monitorsChanged({laptop(), tv()}, "eDP-1");
  ASSERT_EQ(placer.applied.size(), 2u);
  EXPECT_EQ(placer.applied[1].monitor, 1);
  EXPECT_TRUE(placer.applied[1].fullscreen);
}

TEST_F(GarageWindowControllerTest, RefusesAMonitorThatIsNotConnected) {
  controller.start({laptop()});
  auto chosen = controller.setMonitor("LG TV");
  ASSERT_FALSE(chosen);
  EXPECT_EQ(chosen.error().message, "no monitor \"LG TV\" is connected");
  EXPECT_TRUE(placer.applied.empty());
  EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(GarageWindowControllerTest, KeepScreenOnHoldsAndReleasesOnceEach) {
  controller.start({laptop()});
  ASSERT_TRUE(controller.setKeepScreenOn(false));
  ASSERT_TRUE(controller.setKeepScreenOn(false));
  ASSERT_TRUE(controller.setKeepScreenOn(true));
  controller.finish();
  controller.finish();
  // start holds, the first false releases, the second changes nothing, true holds again, the first
  // finish releases and the second has nothing left to release.
  EXPECT_EQ(awake.calls, (std::vector<std::string>{"hold", "release", "hold", "release"}));
}

TEST_F(GarageWindowControllerTest, StartWithComputerFollowsTheEntryAndPassesItsErrorOn) {
  controller.start({laptop()});
  auto on = controller.setStartWithComputer(true);
  ASSERT_TRUE(on);
  EXPECT_TRUE(on->startWithComputer);
  autostart.answer = fail("cannot write the autostart entry: read-only file system");
  auto off = controller.setStartWithComputer(false);
  ASSERT_FALSE(off);
  EXPECT_EQ(off.error().message, "cannot write the autostart entry: read-only file system");
  // The failed call left the entry on, and the state reports the entry, not the wish.
  EXPECT_TRUE(controller.state().startWithComputer);
}

TEST_F(GarageWindowControllerTest, EveryStartRefreshesTheEntryAndSaysWhyNot) {
  autostart.refreshAnswer = fail("cannot write the autostart entry: read-only file system");
  controller.start({laptop()});
  // A failed refresh does not stop the start; its message goes to the log behind the program's
  // name.
  EXPECT_EQ(autostart.refreshes, 1);
  EXPECT_EQ(log.str(), "vantreo: cannot write the autostart entry: read-only file system\n");
}

TEST_F(GarageWindowControllerTest, TheSectionNamesABuildFolderOnlyWhileTheSwitchIsOn) {
  controller.start({laptop()});
  autostart.buildProgram = "/home/crew/vantreo/build/release/src/shell/vantreo";
  // The build path is already set here, but the switch is off, so the state leaves it empty. The
  // path is asked for anew with each state, which is why clearing it below shows at once.
  EXPECT_EQ(controller.state().startWithComputerBuild, "");
  auto on = controller.setStartWithComputer(true);
  ASSERT_TRUE(on);
  EXPECT_EQ(on->startWithComputerBuild, "/home/crew/vantreo/build/release/src/shell/vantreo");
  autostart.buildProgram.clear();
  EXPECT_EQ(controller.state().startWithComputerBuild, "");
}

TEST_F(GarageWindowControllerTest, AFullScreenRequestIsSavedAndAppliedOnce) {
  controller.start({laptop()});
  controller.requestFullscreen(true);
  controller.requestFullscreen(true);
  // The second request finds full screen already on and causes no call; 0 is the laptop's index.
  EXPECT_EQ(placer.fullscreens, (std::vector<std::pair<bool, int>>{{true, 0}}));
  EXPECT_TRUE(stored().fullscreen);
  controller.requestFullscreen(false);
  EXPECT_FALSE(stored().fullscreen);
}

}  // namespace
}  // namespace vantreo
