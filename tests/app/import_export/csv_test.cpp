/*
 * Checks how one CSV field is quoted and how fields are joined into a record.
 */
#include "app/import_export/csv.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vantreo {
namespace {

// Leading white space forces quotes, trailing space does not, and \. is quoted only when it is the
// whole field. Inner quotes are doubled, so a lone quote becomes four.
TEST(Csv, QuotesOnlyTheFieldsThatNeedIt) {
  const struct {
    std::string field;
    std::string written;
  } cases[] = {
      {"Race", "Race"},
      {"", ""},
      {"Lunch, Team", "\"Lunch, Team\""},
      {"Say \"Go\"", "\"Say \"\"Go\"\"\""},
      {"Two\nLines", "\"Two\nLines\""},
      {"Carriage\rReturn", "\"Carriage\rReturn\""},
      {" Leading", "\" Leading\""},
      {"\tTab", "\"\tTab\""},
      {"\u00a0Nbsp", "\"\u00a0Nbsp\""},
      {"Trailing ", "Trailing "},
      {"\\.", "\"\\.\""},
      {"\\.x", "\\.x"},
      {"x\\.", "x\\."},
      {"\"", "\"\"\"\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(csvField(c.field), c.written) << c.field;
  }
}

// An empty last field leaves a trailing comma.
TEST(Csv, JoinsFieldsWithCommasAndEndsWithOneLineFeed) {
  EXPECT_EQ(csvRecord({"a", "", "b,c", ""}), "a,,\"b,c\",\n");
  EXPECT_EQ(csvRecord({}), "\n");
}

}  // namespace
}  // namespace vantreo
