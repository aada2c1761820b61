#include "app/import_export/unicode_text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vantreo {
namespace {

TEST(UnicodeText, TrimsUnicodeWhiteSpaceAtBothEnds) {
  const struct {
    std::string input;
    std::string trimmed;
  } cases[] = {
      {"  Race 1  ", "Race 1"},
      {"\t\n\v\f\r x", "x"},
      {"\u3000Race\u00a0", "Race"},  // ideographic and no-break space
      {"\u2003\u2028x\u205f\u0085", "x"},
      {"   ", ""},
      {"", ""},
      {"a b", "a b"},
      {"\u200bx\u200b", "\u200bx\u200b"},  // zero-width space is no white space
      {"\xff x \xff", "\xff x \xff"},       // invalid bytes stop the trimming
      {"x \xe2\x80", "x \xe2\x80"},         // a truncated character too
  };
  for (const auto& c : cases) {
    EXPECT_EQ(trimUnicodeSpace(c.input), c.trimmed) << c.input;
  }
}

TEST(UnicodeText, TellsWhetherTheFirstCharacterIsWhiteSpace) {
  EXPECT_TRUE(startsWithUnicodeSpace(" x"));
  EXPECT_TRUE(startsWithUnicodeSpace("\u00a0x"));
  EXPECT_TRUE(startsWithUnicodeSpace("\u2003"));
  EXPECT_FALSE(startsWithUnicodeSpace("x "));
  EXPECT_FALSE(startsWithUnicodeSpace(""));
  EXPECT_FALSE(startsWithUnicodeSpace("\xc2"));        // truncated U+00A0
  EXPECT_FALSE(startsWithUnicodeSpace("\xc0\xa0x"));   // overlong form of a space
}

}  // namespace
}  // namespace vantreo
