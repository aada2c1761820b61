// The garage window on Windows with a real Win32 window: the monitor list, full screen on the
// chosen monitor and back, F11, the remembered rect, and monitors going and coming back.
// Under the two-monitor display (scripts/test-windows-package) the environment names the
// monitors to expect and the folder through which the rig unplugs and plugs back the second one.
#include "shell/windows/window_placer.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>

#include <nlohmann/json.hpp>

#include "app/temp_dir.hpp"

namespace vantreo {
namespace {

class NoAwake : public DisplayAwake {
 public:
  void hold() override {}
  void release() override {}
};

class NoAutostart : public Autostart {
 public:
  bool enabled() override { return false; }
  Result<void> enable() override { return {}; }
  Result<void> disable() override { return {}; }
};

// Runs the window's messages until the condition holds or the time is up.
bool pumpUntil(const std::function<bool()>& done, int ms = 5000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&message);
      ::DispatchMessageW(&message);
    }
    if (done()) return true;
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  }
  return done();
}

void pumpFor(int ms) {
  pumpUntil([] { return false; }, ms);
}

Rect windowRect(HWND window) {
  RECT r{};
  ::GetWindowRect(window, &r);
  return Rect{r.left, r.top, r.right - r.left, r.bottom - r.top};
}

std::string text(const Rect& r) {
  std::ostringstream out;
  out << r.x << ',' << r.y << ',' << r.width << ',' << r.height;
  return out.str();
}

bool framed(HWND window) { return (::GetWindowLongPtrW(window, GWL_STYLE) & WS_CAPTION) == WS_CAPTION; }

// The whole monitor the window is on (or nearest to), as full screen covers it.
Rect monitorArea(HWND window) {
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  ::GetMonitorInfoW(::MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &info);
  return Rect{info.rcMonitor.left, info.rcMonitor.top, info.rcMonitor.right - info.rcMonitor.left,
              info.rcMonitor.bottom - info.rcMonitor.top};
}

// Asks the test rig to plug a monitor in or out: a file named for the step appears in the rig's
// folder (VANTREO_TEST_RIG, a Windows path), the rig does it and removes the file.
bool askRig(const char* step) {
  const char* folder = std::getenv("VANTREO_TEST_RIG");
  if (!folder) return false;
  const std::filesystem::path request = std::filesystem::path(folder) / step;
  std::ofstream(request) << step << '\n';
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::filesystem::exists(request)) {
    if (std::chrono::steady_clock::now() > end) {
      ADD_FAILURE() << "the rig did not " << step;
      return false;
    }
    ::Sleep(50);
  }
  return true;
}

LRESULT CALLBACK plainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return ::DefWindowProcW(window, message, wParam, lParam);
}

class GarageWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Physical pixels, as the program's manifest asks.
    using SetContext = BOOL(WINAPI*)(HANDLE);
    if (auto set = reinterpret_cast<SetContext>(reinterpret_cast<void*>(
            ::GetProcAddress(::GetModuleHandleW(L"user32.dll"), "SetProcessDpiAwarenessContext")))) {
      set(reinterpret_cast<HANDLE>(-4));  // DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2
    }
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = plainProc;
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"vantreo-garage-window-test";
    ::RegisterClassW(&windowClass);
  }

  void SetUp() override {
    window = ::CreateWindowExW(0, L"vantreo-garage-window-test", L"Vantreo test", WS_OVERLAPPEDWINDOW, 100, 100, 900,
                               650, nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(window, nullptr);
    placer = std::make_unique<Win32WindowPlacer>(window);
    controller = std::make_unique<GarageWindowController>(dir.path() / "window.json", *placer, awake, autostart,
                                                          log);
    const Placement first = controller->start(systemMonitors());
    ::ShowWindow(window, placer->applyFirst(first));
    watch = std::make_unique<WindowWatch>(window, *controller, *placer, 200);
    pumpFor(200);
  }

  void TearDown() override {
    watch.reset();
    placer.reset();
    ::DestroyWindow(window);
  }

  nlohmann::json saved() {
    std::ifstream in(dir.path() / "window.json");
    if (!in) return nlohmann::json::object();
    return nlohmann::json::parse(in);
  }

  TempDir dir;
  NoAwake awake;
  NoAutostart autostart;
  std::ostringstream log;
  HWND window = nullptr;
  std::unique_ptr<Win32WindowPlacer> placer;
  std::unique_ptr<GarageWindowController> controller;
  std::unique_ptr<WindowWatch> watch;
};

