// The program file's version record as Windows itself reads it (GetFileVersionInfoW).
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Going through a path turns the narrow text of the environment into UTF-16, for the version
// string as well as for the file name.
std::wstring wide(const char* text) { return std::filesystem::path(text).wstring(); }

// Owns the raw record; the pointers VerQueryValueW hands out point into data, so it must outlive
// them.
struct VersionRecord {
  std::vector<BYTE> data;

  std::wstring text(const wchar_t* name) const {
    void* value = nullptr;
    UINT length = 0;
    // Strings are looked up under this one language and code page key; a record that keeps them
    // under another gives "(missing)".
    const std::wstring path = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
    if (!::VerQueryValueW(data.data(), path.c_str(), &value, &length) || length == 0) return L"(missing)";
    // The length counts the closing null: "1.0.0" comes as 6 and gives 5 characters. The zero
    // check above keeps length - 1 from wrapping round.
    return std::wstring(static_cast<const wchar_t*>(value), length - 1);
  }
};

TEST(ProgramFile, VersionRecordGivesTheProjectVersionAndTheName) {
  const char* file = std::getenv("VANTREO_PROGRAM_FILE");
  const char* projectVersion = std::getenv("VANTREO_PROJECT_VERSION");
  if (!file || !projectVersion) GTEST_SKIP() << "run through ctest, which names the program file";
  const std::wstring path = wide(file);
  DWORD ignored = 0;
  const DWORD size = ::GetFileVersionInfoSizeW(path.c_str(), &ignored);
  ASSERT_GT(size, 0u) << "no version record in " << file;
  VersionRecord record{std::vector<BYTE>(size)};
  ASSERT_TRUE(::GetFileVersionInfoW(path.c_str(), 0, size, record.data.data()));

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(::VerQueryValueW(record.data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
  int major = 0, minor = 0, patch = 0;
  // All three numbers must be read, or the comparisons below would run against the zeros set
  // above.
  ASSERT_EQ(std::sscanf(projectVersion, "%d.%d.%d", &major, &minor, &patch), 3);
  // 1.0.0 gives file version 1.0.0.0.
  EXPECT_EQ(HIWORD(fixed->dwFileVersionMS), major);
  // Each DWORD packs two parts, the earlier in the high word: 1.2.3 is 0x00010002 and 0x00030000.
  EXPECT_EQ(LOWORD(fixed->dwFileVersionMS), minor);
  EXPECT_EQ(HIWORD(fixed->dwFileVersionLS), patch);
  EXPECT_EQ(LOWORD(fixed->dwFileVersionLS), 0);
  EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
  EXPECT_EQ(fixed->dwProductVersionLS, fixed->dwFileVersionLS);
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));

  const std::wstring version = wide(projectVersion);
  EXPECT_EQ(record.text(L"FileVersion"), version + L".0");
  EXPECT_EQ(record.text(L"ProductVersion"), version);
  for (const wchar_t* name : {L"ProductName", L"CompanyName", L"FileDescription"}) {
    EXPECT_EQ(record.text(name), L"vantreo") << std::filesystem::path(name).string();
  }
  // Compared with the name on disk, so a renamed program file fails here.
  EXPECT_EQ(record.text(L"OriginalFilename"), std::filesystem::path(path).filename().wstring());
}

}  // namespace
