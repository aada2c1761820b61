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

// The policy every served file carries, in both shells: own scripts and style sheet, inline
// styles (the board sets them), images from the page itself and data: addresses, and no
// connection anywhere.
inline constexpr const char* pagePolicy =
    "default-src 'none'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
    "img-src 'self' data:; font-src 'self'; connect-src 'none'; media-src 'none'; "
    "object-src 'none'; frame-src 'none'; worker-src 'none'; base-uri 'none'; "
    "form-action 'none'; frame-ancestors 'none'";

// True when uri lies inside origin ("scheme://host/"): the host must end right there, so
// "app://vantreo.evil/" is not inside "app://vantreo/".
bool isUnderOrigin(std::string_view origin, std::string_view uri);

// The path of an address inside origin, without query and fragment ("/" for the origin itself).
std::string_view pathUnderOrigin(std::string_view origin, std::string_view uri);

// Every file of the built page (generated at build time).
std::span<const PageFile> pageFiles();

// The file that answers a request path: "/" gives index.html, "/assets/NAME" the
// asset of that name; anything else (and any name not in the table) gives nullptr.
const PageFile* pageFileFor(std::span<const PageFile> files, std::string_view requestPath);

}  // namespace vantreo
