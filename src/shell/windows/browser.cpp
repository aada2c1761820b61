/*
 * Hands an address to the Windows shell with the open verb, leaving the choice of program to the
 * system, and turns the numeric answer into a Result.
 */
#include <windows.h>
#include <shellapi.h>

#include "shell/browser.hpp"
#include "shell/windows/wide.hpp"

namespace vantreo {

Result<void> openInSystemBrowser(const std::string& address) {
  const auto result = reinterpret_cast<INT_PTR>(
      ShellExecuteW(nullptr, L"open", widen(address).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  // ShellExecuteW reports success with a value above 32.
  if (result <= 32) return fail("cannot open " + address + ": error " + std::to_string(result));
  return {};
}

}  // namespace vantreo
