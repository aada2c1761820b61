#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "app/garage_window/ports.hpp"

namespace vantreo {

// The desktop entry that starts the program at login, pointing at the given program file.
std::string autostartEntry(std::string_view programPath);

// Whether a desktop would start this autostart entry at login, by the XDG autostart rules:
// an application entry GLib can launch (its TryExec and Exec programs are there), not
// Hidden, shown in the current desktop (OnlyShowIn, NotShowIn against XDG_CURRENT_DESKTOP),
// and not switched off by GNOME's X-GNOME-Autostart-enabled.
bool desktopWouldStart(const std::filesystem::path& entry);

// Starting with the computer on freedesktop desktops: an entry in $XDG_CONFIG_HOME/autostart.
class XdgAutostart : public Autostart {
 public:
  // entryPath: the entry's file; running: the running program's file; installed: where an
  // installed copy of the program lives, in order of preference.
  XdgAutostart(std::filesystem::path entryPath, std::string running, std::vector<std::string> installed)
      : entry(std::move(entryPath)), runningProgram(std::move(running)), installedCopies(std::move(installed)) {}

  // $XDG_CONFIG_HOME/autostart/vantreo.desktop for the running program's own file; the
  // installed copy is the package's /usr/bin/vantreo or one installed by CMake.
  static Result<XdgAutostart> forThisProgram();

  bool enabled() override;
  Result<void> enable() override;
  Result<void> disable() override;
  Result<void> refresh() override;
  std::string uninstalledProgram() override;

 private:
  std::string target() const;

  std::filesystem::path entry;
  std::string runningProgram;
  std::vector<std::string> installedCopies;
};

}  // namespace vantreo
