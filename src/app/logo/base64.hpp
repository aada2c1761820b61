#pragma once

#include <string>
#include <string_view>

namespace vantreo {

// Standard Base64 (A-Z, a-z, 0-9, "+", "/"), padded with "=", no line breaks.
std::string base64Encode(std::string_view bytes);

}  // namespace vantreo
