#include "shell/browser.hpp"

#include <cstdio>
#include <cstdlib>

#include "shell/bridge_message.hpp"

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
  return openInSystemBrowser(address);
}

}  // namespace vantreo
