/*
 * Builds CSV records from raw text, quoting just the fields that need it, so callers pass their
 * values unescaped.
 */
#include "app/import_export/csv.hpp"

#include "app/import_export/unicode_text.hpp"

namespace vantreo {

std::string csvField(std::string_view field) {
  const bool quote = field.find_first_of(",\"\r\n") != std::string_view::npos ||
                     startsWithUnicodeSpace(field) || field == "\\.";
  if (!quote) return std::string(field);
  std::string out = "\"";
  for (char c : field) {
    // An inner quote is written twice, so a"b comes out as "a""b".
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

std::string csvRecord(std::initializer_list<std::string_view> fields) {
  std::string out;
  bool first = true;
  for (std::string_view field : fields) {
    if (!first) out += ',';
    first = false;
    out += csvField(field);
  }
  out += '\n';
  return out;
}

}  // namespace vantreo
