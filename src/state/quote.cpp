/*
 * Turns a byte string into quoted text by decoding one UTF-8 sequence at a time and choosing how
 * to write it. Quotes and backslashes are tested first, then the table of printable ranges, and
 * what is left gets a short or a hex escape.
 */
#include "state/quote.hpp"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "state/utf8.hpp"

namespace vantreo {
namespace {

struct Range {
  char32_t lo;
  char32_t hi;
};

// The binary search in isPrintable needs these ranges in ascending order and without overlap; both
// ends belong to the range.
constexpr Range kPrintable[] = {
#include "state/print_ranges.inc"
};

bool isPrintable(char32_t r) {
  // Finds the first range that starts after r, so only the one before it can hold r.
  auto it = std::upper_bound(std::begin(kPrintable), std::end(kPrintable), r,
                             [](char32_t value, const Range& range) { return value < range.lo; });
  if (it == std::begin(kPrintable)) {
    return false;
  }
  --it;
  return r <= it->hi;
}

// Writes the highest digit first and keeps leading zeros: 10 with four digits gives 000a.
void appendHex(std::string& out, std::uint32_t value, int digits) {
  static constexpr char kHex[] = "0123456789abcdef";
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) {
    out += kHex[(value >> shift) & 0xF];
  }
}

}  // namespace

std::string goQuote(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  while (!text.empty()) {
    // Anything ill-formed is one invalid byte, as Go has it.
    const auto [r, width] = decodeUtf8(text);
    // Consumes a single byte, so the loop advances and decoding resumes at the very next one.
    if (width == 0) {
      out += "\\x";
      appendHex(out, static_cast<unsigned char>(text[0]), 2);
      text.remove_prefix(1);
      continue;
    }
    const std::string_view bytes = text.substr(0, width);
    text.remove_prefix(width);
    if (r == '"' || r == '\\') {
      out += '\\';
      out += static_cast<char>(r);
    } else if (isPrintable(r)) {
      out += bytes;
    } else {
      switch (r) {
        case '\a': out += "\\a"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\v': out += "\\v"; break;
        default:
          if (r < 0x20 || r == 0x7F) {
            out += "\\x";
            appendHex(out, r, 2);
          } else if (r < 0x10000) {
            out += "\\u";
            appendHex(out, r, 4);
          } else {
            out += "\\U";
            appendHex(out, r, 8);
          }
      }
    }
  }
  out += '"';
  return out;
}

}  // namespace vantreo
