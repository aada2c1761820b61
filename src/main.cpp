#include <iostream>
#include <memory>
#include <optional>
#include <string_view>

#include "app/app.hpp"
#include "state/state_manager.hpp"
#ifdef _WIN32
#include "shell/windows/console.hpp"
#include "shell/windows/window.hpp"
using ShellDialogs = vantreo::WindowsFileDialogs;
#else
#include "shell/gtk/dialogs.hpp"
#include "shell/gtk/end_signals.hpp"
#include "shell/gtk/unix_instance.hpp"
#include "shell/gtk/window.hpp"
#include "shell/single_instance.hpp"
#include "state/files.hpp"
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
#else
  // Caught before anything is written, so that no signal ends the process in the middle of a save.
  vantreo::EndSignals endSignals;
  options.endSignals = &endSignals;

  // One board per configuration folder: a second start shows the running window and ends.
  std::optional<vantreo::UnixSingleInstance> instance;
  if (auto base = vantreo::userConfigDir()) {
    const auto folder = *base / "vantreo";
    instance.emplace(folder);
    switch (vantreo::startOnFolder(*instance, folder, std::cerr)) {
      case vantreo::StartChoice::end:
        return 0;
      case vantreo::StartChoice::run:
        options.instance = &*instance;
        break;
      case vantreo::StartChoice::runUnguarded:
        break;
    }
  }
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
