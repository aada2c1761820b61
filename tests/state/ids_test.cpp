#include "state/ids.hpp"

#include <gtest/gtest.h>

#include <set>

namespace vantreo {
namespace {

TEST(GenerateID, EightLowerCaseHexDigitsFromRandomBytes) {
  std::set<std::string> seen;
  std::set<char> digits;
  for (int i = 0; i < 2000; ++i) {
    const std::string id = generateID();
    ASSERT_EQ(id.size(), 8u);
    for (char c : id) {
      ASSERT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) << id;
      digits.insert(c);
    }
    seen.insert(id);
  }
  // 2000 draws from 2^32 values: a repeat is rare, many repeats mean no randomness.
  EXPECT_GE(seen.size(), 1995u);
  EXPECT_EQ(digits.size(), 16u);
}

}  // namespace
}  // namespace vantreo
