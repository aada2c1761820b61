#include "shell/windows/window.hpp"

#include <windows.h>
#include <shlobj.h>

#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>

#include "app/garage_window/controller.hpp"
#include "app/garage_window/window_file.hpp"
#include "shell/call_tracker.hpp"
#include "shell/screen_server.hpp"
#include "shell/unavailable_autostart.hpp"
#include "shell/test_trace.hpp"
#include "shell/windows/bridge.hpp"
#include "shell/browser.hpp"
#include "shell/garage_window.hpp"
#include "shell/windows/main_thread.hpp"
#include "shell/windows/page_host.hpp"
#include "shell/windows/runtime_check.hpp"
#include "shell/windows/single_instance.hpp"
#include "shell/windows/autostart.hpp"
#include "shell/windows/display_awake.hpp"
#include "shell/windows/loopback_web_view.hpp"
#include "shell/windows/webview2.hpp"
#include "shell/windows/window_placer.hpp"

namespace vantreo {
namespace {

constexpr const wchar_t* windowClassName = L"VantreoWindow";
constexpr const wchar_t* windowTitle = L"Vantreo";
constexpr int firstWidth = 1024;
constexpr int firstHeight = 768;
constexpr int minimumWidth = 800;
constexpr int minimumHeight = 600;

// Everything the window procedure reaches.
struct Shown {
  std::unique_ptr<WebView2View> view;
#if VANTREO_TEST_HOOKS
  // The test's stand-in for WebView2 (VANTREO_TEST_WEBVIEW), instead of view.
  std::unique_ptr<WebView> loopback;
#endif
  std::unique_ptr<Bridge> bridge;
  std::unique_ptr<PageHost> host;
  WindowWatch* watch = nullptr;
  GarageWindowController* screen = nullptr;
  std::optional<Error> failed;
};

int scaled(int size, HWND window) { return MulDiv(size, static_cast<int>(GetDpiForWindow(window)), 96); }

void closeView(Shown& shown) {
  // The window's place is written while the window still exists.
  if (shown.watch) shown.watch->flush();
  if (shown.bridge) shown.bridge->detach();
  if (shown.view) shown.view->close();
#if VANTREO_TEST_HOOKS
  if (shown.loopback) shown.loopback->close();
#endif
}

LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* shown = reinterpret_cast<Shown*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  switch (message) {
    case WM_NCCREATE: {
      auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
      SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
      break;
    }
    case WM_GETMINMAXINFO: {
      auto* limits = reinterpret_cast<MINMAXINFO*>(lParam);
      limits->ptMinTrackSize = {scaled(minimumWidth, window), scaled(minimumHeight, window)};
      return 0;
    }
    case WM_SIZE:
      if (shown && shown->view) shown->view->fitTo(window);
      break;
    case WM_MOVE:
      if (shown && shown->view) shown->view->parentMoved();
      break;
    case WM_ACTIVATE:
      // WebView2 does not take the focus back by itself after Alt+Tab.
      if (LOWORD(wParam) != WA_INACTIVE && shown && shown->view) shown->view->focus();
      break;
    case WM_CLOSE:
      if (shown) closeView(*shown);
      DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

// %LOCALAPPDATA%\vantreo\WebView2: the runtime's data never lies beside the program file.
Result<std::wstring> userDataFolder() {
  PWSTR local = nullptr;
  if (FAILED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &local))) {
    CoTaskMemFree(local);
    return fail("no local application data folder");
  }
  std::filesystem::path folder = std::filesystem::path(local) / L"vantreo" / L"WebView2";
  CoTaskMemFree(local);
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return fail("cannot create " + folder.string() + ": " + error.message());
  return folder.wstring();
}

}  // namespace

bool handedToRunningProgram() {
  // Held until the process ends.
  static WindowsSingleInstance instance(instanceMutexName(), windowClassName);
  return chooseStart(instance, std::cerr) == StartChoice::end;
}

