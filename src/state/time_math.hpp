#pragma once

#include <cstdint>
#include <limits>

namespace vantreo {

// Adds two time values, clamping at the ends of int64 instead of overflowing.
constexpr std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
  std::int64_t sum = 0;
  if (__builtin_add_overflow(a, b, &sum)) {
    return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
  }
  return sum;
}

// Division rounding toward negative infinity, and the matching non-negative remainder.
constexpr std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) {
    --q;
  }
  return q;
}
// From the remainder, so values near the ends of int64 do not overflow.
constexpr std::int64_t floorMod(std::int64_t a, std::int64_t b) {
  const std::int64_t r = a % b;
  return (r != 0 && ((r < 0) != (b < 0))) ? r + b : r;
}

// The computer's present time in whole milliseconds since the epoch (fraction dropped).
std::int64_t nowMillis();

}  // namespace vantreo
