#pragma once

#include <string>
#include <string_view>

namespace vantreo {

// The text in double quotes with Go's %q escapes: \" and \\, \a \b \f \n \r \t \v,
// \xNN for other control bytes and invalid UTF-8, \uNNNN or \UNNNNNNNN for
// non-printable runes; printable UTF-8 is kept as it is.
std::string goQuote(std::string_view text);

}  // namespace vantreo
