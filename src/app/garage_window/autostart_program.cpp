/*
 * Picks the program path to start from the running file and the list of installed copies. The
 * candidates are tried in order of preference, and isInstalledCopy() compares paths with the
 * caller's rule or, when that function is empty, as exact text.
 */
#include "app/garage_window/autostart_program.hpp"

#include <algorithm>

namespace vantreo {

std::string autostartProgram(const std::string& running, const std::vector<std::string>& installed,
                             const std::function<bool(const std::string&)>& isProgram, const SameProgram& same) {
  // running is returned as the caller spelled it, without asking isProgram.
  if (isInstalledCopy(running, installed, same)) return running;
  for (const std::string& copy : installed) {
    if (isProgram(copy)) return copy;
  }
  return running;
}

bool isInstalledCopy(const std::string& program, const std::vector<std::string>& installed, const SameProgram& same) {
  if (!same) return std::find(installed.begin(), installed.end(), program) != installed.end();
  return std::any_of(installed.begin(), installed.end(), [&](const std::string& copy) { return same(program, copy); });
}

}  // namespace vantreo
