#pragma once

#include <webkit2/webkit2.h>

#include <string_view>

namespace vantreo {

inline constexpr std::string_view pageAddress = "app://vantreo/";

// The policy every served file carries: own scripts and style sheet, inline
// styles (the board sets them), images from the page itself and data: addresses,
// and no connection anywhere.
inline constexpr const char* pagePolicy =
    "default-src 'none'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
    "img-src 'self' data:; font-src 'self'; connect-src 'none'; media-src 'none'; "
    "object-src 'none'; frame-src 'none'; worker-src 'none'; base-uri 'none'; "
    "form-action 'none'; frame-ancestors 'none'";

// Serves the embedded page at app://vantreo/ from memory.
void registerPageScheme(WebKitWebContext* context);

// True for addresses inside the program's own page.
bool isPageAddress(std::string_view uri);

}  // namespace vantreo
