/*
 * Draws a text's QR code as path data, one unit square for each dark module.
 */
#include "shell/qr_code.hpp"

#include <qrcodegen.hpp>

namespace vantreo {

QrPicture qrPictureOf(std::string_view text) {
  constexpr int quiet = 4;
  const auto code = qrcodegen::QrCode::encodeText(std::string(text).c_str(), qrcodegen::QrCode::Ecc::MEDIUM);
  QrPicture out;
  // The margin counts on both sides: 21 modules give size 29, and module 0,0 becomes "M4
  // 4h1v1h-1z".
  out.size = code.getSize() + 2 * quiet;
  for (int y = 0; y < code.getSize(); ++y) {
    for (int x = 0; x < code.getSize(); ++x) {
      if (!code.getModule(x, y)) continue;
      out.path += "M" + std::to_string(x + quiet) + " " + std::to_string(y + quiet) + "h1v1h-1z";
    }
  }
  return out;
}

}  // namespace vantreo
