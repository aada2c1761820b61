/*
 * Turns values into the pieces of an iCalendar file. Text has to pass icsText first, because
 * icsContentLine folds by length alone and would let a raw line break through. Instants become
 * fixed-width UTC text, which needs no escaping.
 */
#include "app/import_export/ics.hpp"

#include <algorithm>
#include <cstdio>

#include "state/utf8.hpp"
#include "state/zones.hpp"

namespace vantreo {

namespace {

constexpr std::size_t kMaxLineOctets = 75;

}  // namespace

std::string icsText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    switch (c) {
      case '\\': out += "\\\\"; break;
      case ';': out += "\\;"; break;
      case ',': out += "\\,"; break;
      case '\r':
        if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        out += "\\n";
        break;
      case '\n': out += "\\n"; break;
      default:
        // A tab is kept, and the unsigned cast keeps UTF-8 bytes above 0x7F out of the control
        // range.
        if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7F) {
          out += ' ';
        } else {
          out += c;
        }
    }
  }
  return out;
}

std::string icsContentLine(std::string_view name, std::string_view value) {
  std::string line;
  line.reserve(name.size() + 1 + value.size());
  line.append(name).append(":").append(value);

  std::string out;
  out.reserve(line.size() + line.size() / 40 + 2);
  std::size_t pos = 0;
  bool first = true;
  while (true) {
    // A continuation line's leading space counts toward its 75 octets.
    const std::size_t room = first ? kMaxLineOctets : kMaxLineOctets - 1;
    // 160 ASCII octets give lines with 75, 74 and 11 of them, the last two after a space.
    if (line.size() - pos <= room) {
      if (!first) out += ' ';
      out.append(line, pos, std::string::npos).append("\r\n");
      return out;
    }
    // Whole characters up to the room; an ill-formed byte stands alone.
    std::size_t cut = pos;
    // The rest is longer than the room, so this loop stops before the end of the line. At least
    // one character fits, so pos advances each round.
    while (true) {
      const std::size_t length = std::max<std::size_t>(decodeUtf8(std::string_view(line).substr(cut)).length, 1);
      if (cut + length - pos > room) break;
      cut += length;
    }
    if (!first) out += ' ';
    out.append(line, pos, cut - pos).append("\r\n");
    pos = cut;
    first = false;
  }
}

std::optional<std::string> icsUtcDateTime(std::int64_t ms) {
  const CivilTime t = civilTime(ms, FixedZone{});
  // Within these years the format gives exactly four digits, so the text has its fixed 16
  // characters.
  if (t.year < 1 || t.year > 9999) return std::nullopt;
  char text[32];
  std::snprintf(text, sizeof text, "%04d%02d%02dT%02d%02d%02dZ", static_cast<int>(t.year), t.month, t.day, t.hour,
                t.minute, t.second);
  return std::string(text);
}

}  // namespace vantreo
