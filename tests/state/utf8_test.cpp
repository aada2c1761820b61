/*
 * Runs decodeUtf8 once over each row of a table and compares the length and the code point it
 * returns. Empty and ill-formed input give the same answer, length 0 with value 0, so only the
 * length of 1 sets a real NUL apart.
 */
#include "state/utf8.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vantreo {
namespace {

struct Utf8Case {
  const char* what;
  // A std::string can hold a NUL byte, but that row needs the count constructor: a plain literal
  // would stop at the NUL and turn into the empty case.
  std::string bytes;
  char32_t value;
  std::size_t length;  // 0: ill-formed
};

TEST(Utf8, DecodesWellFormedCharactersAndRefusesEveryIllFormedSequence) {
  // The refused rows sit just outside a limit: C1 BF would come out as 0x7F, which fits one byte,
  // and F4 90 80 80 as 0x110000.
  const Utf8Case cases[] = {
      {"empty", "", 0, 0},
      {"ASCII, rest ignored", "A\xff", U'A', 1},
      {"NUL", std::string(1, '\0'), 0, 1},
      {"two bytes", "\xc3\xa9x", U'é', 2},
      {"lowest two-byte", "\xc2\x80", 0x80, 2},
      {"three bytes", "\xe6\x9d\xb1", U'東', 3},
      {"lowest three-byte", "\xe0\xa0\x80", 0x800, 3},
      {"last before surrogates", "\xed\x9f\xbf", 0xD7FF, 3},
      {"first after surrogates", "\xee\x80\x80", 0xE000, 3},
      {"line separator", "\xe2\x80\xa8", 0x2028, 3},
      {"four bytes", "\xf0\x9f\x8f\x81", U'🏁', 4},
      {"lowest four-byte", "\xf0\x90\x80\x80", 0x10000, 4},
      {"highest", "\xf4\x8f\xbf\xbf", 0x10FFFF, 4},
      {"lone continuation byte", "\x80", 0, 0},
      {"overlong two-byte C0", "\xc0\x80", 0, 0},
      {"overlong two-byte C1", "\xc1\xbf", 0, 0},
      {"overlong three-byte", "\xe0\x9f\xbf", 0, 0},
      {"overlong four-byte", "\xf0\x8f\xbf\xbf", 0, 0},
      {"surrogate", "\xed\xa0\x80", 0, 0},
      {"beyond U+10FFFF", "\xf4\x90\x80\x80", 0, 0},
      {"lead F5", "\xf5\x80\x80\x80", 0, 0},
      {"lead FF", "\xff", 0, 0},
      {"cut short after two of three", "\xe6\x9d", 0, 0},
      {"cut short after three of four", "\xf0\x9f\x8f", 0, 0},
      {"ASCII where a continuation belongs", "\xc3" "A", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Utf8Char decoded = decodeUtf8(c.bytes);
    EXPECT_EQ(decoded.length, c.length);
    EXPECT_EQ(static_cast<std::uint32_t>(decoded.value), static_cast<std::uint32_t>(c.value));
  }
}

}  // namespace
}  // namespace vantreo
