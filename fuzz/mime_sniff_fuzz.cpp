// Sniffing the media type of a picked logo from its first bytes.
#include "app/logo/mime_sniff.hpp"
#include "check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  using namespace vantreo;
  const std::string_view content = fuzz::textOf(data, size);
  const std::string_view type = sniffMediaType(content);
  FUZZ_CHECK(!type.empty() && type.find('/') != std::string_view::npos, "a media type");
  // Only the first bytes count, so a huge file and its start sniff the same.
  FUZZ_CHECK(sniffMediaType(content.substr(0, sniffLength)) == type, "bytes beyond the sniffed length count");
  return 0;
}
