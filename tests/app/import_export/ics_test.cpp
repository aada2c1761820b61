#include "app/import_export/ics.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "state/utf8.hpp"

namespace vantreo {
namespace {

// The physical lines of folded output, without their CRLF; fails the test on a bare LF or CR.
std::vector<std::string> physicalLines(const std::string& folded) {
  std::vector<std::string> lines;
  std::size_t pos = 0;
  while (pos < folded.size()) {
    const std::size_t end = folded.find("\r\n", pos);
    if (end == std::string::npos) {
      ADD_FAILURE() << "the output does not end with CRLF: " << folded;
      break;
    }
    lines.push_back(folded.substr(pos, end - pos));
    EXPECT_EQ(lines.back().find_first_of("\r\n"), std::string::npos) << "a bare line break in " << lines.back();
    pos = end + 2;
  }
  return lines;
}

// Whether the bytes are whole, well-formed UTF-8 characters.
bool wholeUtf8(std::string_view text) {
  while (!text.empty()) {
    const std::size_t length = decodeUtf8(text).length;
    if (length == 0) return false;
    text.remove_prefix(length);
  }
  return true;
}

TEST(Ics, TextEscapesTheFourSpecialCharactersAndLineBreaks) {
  const struct {
    std::string text;
    std::string escaped;
  } cases[] = {
      {"Lunch, Team", "Lunch\\, Team"},
      {"Pit; lane", "Pit\\; lane"},
      {"C:\\Pit\\", "C:\\\\Pit\\\\"},
      {"Two\nLines", "Two\\nLines"},
      {"Windows\r\nbreak", "Windows\\nbreak"},
      {"Old\rMac", "Old\\nMac"},
      {"\n\r\n\r", "\\n\\n\\n"},
      {"\\n is not a break", "\\\\n is not a break"},
      {"Say \"Go\": now", "Say \"Go\": now"},
      {"Tab\there", "Tab\there"},
      {std::string("Bell\x07, nul\0.", 12), "Bell \\, nul ."},
      {"Del\x7F", "Del "},
      {"Überholverbot 🏁", "Überholverbot 🏁"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(icsText(c.text), c.escaped) << c.text;
}

TEST(Ics, ContentLinesFoldAt75OctetsWithoutSplittingCharacters) {
  const std::string x65(65, 'x');
  const struct {
    std::string value;
    std::string folded;  // SUMMARY:value as written
  } cases[] = {
      {"Race", "SUMMARY:Race\r\n"},
      // 75 octets exactly stay on one line; one more folds.
      {std::string(67, 'a'), "SUMMARY:" + std::string(67, 'a') + "\r\n"},
      {std::string(68, 'a'), "SUMMARY:" + std::string(67, 'a') + "\r\n a\r\n"},
      // The flag (four octets) would take octets 74 to 77: it moves to the next line whole.
      {x65 + "🏁 Finish", "SUMMARY:" + x65 + "\r\n 🏁 Finish\r\n"},
      // A two-octet character at octets 75 and 76.
      {x65 + "xé", "SUMMARY:" + x65 + "x\r\n é\r\n"},
      // A three-octet character ending at octet 75 fits.
      {std::string(64, 'x') + "€€", "SUMMARY:" + std::string(64, 'x') + "€\r\n €\r\n"},
      // Continuation lines hold 74 octets after their space.
      {std::string(67 + 74 + 3, 'b'),
       "SUMMARY:" + std::string(67, 'b') + "\r\n " + std::string(74, 'b') + "\r\n bbb\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(icsContentLine("SUMMARY", c.value), c.folded) << c.value;
}

TEST(Ics, FoldedLinesUnfoldToTheValueAndKeepEveryCharacterWhole) {
  std::vector<std::string> values;
  for (const std::string unit : {"a", "é", "€", "🏁", "👩‍🔧"}) {
    // Every offset of the unit against the fold points of the first and later lines.
    for (std::size_t lead = 60; lead < 80; ++lead) {
      std::string value(lead, '-');
      for (int i = 0; i < 40; ++i) value += unit;
      values.push_back(value);
    }
  }
  for (const std::string& value : values) {
    const std::vector<std::string> lines = physicalLines(icsContentLine("SUMMARY", value));
    ASSERT_FALSE(lines.empty());
    std::string unfolded;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const std::string& line = lines[i];
      EXPECT_LE(line.size(), 75u) << value;
      EXPECT_TRUE(wholeUtf8(line)) << "line " << i << " of " << value;
      if (i == 0) {
        unfolded += line;
      } else {
        ASSERT_EQ(line.front(), ' ');
        EXPECT_GT(line.size(), 1u) << "an empty continuation line";
        unfolded += line.substr(1);
      }
    }
    EXPECT_EQ(unfolded, "SUMMARY:" + value);
    // A line is only cut when the next character does not fit.
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
      const auto lead = static_cast<unsigned char>(lines[i + 1][1]);
      const std::size_t nextChar = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
      EXPECT_GT(lines[i].size() + nextChar, 75u) << "line " << i << " of " << value << " was cut early";
    }
  }
}

TEST(Ics, IllFormedBytesFoldAsSingleOctetsAndAreKept) {
  const std::string stray(100, '\x80');
  EXPECT_EQ(icsContentLine("SUMMARY", stray),
            "SUMMARY:" + stray.substr(0, 67) + "\r\n " + stray.substr(67) + "\r\n");
  // A lead byte whose character is cut short does not pull the next character along.
  const std::string cutShort = std::string(66, 'x') + "\xF0\x9F" + "\xC3\xA9";
  EXPECT_EQ(icsContentLine("SUMMARY", cutShort),
            "SUMMARY:" + std::string(66, 'x') + "\xF0\r\n \x9F\xC3\xA9\r\n");
}

TEST(Ics, UtcInstantsCoverTheYearsOneTo9999AndNothingElse) {
  constexpr std::int64_t max = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t min = std::numeric_limits<std::int64_t>::min();
  const struct {
    std::int64_t ms;
    std::optional<std::string> text;
  } cases[] = {
      {0, "19700101T000000Z"},
      {-1, "19691231T235959Z"},                 // the fraction is dropped toward the past
      {1741334400999, "20250307T080000Z"},
      {1767225599000, "20251231T235959Z"},
      {951825600000, "20000229T120000Z"},
      {-62135596800000, "00010101T000000Z"},    // the first instant of year 1
      {-62135596800001, std::nullopt},          // year 0
      {253402300799999, "99991231T235959Z"},    // the last millisecond of 9999
      {253402300800000, std::nullopt},          // year 10000
      {max, std::nullopt},
      {min, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(icsUtcDateTime(c.ms), c.text) << c.ms;
}

}  // namespace
}  // namespace vantreo
