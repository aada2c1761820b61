/*
 * Keeps the window choices in prefs, carries them out through the placer, awake and autostart
 * ports, and writes them to window.json. start() comes first, because it loads the prefs and the
 * monitor list that later calls work from. The public methods take the one mutex, and the methods
 * ending in Locked expect it to be held already, since a thread cannot lock a std::mutex twice.
 * The ports are therefore called with the lock held, so an implementation must not call back into
 * this object on the same thread.
 */
#include "app/garage_window/controller.hpp"

#include <utility>

#include "app/garage_window/window_file.hpp"
#include "state/quote.hpp"

namespace vantreo {

GarageWindowController::GarageWindowController(std::optional<std::filesystem::path> windowFile, WindowPlacer& windowPlacer,
                                   DisplayAwake& screenAwake, Autostart& startup, std::ostream& notices)
    : file(std::move(windowFile)), placer(windowPlacer), awake(screenAwake), autostart(startup), log(notices) {}

Placement GarageWindowController::start(std::vector<Monitor> connected) {
  std::lock_guard guard(lock);
  monitors = std::move(connected);
  if (file) {
    auto read = readWindowPrefs(*file);
    if (!read) {
      log << "vantreo: window.json ignored: " << read.error().message << '\n';
    } else if (*read) {
      // A missing file is no error: it gives an empty optional, and prefs keeps its defaults.
      prefs = **read;
    }
  }
  // An entry written by a build that is gone, or before the program was installed.
  if (auto refreshed = autostart.refresh(); !refreshed) log << "vantreo: " << refreshed.error().message << '\n';
  if (prefs.keepScreenOn) {
    awake.hold();
    holding = true;
  }
  Placement placement = placeWindow(prefs, monitors);
  // With no monitor at all the index is -1 and must not be used.
  if (placement.monitor >= 0) currentId = monitors[static_cast<std::size_t>(placement.monitor)].id;
  return placement;
}

void GarageWindowController::finish() {
  std::lock_guard guard(lock);
  if (holding) awake.release();
  holding = false;
}

void GarageWindowController::monitorsChanged(std::vector<Monitor> connected, const std::string& current) {
  std::lock_guard guard(lock);
  // Compares the old list with the new one, so it has to run before monitors is replaced.
  auto placement = placeAfterChange(prefs, monitors, connected, current);
  monitors = std::move(connected);
  currentId = current;
  if (placement) placer.apply(*placement, monitors);
}

void GarageWindowController::windowChanged(std::optional<Rect> geometry, bool maximized, const std::string& current) {
  std::lock_guard guard(lock);
  currentId = current;
  WindowPrefs next = prefs;
  // A report without geometry leaves the last normal rectangle in place, ready for the way back.
  if (geometry) next.geometry = geometry;
  next.maximized = maximized;
  // An unchanged report ends here without writing the file.
  if (next == prefs) return;
  prefs = next;
  if (auto saved = saveLocked(); !saved) log << "vantreo: " << saved.error().message << '\n';
}

void GarageWindowController::requestFullscreen(bool on) {
  std::lock_guard guard(lock);
  // Unlike in setFullscreen(), a repeat of the current state does nothing, and a failed save is
  // only logged because there is no result to return.
  if (prefs.fullscreen == on) return;
  prefs.fullscreen = on;
  applyFullscreenLocked();
  if (auto saved = saveLocked(); !saved) log << "vantreo: " << saved.error().message << '\n';
}

GarageWindowState GarageWindowController::state() {
  std::lock_guard guard(lock);
  return stateLocked();
}

Result<GarageWindowState> GarageWindowController::setFullscreen(bool on) {
  std::lock_guard guard(lock);
  prefs.fullscreen = on;
  applyFullscreenLocked();
  if (auto saved = saveLocked(); !saved) return std::unexpected(saved.error());
  return stateLocked();
}

Result<GarageWindowState> GarageWindowController::setMonitor(const std::string& id) {
  std::lock_guard guard(lock);
  // Checked before prefs is touched, so a refused id changes nothing.
  if (findMonitor(monitors, id) < 0) return fail("no monitor " + goQuote(id) + " is connected");
  prefs.monitor = id;
  const Placement placement = placeWindow(prefs, monitors);
  placer.apply(placement, monitors);
  currentId = id;
  if (auto saved = saveLocked(); !saved) return std::unexpected(saved.error());
  return stateLocked();
}

Result<GarageWindowState> GarageWindowController::setKeepScreenOn(bool on) {
  std::lock_guard guard(lock);
  prefs.keepScreenOn = on;
  // holding keeps hold() and release() paired: switching on twice calls hold() once.
  if (on && !holding) awake.hold();
  if (!on && holding) awake.release();
  holding = on;
  if (auto saved = saveLocked(); !saved) return std::unexpected(saved.error());
  return stateLocked();
}

Result<GarageWindowState> GarageWindowController::setStartWithComputer(bool on) {
  std::lock_guard guard(lock);
  // This choice is not part of prefs. The autostart entry itself is the record, and stateLocked()
  // asks for it afresh.
  auto done = on ? autostart.enable() : autostart.disable();
  if (!done) return std::unexpected(done.error());
  return stateLocked();
}

GarageWindowState GarageWindowController::stateLocked() {
  GarageWindowState shown;
  for (const Monitor& monitor : monitors) {
    shown.monitors.push_back(MonitorChoice{monitor.id, monitorLabel(monitor), monitor.primary, true});
  }
  // A chosen monitor that is away stays in the list, so the choice is not lost from sight.
  if (!prefs.monitor.empty() && findMonitor(monitors, prefs.monitor) < 0) {
    shown.monitors.push_back(MonitorChoice{prefs.monitor, prefs.monitor, false, false});
  }
  shown.monitor = prefs.monitor.empty() ? currentId : prefs.monitor;
  shown.fullscreen = prefs.fullscreen;
  shown.keepScreenOn = prefs.keepScreenOn;
  shown.startWithComputer = autostart.enabled();
  if (shown.startWithComputer) shown.startWithComputerBuild = autostart.uninstalledProgram();
  return shown;
}

Result<void> GarageWindowController::saveLocked() {
  if (!file) return {};
  if (auto written = writeWindowPrefs(*file, prefs); !written) return wrap("cannot write window.json", written.error());
  return {};
}

void GarageWindowController::applyFullscreenLocked() {
  // The chosen monitor comes first, then the one under the window; target stays -1 when neither is
  // connected.
  int target = findMonitor(monitors, prefs.monitor);
  if (target < 0) target = findMonitor(monitors, currentId);
  placer.setFullscreen(prefs.fullscreen, target);
}

}  // namespace vantreo
