#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vantreo {

// A QR code drawn as one SVG path of unit squares, with a quiet zone of four modules.
struct QrPicture {
  std::string path;
  std::int64_t size = 0;  // modules a side, quiet zone included
};

// The code of a text, error correction level M (made by the qrcodegen library).
QrPicture qrPictureOf(std::string_view text);

}  // namespace vantreo
