#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace vantreo {

// One file of the built page, held in the program.
struct PageFile {
  std::string_view path;  // relative to the page folder: "index.html", "assets/index.js"
  std::string_view mediaType;
  const unsigned char* data;
  std::size_t size;
};

// Every file of the built page (generated at build time).
std::span<const PageFile> pageFiles();

// The file that answers a request path: "/" gives index.html, "/assets/NAME" the
// asset of that name; anything else (and any name not in the table) gives nullptr.
const PageFile* pageFileFor(std::span<const PageFile> files, std::string_view requestPath);

}  // namespace vantreo
