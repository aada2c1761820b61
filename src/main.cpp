#include <iostream>
#include <memory>
#include <string_view>

#include "app/app.hpp"
#include "state/state_manager.hpp"
#ifdef _WIN32
#include "shell/windows/console.hpp"
#include "shell/windows/window.hpp"
using ShellDialogs = vantreo::WindowsFileDialogs;
#else
#include "shell/gtk/dialogs.hpp"
#include "shell/gtk/window.hpp"
using ShellDialogs = vantreo::GtkFileDialogs;
#endif

int main(int argc, char** argv) {
#ifdef _WIN32
  vantreo::reachParentConsole();
#endif
  vantreo::ShellOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg(argv[i]);
    if (arg == "--version") {
      std::cout << "vantreo " << VANTREO_VERSION << '\n';
      return 0;
    }
#ifndef _WIN32
    if (arg == "--automation") options.automation = true;
#endif
  }

#ifdef _WIN32
  if (vantreo::handedToRunningProgram()) return 0;
#endif
  auto state = vantreo::StateManager::create();
  if (!state) {
    std::cerr << "Error initializing state: " << state.error().message << '\n';
    return 0;
  }
  // Never destroyed: a bridge call abandoned when the window closed may still use them while
  // the process ends.
  vantreo::StateManager& manager = *state->release();
  auto& dialogs = *new ShellDialogs();
  auto& app = *new vantreo::App(manager, manager.folder(), dialogs);

  if (auto run = vantreo::runShell(app, dialogs, options); !run) {
    std::cerr << "Error: " << run.error().message << '\n';
  }
  return 0;
}
