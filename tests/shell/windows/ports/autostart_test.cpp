/*
 * These tests check how RunKeyAutostart writes, repairs, reads and removes the value that starts
 * the program at login, along with the helpers that quote a command, parse it and find installed
 * copies. Most work on a registry key below Software\vantreo-tests and on small files in a
 * temporary folder, both removed after each fixture test. The files matter because whether a
 * program exists on disk decides what is written and whether the switch reads on. The last test
 * uses the user's real Run key, compares it with what reg.exe reports, and skips itself where a
 * value is already there.
 */
#include "shell/windows/autostart.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app/temp_dir.hpp"
#include "platform/platform.hpp"

namespace vantreo {
namespace {

// A key of the tests' own, so a failed run leaves nothing in the real Run key.
constexpr wchar_t testKey[] = L"Software\\vantreo-tests\\Run";

// Returns "(none)" when the value or its key can't be read, which keeps a missing value apart from
// one that holds an empty string. The first call only asks for the size, the second fetches the
// text.
std::wstring storedValue(const std::wstring& key) {
  DWORD size = 0;
  if (::RegGetValueW(HKEY_CURRENT_USER, key.c_str(), std::wstring(runValueName).c_str(), RRF_RT_REG_SZ, nullptr,
                     nullptr, &size) != ERROR_SUCCESS) {
    return L"(none)";
  }
  std::wstring value(size / sizeof(wchar_t), L'\0');
  ::RegGetValueW(HKEY_CURRENT_USER, key.c_str(), std::wstring(runValueName).c_str(), RRF_RT_REG_SZ, nullptr,
                 value.data(), &size);
  // The size is in bytes and counts the terminator: "ab" gives 6, so 6 / 2 - 1 leaves 2
  // characters.
  value.resize(size / sizeof(wchar_t) - 1);
  return value;
}

// What reg.exe, the system's own tool, says about the Run value: its exit status and output.
std::pair<int, std::string> regQuery() {
  // The 2>&1 brings reg.exe's error text into the output too, so a failed check can show it.
  std::FILE* pipe = _wpopen(L"reg.exe query \"HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run\" /v Vantreo 2>&1", L"r");
  if (!pipe) return {-1, "reg.exe did not start"};
  std::string out;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
  // _pclose waits for reg.exe to end and returns its exit status.
  return {_pclose(pipe), out};
}

// Creates the key when it is missing. The size passed is in bytes with the terminator included. A
// failed ASSERT leaves only this helper; the calling test goes on.
void setValue(const std::wstring& key, const std::wstring& value, const wchar_t* name = runValueName.data()) {
  ASSERT_EQ(::RegSetKeyValueW(HKEY_CURRENT_USER, key.c_str(), name, REG_SZ, value.c_str(),
                              static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);
}

std::string utf8(const std::wstring& text) { return platform::utf8Of(std::filesystem::path(text)); }

class AutostartTest : public ::testing::Test {
 protected:
  // Removes the whole test tree, so the Run key and the Uninstall key some tests write go
  // together. Failures are ignored, as the key or folder may already be gone.
  void TearDown() override {
    ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\vantreo-tests");
    std::error_code ignored;
    std::filesystem::remove_all(folder.path(), ignored);
  }
  // A folder of the test's own, standing for the user's disk; its name has a space in it.
  std::wstring root() const { return (folder.path() / L"Ana Lopes").wstring(); }
  // A program file at a path below root().
  std::wstring madeProgram(const std::wstring& below) {
    const std::filesystem::path path = std::filesystem::path(root()) / below;
    std::filesystem::create_directories(path.parent_path());
    // Two bytes are enough: the tests need the file to exist and never start it.
    std::ofstream(path, std::ios::binary) << "MZ";
    return path.wstring();
  }

  TempDir folder;
};

TEST(RunCommand, QuotesThePathSoSpacesStayInIt) {
  const std::pair<std::wstring, std::wstring> cases[] = {
      {L"C:\\Users\\Ana\\AppData\\Local\\Programs\\Vantreo\\vantreo.exe",
       L"\"C:\\Users\\Ana\\AppData\\Local\\Programs\\Vantreo\\vantreo.exe\""},
      {L"C:\\Program Files\\Vantreo\\vantreo.exe", L"\"C:\\Program Files\\Vantreo\\vantreo.exe\""},
      {L"D:\\Équipe 7\\vantreo.exe", L"\"D:\\Équipe 7\\vantreo.exe\""},
  };
  for (const auto& [path, command] : cases) EXPECT_EQ(runCommand(path), command);
}

TEST_F(AutostartTest, EnableWritesTheQuotedPathAndDisableRemovesIt) {
  const std::wstring program = madeProgram(L"Program Files\\Vantreo\\vantreo.exe");
  // With no installed copies to prefer, enable() writes the running program itself.
  RunKeyAutostart autostart(program, {}, testKey);
  EXPECT_FALSE(autostart.enabled());
  ASSERT_TRUE(autostart.enable());
  EXPECT_TRUE(autostart.enabled());
  EXPECT_EQ(storedValue(testKey), L"\"" + program + L"\"");
  // A second enable for a moved program points at the new place.
  const std::wstring moved = madeProgram(L"Tools\\vantreo.exe");
  ASSERT_TRUE(RunKeyAutostart(moved, {}, testKey).enable());
  EXPECT_EQ(storedValue(testKey), L"\"" + moved + L"\"");
  // The value now names the moved program, yet this object removes it: disable() goes by the
  // value, not by whose path is in it.
  ASSERT_TRUE(autostart.disable());
  EXPECT_FALSE(autostart.enabled());
  EXPECT_EQ(storedValue(testKey), L"(none)");
  // Disabling what is not there (the key exists, then not even the key) is no failure.
  EXPECT_TRUE(autostart.disable());
  ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\vantreo-tests");
  EXPECT_TRUE(autostart.disable());
}

// The value kept pointing at the program that still starts: at every start (refresh) a value
// that is there is pointed at the installed copy when there is one, else at the running file;
// the switch reads on only when the value names a program file that is there; the section
// names the program when that is not an installed copy (a build folder).
TEST_F(AutostartTest, RefreshPointsTheValueAtTheInstalledCopyAndTheSwitchReadsWhatWouldStart) {
  const std::wstring building = root() + L"\\Team Checkout\\build\\release\\vantreo.exe";
  const std::wstring installed = root() + L"\\AppData\\Local\\Programs\\Vantreo\\vantreo.exe";
  const std::wstring gone = root() + L"\\Old Checkout\\build\\vantreo.exe";
  const std::wstring other = root() + L"\\Tools\\vantreo.exe";
  const std::wstring none = L"(none)";
  struct Case {
    const char* what;
    bool installedThere;
    std::wstring running;
    std::wstring before;  // the Run value at start
    // What enabled() says before refresh: true only where the value names a file that this case
    // creates.
    bool onBefore;
    std::wstring after;  // the Run value after refresh
    std::wstring build;  // what the section names (uninstalledProgram)
  };
  const std::wstring q = L"\"";
  // In "build folder gone, installed" the old path has no file, so the switch reads off until
  // refresh writes the installed copy. A value naming another existing program reads on, but is
  // replaced all the same. The unquoted path still reads on despite the space in the root folder's
  // name. When the running file is the installed copy in other letter case, the running spelling
  // is written and no build is named.
  const Case cases[] = {
      {"switched off, installed", true, building, none, false, none, L""},
      {"switched off, not installed", false, building, none, false, none, L""},
      {"build folder gone, installed", true, building, q + gone + q, false, q + installed + q, L""},
      {"build folder gone, not installed", false, building, q + gone + q, false, q + building + q, building},
      {"pointing at this build, installed", true, building, q + building + q, true, q + installed + q, L""},
      {"pointing at this build, not installed", false, building, q + building + q, true, q + building + q, building},
      {"pointing at another program, installed", true, building, q + other + q, true, q + installed + q, L""},
      {"pointing at another program, not installed", false, building, q + other + q, true, q + building + q,
       building},
      {"already the installed copy", true, building, q + installed + q, true, q + installed + q, L""},
      {"unquoted, from an older hand", true, building, installed, true, q + installed + q, L""},
      {"running the installed copy, spelt otherwise", true, root() + L"\\appdata\\LOCAL\\programs\\vantreo\\VANTREO.EXE",
       q + gone + q, false, q + root() + L"\\appdata\\LOCAL\\programs\\vantreo\\VANTREO.EXE" + q, L""},
      {"installed copy removed since", false, building, q + installed + q, false, q + building + q, building},
      {"empty value", true, building, L"", false, q + installed + q, L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts with an empty disk and no key, so an installed copy made for an earlier
    // case can't decide this one. The path in gone is never created.
    std::filesystem::remove_all(root());
    madeProgram(L"Team Checkout\\build\\release\\vantreo.exe");
    madeProgram(L"Tools\\vantreo.exe");
    if (c.installedThere) madeProgram(L"AppData\\Local\\Programs\\Vantreo\\vantreo.exe");
    ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\vantreo-tests");
    // An empty string is written as an empty value; only "(none)" leaves the value out.
    if (c.before != none) setValue(testKey, c.before);

    // The installed path is passed in every case, even where no file was made for it, so its
    // presence on disk makes the difference.
    RunKeyAutostart autostart(c.running, {installed}, testKey);
    EXPECT_EQ(autostart.enabled(), c.onBefore);
    ASSERT_TRUE(autostart.refresh());
    EXPECT_EQ(storedValue(testKey), c.after);
    // Refresh never switches autostart on: a missing value stays missing. Where there was one, it
    // now names an existing file, so the switch reads on.
    EXPECT_EQ(autostart.enabled(), c.after != none);
    EXPECT_EQ(autostart.uninstalledProgram(), utf8(c.build));
  }
}

TEST_F(AutostartTest, EnableChoosesTheInstalledCopyTooAndTheSwitchIsOffOnceTheProgramIsGone) {
  const std::wstring building = madeProgram(L"Team Checkout\\vantreo.exe");
  const std::wstring installed = madeProgram(L"Programs\\Vantreo\\vantreo.exe");
  // The first candidate doesn't exist, so the second, which does, is chosen over the running
  // build.
  RunKeyAutostart autostart(building, {root() + L"\\Elsewhere\\vantreo.exe", installed}, testKey);
  ASSERT_TRUE(autostart.enable());
  EXPECT_EQ(storedValue(testKey), L"\"" + installed + L"\"");
  EXPECT_TRUE(autostart.enabled());
  EXPECT_EQ(autostart.uninstalledProgram(), "");
  // The installed copy is uninstalled by hand, leaving the value: nothing would start.
  std::filesystem::remove(installed);
  EXPECT_FALSE(autostart.enabled());
  // The build still exists, but with the switch off there is no program to name.
  EXPECT_EQ(autostart.uninstalledProgram(), "");
}

TEST_F(AutostartTest, InstalledCopiesComeFromTheInstallersEntryThenItsOwnPlace) {
  const std::wstring uninstallKey = L"Software\\vantreo-tests\\Uninstall\\Vantreo";
  const std::wstring local = L"C:\\Users\\Ana Lopes\\AppData\\Local";
  const std::wstring ownPlace = local + L"\\Programs\\Vantreo\\vantreo.exe";
  // No installer entry yet, so only the default place is listed. None of these paths needs to
  // exist: the function lists candidates, and the choice among them is made later.
  EXPECT_EQ(installedCopies(uninstallKey, local), std::vector<std::wstring>{ownPlace});
  setValue(uninstallKey, L"D:\\Race Tools\\Vantreo", L"InstallLocation");
  EXPECT_EQ(installedCopies(uninstallKey, local),
            (std::vector<std::wstring>{L"D:\\Race Tools\\Vantreo\\vantreo.exe", ownPlace}));
  // Installed into its own place: named once.
  setValue(uninstallKey, local + L"\\programs\\vantreo\\", L"InstallLocation");
  // The entry differs from the default place in letter case and a trailing backslash, and must
  // still count as the same.
  EXPECT_EQ(installedCopies(uninstallKey, local).size(), 1u);
  // Without a local folder there is no default place, leaving the installer's entry in its own
  // spelling, with its trailing backslash not doubled.
  EXPECT_EQ(installedCopies(uninstallKey, L""), std::vector<std::wstring>{local + L"\\programs\\vantreo\\vantreo.exe"});
}

TEST(RunProgram, ReadsTheProgramAsWindowsWouldStartIt) {
  // A quoted path ends at its closing quote and an unquoted one before its arguments; leading
  // spaces are skipped. An empty command and an empty pair of quotes name no program.
  const std::pair<std::wstring, std::optional<std::wstring>> cases[] = {
      {L"\"C:\\Program Files\\Vantreo\\vantreo.exe\"", L"C:\\Program Files\\Vantreo\\vantreo.exe"},
      {L"\"C:\\Team Checkout\\vantreo.exe\" --minimized", L"C:\\Team Checkout\\vantreo.exe"},
      {L"C:\\Tools\\vantreo.exe", L"C:\\Tools\\vantreo.exe"},
      {L"C:\\Tools\\vantreo.exe --minimized", L"C:\\Tools\\vantreo.exe"},
      {L"  \"C:\\Tools\\vantreo.exe\"", L"C:\\Tools\\vantreo.exe"},
      {L"", std::nullopt},
      {L"\"\"", std::nullopt},
  };
  for (const auto& [command, program] : cases) EXPECT_EQ(runProgram(command), program) << utf8(command);
}

TEST_F(AutostartTest, TheRealRunKeyAsTheSystemToolSeesIt) {
  auto self = RunKeyAutostart::forThisProgram();
  ASSERT_TRUE(self) << self.error().message;
  // The test overwrites and then deletes the real value, so a user who already has one must not be
  // touched.
  if (storedValue(std::wstring(runKeyPath)) != L"(none)") GTEST_SKIP() << "this user already starts Vantreo at login";
  if (!self->uninstalledProgram().empty() || storedValue(std::wstring(uninstallKeyPath)) != L"(none)") {
    GTEST_SKIP() << "Vantreo is installed for this user";
  }

  // The checks from here to disable() are EXPECTs, so a failed one still lets the real value be
  // removed; TearDown clears only the test key.
  ASSERT_TRUE(self->enable());
  EXPECT_TRUE(self->enabled());
  std::vector<wchar_t> own(MAX_PATH);
  // The call returns the length without the terminator, which cuts the buffer to the path alone.
  own.resize(::GetModuleFileNameW(nullptr, own.data(), MAX_PATH));
  EXPECT_EQ(storedValue(std::wstring(runKeyPath)), L"\"" + std::wstring(own.begin(), own.end()) + L"\"");
  const auto [setStatus, setOutput] = regQuery();
  EXPECT_EQ(setStatus, 0) << setOutput;
  EXPECT_NE(setOutput.find("Vantreo"), std::string::npos) << setOutput;
  EXPECT_NE(setOutput.find("REG_SZ"), std::string::npos) << setOutput;
  // The quote after .exe shows that the closing quote was stored as well.
  EXPECT_NE(setOutput.find("vantreo_windows_ports_tests.exe\""), std::string::npos) << setOutput;

  ASSERT_TRUE(self->disable());
  EXPECT_FALSE(self->enabled());
  const auto [goneStatus, goneOutput] = regQuery();
  // reg.exe exits with a non-zero status when the value it is asked for is missing.
  EXPECT_NE(goneStatus, 0) << goneOutput;
}

}  // namespace
}  // namespace vantreo
