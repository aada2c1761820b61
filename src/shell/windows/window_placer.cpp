#include "shell/windows/window_placer.hpp"

#include <commctrl.h>

#include <algorithm>
#include <cwchar>
#include <map>

#include "platform/platform.hpp"

namespace vantreo {
namespace {

constexpr UINT_PTR placerHook = 0x5600;
constexpr UINT_PTR watchHook = 0x5601;
// Timers on the window; ids the window's own code leaves alone.
constexpr UINT_PTR checkTimer = 0x5601;
constexpr UINT_PTR restTimer = 0x5602;
constexpr UINT_PTR settleTimer = 0x5603;
// A drag or a resize settles before the file is written.
constexpr UINT restMs = 500;
// A monitor plugged in arrives as several changes in a row.
constexpr UINT settleMs = 300;

Rect rectOf(const RECT& r) { return Rect{r.left, r.top, r.right - r.left, r.bottom - r.top}; }

std::string utf8(const wchar_t* text) { return platform::utf8Of(std::filesystem::path(text)); }

// The monitors' own names ("DELL U2720Q") by their GDI device ("\\.\DISPLAY1"), where the
// system knows them.
std::map<std::wstring, std::wstring> friendlyNames() {
  std::map<std::wstring, std::wstring> names;
  UINT32 pathCount = 0;
  UINT32 modeCount = 0;
  if (::GetDisplayConfigBufferSizes(QDC_ONLY_ACTIVE_PATHS, &pathCount, &modeCount) != ERROR_SUCCESS) return names;
  std::vector<DISPLAYCONFIG_PATH_INFO> paths(pathCount);
  std::vector<DISPLAYCONFIG_MODE_INFO> modes(modeCount);
  if (::QueryDisplayConfig(QDC_ONLY_ACTIVE_PATHS, &pathCount, paths.data(), &modeCount, modes.data(), nullptr) !=
      ERROR_SUCCESS) {
    return names;
  }
  paths.resize(pathCount);
  for (const DISPLAYCONFIG_PATH_INFO& path : paths) {
    DISPLAYCONFIG_SOURCE_DEVICE_NAME source{};
    source.header.type = DISPLAYCONFIG_DEVICE_INFO_GET_SOURCE_NAME;
    source.header.size = sizeof(source);
    source.header.adapterId = path.sourceInfo.adapterId;
    source.header.id = path.sourceInfo.id;
    DISPLAYCONFIG_TARGET_DEVICE_NAME target{};
    target.header.type = DISPLAYCONFIG_DEVICE_INFO_GET_TARGET_NAME;
    target.header.size = sizeof(target);
    target.header.adapterId = path.targetInfo.adapterId;
    target.header.id = path.targetInfo.id;
    if (::DisplayConfigGetDeviceInfo(&source.header) != ERROR_SUCCESS) continue;
    if (::DisplayConfigGetDeviceInfo(&target.header) != ERROR_SUCCESS) continue;
    if (target.monitorFriendlyDeviceName[0] != L'\0') {
      names[source.viewGdiDeviceName] = target.monitorFriendlyDeviceName;
    }
  }
  return names;
}

struct Listed {
  std::vector<HMONITOR> handles;
  std::vector<Monitor> monitors;
};

BOOL CALLBACK collectMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM out) {
  reinterpret_cast<std::vector<HMONITOR>*>(out)->push_back(monitor);
  return TRUE;
}

Listed listMonitors() {
  Listed listed;
  ::EnumDisplayMonitors(nullptr, nullptr, collectMonitor, reinterpret_cast<LPARAM>(&listed.handles));
  const auto names = friendlyNames();
  for (HMONITOR handle : listed.handles) {
    MONITORINFOEXW info{};
    info.cbSize = sizeof(info);
    Monitor monitor;
    if (::GetMonitorInfoW(handle, &info)) {
      const auto named = names.find(info.szDevice);
      if (named != names.end()) {
        monitor.id = utf8(named->second.c_str());
      } else {
        // "\\.\DISPLAY2" reads as "DISPLAY2".
        const wchar_t* device = info.szDevice;
        if (std::wcsncmp(device, L"\\\\.\\", 4) == 0) device += 4;
        monitor.id = utf8(device);
      }
      monitor.area = rectOf(info.rcMonitor);
      monitor.workArea = rectOf(info.rcWork);
      monitor.primary = (info.dwFlags & MONITORINFOF_PRIMARY) != 0;
    }
    if (monitor.id.empty()) monitor.id = "Monitor " + std::to_string(listed.monitors.size() + 1);
    listed.monitors.push_back(std::move(monitor));
  }
  makeIdsUnique(listed.monitors);
  return listed;
}

// The window's dots per inch. GetDpiForWindow came with Windows 10; earlier systems give the
// system's.
UINT dpiOf(HWND window) {
  using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
  static const auto getDpiForWindow = reinterpret_cast<GetDpiForWindowFn>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
  if (getDpiForWindow) {
    if (const UINT dpi = getDpiForWindow(window)) return dpi;
  }
  HDC screen = ::GetDC(nullptr);
  const int dpi = ::GetDeviceCaps(screen, LOGPIXELSX);
  ::ReleaseDC(nullptr, screen);
  return dpi > 0 ? static_cast<UINT>(dpi) : USER_DEFAULT_SCREEN_DPI;
}

// The outer rect a placement asks for. Without a frame only the size is given, in pixels at
// 96 dots per inch (the first start): scaled to the window's monitor, kept where it stands.
RECT targetRect(HWND window, const Placement& placement) {
  if (placement.frame) {
    const Rect& f = *placement.frame;
    return RECT{f.x, f.y, f.x + f.width, f.y + f.height};
  }
  RECT now{};
  ::GetWindowRect(window, &now);
  const UINT dpi = dpiOf(window);
  const int width = ::MulDiv(placement.width, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI);
  const int height = ::MulDiv(placement.height, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI);
  return RECT{now.left, now.top, now.left + width, now.top + height};
}

// The monitor of the list holding the window's centre, or "".
std::string idHolding(const std::vector<Monitor>& monitors, HWND window) {
  RECT r{};
  if (!::GetWindowRect(window, &r)) return {};
  const int x = r.left + (r.right - r.left) / 2;
  const int y = r.top + (r.bottom - r.top) / 2;
  for (const Monitor& monitor : monitors) {
    const Rect& a = monitor.area;
    if (x >= a.x && x < a.x + a.width && y >= a.y && y < a.y + a.height) return monitor.id;
  }
  return {};
}

bool sameMonitors(const std::vector<Monitor>& a, const std::vector<Monitor>& b) { return a == b; }

bool sameIds(const std::vector<Monitor>& a, const std::vector<Monitor>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const Monitor& x, const Monitor& y) { return x.id == y.id; });
}

}  // namespace

