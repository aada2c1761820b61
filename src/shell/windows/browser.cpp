#include "shell/windows/browser.hpp"

#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>

#include "shell/bridge_message.hpp"
#include "shell/windows/wide.hpp"

namespace vantreo {

Result<void> openInBrowser(const std::string& address) {
  if (!isWebAddress(address)) return fail("only http and https addresses can be opened");
#if VANTREO_TEST_HOOKS
  // Test builds note the address in a file instead of starting a browser.
  if (const char* log = std::getenv("VANTREO_TEST_BROWSER_LOG"); log && *log) {
    FILE* file = std::fopen(log, "a");
    if (!file) return fail("cannot write the browser log");
    std::fprintf(file, "%s\n", address.c_str());
    std::fclose(file);
    return {};
  }
#endif
  const auto result = reinterpret_cast<INT_PTR>(
      ShellExecuteW(nullptr, L"open", widen(address).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  // ShellExecuteW reports success with a value above 32.
  if (result <= 32) return fail("cannot open " + address + ": error " + std::to_string(result));
  return {};
}

}  // namespace vantreo
