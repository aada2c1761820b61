#include "shell/gtk/autostart.hpp"

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "shell/gtk/glib_ptr.hpp"
#include "platform/platform.hpp"
#include "state/files.hpp"

#include <glib.h>

namespace vantreo {
namespace {

// The Exec key's quoting: a path with a reserved character goes in double quotes, with
// ", `, $ and \ escaped; then the key's own string escaping doubles every backslash, and a
// field code sign is doubled.
std::string execValue(std::string_view path) {
  constexpr std::string_view reserved = " \t\n\"'\\><~|&;$*?#()`";
  std::string quoted;
  if (path.find_first_of(reserved) == std::string_view::npos) {
    quoted = path;
  } else {
    quoted = "\"";
    for (char c : path) {
      if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
      quoted += c;
    }
    quoted += '"';
  }
  std::string value;
  for (char c : quoted) {
    if (c == '\\') {
      value += "\\\\";
    } else if (c == '%') {
      value += "%%";
    } else if (c == '\n') {
      value += "\\n";
    } else {
      value += c;
    }
  }
  return value;
}

}  // namespace

std::string autostartEntry(std::string_view programPath) {
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Vantreo\n"
         "Comment=Countdown board for a racing team's garage\n"
         "Exec=" + execValue(programPath) + "\n"
         "Icon=vantreo\n"
         "Terminal=false\n"
         "X-GNOME-Autostart-enabled=true\n";
}

Result<XdgAutostart> XdgAutostart::forThisProgram() {
  auto base = userConfigDir();
  if (!base) return wrap("cannot find config directory", base.error());
  GErrorOut error;
  GCharPtr self(g_file_read_link("/proc/self/exe", &error));
  if (!self) return fail("cannot find the program's own file: " + error.message());
  return XdgAutostart(*base / "autostart" / "vantreo.desktop", self.get());
}

bool XdgAutostart::enabled() {
  std::error_code ignored;
  return std::filesystem::is_regular_file(entry, ignored);
}

Result<void> XdgAutostart::enable() {
  if (auto made = makeDirectories(entry.parent_path()); !made) {
    return wrap("cannot write the autostart entry", made.error());
  }
  if (auto written = writeFileAtomically(entry, autostartEntry(program)); !written) {
    return wrap("cannot write the autostart entry", written.error());
  }
  return {};
}

Result<void> XdgAutostart::disable() {
  std::error_code ignored;
  if (!std::filesystem::exists(std::filesystem::symlink_status(entry, ignored))) return {};
  if (auto removed = platform::removeFile(entry); !removed) {
    return wrap("cannot remove the autostart entry", removed.error());
  }
  return {};
}

}  // namespace vantreo
