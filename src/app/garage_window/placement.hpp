#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

// Where the window goes, worked out from the connected monitors and what window.json remembers.
// No toolkit here: the shell turns monitors into this form and applies the answer.
namespace vantreo {

struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const Rect&) const = default;
};

struct Monitor {
  // Stable between starts: manufacturer and model, or the connector name (e.g. "HDMI-1").
  std::string id;
  Rect area;      // in the desktop's coordinates
  Rect workArea;  // the area less panels and docks
  int scale = 1;  // device pixels per desktop pixel
  bool primary = false;
  bool operator==(const Monitor&) const = default;
};

// The machine-local window choices, as kept in window.json.
struct WindowPrefs {
  bool fullscreen = false;
  std::string monitor;          // the chosen monitor's id; empty when never chosen
  std::optional<Rect> geometry;  // outside full screen; none before the first change
  bool maximized = false;
  bool keepScreenOn = true;
  bool operator==(const WindowPrefs&) const = default;
};

constexpr int defaultWindowWidth = 1024;
constexpr int defaultWindowHeight = 768;
constexpr int minimumWindowWidth = 800;
constexpr int minimumWindowHeight = 600;

struct Placement {
  int monitor = -1;             // index into the monitor list; -1 when there is none to use
  std::optional<Rect> frame;    // none: size only, the desktop picks the position
  int width = defaultWindowWidth;
  int height = defaultWindowHeight;
  bool maximized = false;
  bool fullscreen = false;
  bool operator==(const Placement&) const = default;
};

// The chosen monitor when connected, else the one holding the remembered window, else the
// primary one. The remembered geometry is kept when it lies on that monitor, else the window
// is centred on it: a window is never placed off screen.
Placement placeWindow(const WindowPrefs& prefs, std::span<const Monitor> monitors);

// After monitors came or went: a new placement when the chosen monitor has just appeared or
// the monitor under the window (currentId) has gone; nothing when the window may stay.
std::optional<Placement> placeAfterChange(const WindowPrefs& prefs, std::span<const Monitor> before,
                                          std::span<const Monitor> after, const std::string& currentId);

// The index of the monitor with that id, or -1.
int findMonitor(std::span<const Monitor> monitors, const std::string& id);

// What the operator reads in the list: "DELL U2720Q 3840 × 2160" (device pixels).
std::string monitorLabel(const Monitor& monitor);

// Ids made unique in list order: a second "LG TV" becomes "LG TV (2)".
void makeIdsUnique(std::vector<Monitor>& monitors);

}  // namespace vantreo
