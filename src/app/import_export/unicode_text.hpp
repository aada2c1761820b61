#pragma once

#include <string_view>

namespace vantreo {

// White space as Unicode's White_Space property defines it.
bool isUnicodeSpace(char32_t c);

// Whether the text's first UTF-8 character is Unicode white space. Bytes that
// do not form a valid character count as no white space.
bool startsWithUnicodeSpace(std::string_view text);

// The text without Unicode white space at either end.
std::string_view trimUnicodeSpace(std::string_view text);

}  // namespace vantreo
