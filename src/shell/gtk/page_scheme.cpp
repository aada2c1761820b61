/*
 * Answers requests for the program's own page out of data built into the program.
 * registerPageScheme ties servePageFile to the scheme on a WebKit context; from then on WebKit
 * calls it for each request, it looks the path up among the page files, and respond sends either
 * the file or a 404 with the same set of headers.
 */
#include "shell/gtk/page_scheme.hpp"

#include <cstring>
#include <string>

#include "shell/gtk/glib_ptr.hpp"
#include "shell/page_files.hpp"

namespace vantreo {
namespace {

constexpr std::string_view schemeName = "app";
constexpr std::string_view hostName = "vantreo";
constexpr std::string_view notFoundBody = "not found\n";

// The bytes at data must outlive the answer, since WebKit may read the stream after this returns;
// the built-in page files and the literal behind notFoundBody do.
void respond(WebKitURISchemeRequest* request, int status, const char* reason, std::string_view mediaType,
             const void* data, std::size_t size) {
  // Static data: the stream reads the bytes in place, no copy and no free.
  auto stream = adopt(g_memory_input_stream_new_from_data(data, static_cast<gssize>(size), nullptr));
  auto response = adopt(webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(size)));
  // The WebKit and libsoup calls need a terminated string, which a string_view does not promise.
  const std::string type(mediaType);
  webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(status), reason);
  webkit_uri_scheme_response_set_content_type(response.get(), type.c_str());
  // Own headers replace the generated ones, so Content-Type goes in again.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", type.c_str());
  soup_message_headers_append(headers, "Content-Security-Policy", pagePolicy);
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  // The response takes ownership of headers, so they are not freed here, unlike the stream and
  // response held by adopt.
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void servePageFile(WebKitURISchemeRequest* request, gpointer) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const char* path = webkit_uri_scheme_request_get_path(request);
  // Both checks must pass before the lookup; a missing address or path ends in the 404 below.
  const PageFile* file =
      isPageAddress(uri ? uri : "") && path ? pageFileFor(pageFiles(), path) : nullptr;
  if (!file) {
    respond(request, 404, "Not Found", "text/plain; charset=utf-8", notFoundBody.data(), notFoundBody.size());
    return;
  }
  respond(request, 200, "OK", file->mediaType, file->data, file->size);
}

}  // namespace

void registerPageScheme(WebKitWebContext* context) {
  const std::string scheme(schemeName);
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), servePageFile, nullptr, nullptr);
  // The security manager belongs to the context and is only lent, so it is not wrapped in adopt.
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

bool isPageAddress(std::string_view uri) { return isUnderOrigin(pageAddress, uri); }

}  // namespace vantreo
