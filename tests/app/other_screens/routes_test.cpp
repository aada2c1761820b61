/*
 * Checks how a screen's request is judged before anything is sent: whether two keys are equal,
 * which route a method and path lead to, and which status the error routes carry. No server or
 * socket is started; the functions are called directly with literal strings. One fixed key of 40
 * digits serves the tests, and most wrong keys are cut or altered from it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/other_screens/routes.hpp"

namespace vantreo {
namespace {

const std::string key = "0123456789abcdef0123456789abcdef01234567";

// Each wrong key misses in one way: a character short, a character long, empty, the last digit 8
// instead of 7, the first 1 instead of 0. A comparison that stopped at a common prefix, or looked
// at one end only, would fail on one of them.
TEST(ScreenRoutes, KeysEqualOnlyWhenEveryCharacterAndTheLengthMatch) {
  EXPECT_TRUE(keysEqual(key, key));
  EXPECT_FALSE(keysEqual(key.substr(0, key.size() - 1), key));
  EXPECT_FALSE(keysEqual(key + "0", key));
  EXPECT_FALSE(keysEqual("", key));
  std::string last = key;
  last.back() = '8';
  EXPECT_FALSE(keysEqual(last, key));
  std::string first = key;
  first.front() = '1';
  EXPECT_FALSE(keysEqual(first, key));
  // Without a key nothing is served, not even to an empty one.
  EXPECT_FALSE(keysEqual("", ""));
}

struct Case {
  std::string method;
  std::string path;
  ScreenRoute route;
  // Left out in the rows that serve no asset, which then also demand that the route comes back
  // with an empty asset name.
  std::string asset = {};
};

// The rows also fix which rule wins. The method goes before the path, so PATCH on /elsewhere is
// MethodNotAllowed and not NotFound. A wrong key goes before the rest of the path, so
// /board/wrong/events is WrongKey. A query does not change the route: /logo?v=abc-12 is still
// Logo.
TEST(ScreenRoutes, PathsAndMethodsTable) {
  const std::string board = "/board/" + key;
  const std::vector<Case> cases{
      {"GET", board, ScreenRoute::Redirect},
      {"GET", board + "/", ScreenRoute::Page},
      {"HEAD", board + "/", ScreenRoute::Page},
      {"GET", board + "/events", ScreenRoute::Events},
      {"GET", board + "/time", ScreenRoute::Time},
      {"GET", board + "/logo", ScreenRoute::Logo},
      {"GET", board + "/logo?v=abc-12", ScreenRoute::Logo},
      {"GET", board + "/assets/screen.js", ScreenRoute::Asset, "assets/screen.js"},
      {"GET", board + "/assets/", ScreenRoute::NotFound},
      {"GET", board + "/assets/a/b.js", ScreenRoute::NotFound},
      {"GET", board + "/events/", ScreenRoute::NotFound},
      {"GET", board + "/index.html", ScreenRoute::NotFound},
      // A wrong key, whatever follows it.
      {"GET", "/board/" + key.substr(1) + "/", ScreenRoute::WrongKey},
      {"GET", "/board/wrong", ScreenRoute::WrongKey},
      {"GET", "/board/wrong/events", ScreenRoute::WrongKey},
      // Other paths.
      {"GET", "/", ScreenRoute::NotFound},
      {"GET", "/board", ScreenRoute::NotFound},
      {"GET", "/board/", ScreenRoute::NotFound},
      {"GET", "/board//events", ScreenRoute::NotFound},
      {"GET", "/favicon.ico", ScreenRoute::NotFound},
      {"GET", "", ScreenRoute::NotFound},
      // Dot segments, plain and encoded, never reach a route, not even a right one.
      {"GET", board + "/../" + key + "/", ScreenRoute::NotFound},
      {"GET", "/board/../board/" + key + "/", ScreenRoute::NotFound},
      {"GET", board + "/assets/../events", ScreenRoute::NotFound},
      {"GET", board + "/%2e%2e/events", ScreenRoute::NotFound},
      {"GET", board + "/.%2E/events", ScreenRoute::NotFound},
      {"GET", board + "/./events", ScreenRoute::NotFound},
      {"GET", board + "/..", ScreenRoute::NotFound},
      {"GET", "/board/" + key + "/assets/..%2f..%2fetc", ScreenRoute::NotFound},
      // Only GET and HEAD, on any path.
      {"POST", board + "/", ScreenRoute::MethodNotAllowed},
      {"PUT", board + "/events", ScreenRoute::MethodNotAllowed},
      {"DELETE", board + "/", ScreenRoute::MethodNotAllowed},
      {"OPTIONS", board + "/", ScreenRoute::MethodNotAllowed},
      {"PATCH", "/elsewhere", ScreenRoute::MethodNotAllowed},
      {"get", board + "/", ScreenRoute::MethodNotAllowed},
  };
  for (const Case& c : cases) {
    const ScreenRequest got = routeScreenRequest(c.method, c.path, key);
    // Compared as numbers, which gtest can print; the method and path name the row that failed.
    EXPECT_EQ(static_cast<int>(got.route), static_cast<int>(c.route)) << c.method << " " << c.path;
    EXPECT_EQ(got.asset, c.asset) << c.method << " " << c.path;
  }
}

TEST(ScreenRoutes, ErrorRoutesHaveTheirStatusAndTheWrongKeyPageSaysWhatToDo) {
  EXPECT_EQ(statusOf(ScreenRoute::WrongKey), 403);
  EXPECT_EQ(statusOf(ScreenRoute::NotFound), 404);
  EXPECT_EQ(statusOf(ScreenRoute::MethodNotAllowed), 405);
  EXPECT_NE(std::string(wrongKeyPage()).find("Ask the operator"), std::string::npos);
  EXPECT_NE(std::string(wrongKeyPage()).find("new address"), std::string::npos);
}

}  // namespace
}  // namespace vantreo
