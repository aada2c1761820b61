/*
 * Finds the built-in file for a request path and tests addresses against an origin, all on views
 * into the caller's strings.
 */
#include "shell/page_files.hpp"

namespace vantreo {

const PageFile* pageFileFor(std::span<const PageFile> files, std::string_view requestPath) {
  std::string_view wanted;
  if (requestPath == "/") {
    wanted = "index.html";
  } else if (requestPath.starts_with("/assets/") && requestPath.size() > 8) {
    // Table paths have no leading slash: "/assets/index.js" is looked up as "assets/index.js".
    wanted = requestPath.substr(1);
  } else {
    return nullptr;
  }
  for (const PageFile& file : files) {
    if (file.path == wanted) return &file;
  }
  return nullptr;
}

bool isUnderOrigin(std::string_view origin, std::string_view uri) {
  const std::string_view prefix = origin.substr(0, origin.size() - 1);
  if (!uri.starts_with(prefix)) return false;
  const std::string_view rest = uri.substr(prefix.size());
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

std::string_view pathUnderOrigin(std::string_view origin, std::string_view uri) {
  if (!isUnderOrigin(origin, uri)) return {};
  std::string_view rest = uri.substr(origin.size() - 1);
  rest = rest.substr(0, rest.find_first_of("?#"));
  return rest.empty() ? std::string_view("/") : rest;
}

}  // namespace vantreo
