// PickLogo: the open dialog, the size limit, the media type and the data address.
#include <gtest/gtest.h>

#include "app/logo/base64.hpp"
#include "app/app_fixture.hpp"

namespace vantreo {
namespace {

namespace fs = std::filesystem;

// VANTREO_FIXTURES is not defined here, so the build has to supply it as the fixture root.
fs::path fixture(const char* name) { return fs::path(VANTREO_FIXTURES) / "app" / name; }

TEST_F(AppTest, PickLogoShowsTheImageDialogAndReturnsADataAddress) {
  dialogs.answer = fixture("plain.txt").string();
  const auto logo = app->PickLogo();
  ASSERT_TRUE(logo) << logo.error().message;
  EXPECT_EQ(*logo, "data:text/plain; charset=utf-8;base64,VmFudHJlbwo=");

  ASSERT_EQ(dialogs.opened.size(), 1u);
  EXPECT_EQ(dialogs.opened[0].title, "Select Team Logo");
  ASSERT_EQ(dialogs.opened[0].filters.size(), 1u);
  EXPECT_EQ(dialogs.opened[0].filters[0].displayName, "Images (*.png;*.jpg;*.jpeg;*.gif;*.svg;*.webp)");
  EXPECT_EQ(dialogs.opened[0].filters[0].patterns, "*.png;*.jpg;*.jpeg;*.gif;*.svg;*.webp");
}

TEST_F(AppTest, PickLogoTakesTheTypeFromTheContentExceptForSvgNames) {
  // The media type comes from the bytes unless the picked name ends in lower-case ".svg". So PNG
  // bytes picked as "logo.jpg" stay image/png, while the same bytes as "disguised.svg" become
  // image/svg+xml, and SVG text picked as "logo.SVG" is reported as text/xml.
  const struct {
    const char* fixture;
    const char* pickedAs;
    const char* type;
  } cases[] = {
      {"logo.png", "logo.png", "image/png"},
      {"logo.png", "logo.jpg", "image/png"},
      {"logo.jpg", "logo.jpeg", "image/jpeg"},
      {"logo.gif", "logo.gif", "image/gif"},
      {"logo.webp", "logo.webp", "image/webp"},
      {"logo.svg", "logo.svg", "image/svg+xml"},
      {"logo.svg", "logo.SVG", "text/xml; charset=utf-8"},
      {"logo.svg", "logo.svg.png", "text/xml; charset=utf-8"},
      {"logo.png", "disguised.svg", "image/svg+xml"},
      {"plain.txt", "notes.txt", "text/plain; charset=utf-8"},
      {"binary.bin", "binary.png", "application/octet-stream"},
  };
  for (const auto& c : cases) {
    const fs::path picked = dir.path() / c.pickedAs;
    // Overwriting matters where file names ignore case: "logo.SVG" then lands on the "logo.svg"
    // copied one row earlier, and a plain copy would fail.
    fs::copy_file(fixture(c.fixture), picked, fs::copy_options::overwrite_existing);
    dialogs.answer = picked.string();
    const auto logo = app->PickLogo();
    ASSERT_TRUE(logo) << c.pickedAs << ": " << logo.error().message;
    // The expected text uses the program's own encoder, so this table checks the type and the
    // frame; the literal addresses in the neighbouring tests check the encoding.
    EXPECT_EQ(*logo, std::string("data:") + c.type + ";base64," + base64Encode(contentOf(picked))) << c.pickedAs;
  }
  // Nothing is stored: the page puts the address into the settings itself.
  EXPECT_TRUE(manager->ExportState().settings.logoData.empty());
}

TEST_F(AppTest, PickLogoAcceptsExactly512000Bytes) {
  std::string image = "GIF89a";
  // 512000 bytes are 170666 groups of three plus two bytes left over. That makes 170667 groups of
  // four characters, 682668 in all, and the last group ends in a single "=".
  image.resize(512000, '\x7f');
  const fs::path largest = dir.path() / "largest.gif";
  writeText(largest, image);
  dialogs.answer = largest.string();
  const auto logo = app->PickLogo();
  ASSERT_TRUE(logo) << logo.error().message;
  const std::string prefix = "data:image/gif;base64,";
  ASSERT_TRUE(logo->starts_with(prefix));
  EXPECT_EQ(logo->size(), prefix.size() + 682668u);
  EXPECT_EQ(logo->substr(logo->size() - 4), "f38=");

  // One byte more, 512001, is refused, so the limit itself is still allowed.
  image += '\x7f';
  writeText(largest, image);
  const auto tooLarge = app->PickLogo();
  ASSERT_FALSE(tooLarge);
  EXPECT_EQ(tooLarge.error().message, "file too large (max 500KB)");
}

TEST_F(AppTest, PickLogoReportsDialogAndReadFailures) {
  const std::string missing = (dir.path() / "missing.png").string();
  // The last row passes an explicit length of 5 because a plain literal would end at its leading
  // NUL. The message must repeat the path with the NUL and what follows it.
  const struct {
    Result<std::string> answer;
    std::string message;
  } cases[] = {
      {std::unexpected(Error{"no display"}), "file dialog error: no display"},
      {missing, "cannot read file: open " + missing + ": " + expect::kNotFound},
      {dir.path().string(), "cannot read file: " + expect::readingAFolder(dir.path().string())},
      {missing + std::string("\0.png", 5), "cannot read file: open " + missing + std::string("\0.png", 5) +
                                                 ": " + expect::kInvalidArgument},
  };
  for (const auto& c : cases) {
    dialogs.answer = c.answer;
    const auto logo = app->PickLogo();
    ASSERT_FALSE(logo) << c.message;
    EXPECT_EQ(logo.error().message, c.message);
  }
}

TEST_F(AppTest, ACancelledLogoDialogGivesTheEmptyText) {
  // Cancelling arrives as an empty path and counts as success, so callers have to test for empty
  // text before using the address.
  dialogs.answer = std::string();
  const auto logo = app->PickLogo();
  ASSERT_TRUE(logo);
  EXPECT_EQ(*logo, "");
}

}  // namespace
}  // namespace vantreo