std::vector<Monitor> systemMonitors() { return listMonitors().monitors; }

// ---- Win32WindowPlacer ----

Win32WindowPlacer::Win32WindowPlacer(HWND shown)
    : window(shown), workMessage(::RegisterWindowMessageW(L"vantreo.window-placer.work")) {
  hooked = ::SetWindowSubclass(window, subclassProc, placerHook, reinterpret_cast<DWORD_PTR>(this)) != FALSE;
}

Win32WindowPlacer::~Win32WindowPlacer() { unhook(); }

void Win32WindowPlacer::unhook() {
  if (hooked) ::RemoveWindowSubclass(window, subclassProc, placerHook);
  hooked = false;
}

LRESULT CALLBACK Win32WindowPlacer::subclassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                                 DWORD_PTR data) {
  auto* self = reinterpret_cast<Win32WindowPlacer*>(data);
  if (message == self->workMessage) {
    self->runPosted();
    return 0;
  }
  if (message == WM_NCDESTROY) self->unhook();
  return ::DefSubclassProc(hwnd, message, wParam, lParam);
}

void Win32WindowPlacer::post(std::function<void()> work) {
  {
    std::lock_guard guard(queueLock);
    queue.push_back(std::move(work));
  }
  ::PostMessageW(window, workMessage, 0, 0);
}

void Win32WindowPlacer::runPosted() {
  std::deque<std::function<void()>> due;
  {
    std::lock_guard guard(queueLock);
    due.swap(queue);
  }
  for (auto& work : due) {
    if (hooked) work();
  }
}

void Win32WindowPlacer::apply(const Placement& placement, const std::vector<Monitor>&) {
  post([this, placement] { applyNow(placement); });
}

void Win32WindowPlacer::setFullscreen(bool on, int monitor) {
  post([this, on, monitor] {
    if (on) {
      enterFullscreen(monitor);
    } else {
      leaveFullscreen();
    }
  });
}

