/*
 * Checks how a request from the page becomes an embedded file. pathUnderOrigin() cuts an address
 * down to its path if the address lies inside the given origin, and pageFileFor() looks that path
 * up in a table of files. The lookup rules are tried on a small made-up table, then the table
 * built into the program is checked for the page, its script and an icon.
 */
#include "shell/page_files.hpp"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>


namespace vantreo {
namespace {

// An array needs at least one element, hence the single byte. The entries give their size as 0,
// because the lookup is tested by path alone.
const unsigned char bytes[] = {0};
const PageFile files[] = {
    {"index.html", "text/html; charset=utf-8", bytes, 0},
    {"assets/index.js", "text/javascript; charset=utf-8", bytes, 0},
    {"assets/icon-32.png", "image/png", bytes, 0},
    {"robots.txt", "text/plain; charset=utf-8", bytes, 0},
};

TEST(PageFiles, RootGivesIndexAndAssetsByNameAnythingElseNothing) {
  // No request but "/" gives the index: neither its own name nor a path that climbs out of assets
  // with "..". A null pointer stands for nothing found.
  const std::vector<std::pair<std::string, const char*>> cases{
      {"/", "index.html"},
      {"/assets/index.js", "assets/index.js"},
      {"/assets/icon-32.png", "assets/icon-32.png"},
      {"/index.html", nullptr},
      {"/robots.txt", nullptr},  // in the folder, but not an asset
      {"/assets/", nullptr},
      {"/assets/missing.js", nullptr},
      {"/assets/../index.html", nullptr},
      {"/assets/index.js/", nullptr},
      {"", nullptr},
      {"assets/index.js", nullptr},
  };
  for (const auto& [request, expected] : cases) {
    const PageFile* found = pageFileFor(files, request);
    if (expected) {
      ASSERT_NE(found, nullptr) << request;
      EXPECT_EQ(found->path, expected);
    } else {
      EXPECT_EQ(found, nullptr) << request;
    }
  }
}

TEST(PageFiles, TheBuiltPageIsEmbeddedWithMediaTypes) {
  const PageFile* index = pageFileFor(pageFiles(), "/");
  ASSERT_NE(index, nullptr);
  EXPECT_EQ(index->mediaType, "text/html; charset=utf-8");
  // The size is passed along because embedded bytes need not end in a zero.
  const std::string text(reinterpret_cast<const char*>(index->data), index->size);
  EXPECT_NE(text.find("<title>Vantreo</title>"), std::string::npos);
  EXPECT_NE(text.find("/assets/index.js"), std::string::npos);
  const PageFile* script = pageFileFor(pageFiles(), "/assets/index.js");
  ASSERT_NE(script, nullptr);
  EXPECT_EQ(script->mediaType, "text/javascript; charset=utf-8");
  EXPECT_GT(script->size, 0u);
  const PageFile* icon = pageFileFor(pageFiles(), "/assets/icon-16.png");
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->mediaType, "image/png");
}

TEST(PageFiles, AnAddressIsInsideAnOriginOnlyWhenItsHostEndsThere) {
  // Query and fragment are cut off, so index.js?v=2#x gives /assets/index.js, and a bare host
  // gives "/". Another port, another scheme or a user name before the host puts the address
  // outside.
  const std::vector<std::tuple<std::string, std::string, const char*>> cases{
      // origin, address, path (nullptr: not inside)
      {"app://vantreo/", "app://vantreo/", "/"},
      {"app://vantreo/", "app://vantreo", "/"},
      {"app://vantreo/", "app://vantreo/assets/index.js?v=2#x", "/assets/index.js"},
      {"app://vantreo/", "app://vantreo#top", "/"},
      {"app://vantreo/", "app://vantreo.evil/", nullptr},
      {"https://vantreo.example/", "https://vantreo.example/assets/index.js", "/assets/index.js"},
      {"https://vantreo.example/", "https://vantreo.example:8443/", nullptr},
      {"https://vantreo.example/", "https://vantreo.example.evil.com/", nullptr},
      {"https://vantreo.example/", "http://vantreo.example/", nullptr},
      {"https://vantreo.example/", "https://user@vantreo.example/", nullptr},
      {"https://vantreo.example/", "", nullptr},
  };
  for (const auto& [origin, address, path] : cases) {
    EXPECT_EQ(isUnderOrigin(origin, address), path != nullptr) << origin << " " << address;
    // Outside the origin the path is empty, and an empty request finds no file in the lookup
    // above.
    EXPECT_EQ(pathUnderOrigin(origin, address), path ? path : "") << origin << " " << address;
  }
}

}  // namespace
}  // namespace vantreo
