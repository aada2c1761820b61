/*
 * Opens an address with the desktop's default application for it; a failure carries the address
 * and GLib's message.
 */
#include <gio/gio.h>

#include "shell/browser.hpp"
#include "shell/gtk/glib_ptr.hpp"

namespace vantreo {

Result<void> openInSystemBrowser(const std::string& address) {
  GErrorOut error;
  if (!g_app_info_launch_default_for_uri(address.c_str(), nullptr, &error)) {
    return fail("cannot open " + address + ": " + error.message());
  }
  return {};
}

}  // namespace vantreo