bool Win32WindowPlacer::isMaximized() const { return !fullscreen && ::IsZoomed(window); }

int Win32WindowPlacer::applyFirst(const Placement& placement) {
  const RECT rect = targetRect(window, placement);
  ::SetWindowPos(window, nullptr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
  if (placement.fullscreen) {
    enterFullscreen(placement.monitor);
    // Leaving full screen later brings back the maximised window.
    savedMaximized = placement.maximized;
    return SW_SHOWNORMAL;
  }
  return placement.maximized ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
}

void Win32WindowPlacer::applyNow(const Placement& placement) {
  // The window leaves full screen and the maximised state to move.
  if (fullscreen) leaveFullscreen();
  if (::IsZoomed(window) || ::IsIconic(window)) ::ShowWindow(window, SW_RESTORE);
  const RECT rect = targetRect(window, placement);
  ::SetWindowPos(window, nullptr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
  if (placement.maximized) ::ShowWindow(window, SW_MAXIMIZE);
  if (placement.fullscreen) enterFullscreen(placement.monitor);
}

// Full screen is a window without frame covering the whole monitor, taskbar included.
void Win32WindowPlacer::enterFullscreen(int monitor) {
  const Listed listed = listMonitors();
  RECT area{};
  if (monitor >= 0 && static_cast<std::size_t>(monitor) < listed.monitors.size()) {
    const Rect& a = listed.monitors[static_cast<std::size_t>(monitor)].area;
    area = RECT{a.x, a.y, a.x + a.width, a.y + a.height};
  } else {
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    ::GetMonitorInfoW(::MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &info);
    area = info.rcMonitor;
  }
  if (!fullscreen) {
    savedStyle = ::GetWindowLongPtrW(window, GWL_STYLE) & ~static_cast<LONG_PTR>(WS_MAXIMIZE | WS_MINIMIZE);
    savedPlacement = WINDOWPLACEMENT{};
    savedPlacement.length = sizeof(savedPlacement);
    ::GetWindowPlacement(window, &savedPlacement);
    // The normal rect comes back first, then the maximised state on its own (Wine does not
    // maximise through SetWindowPlacement).
    savedPlacement.showCmd = SW_SHOWNORMAL;
    savedMaximized = ::IsZoomed(window) != FALSE;
    // Size and place events from here on say nothing about the window's own rect.
    fullscreen = true;
    if (::IsZoomed(window)) ::ShowWindow(window, SW_RESTORE);
    ::SetWindowLongPtrW(window, GWL_STYLE, (savedStyle & ~static_cast<LONG_PTR>(WS_OVERLAPPEDWINDOW)) | WS_POPUP);
  }
  ::SetWindowPos(window, HWND_TOP, area.left, area.top, area.right - area.left, area.bottom - area.top,
                 SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
}

void Win32WindowPlacer::leaveFullscreen() {
  if (!fullscreen) return;
  ::SetWindowLongPtrW(window, GWL_STYLE, savedStyle);
  ::SetWindowPos(window, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_FRAMECHANGED | SWP_NOACTIVATE);
  fullscreen = false;
  ::SetWindowPlacement(window, &savedPlacement);
  // Maximised again once the restored rect has been seen through (Wine otherwise takes the
  // restore's late size report for the user un-maximising the window).
  if (savedMaximized) {
    post([this] {
      if (!fullscreen) ::ShowWindow(window, SW_MAXIMIZE);
    });
  }
}

// ---- WindowWatch ----

WindowWatch::WindowWatch(HWND shown, GarageWindowController& screenController, Win32WindowPlacer& windowPlacer,
                         UINT checkEveryMs)
    : window(shown), controller(screenController), placer(windowPlacer), known(systemMonitors()) {
  hooked = ::SetWindowSubclass(window, subclassProc, watchHook, reinterpret_cast<DWORD_PTR>(this)) != FALSE;
  ::SetTimer(window, checkTimer, checkEveryMs, nullptr);
}

WindowWatch::~WindowWatch() { unhook(); }

void WindowWatch::unhook() {
  if (!hooked) return;
  for (UINT_PTR timer : {checkTimer, restTimer, settleTimer}) ::KillTimer(window, timer);
  ::RemoveWindowSubclass(window, subclassProc, watchHook);
  hooked = false;
}

LRESULT CALLBACK WindowWatch::subclassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                           DWORD_PTR data) {
  auto* self = reinterpret_cast<WindowWatch*>(data);
  switch (message) {
    case WM_KEYDOWN:
      if (wParam == VK_F11 && ::GetKeyState(VK_CONTROL) >= 0 && ::GetKeyState(VK_SHIFT) >= 0 &&
          ::GetKeyState(VK_MENU) >= 0) {
        self->toggleFullscreen();
        return 0;
      }
      break;
    case WM_MOVE:
    case WM_SIZE:
      self->noteGeometry();
      self->restPending = true;
      ::SetTimer(hwnd, restTimer, restMs, nullptr);
      break;
    case WM_DISPLAYCHANGE:
      self->noteMonitors();
      break;
    case WM_DPICHANGED:
      // Moved onto a monitor of another density: take the size the system proposes. Full
      // screen stays on its monitor's rect.
      if (!self->placer.isFullscreen()) {
        const RECT* proposed = reinterpret_cast<const RECT*>(lParam);
        ::SetWindowPos(hwnd, nullptr, proposed->left, proposed->top, proposed->right - proposed->left,
                       proposed->bottom - proposed->top, SWP_NOZORDER | SWP_NOACTIVATE);
      }
      return 0;
    case WM_TIMER:
      if (wParam == checkTimer) {
        self->checkMonitors();
        return 0;
      }
      if (wParam == restTimer) {
        self->flush();
        return 0;
      }
      if (wParam == settleTimer) {
        ::KillTimer(hwnd, settleTimer);
        self->monitorsSettled();
        return 0;
      }
      break;
    case WM_NCDESTROY:
      self->unhook();
      break;
    default:
      break;
  }
  return ::DefSubclassProc(hwnd, message, wParam, lParam);
}

void WindowWatch::toggleFullscreen() { controller.requestFullscreen(!placer.isFullscreen()); }

void WindowWatch::pageFullscreen(bool on) { controller.requestFullscreen(on); }

void WindowWatch::noteGeometry() {
  if (placer.isFullscreen() || ::IsZoomed(window) || ::IsIconic(window)) return;
  RECT rect{};
  if (!::GetWindowRect(window, &rect)) return;
  lastNormal = rectOf(rect);
  haveNormal = true;
}

void WindowWatch::flush() {
  ::KillTimer(window, restTimer);
  if (!restPending) return;
  restPending = false;
  // Full screen says nothing about the window's own size, place or maximised state.
  if (placer.isFullscreen()) return;
  controller.windowChanged(haveNormal ? std::optional<Rect>(lastNormal) : std::nullopt, placer.isMaximized(),
                           currentMonitor());
}

void WindowWatch::noteMonitors() {
  monitorsSeen.push_back(systemMonitors());
  ::SetTimer(window, settleTimer, settleMs, nullptr);
}

// Wine reports no change of monitors at all, and Windows may miss one while asleep: a cheap
// look at the list now and then.
void WindowWatch::checkMonitors() {
  std::vector<Monitor> now = systemMonitors();
  const std::vector<Monitor>& last = monitorsSeen.empty() ? known : monitorsSeen.back();
  if (sameMonitors(now, last)) return;
  monitorsSeen.push_back(std::move(now));
  ::SetTimer(window, settleTimer, settleMs, nullptr);
}

void WindowWatch::monitorsSettled() {
  std::vector<std::vector<Monitor>> seen = std::move(monitorsSeen);
  monitorsSeen.clear();
  seen.push_back(systemMonitors());
  // Every distinct step in order, the settled list last.
  for (std::size_t i = 0; i < seen.size(); ++i) {
    const bool last = i + 1 == seen.size();
    if (!last && sameIds(seen[i], seen[i + 1])) continue;
    if (last && sameMonitors(seen[i], known)) break;
    // A window left on a monitor that went is on none now (Windows moves it, Wine does not):
    // it is still on the one it was on, which is gone.
    std::string current = currentMonitor();
    if (current.empty()) current = idHolding(known, window);
    controller.monitorsChanged(seen[i], current);
    known = seen[i];
  }
}

std::string WindowWatch::currentMonitor() const {
  HMONITOR under = ::MonitorFromWindow(window, MONITOR_DEFAULTTONULL);
  if (!under) return {};
  const Listed listed = listMonitors();
  for (std::size_t i = 0; i < listed.handles.size(); ++i) {
    if (listed.handles[i] == under) return listed.monitors[i].id;
  }
  return {};
}

}  // namespace vantreo
