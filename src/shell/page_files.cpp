#include "shell/page_files.hpp"

namespace vantreo {

const PageFile* pageFileFor(std::span<const PageFile> files, std::string_view requestPath) {
  std::string_view wanted;
  if (requestPath == "/") {
    wanted = "index.html";
  } else if (requestPath.starts_with("/assets/") && requestPath.size() > 8) {
    wanted = requestPath.substr(1);
  } else {
    return nullptr;
  }
  for (const PageFile& file : files) {
    if (file.path == wanted) return &file;
  }
  return nullptr;
}

}  // namespace vantreo
