#include "shell/windows/run_end.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/app.hpp"
#include "app/app_fixture.hpp"
#include "app/garage_window/controller.hpp"
#include "app/other_screens/screens.hpp"
#include "fake_web_view.hpp"
#include "shell/call_tracker.hpp"
#include "shell/unavailable_autostart.hpp"
#include "shell/windows/bridge.hpp"
#include "shell/windows/dialogs.hpp"
#include "shell/windows/main_thread.hpp"
#include "shell/windows/window_placer.hpp"
#include "state/state_manager.hpp"

namespace vantreo {
namespace {

using nlohmann::json;

// Keeping the display on; its release is among the last steps of the end, so what the state
// file holds then is what a process ended at once would leave.
struct RecordingAwake : DisplayAwake {
  bool held = false;
  std::function<void()> onRelease;
  void hold() override { held = true; }
  void release() override {
    held = false;
    if (onRelease) onRelease();
  }
};

// Other screens as the app sees them: whether it serves now.
struct RecordingServer : ScreenServing {
  std::atomic<bool> serving = false;
  Result<void> serve(std::int64_t, const std::string&) override {
    serving = true;
    return {};
  }
  void stop() override { serving = false; }
  void publish(std::string) override {}
  std::int64_t connectedScreens() override { return 0; }
  bool listening() override { return serving; }
  std::vector<platform::HostAddress> hostAddresses() override { return {}; }
  QrPicture qrCode(const std::string&) override { return {}; }
};

// The state manager's clock, which can keep the next call that asks for the time waiting
// (inside the state's write lock) until the test lets it go: a change in flight.
struct HeldClock {
  std::atomic<bool> holdNext = false;
  std::promise<void> entered;
  std::shared_future<void> release;
  std::int64_t now = 1741334400000;
  std::int64_t read() {
    if (holdNext.exchange(false)) {
      entered.set_value();
      release.wait();
    }
    return now;
  }
};

// Delivers the page's messages as WebView2 does: posted to the window's thread, taken by its
// message loop.
constexpr UINT pageMessage = WM_APP + 7;
LRESULT CALLBACK pageProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == pageMessage) {
    std::unique_ptr<std::string> text(reinterpret_cast<std::string*>(lParam));
    reinterpret_cast<Bridge*>(wParam)->handle(*text);
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

HWND makeWindow(const wchar_t* className, WNDPROC procedure, HWND parent, DWORD style) {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = procedure;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = className;
  RegisterClassExW(&windowClass);  // fails harmlessly when registered by an earlier test
  return CreateWindowExW(0, className, L"Vantreo", style, 40, 40, 900, 700, parent, nullptr, windowClass.hInstance,
                         nullptr);
}

json fileJson(const std::filesystem::path& path) { return json::parse(contentOf(path), nullptr, false); }

// A real window with the real garage window controller, placer and watch, a real App over a
// state file in a fresh folder, the real bridge and call tracker, and a fake web view.
struct Board {
  TempDir temporary;
  std::filesystem::path folder = temporary.path();
  HeldClock clock;
  std::unique_ptr<StateManager> manager;
  WindowsFileDialogs dialogs;
  std::unique_ptr<App> app;
  std::shared_ptr<CallTracker> calls = std::make_shared<CallTracker>();
  std::shared_ptr<MessageWindowThread> windowThread = std::make_shared<MessageWindowThread>();
  FakeWebView view;
  std::unique_ptr<Bridge> bridge;
  HWND window = nullptr;
  HWND page = nullptr;
  std::unique_ptr<Win32WindowPlacer> placer;
  RecordingAwake awake;
  json stateAtRelease;
  UnavailableAutostart autostart{Error{"not in these tests"}};
  std::ostringstream log;
  std::unique_ptr<GarageWindowController> screen;
  std::unique_ptr<WindowWatch> watch;
  RecordingServer server;
  std::unique_ptr<RunEnd> end;

  std::filesystem::path stateFile() const { return folder / "vantreo" / "state.json"; }
  std::filesystem::path windowFile() const { return folder / "vantreo" / "window.json"; }

  void build() {
    auto created = StateManager::create(folder, [this] { return clock.read(); });
    ASSERT_TRUE(created) << created.error().message;
    manager = std::move(*created);
    app = std::make_unique<App>(*manager, manager->folder(), dialogs);
    bridge = std::make_unique<Bridge>(*app, calls, windowThread, view,
                                      [](const std::string&) -> Result<void> { return {}; });
    window = makeWindow(L"VantreoRunEndTest", DefWindowProcW, nullptr, WS_OVERLAPPEDWINDOW);
    ASSERT_NE(window, nullptr);
    page = makeWindow(L"VantreoRunEndTestPage", pageProcedure, HWND_MESSAGE, 0);
    ASSERT_NE(page, nullptr);
    ShowWindow(window, SW_SHOWNOACTIVATE);
    placer = std::make_unique<Win32WindowPlacer>(window);
    awake.onRelease = [this] { stateAtRelease = fileJson(stateFile()); };
    screen = std::make_unique<GarageWindowController>(windowFile(), *placer, awake, autostart, log);
    screen->start(systemMonitors());
    ASSERT_TRUE(awake.held) << "the screen is kept on by default";
    app->attachScreen(screen.get());
    app->startScreens(server);
    ASSERT_TRUE(app->SetScreens(true, 47100));
    ASSERT_TRUE(server.serving);
    watch = std::make_unique<WindowWatch>(window, *screen, *placer);
    end = std::make_unique<RunEnd>(window, RunEnd::Parts{*app, dialogs, *calls, *windowThread, *screen, *watch, [this] {
                                                           bridge->detach();
                                                           view.close();
                                                         }});
  }

  ~Board() {
    if (window && IsWindow(window)) DestroyWindow(window);
    if (page) DestroyWindow(page);
    end.reset();
    watch.reset();
    placer.reset();
    // Calls the test let run to the end write into the folder before it goes.
    calls->waitForCallsThatMustFinish();
  }

  // What the page sent just before the end: it waits in the thread's queue.
  void pageSends(const json& message) {
    PostMessageW(page, pageMessage, reinterpret_cast<WPARAM>(bridge.get()),
                 reinterpret_cast<LPARAM>(new std::string(message.dump())));
  }
};

// The ways a run ends while the operator's work is still on its way: the session ends
// (logging off, shutting down, an installer asking the program to close) or the window is
// closed. In each, when the message returns: a call that was writing has written, the page's
// message that was still queued has been taken, window.json has the window's new size, the
// display is released, other screens are no longer served and the window is gone.
TEST(RunEnd, EveryEndKeepsTheChangesInFlightAndTheWindowsPlaceBeforeTheMessageReturns) {
  struct Way {
    const char* what;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    bool askedFirst;  // WM_QUERYENDSESSION comes before
  };
  const Way ways[] = {
      {"logging off", WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, true},
      {"shutting down", WM_ENDSESSION, TRUE, 0, true},
      {"closed for an installer", WM_ENDSESSION, TRUE, ENDSESSION_CLOSEAPP, true},
      {"window closed", WM_CLOSE, 0, 0, false},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.what);
    Board board;
    board.build();
    if (::testing::Test::HasFatalFailure()) return;

    // The operator dragged the window's edge: its place is not written until it comes to rest.
    ASSERT_TRUE(SetWindowPos(board.window, nullptr, 60, 50, 1010, 730, SWP_NOZORDER | SWP_NOACTIVATE));
    ASSERT_FALSE(std::filesystem::exists(board.windowFile()));

    // A message call is writing, held inside the state's lock.
    std::promise<void> letGo;
    board.clock.release = letGo.get_future().share();
    auto entered = board.clock.entered.get_future();
    board.clock.holdNext = true;
    board.bridge->handle(R"({"id":1,"call":"SetMessage","args":["Box this lap",true]})");
    ASSERT_EQ(entered.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    // The page's next change is queued, not yet taken.
    board.pageSends({{"id", 2}, {"call", "SetTeamname"}, {"args", {"Scuderia Vantreo"}}});
    // A second close waits behind it (the system or the operator again).
    PostMessageW(board.window, WM_CLOSE, 0, 0);

    if (way.askedFirst) {
      EXPECT_NE(SendMessageW(board.window, WM_QUERYENDSESSION, 0, way.lParam), 0) << "the session's end was held up";
      EXPECT_FALSE(board.end->begun()) << "the session may still go on: nothing ends yet";
      EXPECT_TRUE(IsWindow(board.window));
    }
    // The held call finishes a moment after the end has begun.
    std::thread later([&letGo] {
      std::this_thread::sleep_for(std::chrono::milliseconds(400));
      letGo.set_value();
    });
    SendMessageW(board.window, way.message, way.wParam, way.lParam);
    // Windows may end the process now: everything must be on disk already.
    const json state = fileJson(board.stateFile());
    const json place = fileJson(board.windowFile());
    const bool released = !board.awake.held;
    const bool serving = board.server.serving;
    const bool windowThere = IsWindow(board.window) != FALSE;
    later.join();

    // The end's own steps: nothing goes before the writes are done (a window that takes long to
    // go away gives a late call time to finish anyway).
    ASSERT_TRUE(board.stateAtRelease.is_object()) << "the display was released before the state was written";
    EXPECT_EQ(board.stateAtRelease.value("message", ""), "Box this lap") << "the end went on before the call wrote";
    EXPECT_EQ(board.stateAtRelease["settings"].value("teamname", ""), "Scuderia Vantreo");
    ASSERT_TRUE(state.is_object()) << contentOf(board.stateFile());
    EXPECT_EQ(state.value("message", ""), "Box this lap") << "the call writing at the end was not waited for";
    EXPECT_EQ(state["settings"].value("teamname", ""), "Scuderia Vantreo") << "the page's queued change was lost";
    ASSERT_TRUE(place.is_object()) << "window.json was not written";
    ASSERT_TRUE(place.contains("geometry")) << place.dump();
    EXPECT_EQ(place["geometry"].value("width", 0), 1010) << place.dump();
    EXPECT_EQ(place["geometry"].value("height", 0), 730) << place.dump();
    EXPECT_TRUE(released) << "the display was not released";
    EXPECT_FALSE(serving) << "other screens were still served";
    EXPECT_FALSE(windowThere) << "the window stayed";
    EXPECT_TRUE(board.end->begun());
    EXPECT_TRUE(board.view.closed);
    // The answers were dropped with the view.
    EXPECT_TRUE(board.view.posted.empty());
    // The end runs once: a later call (the loop's end) returns at once.
    board.end->run();
  }
}

TEST(RunEnd, AnEndOfSessionCalledOffLeavesTheBoardRunning) {
  Board board;
  board.build();
  if (::testing::Test::HasFatalFailure()) return;
  EXPECT_NE(SendMessageW(board.window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), 0);
  SendMessageW(board.window, WM_ENDSESSION, FALSE, ENDSESSION_LOGOFF);
  EXPECT_FALSE(board.end->begun());
  EXPECT_TRUE(IsWindow(board.window));
  EXPECT_TRUE(board.awake.held);
  EXPECT_TRUE(board.server.serving);
  // The page still reaches the program and gets its answers.
  board.bridge->handle(R"({"id":5,"call":"SetTeamname","args":["Still here"]})");
  MSG message;
  for (int i = 0; i < 400 && board.view.posted.empty(); ++i) {
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(board.view.answers(), std::vector<json>{json({{"id", 5}})});
  EXPECT_EQ(fileJson(board.stateFile())["settings"].value("teamname", ""), "Still here");
}

TEST(RunEnd, AfterTheLoopEndedTheEndStillRunsOnceTheWindowIsGone) {
  Board board;
  board.build();
  if (::testing::Test::HasFatalFailure()) return;
  board.bridge->handle(R"({"id":1,"call":"SetTeamname","args":["Pit wall"]})");
  DestroyWindow(board.window);
  board.end->run();
  EXPECT_EQ(fileJson(board.stateFile())["settings"].value("teamname", ""), "Pit wall");
  EXPECT_FALSE(board.awake.held);
  EXPECT_FALSE(board.server.serving);
  EXPECT_TRUE(board.view.closed);
}

// Wine's own end of the session (wineboot --end-session from another process, which then ends
// this one): scripts/test-windows-program runs this with VANTREO_TEST_SESSION_FOLDER set, waits
// for the "ready" file, ends the session and reads the folder.
TEST(RunEnd, UnderWineTheSessionsEndFromAnotherProcessKeepsTheWork) {
  const char* folder = std::getenv("VANTREO_TEST_SESSION_FOLDER");
  if (!folder) GTEST_SKIP() << "run by scripts/test-windows-program, which ends the session";
  Board board;
  board.folder = folder;
  board.build();
  if (::testing::Test::HasFatalFailure()) return;
  ASSERT_TRUE(SetWindowPos(board.window, nullptr, 60, 50, 1010, 730, SWP_NOZORDER | SWP_NOACTIVATE));
  board.pageSends({{"id", 2}, {"call", "SetTeamname"}, {"args", {"Scuderia Vantreo"}}});
  std::ofstream(board.folder / "ready") << "ready";
  // Only sent messages are taken meanwhile: the page's message stays queued until the end.
  const ULONGLONG until = GetTickCount64() + 60000;
  while (!board.end->begun() && GetTickCount64() < until) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 200, QS_SENDMESSAGE);
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE | PM_QS_SENDMESSAGE)) DispatchMessageW(&message);
  }
  EXPECT_TRUE(board.end->begun()) << "the session did not end within 60 s";
}

}  // namespace
}  // namespace vantreo
