#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/garage_window/ports.hpp"
#include "app/garage_window/placement.hpp"
#include "state/error.hpp"

namespace vantreo {

struct MonitorChoice {
  std::string id;
  std::string label;
  bool primary = false;
  bool connected = true;  // false for a chosen monitor that is not plugged in now
};

// What the settings panel's Screen section shows.
struct GarageWindowState {
  std::vector<MonitorChoice> monitors;
  std::string monitor;  // the chosen one, else the one under the window
  bool fullscreen = false;
  bool keepScreenOn = true;
  bool startWithComputer = false;
  // The program starting with the computer starts when it is not installed (a build folder).
  std::string startWithComputerBuild;
};

// The garage screen: full screen, the chosen monitor, the remembered window, keeping the
// screen on and starting with the computer. Keeps window.json in step with every change.
// The shell reports what happens to the window on its own thread; the page's calls come
// from any thread.
class GarageWindowController {
 public:
  // file: window.json, or nothing when no configuration folder can be had (nothing is kept).
  // log: where the one-line notices go (standard error).
  GarageWindowController(std::optional<std::filesystem::path> file, WindowPlacer& placer, DisplayAwake& awake,
                   Autostart& autostart, std::ostream& log);

  // Reads window.json (an unreadable one is ignored with one line in the log), starts keeping
  // the screen on when wanted, points a switched-on autostart entry at the program to start
  // now, and gives the first placement of the window.
  Placement start(std::vector<Monitor> monitors);
  // The window is gone: the screen may sleep again.
  void finish();

  // Reports of the shell.
  void monitorsChanged(std::vector<Monitor> monitors, const std::string& currentId);
  // The window came to rest; geometry only outside full screen and maximised state.
  void windowChanged(std::optional<Rect> geometry, bool maximized, const std::string& currentId);
  // F11 or the page's own full-screen request.
  void requestFullscreen(bool on);

  // The page's operations.
  GarageWindowState state();
  Result<GarageWindowState> setFullscreen(bool on);
  Result<GarageWindowState> setMonitor(const std::string& id);
  Result<GarageWindowState> setKeepScreenOn(bool on);
  Result<GarageWindowState> setStartWithComputer(bool on);

 private:
  GarageWindowState stateLocked();
  Result<void> saveLocked();
  void applyFullscreenLocked();

  std::optional<std::filesystem::path> file;
  WindowPlacer& placer;
  DisplayAwake& awake;
  Autostart& autostart;
  std::ostream& log;

  std::mutex lock;
  WindowPrefs prefs;
  std::vector<Monitor> monitors;
  std::string currentId;
  bool holding = false;
};

}  // namespace vantreo
