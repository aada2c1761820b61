/*
 * Builds the text of a calendar export in pieces: a header that opens the VCALENDAR, a VEVENT for
 * each event that fits the format, and a footer that closes it, to be joined in that order. Free
 * text is escaped by icsText before icsContentLine folds it into lines. One EventUids object has
 * to serve the whole export, since its counts are what keep repeated ids apart.
 */
#include "app/import_export/event_ics.hpp"

#include <algorithm>

#include "app/import_export/calendar_text.hpp"
#include "app/import_export/ics.hpp"
#include "app/import_export/unicode_text.hpp"
#include "state/time_math.hpp"

namespace vantreo {

namespace {

// A space becomes "%20". The unsigned byte keeps the shift below from giving a negative index for
// bytes above 0x7F.
std::string percentEncoded(std::string_view id) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : id) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') || c == '-' ||
        c == '_' || c == '.') {
      out += c;
    } else {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0x0F];
    }
  }
  return out;
}

}  // namespace

std::string eventIcsHeader(std::string_view teamname) {
  const std::string_view team = trimUnicodeSpace(teamname);
  const std::string name = std::string(team.empty() ? std::string_view("Vantreo") : team) + " schedule";
  return icsContentLine("BEGIN", "VCALENDAR") + icsContentLine("VERSION", "2.0") +
         icsContentLine("PRODID", "-//Vantreo//Vantreo countdown board//EN") +
         icsContentLine("CALSCALE", "GREGORIAN") +
         icsContentLine("NAME", icsText(name)) + icsContentLine("X-WR-CALNAME", icsText(name));
}

std::string eventIcsFooter() { return icsContentLine("END", "VCALENDAR"); }

std::string EventUids::next(std::string_view id) {
  // An unseen id starts at 0, so its first call gives 1: "a" twice yields "a@vantreo", then
  // "a~2@vantreo".
  const std::int64_t occurrence = ++seen[std::string(id)];
  std::string uid = percentEncoded(id);
  if (id.empty() || occurrence > 1) uid += "~" + std::to_string(occurrence);
  return uid + "@vantreo";
}

std::optional<std::string> eventIcsRecord(const DisplayEvent& event, std::string_view uid, std::string_view stamp) {
  const auto start = icsUtcDateTime(event.startTime);
  if (!start) return std::nullopt;
  // DTEND must lie after DTSTART; an event without a length of a whole second is an instant,
  // a DTSTART alone.
  std::string endLine;
  if (event.duration > 0) {
    const auto end = icsUtcDateTime(saturatingAdd(event.startTime, event.duration));
    if (!end) return std::nullopt;
    // Compared as text, after the fractions are dropped: 500 ms from 12:00:00.100 ends in the same
    // second and gets no DTEND.
    if (*end != *start) endLine = icsContentLine("DTEND", *end);
  }
  return icsContentLine("BEGIN", "VEVENT") + icsContentLine("UID", icsText(uid)) + icsContentLine("DTSTAMP", stamp) +
         icsContentLine("DTSTART", *start) + endLine +
         icsContentLine("SUMMARY", icsText(event.name)) +
         icsContentLine("CATEGORIES", icsText(calendarCategory(event.type))) + icsContentLine("END", "VEVENT");
}

}  // namespace vantreo
