#pragma once

#include <cstddef>
#include <string_view>

namespace vantreo {

// One character decoded from the start of a UTF-8 text.
struct Utf8Char {
  char32_t value = 0;
  std::size_t length = 0;  // 0 when no well-formed character starts the text
};

// The program's one UTF-8 decoder. Well-formed is what Unicode's table of well-formed byte
// sequences allows: no overlong forms, no surrogates, nothing beyond U+10FFFF, nothing cut
// short. Callers decide what an ill-formed byte becomes (an escape, U+FFFD, no white space).
inline Utf8Char decodeUtf8(std::string_view text) {
  if (text.empty()) return {};
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const auto follows = [&](std::size_t i, unsigned char lo = 0x80, unsigned char hi = 0xBF) {
    return i < text.size() && byte(i) >= lo && byte(i) <= hi;
  };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return {lead, 1};
  std::size_t length = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = follows(1) ? 2 : 0;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    const bool second = lead == 0xE0 ? follows(1, 0xA0) : lead == 0xED ? follows(1, 0x80, 0x9F) : follows(1);
    length = second && follows(2) ? 3 : 0;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    const bool second = lead == 0xF0 ? follows(1, 0x90) : lead == 0xF4 ? follows(1, 0x80, 0x8F) : follows(1);
    length = second && follows(2) && follows(3) ? 4 : 0;
  }
  if (length == 0) return {};
  char32_t value = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) value = (value << 6) | (byte(i) & 0x3F);
  return {value, length};
}

}  // namespace vantreo
