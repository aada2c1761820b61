#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>
#include <vector>

#include "app/garage_window/controller.hpp"
#include "app/garage_window/ports.hpp"

namespace vantreo {

// The connected monitors as GDK lists them, with ids made unique.
std::vector<Monitor> connectedMonitors(GdkDisplay* display);

// Places the GTK window; work asked from another thread is done on the main thread.
class GtkWindowPlacer : public WindowPlacer {
 public:
  explicit GtkWindowPlacer(GtkWindow* shown) : window(shown) {}
  void apply(const Placement& placement, const std::vector<Monitor>& monitors) override;
  void setFullscreen(bool on, int monitor) override;
  // Before the window is shown: size, position and states as its first ones.
  void applyFirst(const Placement& placement);
  // The window is going: later work finds nothing to do.
  void forget() { window = nullptr; }
  bool isFullscreen() const { return fullscreen; }
  bool isMaximized() const { return maximized; }
  void noteState(GdkWindowState state);

 private:
  void applyNow(const Placement& placement);
  GtkWindow* window;
  bool fullscreen = false;
  bool maximized = false;
};

// Reports the window's life to the controller: F11, its size and place once it rests, its
// maximised state, monitors coming and going, and the page's own full-screen requests.
class WindowWatch {
 public:
  WindowWatch(GtkWindow* window, WebKitWebView* view, GarageWindowController& controller, GtkWindowPlacer& placer);
  ~WindowWatch();
  WindowWatch(const WindowWatch&) = delete;
  WindowWatch& operator=(const WindowWatch&) = delete;

  // Writes a change still waiting for the window to rest; the window is about to go.
  void flush();

 private:
  static gboolean onKey(GtkWidget*, GdkEventKey* event, gpointer self);
  static gboolean onState(GtkWidget*, GdkEventWindowState* event, gpointer self);
  static gboolean onConfigure(GtkWidget*, GdkEventConfigure*, gpointer self);
  static void onMonitorsChanged(GdkScreen*, gpointer self);
  static gboolean onEnterFullscreen(WebKitWebView*, gpointer self);
  static gboolean onLeaveFullscreen(WebKitWebView*, gpointer self);
  static gboolean onRested(gpointer self);
  static gboolean onMonitorsSettled(gpointer self);

  void noteGeometry();
  void scheduleSave();
  std::string currentMonitor();

  GtkWindow* window;
  GdkScreen* screen;
  GarageWindowController& controller;
  GtkWindowPlacer& placer;
  gulong monitorsHandler = 0;
  guint restTimer = 0;
  guint monitorsTimer = 0;
  // The monitor lists seen while changes settle: a monitor unplugged and plugged back within
  // one settling time must still read as gone and back, or the window stays where it was put.
  std::vector<std::vector<Monitor>> monitorsSeen;
  Rect lastNormal{};
  bool haveNormal = false;
};

}  // namespace vantreo
