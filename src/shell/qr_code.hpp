#pragma once

#include <string_view>

#include "app/other_screens/screens.hpp"

namespace vantreo {

// The code of a text, error correction level M (made by the qrcodegen library).
QrPicture qrPictureOf(std::string_view text);

}  // namespace vantreo
