/*
 * Maps the method and raw path of a request to a route, and a route to a status code, from its
 * arguments alone and with no shared state. The checks run in a fixed order: method, query cut
 * off, dot segments, prefix, key, and last what follows the key. So a request with a wrong key
 * gets the same answer whether or not the rest names something real. Nothing is percent-decoded
 * along the way; an escaped spelling of a key or name is compared as it stands.
 */
#include "app/other_screens/routes.hpp"

#include <cstddef>

namespace vantreo {
namespace {

bool hasDotSegment(std::string_view path) {
  std::size_t start = 0;
  // The bound is inclusive so that a trailing slash still yields a last, empty segment; start then
  // becomes size + 1 and ends the loop.
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view segment = path.substr(start, end - start);
    // "." and ".." in any mix of plain and percent-encoded dots.
    std::size_t dots = 0;
    // An empty segment, as in "//", must not count as zero dots and match below.
    bool onlyDots = !segment.empty();
    for (std::size_t i = 0; i < segment.size() && onlyDots;) {
      if (segment[i] == '.') {
        ++dots;
        ++i;
      } else if (segment.substr(i, 3) == "%2e" || segment.substr(i, 3) == "%2E") {
        ++dots;
        i += 3;
      } else {
        onlyDots = false;
      }
    }
    // "%2e." counts two dots and is refused, while "..." counts three and passes as an ordinary
    // name.
    if (onlyDots && dots <= 2) return true;
    start = end + 1;
  }
  return false;
}

bool isAssetName(std::string_view name) {
  if (name.empty()) return false;
  for (const char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '_' || c == '.';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

bool keysEqual(std::string_view given, std::string_view expected) {
  // Walk the expected key whole, whatever was given, and fold every difference in.
  unsigned char difference = given.size() == expected.size() ? 0 : 1;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const char other = i < given.size() ? given[i] : '\0';
    difference |= static_cast<unsigned char>(other ^ expected[i]);
  }
  // An empty expected key matches nothing, not even an empty given key, so a server without a key
  // admits no one.
  return difference == 0 && !expected.empty();
}

ScreenRequest routeScreenRequest(std::string_view method, std::string_view path, std::string_view key) {
  if (method != "GET" && method != "HEAD") return {ScreenRoute::MethodNotAllowed, {}};
  // The query is not part of the route (the logo's version rides on it).
  if (const auto query = path.find('?'); query != std::string_view::npos) path = path.substr(0, query);
  if (hasDotSegment(path)) return {ScreenRoute::NotFound, {}};
  constexpr std::string_view prefix = "/board/";
  if (!path.starts_with(prefix)) return {ScreenRoute::NotFound, {}};
  std::string_view rest = path.substr(prefix.size());
  const auto slash = rest.find('/');
  // Without a slash, npos as the length takes the whole rest: "/board/K" gives "K" and later
  // becomes a redirect.
  const std::string_view given = rest.substr(0, slash);
  if (given.empty()) return {ScreenRoute::NotFound, {}};
  if (!keysEqual(given, key)) return {ScreenRoute::WrongKey, {}};
  if (slash == std::string_view::npos) return {ScreenRoute::Redirect, {}};
  const std::string_view inside = rest.substr(slash + 1);
  if (inside.empty()) return {ScreenRoute::Page, {}};
  if (inside == "events") return {ScreenRoute::Events, {}};
  if (inside == "time") return {ScreenRoute::Time, {}};
  if (inside == "logo") return {ScreenRoute::Logo, {}};
  constexpr std::string_view assets = "assets/";
  // The name may hold no slash and no percent sign, so "assets/a/b.js" and "assets/a%2Fb.js" both
  // end as NotFound. The returned text keeps the "assets/" prefix, as the paths of the page's
  // files do.
  if (inside.starts_with(assets) && isAssetName(inside.substr(assets.size()))) {
    return {ScreenRoute::Asset, std::string(inside)};
  }
  return {ScreenRoute::NotFound, {}};
}

int statusOf(ScreenRoute route) {
  switch (route) {
    case ScreenRoute::WrongKey: return 403;
    case ScreenRoute::NotFound: return 404;
    case ScreenRoute::MethodNotAllowed: return 405;
    case ScreenRoute::Redirect: return 301;
    // Page, Asset, Events, Time and Logo land here, and so would a route added to the enum without
    // a case of its own.
    default: return 200;
  }
}

std::string_view wrongKeyPage() {
  return "<!doctype html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>Vantreo: address changed</title>"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"></head>"
         "<body style=\"background:#000;color:#fff;font-family:sans-serif;text-align:center;padding-top:30vh\">"
         "<h1>This board address is no longer valid</h1>"
         "<p>Ask the operator of the main screen for the new address.</p></body></html>\n";
}

}  // namespace vantreo
