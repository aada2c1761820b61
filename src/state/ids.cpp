#include "state/ids.hpp"

#include <cstdio>
#include <cstdlib>

#include "platform/platform.hpp"

namespace vantreo {

std::string generateID() {
  unsigned char bytes[4];
  if (!platform::randomBytes(bytes, sizeof bytes)) {
    // No random source at all is a broken system, not an expected failure.
    std::fputs("vantreo: no cryptographic random source\n", stderr);
    std::abort();
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string id;
  id.reserve(8);
  for (unsigned char b : bytes) {
    id += kHex[b >> 4];
    id += kHex[b & 0xF];
  }
  return id;
}

}  // namespace vantreo
