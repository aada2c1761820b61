#include "state/time_math.hpp"

#include <chrono>

namespace vantreo {

std::int64_t nowMillis() {
  using namespace std::chrono;
  // floor, so an instant before the epoch still drops its fraction of a millisecond downwards.
  return floor<milliseconds>(system_clock::now()).time_since_epoch().count();
}

}  // namespace vantreo