TEST(SystemMonitors, ListedAsTheSystemKnowsThem) {
  const std::vector<Monitor> monitors = systemMonitors();
  ASSERT_EQ(static_cast<int>(monitors.size()), ::GetSystemMetrics(SM_CMONITORS));
  int primaries = 0;
  for (const Monitor& monitor : monitors) {
    EXPECT_FALSE(monitor.id.empty());
    EXPECT_EQ(monitor.scale, 1);
    EXPECT_GT(monitor.area.width, 0);
    EXPECT_GT(monitor.area.height, 0);
    if (monitor.primary) {
      ++primaries;
      // The primary monitor's corner is the desktop's origin.
      EXPECT_EQ(monitor.area.x, 0);
      EXPECT_EQ(monitor.area.y, 0);
    }
  }
  EXPECT_EQ(primaries, 1);
  for (std::size_t i = 0; i < monitors.size(); ++i) {
    for (std::size_t j = i + 1; j < monitors.size(); ++j) EXPECT_NE(monitors[i].id, monitors[j].id);
  }
  // The rig's display: "x,y,w,h;x,y,w,h" in the system's order.
  if (const char* expected = std::getenv("VANTREO_EXPECT_MONITORS")) {
    std::string got;
    for (const Monitor& monitor : monitors) got += (got.empty() ? "" : ";") + text(monitor.area);
    EXPECT_EQ(got, expected);
  }
}

TEST_F(GarageWindowTest, FullScreenCoversTheChosenMonitorWithoutFrameAndLeavingRestoresTheWindow) {
  const std::vector<Monitor> monitors = systemMonitors();
  // The last monitor: the second one on the rig's display.
  const Monitor chosen = monitors.back();
  ASSERT_TRUE(controller->setMonitor(chosen.id));
  ASSERT_TRUE(pumpUntil([&] { return ::MonitorFromWindow(window, MONITOR_DEFAULTTONULL) != nullptr &&
                                      watch->currentMonitor() == chosen.id; }))
      << "the window stayed at " << text(windowRect(window));
  pumpFor(100);
  const Rect before = windowRect(window);
  ASSERT_TRUE(framed(window));

  ASSERT_TRUE(controller->setFullscreen(true));
  ASSERT_TRUE(pumpUntil([&] { return windowRect(window) == chosen.area; }))
      << "full screen at " << text(windowRect(window)) << ", monitor at " << text(chosen.area);
  EXPECT_TRUE(placer->isFullscreen());
  EXPECT_FALSE(framed(window));
  EXPECT_EQ(::GetWindowLongPtrW(window, GWL_STYLE) & WS_POPUP, WS_POPUP);
  pumpFor(700);  // past the rest time: full screen must not become the remembered rect
  EXPECT_EQ(saved().value("fullscreen", false), true);
  EXPECT_EQ(saved().value("monitor", ""), chosen.id);

  ASSERT_TRUE(controller->setFullscreen(false));
  ASSERT_TRUE(pumpUntil([&] { return !placer->isFullscreen() && windowRect(window) == before; }))
      << "back at " << text(windowRect(window)) << ", was " << text(before);
  EXPECT_TRUE(framed(window));
  pumpFor(700);
  EXPECT_EQ(saved().value("fullscreen", true), false);
  ASSERT_TRUE(saved().contains("geometry")) << saved().dump();
  EXPECT_EQ(saved()["geometry"].value("width", 0), before.width) << saved().dump();
}

TEST_F(GarageWindowTest, F11TogglesFullScreenOnTheWindowsMonitor) {
  const Rect area = monitorArea(window);
  const Rect before = windowRect(window);

  ::PostMessageW(window, WM_KEYDOWN, VK_F11, 0);
  ASSERT_TRUE(pumpUntil([&] { return windowRect(window) == area; })) << text(windowRect(window));
  EXPECT_TRUE(controller->state().fullscreen);
  ::PostMessageW(window, WM_KEYDOWN, VK_F11, 0);
  ASSERT_TRUE(pumpUntil([&] { return windowRect(window) == before; })) << text(windowRect(window));
  EXPECT_FALSE(controller->state().fullscreen);
  // The web view's own F11 and the page's Fullscreen API take the same way.
  watch->toggleFullscreen();
  ASSERT_TRUE(pumpUntil([&] { return windowRect(window) == area; })) << text(windowRect(window));
  watch->pageFullscreen(false);
  ASSERT_TRUE(pumpUntil([&] { return windowRect(window) == before; })) << text(windowRect(window));
}

