/*
 * Checks which program path an autostart entry gets and when a path counts as an installed copy.
 * Both functions work on plain strings: the install paths, the test for existence and the rule for
 * equal paths come from the caller, so no case touches the disk.
 */
#include "app/garage_window/autostart_program.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace vantreo {
namespace {

TEST(AutostartProgram, TheInstalledCopyWinsOverABuildFolder) {
  const std::vector<std::string> installed = {"/usr/bin/vantreo", "/usr/local/bin/vantreo"};
  const std::string build = "/home/crew/vantreo/build/release/src/shell/vantreo";
  struct Case {
    std::string running;
    std::set<std::string> there;
    std::string starts;
  };
  // The last row runs a listed copy while both exist: it is kept although /usr/bin stands first.
  // The order of the list decides when the running program is not in it.
  const std::vector<Case> cases = {
      {build, {}, build},                                                              // nothing installed
      {build, {"/usr/bin/vantreo"}, "/usr/bin/vantreo"},                               // the package is
      {build, {"/usr/local/bin/vantreo"}, "/usr/local/bin/vantreo"},                   // make install
      {build, {"/usr/bin/vantreo", "/usr/local/bin/vantreo"}, "/usr/bin/vantreo"},     // in order
      {"/usr/local/bin/vantreo", {"/usr/bin/vantreo", "/usr/local/bin/vantreo"}, "/usr/local/bin/vantreo"},
  };
  for (const auto& c : cases) {
    const auto isThere = [&](const std::string& path) { return c.there.contains(path); };
    EXPECT_EQ(autostartProgram(c.running, installed, isThere), c.starts) << c.running;
  }
  EXPECT_TRUE(isInstalledCopy("/usr/bin/vantreo", installed));
  EXPECT_FALSE(isInstalledCopy(build, installed));
  // The whole path must match; an installed path with more letters after it does not count.
  EXPECT_FALSE(isInstalledCopy("/usr/bin/vantreo2", installed));
}

// Where a path names the same file in other letters (Windows), the caller's rule decides: the
// running installed copy, spelt otherwise, is still the installed copy.
TEST(AutostartProgram, TheCallersRuleTellsTheSameProgram) {
  const std::vector<std::string> installed = {"C:\\Users\\Ana\\AppData\\Local\\Programs\\Vantreo\\vantreo.exe"};
  const std::string running = "c:\\users\\ana\\appdata\\local\\programs\\vantreo\\VANTREO.EXE";
  const auto lower = [](std::string text) {
    for (char& c : text) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return text;
  };
  const SameProgram sameLetters = [&](const std::string& a, const std::string& b) { return lower(a) == lower(b); };
  const auto always = [](const std::string&) { return true; };
  EXPECT_FALSE(isInstalledCopy(running, installed));
  EXPECT_TRUE(isInstalledCopy(running, installed, sameLetters));
  // Without a rule the strings differ by case, so the running copy passes for a build and the
  // first listed path is returned. With the rule it matches, and the answer keeps the running
  // spelling, not the list's.
  EXPECT_EQ(autostartProgram(running, installed, always), installed.front());
  EXPECT_EQ(autostartProgram(running, installed, always, sameLetters), running);
  EXPECT_FALSE(isInstalledCopy("C:\\Team\\build\\vantreo.exe", installed, sameLetters));
}

}  // namespace
}  // namespace vantreo
