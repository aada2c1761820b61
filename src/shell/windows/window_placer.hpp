#pragma once

#include <windows.h>

#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/garage_window/controller.hpp"
#include "app/garage_window/ports.hpp"

// The garage window on Windows. Coordinates are physical pixels throughout (the program is
// per-monitor DPI aware), so every monitor reports scale 1.
namespace vantreo {

// The connected monitors in the system's order (EnumDisplayMonitors), named by the monitor's
// own name where the system knows it, else by its display ("DISPLAY2"); ids made unique.
std::vector<Monitor> systemMonitors();

// Places the window. apply and setFullscreen may be called from any thread: the work is
// posted to the window's thread and done there.
class Win32WindowPlacer : public WindowPlacer {
 public:
  // Hooks into the window (a subclass) to receive its own posted work.
  explicit Win32WindowPlacer(HWND window);
  ~Win32WindowPlacer() override;
  Win32WindowPlacer(const Win32WindowPlacer&) = delete;
  Win32WindowPlacer& operator=(const Win32WindowPlacer&) = delete;

  void apply(const Placement& placement, const std::vector<Monitor>& monitors) override;
  void setFullscreen(bool on, int monitor) override;

  // On the window's thread before it is first shown: size, place and states as its first
  // ones. Returns the show command to pass to ShowWindow (SW_SHOWMAXIMIZED or SW_SHOWNORMAL).
  int applyFirst(const Placement& placement);

  // Window thread only.
  bool isFullscreen() const { return fullscreen; }
  bool isMaximized() const;

 private:
  static LRESULT CALLBACK subclassProc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR self);
  void post(std::function<void()> work);
  void runPosted();
  void applyNow(const Placement& placement);
  void enterFullscreen(int monitor);
  void leaveFullscreen();

  void unhook();

  HWND window;
  bool hooked = false;
  UINT workMessage;
  std::mutex queueLock;
  std::deque<std::function<void()>> queue;
  bool fullscreen = false;
  LONG_PTR savedStyle = 0;
  bool savedMaximized = false;
  WINDOWPLACEMENT savedPlacement{};
};

// Reports the window's life to the controller: F11, its size and place once it rests, its
// maximised state, and monitors coming and going (WM_DISPLAYCHANGE, and a periodic check of
// the list, since Wine sends no WM_DISPLAYCHANGE). Lives on the window's thread.
class WindowWatch {
 public:
  // Hooks into the window (a subclass). checkEveryMs: the periodic monitor check.
  WindowWatch(HWND window, GarageWindowController& controller, Win32WindowPlacer& placer, UINT checkEveryMs = 2000);
  ~WindowWatch();
  WindowWatch(const WindowWatch&) = delete;
  WindowWatch& operator=(const WindowWatch&) = delete;

  // F11 pressed where the window itself does not see the key (inside the web view).
  void toggleFullscreen();
  // The page entered or left full screen (its Fullscreen API).
  void pageFullscreen(bool on);
  // Writes a change still waiting for the window to rest; the window is about to go.
  void flush();
  // The monitor under the window now ("" when none).
  std::string currentMonitor() const;

 private:
  static LRESULT CALLBACK subclassProc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR self);
  void noteGeometry();
  void noteMonitors();
  void checkMonitors();
  void monitorsSettled();
  void unhook();

  HWND window;
  bool hooked = false;
  GarageWindowController& controller;
  Win32WindowPlacer& placer;
  std::vector<Monitor> known;
  std::vector<std::vector<Monitor>> monitorsSeen;
  Rect lastNormal{};
  bool haveNormal = false;
  bool restPending = false;
};

}  // namespace vantreo
