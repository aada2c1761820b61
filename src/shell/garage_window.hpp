#pragma once

#include <filesystem>
#include <optional>
#include <ostream>
#include <utility>

#include "app/garage_window/controller.hpp"
#include "app/garage_window/ports.hpp"
#include "shell/unavailable_autostart.hpp"
#include "state/error.hpp"

namespace vantreo {

// window.json; without a configuration folder nothing, and the reason goes to log (the window's
// place is then not kept).
std::optional<std::filesystem::path> keptWindowFile(std::ostream& log);

// The garage window's controller over a shell's ports, made once and never destroyed, like App:
// a call abandoned when the window closed may still ask for the state. autostart is the shell's
// own way of starting with the computer, or why it has none (the switch then says so).
template <typename SystemAutostart>
GarageWindowController& makeGarageWindowController(WindowPlacer& placer, DisplayAwake& awake,
                                                   Result<SystemAutostart> autostart, std::ostream& log) {
  Autostart* chosen = nullptr;
  if (autostart) {
    chosen = new SystemAutostart(std::move(*autostart));
  } else {
    chosen = new UnavailableAutostart(autostart.error());
  }
  return *new GarageWindowController(keptWindowFile(log), placer, awake, *chosen, log);
}

}  // namespace vantreo
