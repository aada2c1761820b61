#include "app/garage_window/placement.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantreo {
namespace {

// A laptop (primary) with a TV to its right, the usual garage set-up.
Monitor laptop() { return Monitor{"eDP-1", {0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1, true}; }
Monitor tv() { return Monitor{"LG TV", {1920, 0, 3840, 2160}, {1920, 0, 3840, 2160}, 1, false}; }
Monitor projector() { return Monitor{"HDMI-2", {-1280, 0, 1280, 800}, {-1280, 0, 1280, 800}, 1, false}; }

struct PlacementCase {
  std::string name;
  WindowPrefs prefs;
  std::vector<Monitor> monitors;
  Placement expected;
};

void PrintTo(const PlacementCase& c, std::ostream* out) { *out << c.name; }

class PlaceWindow : public testing::TestWithParam<PlacementCase> {};

TEST_P(PlaceWindow, GivesTheExpectedPlacement) {
  const PlacementCase& c = GetParam();
  const Placement got = placeWindow(c.prefs, c.monitors);
  EXPECT_EQ(got.monitor, c.expected.monitor);
  EXPECT_EQ(got.frame.has_value(), c.expected.frame.has_value());
  if (got.frame && c.expected.frame) {
    EXPECT_EQ(got.frame->x, c.expected.frame->x);
    EXPECT_EQ(got.frame->y, c.expected.frame->y);
    EXPECT_EQ(got.frame->width, c.expected.frame->width);
    EXPECT_EQ(got.frame->height, c.expected.frame->height);
  }
  EXPECT_EQ(got.width, c.expected.width);
  EXPECT_EQ(got.height, c.expected.height);
  EXPECT_EQ(got.fullscreen, c.expected.fullscreen);
  EXPECT_EQ(got.maximized, c.expected.maximized);
}

WindowPrefs prefsWith(std::string monitor, std::optional<Rect> geometry, bool fullscreen = false) {
  WindowPrefs prefs;
  prefs.monitor = std::move(monitor);
  prefs.geometry = geometry;
  prefs.fullscreen = fullscreen;
  return prefs;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlaceWindow,
    testing::Values(
        // No window.json: the desktop places a 1024 x 768 window, not full screen.
        PlacementCase{"FirstStart", WindowPrefs{}, {laptop(), tv()}, Placement{0, std::nullopt, 1024, 768, false, false}},
        // The chosen TV is there: full screen on it, the window centred on it for later.
        PlacementCase{"ChosenPresent", prefsWith("LG TV", std::nullopt, true), {laptop(), tv()},
                      Placement{1, Rect{1920 + 1408, 696, 1024, 768}, 1024, 768, false, true}},
        // The remembered window on the chosen monitor stays where it was.
        PlacementCase{"RememberedOnChosen", prefsWith("LG TV", Rect{2000, 100, 1200, 900}), {laptop(), tv()},
                      Placement{1, Rect{2000, 100, 1200, 900}, 1200, 900, false, false}},
        // The TV is not plugged in yet: on the primary monitor, still full screen when wanted.
        PlacementCase{"ChosenAbsent", prefsWith("LG TV", Rect{2000, 100, 1200, 900}, true), {projector(), laptop()},
                      Placement{1, Rect{360, 70, 1200, 900}, 1200, 900, false, true}},
        PlacementCase{"ChosenAbsentOnlyLaptop", prefsWith("LG TV", Rect{2000, 100, 1200, 900}, true), {laptop()},
                      Placement{0, Rect{360, 70, 1200, 900}, 1200, 900, false, true}},
        // Remembered off every monitor (a monitor was removed or rearranged): centred on the primary.
        PlacementCase{"RememberedOffEveryMonitor", prefsWith("", Rect{-5000, 4000, 1024, 768}), {laptop(), tv()},
                      Placement{0, Rect{448, 136, 1024, 768}, 1024, 768, false, false}},
        // Never chosen, remembered on the TV: the window goes back to the TV.
        PlacementCase{"RememberedOnSecondNeverChosen", prefsWith("", Rect{3000, 500, 1024, 768}), {laptop(), tv()},
                      Placement{1, Rect{3000, 500, 1024, 768}, 1024, 768, false, false}},
        // Larger than the monitor's work area now: shrunk to fit and centred.
        PlacementCase{"RememberedLargerThanMonitor", prefsWith("", Rect{0, 0, 3000, 2000}), {laptop()},
                      Placement{0, Rect{0, 0, 1920, 1040}, 1920, 1040, false, false}},
        // A tiny screen still gets the window's minimum size.
        PlacementCase{"MonitorBelowMinimum",
                      prefsWith("", Rect{0, 0, 1024, 768}),
                      {Monitor{"small", {0, 0, 640, 480}, {0, 0, 640, 480}, 1, true}},
                      Placement{0, Rect{-80, -60, 800, 600}, 800, 600, false, false}},
        // No monitor reported at all: size only.
        PlacementCase{"NoMonitors", prefsWith("LG TV", Rect{10, 10, 900, 700}, true), {},
                      Placement{-1, std::nullopt, 900, 700, false, true}}),
    [](const testing::TestParamInfo<PlacementCase>& param) { return param.param.name; });

TEST(PlaceWindow, KeepsTheMaximisedState) {
  WindowPrefs prefs = prefsWith("", Rect{100, 100, 1024, 768});
  prefs.maximized = true;
  const std::vector<Monitor> monitors{laptop()};
  const Placement got = placeWindow(prefs, monitors);
  EXPECT_TRUE(got.maximized);
  EXPECT_EQ(got.frame, (Rect{100, 100, 1024, 768}));
}

TEST(PlaceAfterChange, MovesOnlyWhenTheChosenMonitorAppearsOrTheWindowsMonitorGoes) {
  const WindowPrefs onTv = prefsWith("LG TV", std::nullopt, true);
  const std::vector<Monitor> alone{laptop()};
  const std::vector<Monitor> both{laptop(), tv()};

  // The TV is plugged in: the window moves there, full screen again.
  auto appeared = placeAfterChange(onTv, alone, both, "eDP-1");
  ASSERT_TRUE(appeared);
  EXPECT_EQ(appeared->monitor, 1);
  EXPECT_TRUE(appeared->fullscreen);

  // Nothing about the chosen monitor changed: the window stays where the operator put it.
  EXPECT_FALSE(placeAfterChange(onTv, both, both, "eDP-1"));
  EXPECT_FALSE(placeAfterChange(prefsWith("", std::nullopt), alone, both, "eDP-1"));

  // The TV under the window is unplugged: back to the laptop's screen.
  auto gone = placeAfterChange(onTv, both, alone, "LG TV");
  ASSERT_TRUE(gone);
  EXPECT_EQ(gone->monitor, 0);
  EXPECT_EQ(gone->frame, (Rect{448, 136, 1024, 768}));

  // Unplugging a monitor the window is not on leaves it alone.
  EXPECT_FALSE(placeAfterChange(prefsWith("", std::nullopt), both, alone, "eDP-1"));
}

TEST(MonitorLabel, GivesTheNameAndTheSizeInDevicePixels) {
  Monitor hiDpi = tv();
  hiDpi.id = "DELL U2720Q";
  hiDpi.area = {0, 0, 1920, 1080};
  hiDpi.scale = 2;
  EXPECT_EQ(monitorLabel(hiDpi), "DELL U2720Q 3840 \u00d7 2160");
  EXPECT_EQ(monitorLabel(laptop()), "eDP-1 1920 \u00d7 1080");
}

TEST(MakeIdsUnique, NumbersTheSecondOfTwoEqualNames) {
  std::vector<Monitor> monitors{tv(), laptop(), tv(), tv()};
  makeIdsUnique(monitors);
  EXPECT_EQ(monitors[0].id, "LG TV");
  EXPECT_EQ(monitors[1].id, "eDP-1");
  EXPECT_EQ(monitors[2].id, "LG TV (2)");
  EXPECT_EQ(monitors[3].id, "LG TV (3)");
  EXPECT_EQ(findMonitor(monitors, "LG TV (3)"), 3);
  EXPECT_EQ(findMonitor(monitors, ""), -1);
}

}  // namespace
}  // namespace vantreo
