/*
 * Recognises Unicode white space in UTF-8 text and trims it from both ends. Bytes that do not
 * decode count as no space, so trimming stops at them and leaves them in place. The trimmed result
 * is a view into the caller's text and must not outlive it.
 */
#include "app/unicode_text.hpp"

#include <cstddef>
#include <optional>

namespace vantreo {

namespace {

struct Decoded {
  char32_t c;
  // Bytes taken, 1 to 4 and never 0, so each trimming step shortens the text.
  std::size_t length;
};

// Decodes one UTF-8 character at the start of the text; nothing for an
// invalid, overlong or truncated sequence.
std::optional<Decoded> decodeFirst(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const auto b0 = static_cast<unsigned char>(text[0]);
  if (b0 < 0x80) return Decoded{b0, 1};
  std::size_t length = 0;
  char32_t c = 0;
  char32_t minimum = 0;
  if ((b0 & 0xE0) == 0xC0) {
    length = 2, c = b0 & 0x1F, minimum = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    length = 3, c = b0 & 0x0F, minimum = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    length = 4, c = b0 & 0x07, minimum = 0x10000;
  } else {
    return std::nullopt;
  }
  if (text.size() < length) return std::nullopt;
  for (std::size_t i = 1; i < length; ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if ((b & 0xC0) != 0x80) return std::nullopt;
    // Each further byte adds six bits: C2 A0 starts as 2 and becomes 0xA0, the no-break space.
    c = (c << 6) | (b & 0x3F);
  }
  // C0 A0 would give 0x20, below the two-byte minimum of 0x80, so such an overlong space is
  // refused.
  if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
  return Decoded{c, length};
}

// Finds the start of the last UTF-8 character, or nothing when the text does
// not end in a valid one.
std::optional<Decoded> decodeLast(std::string_view text, std::size_t& start) {
  for (std::size_t back = 1; back <= 4 && back <= text.size(); ++back) {
    const std::size_t at = text.size() - back;
    const auto b = static_cast<unsigned char>(text[at]);
    if ((b & 0xC0) == 0x80) continue;
    auto decoded = decodeFirst(text.substr(at));
    // The character must reach exactly to the end: a two-byte lead followed by two continuation
    // bytes has length 2 but back 3.
    if (decoded && decoded->length == back) {
      start = at;
      return decoded;
    }
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

bool isUnicodeSpace(char32_t c) {
  switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20:
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029:
    case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

bool startsWithUnicodeSpace(std::string_view text) {
  const auto decoded = decodeFirst(text);
  return decoded && isUnicodeSpace(decoded->c);
}

std::string_view trimUnicodeSpace(std::string_view text) {
  while (true) {
    const auto decoded = decodeFirst(text);
    if (!decoded || !isUnicodeSpace(decoded->c)) break;
    text.remove_prefix(decoded->length);
  }
  // Text that was all spaces is empty by now, and decodeLast then finds nothing.
  while (true) {
    std::size_t start = 0;
    const auto decoded = decodeLast(text, start);
    if (!decoded || !isUnicodeSpace(decoded->c)) break;
    text = text.substr(0, start);
  }
  return text;
}

}  // namespace vantreo