TEST_F(GarageWindowTest, TheWindowsRectIsRememberedOnceItRestsAndUsedAtTheNextStart) {
  const Rect moved{150, 120, 1000, 700};
  ::SetWindowPos(window, nullptr, moved.x, moved.y, moved.width, moved.height, SWP_NOZORDER | SWP_NOACTIVATE);
  ASSERT_TRUE(pumpUntil([&] { return saved().contains("geometry"); })) << "window.json: " << saved().dump();
  const nlohmann::json geometry = saved()["geometry"];
  EXPECT_EQ(text(Rect{geometry.value("x", -1), geometry.value("y", -1), geometry.value("width", -1),
                      geometry.value("height", -1)}),
            text(moved));
  EXPECT_EQ(saved().value("maximized", true), false);

  // A second window started with the same file opens where the first one was.
  HWND second = ::CreateWindowExW(0, L"vantreo-garage-window-test", L"Vantreo test 2", WS_OVERLAPPEDWINDOW,
                                  CW_USEDEFAULT, CW_USEDEFAULT, 400, 300, nullptr, nullptr,
                                  ::GetModuleHandleW(nullptr), nullptr);
  {
    Win32WindowPlacer secondPlacer(second);
    GarageWindowController secondController(dir.path() / "window.json", secondPlacer, awake, autostart, log);
    ::ShowWindow(second, secondPlacer.applyFirst(secondController.start(systemMonitors())));
    pumpFor(100);
    EXPECT_EQ(text(windowRect(second)), text(moved));
  }
  ::DestroyWindow(second);
}

TEST_F(GarageWindowTest, AMaximisedWindowIsRememberedAndGoesFullScreenWithoutFrame) {
  ::ShowWindow(window, SW_MAXIMIZE);
  ASSERT_TRUE(pumpUntil([&] { return saved().value("maximized", false); })) << saved().dump();
  const Rect area = monitorArea(window);
  watch->toggleFullscreen();
  // The whole monitor, not its work area as a maximised window has.
  ASSERT_TRUE(pumpUntil([&] { return placer->isFullscreen() && windowRect(window) == area; }))
      << text(windowRect(window));
  EXPECT_FALSE(::IsZoomed(window));
  EXPECT_FALSE(framed(window));
  watch->toggleFullscreen();
  // Back with its frame. (Windows maximises it again; Wine 8 without a window manager drops the
  // maximised state right after, so that part is not checked here.)
  ASSERT_TRUE(pumpUntil([&] { return !placer->isFullscreen() && framed(window); }));
}

TEST_F(GarageWindowTest, AMonitorUnpluggedAndPluggedBackMovesTheFullScreenWindowAwayAndBack) {
  if (!std::getenv("VANTREO_TEST_RIG")) {
    GTEST_SKIP() << "needs the two-monitor display of scripts/test-windows-package";
  }
  const std::vector<Monitor> monitors = systemMonitors();
  ASSERT_EQ(monitors.size(), 2u);
  const Monitor primary = monitors[0].primary ? monitors[0] : monitors[1];
  const Monitor second = monitors[0].primary ? monitors[1] : monitors[0];
  ASSERT_TRUE(controller->setMonitor(second.id));
  ASSERT_TRUE(controller->setFullscreen(true));
  ASSERT_TRUE(pumpUntil([&] { return windowRect(window) == second.area; })) << text(windowRect(window));

  // Wine sends no WM_DISPLAYCHANGE: only the periodic look at the list sees this.
  ASSERT_TRUE(askRig("unplug"));
  ASSERT_TRUE(pumpUntil([&] { return windowRect(window) == primary.area; }, 15000))
      << "after unplugging: " << text(windowRect(window));
  EXPECT_EQ(controller->state().monitors.size(), 2u);  // the chosen one stays listed, not connected
  EXPECT_FALSE(controller->state().monitors.back().connected);

  ASSERT_TRUE(askRig("replug"));
  ASSERT_TRUE(pumpUntil([&] { return windowRect(window) == second.area; }, 15000))
      << "after plugging back: " << text(windowRect(window));
  EXPECT_TRUE(controller->state().monitors.back().connected);
}

}  // namespace
}  // namespace vantreo
