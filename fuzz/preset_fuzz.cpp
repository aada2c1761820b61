// Presets: a settings file written by hand or by another tool.
#include "check.hpp"
#include "state/json_form.hpp"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  using namespace vantreo;
  fuzz::checkRoundTrip(fuzz::textOf(data, size), parseSettings, [](const Settings& s) { return serialize(s); });
  return 0;
}
