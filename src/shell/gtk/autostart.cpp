#include "shell/gtk/autostart.hpp"

#include <gio/gdesktopappinfo.h>
#include <glib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <system_error>

#include "app/garage_window/autostart_program.hpp"
#include "platform/platform.hpp"
#include "shell/gtk/glib_ptr.hpp"
#include "state/files.hpp"

namespace vantreo {
namespace {

constexpr const char* group = "Desktop Entry";

// The key file's string escaping: backslash, newline, tab, and leading spaces kept.
std::string keyFileString(std::string_view text) {
  std::string value;
  for (char c : text) {
    if (c == '\\') {
      value += "\\\\";
    } else if (c == '\n') {
      value += "\\n";
    } else if (c == '\t') {
      value += "\\t";
    } else if (c == '\r') {
      value += "\\r";
    } else {
      value += c;
    }
  }
  if (!value.empty() && value[0] == ' ') value = "\\s" + value.substr(1);
  return value;
}

// One argument of the Exec key: in double quotes, with ", `, $ and \ escaped, when it holds
// a reserved character; a field code sign doubled.
std::string execArgument(std::string_view argument) {
  constexpr std::string_view reserved = " \t\n\"'\\><~|&;$*?#()`";
  std::string quoted;
  if (argument.find_first_of(reserved) == std::string_view::npos) {
    quoted = argument;
  } else {
    quoted = "\"";
    for (char c : argument) {
      if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
      quoted += c;
    }
    quoted += '"';
  }
  std::string value;
  for (char c : quoted) {
    value += c;
    if (c == '%') value += '%';
  }
  return value;
}

// Launchers check that the Exec program is there before they expand field codes, so a
// program path with % (written %%) would never be found: such a path is handed to sh instead,
// as an argument, where %% has become % by the time it runs.
std::string execValue(std::string_view path) {
  if (path.find('%') == std::string_view::npos) return execArgument(path);
  return "/bin/sh -c " + execArgument("exec \"$0\"") + " " + execArgument(path);
}

using KeyFilePtr = BoxedPtr<GKeyFile, g_key_file_unref>;

KeyFilePtr loadEntry(const std::filesystem::path& path) {
  KeyFilePtr file(g_key_file_new());
  if (!g_key_file_load_from_file(file.get(), path.c_str(), G_KEY_FILE_NONE, nullptr)) return nullptr;
  if (!g_key_file_has_group(file.get(), group)) return nullptr;
  return file;
}

bool isFalse(GKeyFile* file, const char* key) {
  GErrorOut error;
  const gboolean value = g_key_file_get_boolean(file, group, key, &error);
  return !error && !value;
}

bool isTrue(GKeyFile* file, const char* key) {
  GErrorOut error;
  const gboolean value = g_key_file_get_boolean(file, group, key, &error);
  return !error && value;
}

std::vector<std::string> stringList(GKeyFile* file, const char* key) {
  std::vector<std::string> items;
  gsize count = 0;
  gchar** list = g_key_file_get_string_list(file, group, key, &count, nullptr);
  for (gsize i = 0; list && i < count; ++i) items.emplace_back(list[i]);
  g_strfreev(list);
  return items;
}

// OnlyShowIn and NotShowIn against the desktops XDG_CURRENT_DESKTOP names, read afresh.
bool shownInThisDesktop(GKeyFile* file) {
  std::vector<std::string> current;
  const char* desktops = std::getenv("XDG_CURRENT_DESKTOP");
  std::string_view rest = desktops ? desktops : "";
  while (!rest.empty()) {
    const std::size_t colon = rest.find(':');
    if (rest.substr(0, colon).size() > 0) current.emplace_back(rest.substr(0, colon));
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
  }
  const auto named = [&](const std::vector<std::string>& list) {
    return std::any_of(list.begin(), list.end(), [&](const std::string& name) {
      return std::find(current.begin(), current.end(), name) != current.end();
    });
  };
  if (g_key_file_has_key(file, group, "OnlyShowIn", nullptr) && !named(stringList(file, "OnlyShowIn"))) return false;
  return !named(stringList(file, "NotShowIn"));
}

// Switched on by the one who wrote it: whatever the program's path says.
bool switchedOn(GKeyFile* file) {
  return !isTrue(file, "Hidden") && !isFalse(file, "X-GNOME-Autostart-enabled") && shownInThisDesktop(file);
}

bool isProgramFile(const std::string& path) {
  return g_file_test(path.c_str(), G_FILE_TEST_IS_REGULAR) && g_file_test(path.c_str(), G_FILE_TEST_IS_EXECUTABLE);
}

Result<std::string> readEntryText(const std::filesystem::path& path) {
  auto text = readFile(path);
  if (!text) return std::unexpected(text.error());
  return *text;
}

}  // namespace

std::string autostartEntry(std::string_view programPath) {
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Vantreo\n"
         "Comment=Countdown board for a racing team's garage\n"
         "TryExec=" + keyFileString(programPath) + "\n"
         "Exec=" + keyFileString(execValue(programPath)) + "\n"
         "Icon=vantreo\n"
         "Terminal=false\n"
         "X-GNOME-Autostart-enabled=true\n";
}

bool desktopWouldStart(const std::filesystem::path& entry) {
  auto file = loadEntry(entry);
  if (!file || !switchedOn(file.get())) return false;
  // GLib refuses what no launcher can start: another type, a missing TryExec or Exec program.
  GObjectPtr<GDesktopAppInfo> info = adopt(g_desktop_app_info_new_from_filename(entry.c_str()));
  return info != nullptr;
}

Result<XdgAutostart> XdgAutostart::forThisProgram() {
  auto base = userConfigDir();
  if (!base) return wrap("cannot find config directory", base.error());
  GErrorOut error;
  GCharPtr self(g_file_read_link("/proc/self/exe", &error));
  if (!self) return fail("cannot find the program's own file: " + error.message());
  std::vector<std::string> installed = {"/usr/bin/vantreo"};
  const std::string cmakeInstalled = std::string(VANTREO_INSTALLED_BINDIR) + "/vantreo";
  if (cmakeInstalled != installed.front()) installed.push_back(cmakeInstalled);
  return XdgAutostart(*base / "autostart" / "vantreo.desktop", self.get(), std::move(installed));
}

std::string XdgAutostart::target() const { return autostartProgram(runningProgram, installedCopies, isProgramFile); }

bool XdgAutostart::enabled() { return desktopWouldStart(entry); }

Result<void> XdgAutostart::enable() {
  if (auto made = makeDirectories(entry.parent_path()); !made) {
    return wrap("cannot write the autostart entry", made.error());
  }
  if (auto written = writeFileAtomically(entry, autostartEntry(target())); !written) {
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

Result<void> XdgAutostart::refresh() {
  // Only an entry the user left switched on; one whose program is gone counts too, as that
  // is what this repairs.
  auto file = loadEntry(entry);
  if (!file || !switchedOn(file.get())) return {};
  const std::string wanted = autostartEntry(target());
  if (auto text = readEntryText(entry); text && *text == wanted) return {};
  if (auto written = writeFileAtomically(entry, wanted); !written) {
    return wrap("cannot write the autostart entry", written.error());
  }
  return {};
}

std::string XdgAutostart::uninstalledProgram() {
  if (!enabled()) return {};
  auto file = loadEntry(entry);
  if (!file) return {};
  // TryExec names the program itself; an entry without it names it first in Exec.
  std::string program;
  if (GCharPtr tryExec{g_key_file_get_string(file.get(), group, "TryExec", nullptr)}) {
    program = tryExec.get();
  } else if (GCharPtr exec{g_key_file_get_string(file.get(), group, "Exec", nullptr)}) {
    gint argc = 0;
    gchar** argv = nullptr;
    if (g_shell_parse_argv(exec.get(), &argc, &argv, nullptr) && argc > 0) program = argv[0];
    g_strfreev(argv);
  }
  if (program.empty() || isInstalledCopy(program, installedCopies)) return {};
  return program;
}

}  // namespace vantreo
