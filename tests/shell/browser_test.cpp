/*
 * Checks which addresses openInBrowser accepts and what it does with them in builds with test
 * hooks, where an accepted address is written to a log file. The fixture points
 * VANTREO_TEST_BROWSER_LOG at a file in a fresh folder before each test, so an existing log means
 * that an address got through.
 */
#include "shell/browser.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/app_fixture.hpp"
#include "state/test_support.hpp"

namespace vantreo {
namespace {

// Test builds note the addresses in VANTREO_TEST_BROWSER_LOG; no browser starts here.
class BrowserTest : public ::testing::Test {
 protected:
  // The order of these members matters: log is built from dir and noted from log. Destruction runs
  // backwards, so the variable is restored before the folder goes.
  TempDir dir;
  std::filesystem::path log = dir.path() / "browser.log";
  ScopedEnv noted{"VANTREO_TEST_BROWSER_LOG", log.string().c_str()};
};

TEST_F(BrowserTest, OnlyHttpAndHttpsAddressesAreOpened) {
  for (const char* address : {"file:///etc/passwd", "javascript:alert(1)", "mailto:team@example.com", "ftp://example.com/",
                              "https:", "http:/example.com", "example.com", ""}) {
    auto opened = openInBrowser(address);
    ASSERT_FALSE(opened.has_value()) << address;
    EXPECT_EQ(opened.error().message, "only http and https addresses can be opened") << address;
  }
  EXPECT_FALSE(std::filesystem::exists(log)) << "a refused address was noted as opened";
}

TEST_F(BrowserTest, TestBuildsNoteEachAddressInsteadOfStartingABrowser) {
#if !VANTREO_TEST_HOOKS
  GTEST_SKIP() << "a build without test hooks would start the system's browser";
#endif
  for (const char* address : {"https://example.com/a?b=c", "HTTP://example.com/"}) {
    auto opened = openInBrowser(address);
    EXPECT_TRUE(opened.has_value()) << address << ": " << opened.error().message;
  }
  // One address a line (the C library of Windows ends text lines with CR LF).
  std::string lines = contentOf(log);
  std::erase(lines, '\r');
  EXPECT_EQ(lines, "https://example.com/a?b=c\nHTTP://example.com/\n");

  // The folder "missing" does not exist, so the log cannot be created there. Changing the variable
  // directly is fine, since noted restores the value from before the test.
  expect::setEnv("VANTREO_TEST_BROWSER_LOG", (dir.path() / "missing" / "browser.log").string().c_str());
  auto unwritable = openInBrowser("https://example.com/");
  ASSERT_FALSE(unwritable.has_value());
  EXPECT_EQ(unwritable.error().message, "cannot write the browser log");
}

}  // namespace
}  // namespace vantreo
