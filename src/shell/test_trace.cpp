/*
 * Opens, appends to and closes the trace file within one call, so each line is handed over before
 * the run goes on and no handle stays open between calls.
 */
#include "shell/test_trace.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace vantreo {

void traceMoment([[maybe_unused]] const char* what) {
#if VANTREO_TEST_HOOKS
  const char* path = std::getenv("VANTREO_TEST_TRACE");
  if (!path || !*path) return;
  const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  if (FILE* file = std::fopen(path, "a")) {
    std::fprintf(file, "%lld %s\n", static_cast<long long>(now), what);
    std::fclose(file);
  }
#endif
}

}  // namespace vantreo
