/*
 * Checks that a glob pattern gets each letter turned into a two-case set, while digits,
 * punctuation and sets already in brackets stay as they are.
 */
#include "shell/gtk/dialogs.hpp"

#include <gtest/gtest.h>

namespace vantreo {
namespace {

TEST(GtkFileDialogs, FilterPatternsIgnoreLetterCase) {
  EXPECT_EQ(caseInsensitivePattern("*.png"), "*.[pP][nN][gG]");
  EXPECT_EQ(caseInsensitivePattern("*.JPEG"), "*.[jJ][pP][eE][gG]");
  EXPECT_EQ(caseInsensitivePattern("*.[ch]"), "*.[ch]");
  EXPECT_EQ(caseInsensitivePattern("data-1.csv"), "[dD][aA][tT][aA]-1.[cC][sS][vV]");
  EXPECT_EQ(caseInsensitivePattern("*"), "*");
}

}  // namespace
}  // namespace vantreo
