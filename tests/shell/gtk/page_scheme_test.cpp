/*
 * Checks that an address counts as the program's page only when its scheme and whole host match.
 */
#include "shell/gtk/page_scheme.hpp"

#include <gtest/gtest.h>

namespace vantreo {
namespace {

TEST(PageScheme, OnlyTheProgramsOwnHostIsItsPage) {
  EXPECT_TRUE(isPageAddress("app://vantreo/"));
  EXPECT_TRUE(isPageAddress("app://vantreo/assets/index.js"));
  EXPECT_TRUE(isPageAddress("app://vantreo#top"));
  EXPECT_FALSE(isPageAddress("app://vantreo.example/"));
  EXPECT_FALSE(isPageAddress("app://vantreoo/"));
  EXPECT_FALSE(isPageAddress("app://other/"));
  EXPECT_FALSE(isPageAddress("https://vantreo/"));
  EXPECT_FALSE(isPageAddress("file:///"));
  EXPECT_FALSE(isPageAddress(""));
}

}  // namespace
}  // namespace vantreo
