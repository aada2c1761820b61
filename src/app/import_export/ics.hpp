#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The pieces of an iCalendar (RFC 5545) file: text values, folded content lines, UTC instants.
namespace vantreo {

// A TEXT value: backslash, semicolon and comma escaped with a backslash, each line break
// (CRLF, CR or LF) written as "\n". Other control characters, which a TEXT value cannot
// hold, become a space.
std::string icsText(std::string_view text);

// "NAME:value" folded into lines of at most 75 octets, each ended by CRLF. A continuation
// line starts with one space and never splits a UTF-8 character.
std::string icsContentLine(std::string_view name, std::string_view value);

// "YYYYMMDDTHHMMSSZ", the fraction of the second dropped; nothing for an instant before
// year 1 or after year 9999, which the format cannot hold.
std::optional<std::string> icsUtcDateTime(std::int64_t ms);

}  // namespace vantreo
