#pragma once

#include <gdk/gdk.h>
#include <gio/gio.h>

#include <cstdint>
#include <string>

#include "app/garage_window/ports.hpp"
#include "shell/gtk/glib_ptr.hpp"

namespace vantreo {

// Keeps the screen on through the desktop's own services on the session bus, asked in this
// order: the portal's Inhibit (idle), org.freedesktop.ScreenSaver, org.gnome.SessionManager
// (idle). On X11 without any of them the X screen saver and display power saving are suspended
// instead. Each failure costs one line on standard error and nothing else.
class DesktopDisplayAwake : public DisplayAwake {
 public:
  explicit DesktopDisplayAwake(GdkDisplay* shownOn);
  ~DesktopDisplayAwake() override;
  DesktopDisplayAwake(const DesktopDisplayAwake&) = delete;
  DesktopDisplayAwake& operator=(const DesktopDisplayAwake&) = delete;

  // From any thread; the work is done on the main thread. A release on the main thread
  // after its loop has ended (at exit) is done at once.
  void hold() override;
  void release() override;

 private:
  enum class Held { Nothing, Portal, ScreenSaver, GnomeSession, X11 };

  void holdNow();
  void releaseNow();
  void tryRoute(std::size_t route);
  static void onInhibited(GObject* source, GAsyncResult* result, gpointer self);
  void fallBack(const std::string& why);

  GdkDisplay* display;
  GObjectPtr<GDBusConnection> bus;
  bool wanted = false;
  bool asking = false;
  std::size_t route = 0;
  Held held = Held::Nothing;
  std::string portalRequest;
  std::uint32_t cookie = 0;
};

}  // namespace vantreo
