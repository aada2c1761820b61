/*
 * Checks base64Encode against known pairs for each padding length and for bytes outside ASCII,
 * then against a long input that must come out as one unbroken line.
 */
#include "app/logo/base64.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vantreo {
namespace {

TEST(Base64, EncodesStandardVectorsWithPadding) {
  const struct {
    std::string input;
    std::string encoded;
  } cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      // The two last letters of the alphabet and bytes above 0x7f.
      {"\xfb\xff", "+/8="},
      {"\xff\xfe\xfd", "//79"},
      {std::string("\0\0\0", 3), "AAAA"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(base64Encode(c.input), c.encoded) << "input of " << c.input.size() << " bytes";
  }
}

TEST(Base64, WritesNoLineBreaksInLongInput) {
  // 3000 bytes are 1000 full groups of three, each giving the four letters Wlpa, so the result is
  // 4000 characters without padding.
  const std::string input(3000, '\x5a');
  const std::string encoded = base64Encode(input);
  EXPECT_EQ(encoded.size(), 4000u);
  EXPECT_EQ(encoded.find_first_of("\r\n"), std::string::npos);
  EXPECT_EQ(encoded.substr(0, 8), "WlpaWlpa");
}

}  // namespace
}  // namespace vantreo
