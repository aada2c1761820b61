#include <iostream>
#include <memory>
#include <string_view>

#include "app/app.hpp"
#include "shell/shell.hpp"
#include "state/state_manager.hpp"

int main(int argc, char** argv) {
  auto state = vantreo::StateManager::create();
  if (!state) {
    std::cerr << "Error initializing state: " << state.error().message << '\n';
    return 0;
  }
  // Both live until the process ends; bridge calls hold references to them.
  static std::unique_ptr<vantreo::StateManager> manager = std::move(*state);
  static vantreo::App app(*manager);

  vantreo::ShellOptions options;
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--automation") options.automation = true;
  }
  if (auto run = vantreo::runShell(app, options); !run) {
    std::cerr << "Error: " << run.error().message << '\n';
  }
  return 0;
}
