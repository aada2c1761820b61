#pragma once

#include <string_view>

#include "shell/windows/web_view.hpp"

namespace vantreo {

// The page's fixed origin. WebView2 hands the shell only http(s) requests, so the page lives on
// an https origin under a reserved name that no network can answer.
inline constexpr std::string_view pageAddress = "https://vantreo.example/";

// The requests the shell answers itself: everything on the page's origin.
inline constexpr std::string_view pageRequestFilter = "https://vantreo.example/*";

// True for addresses inside the program's own page.
bool isPageAddress(std::string_view uri);

// The embedded page's file for uri, with the same headers as on Linux; 404 for anything else.
WebResponse answerPageRequest(std::string_view uri);

}  // namespace vantreo
