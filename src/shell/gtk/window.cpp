#include "shell/gtk/window.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "shell/browser.hpp"
#include "shell/gtk/bridge.hpp"
#include "shell/bridge_message.hpp"
#include "shell/call_tracker.hpp"
#include "shell/garage_window.hpp"
#include "shell/gtk/display_awake.hpp"
#include "shell/gtk/glib_ptr.hpp"
#include "shell/gtk/dialogs.hpp"
#include "shell/gtk/main_thread.hpp"
#include "shell/page_files.hpp"
#include "shell/screen_server.hpp"
#include "shell/gtk/page_scheme.hpp"
#include "shell/gtk/window_placer.hpp"
#include "shell/test_trace.hpp"
#include "shell/gtk/autostart.hpp"

namespace vantreo {
namespace {

constexpr const char* programName = "vantreo";
constexpr const char* windowTitle = "Vantreo";

// Everything the window's signal handlers reach.
struct Window {
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  WindowWatch* watch = nullptr;
  GtkWindowPlacer* placer = nullptr;
};

// The view only ever shows the program's own page; http(s) links go to the browser.
gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string_view address = uri ? uri : "";
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && isPageAddress(address)) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  if (isWebAddress(address) && (webkit_navigation_action_is_user_gesture(action) ||
                                webkit_navigation_action_get_navigation_type(action) ==
                                    WEBKIT_NAVIGATION_TYPE_LINK_CLICKED)) {
    (void)openInBrowser(std::string(address));
  }
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// No second window: new-window requests end here (http(s) ones were sent to the browser above).
GtkWidget* onCreate(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

gboolean onContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer) {
  return VANTREO_DEVTOOLS ? FALSE : TRUE;
}

void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  traceMoment("load-finished");
}

// Closing the view (the driver ends its session, or window.close()) closes the window.
void onViewClose(WebKitWebView*, gpointer data) {
  auto* shown = static_cast<Window*>(data);
  if (shown->window) gtk_widget_destroy(shown->window);
}

void onWindowDestroy(GtkWidget*, gpointer data) {
  auto* shown = static_cast<Window*>(data);
  if (shown->watch) shown->watch->flush();
  if (shown->placer) shown->placer->forget();
  shown->window = nullptr;
  shown->view = nullptr;
  gtk_main_quit();
}

WebKitWebView* onAutomationCreateView(WebKitAutomationSession*, gpointer data) {
  return static_cast<Window*>(data)->view;
}

void onAutomationStarted(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  // The name must equal the browserName of the driver's capabilities.
  BoxedPtr<WebKitApplicationInfo, webkit_application_info_unref> info(webkit_application_info_new());
  webkit_application_info_set_name(info.get(), programName);
  webkit_application_info_set_version(info.get(), VANTREO_VERSION_MAJOR, VANTREO_VERSION_MINOR, VANTREO_VERSION_PATCH);
  webkit_automation_session_set_application_info(session, info.get());
  g_signal_connect(session, "create-web-view", G_CALLBACK(onAutomationCreateView), data);
}

