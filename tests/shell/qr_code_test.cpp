#include <gtest/gtest.h>

#include <string>

#include "shell/qr_code.hpp"

namespace vantreo {
namespace {

bool dark(const QrPicture& qr, int x, int y) {
  return qr.path.find("M" + std::to_string(x) + " " + std::to_string(y) + "h1v1h-1z") != std::string::npos;
}

TEST(QrCode, AnAddressGivesASquareCodeWithItsThreeFinderPatternsInsideTheQuietZone) {
  const QrPicture qr = qrPictureOf("http://192.168.1.20:47100/board/0123456789abcdef0123456789abcdef01234567");
  const int modules = static_cast<int>(qr.size) - 8;
  // A version's side is 17 + 4 × version modules.
  ASSERT_GE(modules, 21);
  EXPECT_EQ((modules - 17) % 4, 0);
  // Each finder pattern's outer corner is dark; the quiet zone is never drawn.
  EXPECT_TRUE(dark(qr, 4, 4));
  EXPECT_TRUE(dark(qr, 4 + modules - 1, 4));
  EXPECT_TRUE(dark(qr, 4, 4 + modules - 1));
  EXPECT_FALSE(dark(qr, 3, 4));
  EXPECT_FALSE(dark(qr, 4, 3));
}

}  // namespace
}  // namespace vantreo
