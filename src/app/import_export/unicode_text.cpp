#include "app/import_export/unicode_text.hpp"

#include <cstddef>
#include <optional>

#include "state/utf8.hpp"

namespace vantreo {

namespace {

// The first character of the text; nothing for an ill-formed one.
std::optional<Utf8Char> decodeFirst(std::string_view text) {
  const Utf8Char decoded = decodeUtf8(text);
  if (decoded.length == 0) return std::nullopt;
  return decoded;
}

// Finds the start of the last UTF-8 character, or nothing when the text does
// not end in a valid one.
std::optional<Utf8Char> decodeLast(std::string_view text, std::size_t& start) {
  for (std::size_t back = 1; back <= 4 && back <= text.size(); ++back) {
    const std::size_t at = text.size() - back;
    const auto b = static_cast<unsigned char>(text[at]);
    if ((b & 0xC0) == 0x80) continue;
    auto decoded = decodeFirst(text.substr(at));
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
  return decoded && isUnicodeSpace(decoded->value);
}

std::string_view trimUnicodeSpace(std::string_view text) {
  while (true) {
    const auto decoded = decodeFirst(text);
    if (!decoded || !isUnicodeSpace(decoded->value)) break;
    text.remove_prefix(decoded->length);
  }
  while (true) {
    std::size_t start = 0;
    const auto decoded = decodeLast(text, start);
    if (!decoded || !isUnicodeSpace(decoded->value)) break;
    text = text.substr(0, start);
  }
  return text;
}

}  // namespace vantreo
