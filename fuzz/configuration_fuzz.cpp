// Named event configurations: the events and the zone label of a file in the configs folder.
#include "check.hpp"
#include "state/json_form.hpp"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  using namespace vantreo;
  fuzz::checkRoundTrip(fuzz::textOf(data, size), parseEventPack, [](const EventPack& p) { return serialize(p); });
  return 0;
}
