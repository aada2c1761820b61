#include <iostream>
#include <memory>
#include <string_view>

#include "app/app.hpp"
#include "shell/shell.hpp"
#include "state/state_manager.hpp"

int main(int argc, char** argv) {
  vantreo::ShellOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg(argv[i]);
    if (arg == "--version") {
      std::cout << "vantreo " << VANTREO_VERSION << '\n';
      return 0;
    }
    if (arg == "--automation") options.automation = true;
  }

  auto state = vantreo::StateManager::create();
  if (!state) {
    std::cerr << "Error initializing state: " << state.error().message << '\n';
    return 0;
  }
  // Both live until the process ends; bridge calls hold references to them.
  static std::unique_ptr<vantreo::StateManager> manager = std::move(*state);
  static vantreo::App app(*manager);

  if (auto run = vantreo::runShell(app, options); !run) {
    std::cerr << "Error: " << run.error().message << '\n';
  }
  return 0;
}
