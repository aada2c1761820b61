#include "state/quote.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vantreo {
namespace {

struct QuoteCase {
  std::string input;
  std::string quoted;
};

// Expected texts are what Go's strconv.Quote gives for the same bytes.
TEST(GoQuote, MatchesGoEscapes) {
  const QuoteCase cases[] = {
      {"", R"("")"},
      {"ab12cd34", R"("ab12cd34")"},
      {"say \"hi\"", R"("say \"hi\"")"},
      {"back\\slash", R"("back\\slash")"},
      {"a\nb\tc\rd", R"("a\nb\tc\rd")"},
      {"\a\b\f\v", R"("\a\b\f\v")"},
      {std::string("nul\0x", 5), R"("nul\x00x")"},
      {"\x1b[0m", R"("\x1b[0m")"},
      {"\x7f", R"("\x7f")"},
      {"Équipe Ölf 東京 🏁", "\"Équipe Ölf 東京 🏁\""},
      {"it's <ok> & fine", R"("it's <ok> & fine")"},
      {"\xff", R"("\xff")"},
      {"a\xc3", R"("a\xc3")"},                 // truncated sequence
      {"\xc0\xaf", R"("\xc0\xaf")"},           // overlong form
      {"\xed\xa0\x80", R"("\xed\xa0\x80")"},   // surrogate
      {"\xf4\x90\x80\x80", R"("\xf4\x90\x80\x80")"},  // above U+10FFFF
      {"\xc2\xa0", R"("\u00a0")"},             // no-break space is not printable in Go
      {"\xe2\x80\xa8", R"("\u2028")"},         // line separator
      {"\xe2\x80\x8b", R"("\u200b")"},         // zero-width space (format character)
      {"\xef\xbf\xbd", "\"\xef\xbf\xbd\""},    // a real U+FFFD is printable
      {"\xf3\xa0\x80\x81", R"("\U000e0001")"},  // language tag, a format character
      {"\xf0\x9f\x98\x80", "\"\xf0\x9f\x98\x80\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(goQuote(c.input), c.quoted) << "input bytes: " << c.input;
  }
}

}  // namespace
}  // namespace vantreo
