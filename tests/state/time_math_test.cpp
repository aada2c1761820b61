/*
 * Checks time arithmetic at its edges: sums beyond the 64-bit range, division of negative values,
 * and a clock reading bracketed by two others.
 */
#include "state/time_math.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>

namespace vantreo {
namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

TEST(TimeMath, SaturatingAddClampsAtTheEnds) {
  struct Case {
    std::int64_t a, b, sum;
  };
  // kMin + kMax is -1 and fits, so it must not clamp; kMax - 10 plus 100 overshoots by 90 and
  // must.
  const Case cases[] = {
      {1, 2, 3},           {-5, 3, -2},         {kMax, 0, kMax},      {kMax, 1, kMax},   {kMax, kMax, kMax},
      {kMin, -1, kMin},    {kMin, kMin, kMin},  {kMin, kMax, -1},     {kMax - 10, 100, kMax},
      {kMin + 10, -100, kMin},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(saturatingAdd(c.a, c.b), c.sum) << c.a << " + " << c.b;
  }
}

TEST(TimeMath, FloorDivisionRoundsDown) {
  EXPECT_EQ(floorDiv(7, 2), 3);
  EXPECT_EQ(floorDiv(-7, 2), -4);
  EXPECT_EQ(floorDiv(-8, 2), -4);
  EXPECT_EQ(floorMod(-7, 2), 1);
  // The quotient floors to -2, so the remainder is -86,400,001 + 172,800,000 = 86,399,999.
  EXPECT_EQ(floorMod(-86'400'001, 86'400'000), 86'399'999);
  // Truncation would give -106,751,991,167.
  EXPECT_EQ(floorDiv(kMin, 86'400'000), -106'751'991'168);
}

TEST(TimeMath, NowIsWholeMillisecondsOfTheSystemClock) {
  using namespace std::chrono;
  // The bounds are inclusive because all three readings can share a millisecond; setting the clock
  // back between them would fail the test.
  const auto before = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  const std::int64_t now = nowMillis();
  const auto after = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  EXPECT_LE(before, now);
  EXPECT_LE(now, after);
}

}  // namespace
}  // namespace vantreo
