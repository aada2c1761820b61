#pragma once

#include <string>
#include <vector>

#include "app/garage_window/placement.hpp"
#include "state/error.hpp"

// What the garage screen needs from the platform, one small interface each. The GTK shell
// implements them for Linux desktops; a Windows shell implements the same.
namespace vantreo {

// Moves, sizes and full-screens the program's window. Callable from any thread: the
// implementation does the work later on the window's own thread.
class WindowPlacer {
 public:
  virtual ~WindowPlacer() = default;
  virtual void apply(const Placement& placement, const std::vector<Monitor>& monitors) = 0;
  virtual void setFullscreen(bool on, int monitor) = 0;
};

// Keeps the display from blanking or locking for idleness while held.
class DisplayAwake {
 public:
  virtual ~DisplayAwake() = default;
  virtual void hold() = 0;
  virtual void release() = 0;
};

// Starts the program when the user logs in.
class Autostart {
 public:
  virtual ~Autostart() = default;
  // Whether the system would start the program at the next login.
  virtual bool enabled() = 0;
  virtual Result<void> enable() = 0;
  virtual Result<void> disable() = 0;
  // Called at every start: a switched-on entry is pointed at the program to start now (the
  // installed copy when there is one). Nothing to do where the entry cannot go stale.
  virtual Result<void> refresh() { return {}; }
  // The program a switched-on entry starts when that is not an installed copy (a build
  // folder that goes with its checkout), else empty.
  virtual std::string uninstalledProgram() { return {}; }
};

}  // namespace vantreo
