#pragma once

#include <cstddef>
#include <string_view>

namespace vantreo {

// How many leading bytes of a resource the sniffer looks at.
inline constexpr std::size_t sniffLength = 512;

// The media type of a resource whose declared type is unknown, found from its
// first sniffLength bytes by the WHATWG MIME Sniffing rules (HTML sniffing on).
// Text results carry their character set, e.g. "text/xml; charset=utf-8".
std::string_view sniffMediaType(std::string_view content);

}  // namespace vantreo