Result<void> runShell(App& app, WindowsFileDialogs& dialogs, const ShellOptions&) {
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return fail("cannot start COM");

  std::optional<std::string> loopbackView;
#if VANTREO_TEST_HOOKS
  // Under Wine there is no runtime: a test harness plays the web view over loopback.
  loopbackView = loopbackWebViewAddress();
#endif
  WindowsRuntimeSystem system;
  if (!loopbackView) {
    if (auto runtime = ensureWebViewRuntime(system, bootstrapperAddress()); !runtime) return runtime;
  }
  auto dataFolder = userDataFolder();
  if (!dataFolder) return std::unexpected(dataFolder.error());

  const HINSTANCE instanceHandle = GetModuleHandleW(nullptr);
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = procedure;
  windowClass.hInstance = instanceHandle;
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  windowClass.lpszClassName = windowClassName;
  windowClass.hIcon = LoadIconW(instanceHandle, L"IDI_APP");
  windowClass.hIconSm = static_cast<HICON>(LoadImageW(instanceHandle, L"IDI_APP", IMAGE_ICON,
                                                      GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
  if (!RegisterClassExW(&windowClass)) return fail("cannot register the window class");

  Shown shown;
  HWND window = CreateWindowExW(0, windowClassName, windowTitle, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                                firstWidth, firstHeight, nullptr, nullptr, instanceHandle, &shown);
  if (!window) return fail("cannot create the window");
  // 1024 × 768 in the monitor's own scale, unless window.json places it otherwise.
  SetWindowPos(window, nullptr, 0, 0, scaled(firstWidth, window), scaled(firstHeight, window),
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  dialogs.setParent(window);

  // The garage screen: the remembered monitor, size and full screen, the screen kept on. Never
  // destroyed, like App: a call abandoned when the window closed may still ask for the state.
  auto& placer = *new Win32WindowPlacer(window);
  auto& awake = *new ExecutionStateAwake();
  auto& screen = makeGarageWindowController(placer, awake, RunKeyAutostart::forThisProgram(), std::cerr);
  const int show = placer.applyFirst(screen.start(systemMonitors()));
  shown.screen = &screen;
  app.attachScreen(&screen);

  auto calls = std::make_shared<CallTracker>();
  auto windowThread = std::make_shared<MessageWindowThread>();
  ShowWindow(window, show);
  traceMoment("window-shown");
  WindowWatch watch(window, screen, placer);
  shown.watch = &watch;
  const auto screenServer = startOtherScreens(app);

  // The host and the bridge exist once WebView2 has made the view; events come to the host.
  struct Relay : WebViewEvents {
    PageHost* host = nullptr;
    void messageReceived(std::string_view text) override {
      if (host) host->messageReceived(text);
    }
    WebResponse resourceRequested(std::string_view uri) override {
      return host ? host->resourceRequested(uri) : WebResponse{};
    }
    bool navigationStarting(std::string_view uri, bool user) override {
      return host && host->navigationStarting(uri, user);
    }
    void newWindowRequested(std::string_view uri, bool user) override {
      if (host) host->newWindowRequested(uri, user);
    }
    void fullScreenChanged(bool on) override {
      if (host) host->fullScreenChanged(on);
    }
  } relay;

  // Once a view exists: the bridge and the page's host on it, then the page.
  auto showPage = [&](WebView& view) {
    shown.bridge = std::make_unique<Bridge>(app, calls, windowThread, view, openInBrowser);
    shown.host = std::make_unique<PageHost>(view, *shown.bridge, openInBrowser,
                                            [&watch](bool on) { watch.pageFullscreen(on); });
    relay.host = shown.host.get();
    shown.host->start(shellWebViewSettings(VANTREO_DEVTOOLS != 0));
  };
#if VANTREO_TEST_HOOKS
  if (loopbackView) {
    auto made = LoopbackWebView::connect(*loopbackView, window, windowThread, relay);
    if (!made) {
      shown.failed = made.error();
      DestroyWindow(window);
    } else {
      shown.loopback = std::move(*made);
      showPage(*shown.loopback);
    }
  }
#endif
  if (!loopbackView) {
    WebView2View::create(window, *dataFolder, relay, [&](Result<std::unique_ptr<WebView2View>> made) {
      if (!made) {
        shown.failed = made.error();
        DestroyWindow(window);
        return;
      }
      shown.view = std::move(*made);
      shown.view->onF11 = [&watch] { watch.toggleFullscreen(); };
      showPage(*shown.view);
      shown.view->focus();
    });
  }

  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }

  // The window is gone: no dialog will answer now, and a call still writing a file finishes.
  // Any other call is abandoned: one stuck in the file system would keep the process alive.
  relay.host = nullptr;
  shown.watch = nullptr;
  windowThread->stop();
  dialogs.close();
  finishWindow(app, *calls, screen);
  shown.host.reset();
  shown.bridge.reset();
  shown.view.reset();
#if VANTREO_TEST_HOOKS
  shown.loopback.reset();
#endif
  if (shown.failed) return std::unexpected(*shown.failed);
  return {};
}

}  // namespace vantreo
