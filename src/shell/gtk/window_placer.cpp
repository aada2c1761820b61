/*
 * Carries out window placements and reports what the window does back to the controller. Requests
 * coming from the controller are posted to the main thread, where they act only while the window
 * pointer is still set. In the other direction, GTK and WebKit signals feed the watch: window
 * state goes into the placer first, then geometry is noted and a timer restarted, and the
 * controller hears of the change once the window rests. Monitor changes are collected under a
 * second timer and replayed in order. The placer's full-screen and maximised flags are shared by
 * both directions.
 */
#include "shell/gtk/window_placer.hpp"

#include <algorithm>

#include "shell/gtk/main_thread.hpp"

namespace vantreo {
namespace {

// A drag or a resize settles before the file is written.
constexpr guint restMs = 500;
// RandR reports a plug-in as several changes in a row.
constexpr guint monitorsSettleMs = 300;

Rect rectOf(const GdkRectangle& r) { return Rect{r.x, r.y, r.width, r.height}; }

// A null or empty part is skipped, so no stray space appears. With neither part the index counts
// from one: index 0 gives "Monitor 1".
std::string monitorName(GdkMonitor* monitor, int index) {
  std::string name;
  for (const char* part : {gdk_monitor_get_manufacturer(monitor), gdk_monitor_get_model(monitor)}) {
    if (!part || !*part) continue;
    if (!name.empty()) name += ' ';
    name += part;
  }
  return name.empty() ? "Monitor " + std::to_string(index + 1) : name;
}

// Full screen on that monitor, or on the one the window stands on when there is none (-1).
void fullscreenOn(GtkWindow* window, int monitor) {
  if (monitor >= 0) {
    gtk_window_fullscreen_on_monitor(window, gtk_window_get_screen(window), monitor);
  } else {
    gtk_window_fullscreen(window);
  }
}

}  // namespace

std::vector<Monitor> connectedMonitors(GdkDisplay* display) {
  std::vector<Monitor> monitors;
  const int count = gdk_display_get_n_monitors(display);
  for (int i = 0; i < count; ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    GdkRectangle area{};
    GdkRectangle work{};
    gdk_monitor_get_geometry(monitor, &area);
    gdk_monitor_get_workarea(monitor, &work);
    monitors.push_back(Monitor{monitorName(monitor, i), rectOf(area), rectOf(work),
                               gdk_monitor_get_scale_factor(monitor), gdk_monitor_is_primary(monitor) != FALSE});
  }
  // Two monitors of the same make and model got the same name above, and later comparisons go by
  // id alone.
  makeIdsUnique(monitors);
  return monitors;
}

void GtkWindowPlacer::apply(const Placement& placement, const std::vector<Monitor>&) {
  // The placement is copied into the task, as the caller's reference may be gone by the time the
  // main thread runs it.
  postToMain([this, placement] { applyNow(placement); });
}

void GtkWindowPlacer::setFullscreen(bool on, int monitor) {
  postToMain([this, on, monitor] {
    // Checked inside the task and not before posting, so a window forgotten in between is noticed.
    if (!window) return;
    if (on) {
      fullscreenOn(window, monitor);
    } else {
      gtk_window_unfullscreen(window);
    }
  });
}

// Acts at once instead of posting, so it must be called on the main thread. There is no earlier
// state to leave here, unlike in applyNow().
void GtkWindowPlacer::applyFirst(const Placement& placement) {
  gtk_window_set_default_size(window, placement.width, placement.height);
  if (placement.frame) gtk_window_move(window, placement.frame->x, placement.frame->y);
  if (placement.maximized) gtk_window_maximize(window);
  if (placement.fullscreen) fullscreenOn(window, placement.monitor);
}

void GtkWindowPlacer::applyNow(const Placement& placement) {
  if (!window) return;
  // A window leaves full screen and maximised state to move; window managers that do not
  // know the full-screen monitor hint then fill the monitor it stands on.
  if (fullscreen) gtk_window_unfullscreen(window);
  if (maximized && !placement.maximized) gtk_window_unmaximize(window);
  gtk_window_resize(window, placement.width, placement.height);
  if (placement.frame) gtk_window_move(window, placement.frame->x, placement.frame->y);
  if (placement.maximized) gtk_window_maximize(window);
  if (placement.fullscreen) fullscreenOn(window, placement.monitor);
}

// The flags change only here, so they tell what was last reported for the window, not what was
// last asked of it.
void GtkWindowPlacer::noteState(GdkWindowState state) {
  fullscreen = (state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  maximized = (state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
}

WindowWatch::WindowWatch(GtkWindow* shown, WebKitWebView* view, GarageWindowController& screenController,
                         GtkWindowPlacer& windowPlacer)
    : window(shown), screen(gtk_window_get_screen(shown)), controller(screenController), placer(windowPlacer) {
  g_signal_connect(window, "key-press-event", G_CALLBACK(onKey), this);
  g_signal_connect(window, "window-state-event", G_CALLBACK(onState), this);
  g_signal_connect(window, "configure-event", G_CALLBACK(onConfigure), this);
  g_signal_connect(view, "enter-fullscreen", G_CALLBACK(onEnterFullscreen), this);
  g_signal_connect(view, "leave-fullscreen", G_CALLBACK(onLeaveFullscreen), this);
  // The screen outlives the window, so this handler's id is kept for the destructor to disconnect.
  monitorsHandler = g_signal_connect(screen, "monitors-changed", G_CALLBACK(onMonitorsChanged), this);
}

WindowWatch::~WindowWatch() {
  // Both timers and the screen's handler carry a bare pointer to this object and would call into
  // it after its end.
  if (restTimer) g_source_remove(restTimer);
  if (monitorsTimer) g_source_remove(monitorsTimer);
  g_signal_handler_disconnect(screen, monitorsHandler);
}

gboolean WindowWatch::onKey(GtkWidget*, GdkEventKey* event, gpointer data) {
  auto* self = static_cast<WindowWatch*>(data);
  // The mask drops Caps Lock and Num Lock, so F11 works with them on, while F11 with Ctrl, Shift
  // or Alt is passed on.
  const guint modifiers = event->state & gtk_accelerator_get_default_mod_mask();
  if (event->keyval != GDK_KEY_F11 || modifiers != 0) return FALSE;
  self->controller.requestFullscreen(!self->placer.isFullscreen());
  return TRUE;
}

gboolean WindowWatch::onState(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  auto* self = static_cast<WindowWatch*>(data);
  // The state must be noted first: noteGeometry() reads the flags to decide whether this geometry
  // is the normal one.
  self->placer.noteState(event->new_window_state);
  self->noteGeometry();
  self->scheduleSave();
  return FALSE;
}

gboolean WindowWatch::onConfigure(GtkWidget*, GdkEventConfigure*, gpointer data) {
  auto* self = static_cast<WindowWatch*>(data);
  self->noteGeometry();
  self->scheduleSave();
  return FALSE;
}

void WindowWatch::onMonitorsChanged(GdkScreen*, gpointer data) {
  auto* self = static_cast<WindowWatch*>(data);
  // The list is taken at each signal, since by the time changes settle an intermediate one can no
  // longer be asked for.
  self->monitorsSeen.push_back(connectedMonitors(gtk_widget_get_display(GTK_WIDGET(self->window))));
  if (self->monitorsTimer) g_source_remove(self->monitorsTimer);
  self->monitorsTimer = g_timeout_add(monitorsSettleMs, onMonitorsSettled, self);
}

gboolean WindowWatch::onMonitorsSettled(gpointer data) {
  auto* self = static_cast<WindowWatch*>(data);
  // This source ends with the return below, so its id must not stay behind for a later
  // g_source_remove().
  self->monitorsTimer = 0;
  std::vector<std::vector<Monitor>> seen = std::move(self->monitorsSeen);
  self->monitorsSeen.clear();
  // The list as it is now closes the sequence, so there is always a last one to report.
  seen.push_back(connectedMonitors(gtk_widget_get_display(GTK_WIDGET(self->window))));
  const auto sameIds = [](const std::vector<Monitor>& a, const std::vector<Monitor>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const Monitor& x, const Monitor& y) { return x.id == y.id; });
  };
  // Every distinct step in order, the settled list last.
  for (std::size_t i = 0; i < seen.size(); ++i) {
    const bool last = i + 1 == seen.size();
    // Of neighbours with the same ids the later one is kept, as it has the newer sizes. With lists
    // {A}, {A,B}, {A,B} the first is reported, the second skipped and the third reported, so B
    // reads as gone and back.
    if (!last && sameIds(seen[i], seen[i + 1])) continue;
    self->controller.monitorsChanged(seen[i], self->currentMonitor());
  }
  return G_SOURCE_REMOVE;
}

// The page asked for full screen (the Fullscreen API): the window goes too, and WebKit goes
// on to show the element over the whole window.
gboolean WindowWatch::onEnterFullscreen(WebKitWebView*, gpointer data) {
  static_cast<WindowWatch*>(data)->controller.requestFullscreen(true);
  return FALSE;
}

gboolean WindowWatch::onLeaveFullscreen(WebKitWebView*, gpointer data) {
  static_cast<WindowWatch*>(data)->controller.requestFullscreen(false);
  return FALSE;
}

void WindowWatch::noteGeometry() {
  // A full-screen or maximised size would overwrite the one the window returns to.
  if (placer.isFullscreen() || placer.isMaximized()) return;
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  gtk_window_get_position(window, &x, &y);
  gtk_window_get_size(window, &width, &height);
  lastNormal = Rect{x, y, width, height};
  haveNormal = true;
}

void WindowWatch::scheduleSave() {
  // Each event starts the wait anew: moves at 0, 200 and 400 ms lead to one report at about 900
  // ms.
  if (restTimer) g_source_remove(restTimer);
  restTimer = g_timeout_add(restMs, onRested, this);
}

gboolean WindowWatch::onRested(gpointer data) {
  auto* self = static_cast<WindowWatch*>(data);
  // Cleared before flush(), which would otherwise remove the source that is running now.
  self->restTimer = 0;
  self->flush();
  return G_SOURCE_REMOVE;
}

void WindowWatch::flush() {
  // When called directly, as on the window's end, a timer may still wait and would report the same
  // change again.
  if (restTimer) {
    g_source_remove(restTimer);
    restTimer = 0;
  }
  // Full screen says nothing about the window's own size, place or maximised state.
  if (placer.isFullscreen()) return;
  // Until a normal geometry has been noted, nullopt goes out instead of the zero rectangle
  // lastNormal starts with.
  controller.windowChanged(haveNormal ? std::optional<Rect>(lastNormal) : std::nullopt, placer.isMaximized(),
                           currentMonitor());
}

// GDK gives the monitor as a pointer, but the unique id exists only in the built list, so the two
// are matched by index. The result is empty before the window has a GdkWindow or when nothing
// matches.
std::string WindowWatch::currentMonitor() {
  GdkWindow* shown = gtk_widget_get_window(GTK_WIDGET(window));
  if (!shown) return {};
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  GdkMonitor* under = gdk_display_get_monitor_at_window(display, shown);
  const std::vector<Monitor> monitors = connectedMonitors(display);
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
    if (gdk_display_get_monitor(display, i) == under && i < static_cast<int>(monitors.size())) {
      return monitors[static_cast<std::size_t>(i)].id;
    }
  }
  return {};
}

}  // namespace vantreo
