/*
 * Works out which monitor the window goes to, and its size and position, from plain values.
 * placeWindow() picks the target monitor, limits the size to it and then decides between the
 * remembered frame and a centred one. placeAfterChange() compares two monitor lists and calls
 * placeWindow() only when the window has to move. Monitors are passed on as list indexes, so a
 * result is valid only for the list it was computed from.
 */
#include "app/garage_window/placement.hpp"

#include <algorithm>
#include <map>

namespace vantreo {
namespace {

// The right and bottom edges are outside, so a point on the border of two adjacent monitors
// belongs to one of them only: beside a monitor 1920 wide at 0, x = 1920 is on the next.
bool holdsPoint(const Rect& area, int x, int y) {
  return x >= area.x && x < area.x + area.width && y >= area.y && y < area.y + area.height;
}

// A window belongs to the monitor holding its centre.
bool holdsWindow(const Monitor& monitor, const Rect& window) {
  return holdsPoint(monitor.area, window.x + window.width / 2, window.y + window.height / 2);
}

int primaryMonitor(std::span<const Monitor> monitors) {
  for (std::size_t i = 0; i < monitors.size(); ++i) {
    if (monitors[i].primary) return static_cast<int>(i);
  }
  return monitors.empty() ? -1 : 0;
}

int monitorHolding(std::span<const Monitor> monitors, const Rect& window) {
  for (std::size_t i = 0; i < monitors.size(); ++i) {
    if (holdsWindow(monitors[i], window)) return static_cast<int>(i);
  }
  return -1;
}

// The usable area; a monitor that reports no work area (some desktops) gives its whole area.
Rect usableArea(const Monitor& monitor) {
  const Rect& work = monitor.workArea;
  return work.width > 0 && work.height > 0 ? work : monitor.area;
}

}  // namespace

int findMonitor(std::span<const Monitor> monitors, const std::string& id) {
  // An empty id means that no choice was made and must not match a monitor whose id is empty.
  if (id.empty()) return -1;
  for (std::size_t i = 0; i < monitors.size(); ++i) {
    if (monitors[i].id == id) return static_cast<int>(i);
  }
  return -1;
}

Placement placeWindow(const WindowPrefs& prefs, std::span<const Monitor> monitors) {
  Placement placement;
  placement.maximized = prefs.maximized;
  placement.fullscreen = prefs.fullscreen;
  if (prefs.geometry) {
    placement.width = std::max(prefs.geometry->width, minimumWindowWidth);
    placement.height = std::max(prefs.geometry->height, minimumWindowHeight);
  }

  int target = findMonitor(monitors, prefs.monitor);
  if (target < 0 && prefs.geometry) target = monitorHolding(monitors, *prefs.geometry);
  if (target < 0) target = primaryMonitor(monitors);
  placement.monitor = target;
  if (target < 0) return placement;

  const Monitor& monitor = monitors[static_cast<std::size_t>(target)];
  // Nothing remembered and nothing chosen: the first start, where the desktop places the window.
  if (!prefs.geometry && prefs.monitor.empty()) return placement;

  const Rect area = usableArea(monitor);
  // Never larger than the monitor, and never below the window's own minimum.
  placement.width = std::max(std::min(placement.width, area.width), minimumWindowWidth);
  placement.height = std::max(std::min(placement.height, area.height), minimumWindowHeight);
  // The remembered frame is kept only if its centre is on this monitor and the limits left its
  // size alone. Otherwise the window is centred: 1000 by 700 on a usable area of 1920 by 1080 at
  // 0, 0 gives x = 460 and y = 190.
  if (prefs.geometry && holdsWindow(monitor, *prefs.geometry) && placement.width == prefs.geometry->width &&
      placement.height == prefs.geometry->height) {
    placement.frame = *prefs.geometry;
  } else {
    placement.frame = Rect{area.x + (area.width - placement.width) / 2, area.y + (area.height - placement.height) / 2,
                           placement.width, placement.height};
  }
  return placement;
}

std::optional<Placement> placeAfterChange(const WindowPrefs& prefs, std::span<const Monitor> before,
                                          std::span<const Monitor> after, const std::string& currentId) {
  const bool chosenAppeared = findMonitor(after, prefs.monitor) >= 0 && findMonitor(before, prefs.monitor) < 0;
  // An empty id means the current monitor is unknown, which does not count as gone.
  const bool currentGone = !currentId.empty() && findMonitor(after, currentId) < 0;
  if (!chosenAppeared && !currentGone) return std::nullopt;
  return placeWindow(prefs, after);
}

std::string monitorLabel(const Monitor& monitor) {
  // An area of 1920 by 1080 at scale 2 is shown as 3840 by 2160; a scale below 1 counts as 1.
  const int scale = std::max(monitor.scale, 1);
  return monitor.id + " " + std::to_string(monitor.area.width * scale) + " \u00d7 " +
         std::to_string(monitor.area.height * scale);
}

void makeIdsUnique(std::vector<Monitor>& monitors) {
  std::map<std::string, int> seen;
  for (Monitor& monitor : monitors) {
    // Counts the id as it was before any suffix, so a third "LG TV" becomes "LG TV (3)".
    const int count = ++seen[monitor.id];
    if (count > 1) monitor.id += " (" + std::to_string(count) + ")";
  }
}

}  // namespace vantreo
