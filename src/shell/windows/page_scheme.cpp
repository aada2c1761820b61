/*
 * Answers the page's requests from the embedded files, with a fixed set of security headers. An
 * address outside the origin and an unknown path both end as the same 404.
 */
#include "shell/windows/page_scheme.hpp"

#include <string>

#include "shell/page_files.hpp"

namespace vantreo {
namespace {

constexpr std::string_view notFoundBody = "not found\n";

std::string headersFor(std::string_view mediaType) {
  std::string headers = "Content-Type: ";
  headers += mediaType;
  headers += "\r\nContent-Security-Policy: ";
  headers += pagePolicy;
  // No line break follows the last header, as the lines are separated, not ended, by one.
  headers += "\r\nX-Content-Type-Options: nosniff\r\nCache-Control: no-store";
  return headers;
}

}  // namespace

bool isPageAddress(std::string_view uri) { return isUnderOrigin(pageAddress, uri); }

WebResponse answerPageRequest(std::string_view uri) {
  // The origin is tested first, so pathUnderOrigin sees only addresses under it.
  const PageFile* file = isPageAddress(uri) ? pageFileFor(pageFiles(), pathUnderOrigin(pageAddress, uri)) : nullptr;
  if (!file) {
    return WebResponse{404, "Not Found", headersFor("text/plain; charset=utf-8"),
                       reinterpret_cast<const unsigned char*>(notFoundBody.data()), notFoundBody.size()};
  }
  return WebResponse{200, "OK", headersFor(file->mediaType), file->data, file->size};
}

}  // namespace vantreo
