#pragma once

#include <string>
#include <string_view>

namespace vantreo {

// What a request from another screen asks for. Every path under /board/KEY/ carries the key.
enum class ScreenRoute {
  Redirect,          // /board/KEY: on to /board/KEY/ so the page's relative addresses resolve
  Page,              // /board/KEY/
  Asset,             // /board/KEY/assets/NAME (the name still has to be a file of the page)
  Events,            // /board/KEY/events: the board's stream
  Time,              // /board/KEY/time: this machine's clock, for the screen's time sync
  Logo,              // /board/KEY/logo: the team logo
  WrongKey,          // 403
  NotFound,          // 404
  MethodNotAllowed,  // 405
};

struct ScreenRequest {
  ScreenRoute route;
  std::string asset;  // "assets/NAME" for Asset
};

// The route of a request: method first (only GET and HEAD), then the path as it came on the
// request line. A path with a dot segment (also percent-encoded) is never served.
ScreenRequest routeScreenRequest(std::string_view method, std::string_view path, std::string_view key);

// Compares a key in time that depends only on the length of the expected key.
bool keysEqual(std::string_view given, std::string_view expected);

// HTTP status code and reason of a route that answers with an error page.
int statusOf(ScreenRoute route);

// The short page a screen with an old address gets.
std::string_view wrongKeyPage();

// The content security policy of the screen page: own scripts and styles (inline styles set
// by the board), images from here, connections back here only, nothing else.
inline constexpr const char* screenPagePolicy =
    "default-src 'none'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self'; "
    "font-src 'self'; connect-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

// Every other answer (stream, time, logo, error pages) may run no script and load nothing.
inline constexpr const char* screenDataPolicy = "default-src 'none'; style-src 'unsafe-inline'; frame-ancestors 'none'";

}  // namespace vantreo