void applyBlackBackground(GtkWidget* window) {
  auto css = adopt(gtk_css_provider_new());
  gtk_css_provider_load_from_data(css.get(), "window { background-color: #000000; }", -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(window), GTK_STYLE_PROVIDER(css.get()),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

// The window icon comes from the page's own icon, so it shows without an installed theme.
void applyIcon(GtkWindow* window) {
  const PageFile* icon = nullptr;
  for (const PageFile& file : pageFiles()) {
    if (file.path == "assets/icon-32.png") icon = &file;
  }
  if (!icon) {
    gtk_window_set_icon_name(window, programName);
    return;
  }
  auto loader = adopt(gdk_pixbuf_loader_new());
  if (gdk_pixbuf_loader_write(loader.get(), icon->data, icon->size, nullptr) &&
      gdk_pixbuf_loader_close(loader.get(), nullptr)) {
    gtk_window_set_icon(window, gdk_pixbuf_loader_get_pixbuf(loader.get()));
  } else {
    gtk_window_set_icon_name(window, programName);
  }
}

// The window process draws nothing with OpenGL (the board is painted in software), yet GTK
// opening the display and WebKit creating its context would each start Mesa in it just to
// look: about 20 MB and a tenth of a second at start (see bench/side-by-side.md). For
// those moments only, GTK is told not to use GL and EGL is shown no driver; the web
// process, which needs an EGL display of its own, starts later with the environment as
// it was. A value the user set is left alone.
class NoGlHere {
 public:
  NoGlHere() {
    for (auto& v : variables) {
      v.set = g_getenv(v.name) == nullptr;
      if (v.set) g_setenv(v.name, v.value, TRUE);
    }
  }
  ~NoGlHere() {
    for (auto& v : variables) {
      if (v.set) g_unsetenv(v.name);
    }
  }
  NoGlHere(const NoGlHere&) = delete;
  NoGlHere& operator=(const NoGlHere&) = delete;

 private:
  struct Variable {
    const char* name;
    const char* value;
    bool set = false;
  };
  Variable variables[2] = {{"GDK_GL", "disable"}, {"__EGL_VENDOR_LIBRARY_FILENAMES", "/dev/null"}};
};

}  // namespace

Result<void> runShell(App& app, GtkFileDialogs& dialogs, const ShellOptions& options) {
  // The page's scripts are tiny: without its JIT the JavaScript engine keeps
  // about 9 MB less in the web process, which inherits this environment (see
  // bench/side-by-side.mjs). A value the user set wins.
  g_setenv("JSC_useJIT", "0", FALSE);
  g_set_prgname(programName);
  g_set_application_name(windowTitle);
  // Software rendering without compositing: far less memory and CPU for a board that
  // mostly redraws text once a second (see bench/shell-bench).
  bool composited = false;
#if VANTREO_TEST_HOOKS
  // Lets bench/shell-bench measure the default (composited) rendering against ours.
  composited = std::getenv("VANTREO_TEST_COMPOSITED") != nullptr;
#endif
  std::optional<NoGlHere> noGl;
  if (!composited) noGl.emplace();
  if (!gtk_init_check(nullptr, nullptr)) return fail("cannot open the display");
  markMainThread();
  traceMoment("display-open");

  auto context = adopt(webkit_web_context_new_ephemeral());
  noGl.reset();
  registerPageScheme(context.get());
  if (options.automation) {
    webkit_web_context_set_automation_allowed(context.get(), TRUE);
  }

  auto settings = adopt(webkit_settings_new());
  if (!composited) {
    webkit_settings_set_hardware_acceleration_policy(settings.get(), WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  webkit_settings_set_enable_developer_extras(settings.get(), VANTREO_DEVTOOLS ? TRUE : FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings.get(), FALSE);
  webkit_settings_set_allow_file_access_from_file_urls(settings.get(), FALSE);
  webkit_settings_set_allow_universal_access_from_file_urls(settings.get(), FALSE);

  auto calls = std::make_shared<CallTracker>();
  Bridge bridge(app, calls, openInBrowser);
  auto content = adopt(webkit_user_content_manager_new());
  bridge.attach(content.get());

  Window shown;
  if (options.automation) {
    g_signal_connect(context.get(), "automation-started", G_CALLBACK(onAutomationStarted), &shown);
  }

  shown.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* window = GTK_WINDOW(shown.window);
  gtk_window_set_title(window, windowTitle);
  GdkGeometry hints{};
  hints.min_width = minimumWindowWidth;
  hints.min_height = minimumWindowHeight;
  gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  applyBlackBackground(shown.window);
  applyIcon(window);
  g_signal_connect(shown.window, "destroy", G_CALLBACK(onWindowDestroy), &shown);

  auto* view = static_cast<WebKitWebView*>(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "web-context", context.get(), "user-content-manager", content.get(), "settings",
      settings.get(), "is-controlled-by-automation", options.automation ? TRUE : FALSE, nullptr));
  if (!view) return fail("cannot create the web view");
  shown.view = view;
  const GdkRGBA black{0, 0, 0, 1};
  webkit_web_view_set_background_color(view, &black);
  g_signal_connect(view, "decide-policy", G_CALLBACK(onDecidePolicy), &shown);
  g_signal_connect(view, "create", G_CALLBACK(onCreate), &shown);
  g_signal_connect(view, "context-menu", G_CALLBACK(onContextMenu), &shown);
  g_signal_connect(view, "load-changed", G_CALLBACK(onLoadChanged), &shown);
  g_signal_connect(view, "close", G_CALLBACK(onViewClose), &shown);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));

  // The garage screen: the remembered monitor, size and full screen, the screen kept on. Never
  // destroyed, like App: a call abandoned when the window closed may still ask for the state.
  auto& placer = *new GtkWindowPlacer(window);
  auto& awake = *new DesktopDisplayAwake(gtk_widget_get_display(shown.window));
  auto& screen = makeGarageWindowController(placer, awake, XdgAutostart::forThisProgram(), std::cerr);
  placer.applyFirst(screen.start(connectedMonitors(gtk_widget_get_display(shown.window))));
  WindowWatch watch(window, view, screen, placer);
  shown.watch = &watch;
  shown.placer = &placer;
  app.attachScreen(&screen);

  dialogs.setParent(window);
  const auto screenServer = startOtherScreens(app);
  bool blank = false;
#if VANTREO_TEST_HOOKS
  // Lets bench/side-by-side.mjs measure the window with an empty page, as the floor.
  blank = std::getenv("VANTREO_TEST_BLANK_PAGE") != nullptr;
#endif
  if (blank) {
    webkit_web_view_load_html(view, "<body style=\"background:#000\"></body>", std::string(pageAddress).c_str());
  } else {
    webkit_web_view_load_uri(view, std::string(pageAddress).c_str());
  }
  // A later start of the program brings this window to the front.
  if (options.instance) {
    options.instance->listen([&shown](const std::string& token) {
      postToMain([&shown, token] {
        if (!shown.window) return;
        // The later start's token lets the desktop give this window the focus.
        if (!token.empty()) gtk_window_set_startup_id(GTK_WINDOW(shown.window), token.c_str());
        gtk_window_present(GTK_WINDOW(shown.window));
      });
    });
  }
  gtk_widget_show_all(shown.window);
  // Logout, systemctl and kill end the program as closing the window does.
  if (options.endSignals) {
    options.endSignals->onSignal([&shown] {
      if (shown.window) gtk_widget_destroy(shown.window);
    });
  }
  if (options.endSignals && options.endSignals->requested()) {
    gtk_widget_destroy(shown.window);
  } else {
    gtk_main();
  }

  // The window is gone: no dialog will answer now, and a call still writing a file finishes.
  // Any other call is abandoned: one stuck in the file system would keep the process alive.
  dialogs.close();
  finishWindow(app, *calls, screen);
  return {};
}

}  // namespace vantreo
