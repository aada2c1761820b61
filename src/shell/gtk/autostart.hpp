#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "app/garage_window/ports.hpp"

namespace vantreo {

// The desktop entry that starts the program at login, pointing at the given program file.
std::string autostartEntry(std::string_view programPath);

// Starting with the computer on freedesktop desktops: an entry in $XDG_CONFIG_HOME/autostart.
class XdgAutostart : public Autostart {
 public:
  // entryPath: the entry's file; programPath: what it starts.
  XdgAutostart(std::filesystem::path entryPath, std::string programPath)
      : entry(std::move(entryPath)), program(std::move(programPath)) {}

  // $XDG_CONFIG_HOME/autostart/vantreo.desktop for the running program's own file.
  static Result<XdgAutostart> forThisProgram();

  bool enabled() override;
  Result<void> enable() override;
  Result<void> disable() override;

 private:
  std::filesystem::path entry;
  std::string program;
};

}  // namespace vantreo
