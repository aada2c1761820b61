/*
 * Turns a failed lookup of the window file's path into a log line and an empty result.
 */
#include "shell/garage_window.hpp"

#include "app/garage_window/window_file.hpp"

namespace vantreo {

std::optional<std::filesystem::path> keptWindowFile(std::ostream& log) {
  auto path = windowFilePath();
  if (path) return *path;
  log << "vantreo: the window's place is not kept: " << path.error().message << '\n';
  return std::nullopt;
}

}  // namespace vantreo
