#pragma once

#include <webkit2/webkit2.h>

#include <string_view>

#include "shell/page_files.hpp"

namespace vantreo {

inline constexpr std::string_view pageAddress = "app://vantreo/";

// Serves the embedded page at app://vantreo/ from memory.
void registerPageScheme(WebKitWebContext* context);

// True for addresses inside the program's own page.
bool isPageAddress(std::string_view uri);

}  // namespace vantreo
