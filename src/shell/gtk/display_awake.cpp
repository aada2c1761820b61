/*
 * Keeps at most one hold on the screen at a time and remembers how to undo it. hold() posts
 * holdNow(), which asks the first route; onInhibited() stores the handle or cookie of a success or
 * moves on to the next route, and fallBack() ends the chain. wanted is what the caller last asked
 * for, asking marks a call under way, and held says what releaseNow() has to undo.
 */
#include "shell/gtk/display_awake.hpp"

#include <gdk/gdkx.h>
#include <X11/extensions/scrnsaver.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "shell/gtk/main_thread.hpp"

namespace vantreo {
namespace {

constexpr const char* reason = "Showing the countdown board";
constexpr guint idleFlag = 8;
// Applies to each call: three silent services take up to 9000 ms before fallBack(), and a release
// can block its thread for 3000 ms.
constexpr int callTimeoutMs = 3000;

// The position in routes also selects the arguments in inhibitArguments(), the reply's form in
// onInhibited() and the release in releaseNow(); a changed order must be followed in all three.
struct Route {
  const char* service;
  const char* path;
  const char* interface;
};

// In the order they are asked.
constexpr Route routes[] = {
    {"org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Inhibit"},
    {"org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver"},
    {"org.gnome.SessionManager", "/org/gnome/SessionManager", "org.gnome.SessionManager"},
};

// The result is a floating reference, which the D-Bus call takes over, so nobody frees it here.
GVariant* inhibitArguments(std::size_t route) {
  switch (route) {
    case 0: {
      GVariantBuilder options;
      g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
      g_variant_builder_add(&options, "{sv}", "reason", g_variant_new_string(reason));
      return g_variant_new("(sua{sv})", "", idleFlag, &options);
    }
    case 1: return g_variant_new("(ss)", "Vantreo", reason);
    default: return g_variant_new("(susu)", "vantreo", 0u, reason, idleFlag);
  }
}

// Only a bus that is really there: GLib would otherwise start one through dbus-launch on X11,
// a daemon that outlives the program.
bool sessionBusConfigured() {
  if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address) return true;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::error_code ignored;
  return runtime && *runtime && std::filesystem::exists(std::filesystem::path(runtime) / "bus", ignored);
}

}  // namespace

DesktopDisplayAwake::DesktopDisplayAwake(GdkDisplay* shownOn) : display(shownOn) {
  if (!sessionBusConfigured()) return;
  GErrorOut error;
  // On failure bus stays null, and holdNow() goes straight to the fallback.
  bus = adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
}

// Not release(), which might post a task that runs after this object is gone.
DesktopDisplayAwake::~DesktopDisplayAwake() { releaseNow(); }

void DesktopDisplayAwake::hold() {
  postToMain([this] { holdNow(); });
}

void DesktopDisplayAwake::release() {
  // Depth 0 means no main loop callback is running, so a posted task might never be picked up.
  if (onMainThread() && g_main_depth() == 0) {
    releaseNow();
  } else {
    postToMain([this] { releaseNow(); });
  }
}

void DesktopDisplayAwake::holdNow() {
  wanted = true;
  // A call under way will serve this request too. Asking again while holding would overwrite the
  // cookie or handle, and the first hold could no longer be released.
  if (asking || held != Held::Nothing) return;
  if (!bus) {
    fallBack("no session bus");
    return;
  }
  tryRoute(0);
}

void DesktopDisplayAwake::tryRoute(std::size_t next) {
  if (next >= std::size(routes)) {
    fallBack("no desktop service answered");
    return;
  }
  route = next;
  asking = true;
  const Route& r = routes[next];
  // Without auto-start a service that is not running gives an error instead of being launched, and
  // the next route gets its turn.
  g_dbus_connection_call(bus.get(), r.service, r.path, r.interface, "Inhibit", inhibitArguments(next), nullptr,
                         G_DBUS_CALL_FLAGS_NO_AUTO_START, callTimeoutMs, nullptr, onInhibited, this);
}

void DesktopDisplayAwake::onInhibited(GObject* source, GAsyncResult* result, gpointer data) {
  auto* self = static_cast<DesktopDisplayAwake*>(data);
  GErrorOut error;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  self->asking = false;
  if (!reply) {
    // Any error counts, a timeout included; past the last route tryRoute() falls back.
    self->tryRoute(self->route + 1);
    return;
  }
  if (self->route == 0) {
    // &o borrows the text from reply, so it is copied into portalRequest before reply is released.
    const char* handle = nullptr;
    g_variant_get(reply, "(&o)", &handle);
    self->portalRequest = handle;
    self->held = Held::Portal;
  } else {
    g_variant_get(reply, "(u)", &self->cookie);
    self->held = self->route == 1 ? Held::ScreenSaver : Held::GnomeSession;
  }
  g_variant_unref(reply);
  // Switched off while the desktop was still answering.
  if (!self->wanted) self->releaseNow();
}

void DesktopDisplayAwake::fallBack(const std::string& why) {
  if (display && GDK_IS_X11_DISPLAY(display)) {
    // Undone by the X server itself should the program die without releasing it.
    XScreenSaverSuspend(GDK_DISPLAY_XDISPLAY(display), True);
    // Xlib buffers requests; the flush sends this one now.
    XFlush(GDK_DISPLAY_XDISPLAY(display));
    held = Held::X11;
    std::cerr << "vantreo: keep the screen on: " << why << "; the X screen saver is suspended instead\n";
  } else {
    // held stays Nothing, so a later hold() tries all over again.
    std::cerr << "vantreo: cannot keep the screen on: " << why << '\n';
  }
}

// Harmless when nothing is held. If an answer is still due, clearing wanted makes onInhibited()
// release the hold as soon as it is granted.
void DesktopDisplayAwake::releaseNow() {
  wanted = false;
  if (held == Held::Nothing) return;
  if (held == Held::X11) {
    XScreenSaverSuspend(GDK_DISPLAY_XDISPLAY(display), False);
    XFlush(GDK_DISPLAY_XDISPLAY(display));
    held = Held::Nothing;
    return;
  }
  // Synchronous: at exit the main loop no longer runs to take an answer.
  const char* service = routes[0].service;
  // The portal's hold is a request object of its own, ended by Close without arguments; the other
  // two services take back the cookie they gave.
  const char* path = portalRequest.c_str();
  const char* interface = "org.freedesktop.portal.Request";
  const char* method = "Close";
  GVariant* arguments = nullptr;
  if (held != Held::Portal) {
    const Route& r = routes[held == Held::ScreenSaver ? 1 : 2];
    service = r.service;
    path = r.path;
    interface = r.interface;
    // D-Bus method names are case-sensitive, and the two services spell this one differently.
    method = held == Held::ScreenSaver ? "UnInhibit" : "Uninhibit";
    arguments = g_variant_new("(u)", cookie);
  }
  GErrorOut error;
  GVariant* done = g_dbus_connection_call_sync(bus.get(), service, path, interface, method, arguments, nullptr,
                                               G_DBUS_CALL_FLAGS_NO_AUTO_START, callTimeoutMs, nullptr, &error);
  if (done) g_variant_unref(done);
  if (error) std::cerr << "vantreo: could not let the screen sleep again: " << error.message() << '\n';
  // Cleared even after a failed call: the release is not retried, and a later hold() asks afresh.
  held = Held::Nothing;
}

}  // namespace vantreo
