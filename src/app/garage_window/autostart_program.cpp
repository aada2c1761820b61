#include "app/garage_window/autostart_program.hpp"

#include <algorithm>

namespace vantreo {

std::string autostartProgram(const std::string& running, const std::vector<std::string>& installed,
                             const std::function<bool(const std::string&)>& isProgram) {
  if (isInstalledCopy(running, installed)) return running;
  for (const std::string& copy : installed) {
    if (isProgram(copy)) return copy;
  }
  return running;
}

bool isInstalledCopy(const std::string& program, const std::vector<std::string>& installed) {
  return std::find(installed.begin(), installed.end(), program) != installed.end();
}

}  // namespace vantreo
