#include "shell/windows/autostart.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace vantreo {
namespace {

// A key of the tests' own, so a failed run leaves nothing in the real Run key.
constexpr wchar_t testKey[] = L"Software\\vantreo-tests\\Run";

std::wstring storedValue(const std::wstring& key) {
  DWORD size = 0;
  if (::RegGetValueW(HKEY_CURRENT_USER, key.c_str(), std::wstring(runValueName).c_str(), RRF_RT_REG_SZ, nullptr,
                     nullptr, &size) != ERROR_SUCCESS) {
    return L"(none)";
  }
  std::wstring value(size / sizeof(wchar_t), L'\0');
  ::RegGetValueW(HKEY_CURRENT_USER, key.c_str(), std::wstring(runValueName).c_str(), RRF_RT_REG_SZ, nullptr,
                 value.data(), &size);
  value.resize(size / sizeof(wchar_t) - 1);
  return value;
}

// What reg.exe, the system's own tool, says about the Run value: its exit status and output.
std::pair<int, std::string> regQuery() {
  std::FILE* pipe = _wpopen(L"reg.exe query \"HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run\" /v Vantreo 2>&1", L"r");
  if (!pipe) return {-1, "reg.exe did not start"};
  std::string out;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
  return {_pclose(pipe), out};
}

class AutostartTest : public ::testing::Test {
 protected:
  void TearDown() override { ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\vantreo-tests"); }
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
  RunKeyAutostart autostart(L"C:\\Program Files\\Vantreo\\vantreo.exe", testKey);
  EXPECT_FALSE(autostart.enabled());
  ASSERT_TRUE(autostart.enable());
  EXPECT_TRUE(autostart.enabled());
  EXPECT_EQ(storedValue(testKey), L"\"C:\\Program Files\\Vantreo\\vantreo.exe\"");
  // A second enable for a moved program points at the new place.
  RunKeyAutostart moved(L"C:\\Tools\\vantreo.exe", testKey);
  ASSERT_TRUE(moved.enable());
  EXPECT_EQ(storedValue(testKey), L"\"C:\\Tools\\vantreo.exe\"");
  ASSERT_TRUE(autostart.disable());
  EXPECT_FALSE(autostart.enabled());
  EXPECT_EQ(storedValue(testKey), L"(none)");
  // Disabling what is not there (the key exists, then not even the key) is no failure.
  EXPECT_TRUE(autostart.disable());
  ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\vantreo-tests");
  EXPECT_TRUE(autostart.disable());
}

TEST_F(AutostartTest, TheRealRunKeyAsTheSystemToolSeesIt) {
  auto self = RunKeyAutostart::forThisProgram();
  ASSERT_TRUE(self) << self.error().message;
  if (storedValue(std::wstring(runKeyPath)) != L"(none)") GTEST_SKIP() << "this user already starts Vantreo at login";

  ASSERT_TRUE(self->enable());
  EXPECT_TRUE(self->enabled());
  std::vector<wchar_t> own(MAX_PATH);
  own.resize(::GetModuleFileNameW(nullptr, own.data(), MAX_PATH));
  EXPECT_EQ(storedValue(std::wstring(runKeyPath)), L"\"" + std::wstring(own.begin(), own.end()) + L"\"");
  const auto [setStatus, setOutput] = regQuery();
  EXPECT_EQ(setStatus, 0) << setOutput;
  EXPECT_NE(setOutput.find("Vantreo"), std::string::npos) << setOutput;
  EXPECT_NE(setOutput.find("REG_SZ"), std::string::npos) << setOutput;
  EXPECT_NE(setOutput.find("vantreo_windows_ports_tests.exe\""), std::string::npos) << setOutput;

  ASSERT_TRUE(self->disable());
  EXPECT_FALSE(self->enabled());
  const auto [goneStatus, goneOutput] = regQuery();
  EXPECT_NE(goneStatus, 0) << goneOutput;
}

}  // namespace
}  // namespace vantreo
