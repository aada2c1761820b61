/*
 * Turns iCalendar text into a list of imported events and a list of skipped entries with the
 * reason for each. The text passes through unfold(), parseContentLine() and parseComponents(),
 * which builds a tree of components; collect() then picks out the events and the time zone rules,
 * and readCalendar() converts the events one by one. A fault in the lines or in the BEGIN and END
 * structure fails the whole file, while a fault in one event only skips that event. Zones are read
 * before the first event is converted, so a VTIMEZONE may stand after the events that use it.
 */
#include "app/import_export/calendar_reader.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "state/time_math.hpp"

namespace vantreo {
namespace {

constexpr std::int64_t kMsPerSecond = 1000;
constexpr std::int64_t kSecondsPerDay = 86400;

std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

std::string lineLabel(std::int64_t line) { return "line " + std::to_string(line); }

// One content line after unfolding: NAME;PARAM=VALUE:value.
struct ContentLine {
  std::string name;  // upper case
  std::map<std::string, std::string> params;  // names upper case, values unquoted
  std::string value;
  std::int64_t line = 0;
};

// Splits the text into logical lines: CRLF, LF or CR end a line; a line that starts with a space
// or a tab continues the one before it (that one character is dropped). Empty lines are skipped.
std::vector<std::pair<std::string, std::int64_t>> unfold(std::string_view text) {
  // A UTF-8 byte order mark would otherwise become part of the first property name, and BEGIN
  // would not be recognised.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  std::vector<std::pair<std::string, std::int64_t>> lines;
  std::int64_t number = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find_first_of("\r\n", at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view physical = text.substr(at, end - at);
    // Counts physical lines, blank and continued ones too, so messages match what an editor shows.
    // A joined line keeps the number of its first part.
    ++number;
    at = end;
    if (at < text.size()) at += (text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n') ? 2 : 1;
    // "SUMMARY:Open" followed by " ing" becomes "SUMMARY:Opening". With nothing before it to
    // continue, an indented line is kept as a line of its own.
    if (!physical.empty() && (physical.front() == ' ' || physical.front() == '\t') && !lines.empty()) {
      lines.back().first.append(physical.substr(1));
      continue;
    }
    if (physical.empty()) continue;
    lines.emplace_back(std::string(physical), number);
  }
  return lines;
}

// Reads from left to right with at as the current position: the name, then each parameter, then
// the colon. DTSTART;TZID="Europe/Berlin":20240601T090000 gives the name DTSTART, the parameter
// TZID with the value Europe/Berlin, and the value 20240601T090000.
Result<ContentLine> parseContentLine(const std::string& text, std::int64_t number) {
  ContentLine line;
  line.line = number;
  std::size_t at = 0;
  while (at < text.size() && text[at] != ';' && text[at] != ':') ++at;
  line.name = upper(text.substr(0, at));
  if (line.name.empty()) return fail(lineLabel(number) + ": a property without a name");
  while (at < text.size() && text[at] == ';') {
    ++at;
    const std::size_t nameStart = at;
    while (at < text.size() && text[at] != '=' && text[at] != ';' && text[at] != ':') ++at;
    if (at >= text.size() || text[at] != '=') {
      return fail(lineLabel(number) + ": the parameter " + text.substr(nameStart, at - nameStart) + " has no value");
    }
    const std::string paramName = upper(text.substr(nameStart, at - nameStart));
    ++at;
    std::string value;
    // A value list ("a","b") is kept as written between the commas, quotes removed.
    while (true) {
      // Inside quotes a comma, semicolon or colon is part of the value, so the search goes
      // straight to the closing quote.
      if (at < text.size() && text[at] == '"') {
        const std::size_t close = text.find('"', at + 1);
        if (close == std::string::npos) return fail(lineLabel(number) + ": a quoted parameter value never ends");
        value.append(text, at + 1, close - at - 1);
        at = close + 1;
      } else {
        const std::size_t start = at;
        while (at < text.size() && text[at] != ',' && text[at] != ';' && text[at] != ':') ++at;
        value.append(text, start, at - start);
      }
      if (at < text.size() && text[at] == ',') {
        value += ',';
        ++at;
        continue;
      }
      break;
    }
    line.params[paramName] = value;
  }
  // Also catches stray text after a closing quote, because neither loop steps over it.
  if (at >= text.size() || text[at] != ':') return fail(lineLabel(number) + ": no colon after the property name");
  // Later colons stay in the value, as in a web address.
  line.value = text.substr(at + 1);
  return line;
}

// A TEXT value with its escapes undone: \\ \; \, and \n or \N.
std::string unescapeText(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '\\' && i + 1 < value.size()) {
      const char next = value[++i];
      out += (next == 'n' || next == 'N') ? '\n' : next;
    } else {
      out += value[i];
    }
  }
  return out;
}

// The items of a comma-separated TEXT list, each unescaped.
std::vector<std::string> textList(std::string_view value) {
  std::vector<std::string> items;
  std::string current;
  for (std::size_t i = 0; i < value.size(); ++i) {
    // Both characters of an escape are copied untouched, so an escaped comma does not split and
    // unescapeText() still sees the backslash. For a\,b,c the items are "a,b" and "c".
    if (value[i] == '\\' && i + 1 < value.size()) {
      current += value[i];
      current += value[++i];
    } else if (value[i] == ',') {
      items.push_back(unescapeText(current));
      current.clear();
    } else {
      current += value[i];
    }
  }
  // Added without a condition, so the result has at least one item; an empty value gives one empty
  // text.
  items.push_back(unescapeText(current));
  return items;
}

struct Component {
  std::string name;
  std::int64_t line = 0;
  std::vector<ContentLine> properties;
  std::vector<Component> children;

  // Gives the first property with that name, or null. key has to be in upper case, like the stored
  // names, and the pointer holds only while the list of properties is left unchanged.
  const ContentLine* property(std::string_view key) const {
    for (const ContentLine& p : properties) {
      if (p.name == key) return &p;
    }
    return nullptr;
  }
};

// A date or date-time value as written: the calendar date, the time of day, and whether it
// carries Z (UTC) or is a date alone.
struct WrittenTime {
  std::int64_t year = 0;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
  bool dateOnly = false;
  bool utc = false;

  // Seconds since the epoch as if the written time were UTC.
  std::int64_t asUtcSeconds() const {
    // A second of 60 needs no case of its own: 23:59:60 comes to 86400 seconds, the start of the
    // next day.
    return daysFromCivil(year, month, day) * kSecondsPerDay + hour * 3600 + minute * 60 + second;
  }
};

bool digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

int number(std::string_view text) {
  int n = 0;
  for (const char c : text) n = n * 10 + (c - '0');
  return n;
}

int daysInMonth(std::int64_t year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0)) return 29;
  return kDays[month - 1];
}

std::optional<WrittenTime> parseWrittenTime(std::string_view text) {
  WrittenTime t;
  if (text.size() < 8 || !digits(text.substr(0, 8))) return std::nullopt;
  t.year = number(text.substr(0, 4));
  t.month = number(text.substr(4, 2));
  t.day = number(text.substr(6, 2));
  // The month is checked first because daysInMonth() uses it as an index. 20240229 passes and
  // 20230229 does not.
  if (t.month < 1 || t.month > 12 || t.day < 1 || t.day > daysInMonth(t.year, t.month)) return std::nullopt;
  if (text.size() == 8) {
    t.dateOnly = true;
    return t;
  }
  if (text.size() < 15 || text[8] != 'T' || !digits(text.substr(9, 6))) return std::nullopt;
  t.hour = number(text.substr(9, 2));
  t.minute = number(text.substr(11, 2));
  t.second = number(text.substr(13, 2));
  // 60 stands for a leap second; it reads as the next minute's first.
  if (t.hour > 23 || t.minute > 59 || t.second > 60) return std::nullopt;
  const std::string_view rest = text.substr(15);
  if (rest == "Z" || rest == "z") {
    t.utc = true;
  } else if (!rest.empty()) {
    return std::nullopt;
  }
  return t;
}

// "+0200", "-0330", "+053000": seconds east of UTC.
std::optional<std::int64_t> parseUtcOffsetValue(std::string_view text) {
  if (text.size() != 5 && text.size() != 7) return std::nullopt;
  if (text[0] != '+' && text[0] != '-') return std::nullopt;
  if (!digits(text.substr(1))) return std::nullopt;
  const int hours = number(text.substr(1, 2));
  const int minutes = number(text.substr(3, 2));
  const int seconds = text.size() == 7 ? number(text.substr(5, 2)) : 0;
  if (minutes > 59 || seconds > 59) return std::nullopt;
  // For -0330 this is 3 * 3600 + 30 * 60 = 12600, returned as -12600.
  const std::int64_t total = hours * 3600 + minutes * 60 + seconds;
  return text[0] == '-' ? -total : total;
}

// "PT1H30M", "P1D", "P2W", "-PT15M": seconds.
std::optional<std::int64_t> parseDuration(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  if (text.empty() || text[0] != 'P') return std::nullopt;
  text.remove_prefix(1);
  std::int64_t seconds = 0;
  bool inTime = false;
  bool any = false;
  // Minus one means that no number is waiting for its unit. PT1H30M adds 3600 and 1800 to give
  // 5400, and P2W gives 1209600.
  std::int64_t value = -1;
  for (const char c : text) {
    if (c >= '0' && c <= '9') {
      if (value < 0) value = 0;
      // Tested before the multiplication, so value never goes beyond 1,000,000,009.
      if (value > 100'000'000) return std::nullopt;
      value = value * 10 + (c - '0');
      continue;
    }
    // T separates the date units from the time units and may come once, with no number pending. M
    // is accepted only after it, as minutes.
    if (c == 'T' && value < 0 && !inTime) {
      inTime = true;
      continue;
    }
    if (value < 0) return std::nullopt;
    std::int64_t unit = 0;
    if (!inTime && c == 'W') unit = 7 * kSecondsPerDay;
    else if (!inTime && c == 'D') unit = kSecondsPerDay;
    else if (inTime && c == 'H') unit = 3600;
    else if (inTime && c == 'M') unit = 60;
    else if (inTime && c == 'S') unit = 1;
    else return std::nullopt;
    seconds += value * unit;
    value = -1;
    any = true;
  }
  // Refuses P or PT without a number, and a number left without a unit, such as P5.
  if (!any || value >= 0) return std::nullopt;
  return negative ? -seconds : seconds;
}

// One STANDARD or DAYLIGHT part of a VTIMEZONE.
struct Observance {
  WrittenTime start;  // local time, in the offset before the change
  // Both offsets are seconds east of UTC. offsetTo applies from the change on, and offsetFrom is
  // needed to turn the change's local time into an instant.
  std::int64_t offsetFrom = 0;
  std::int64_t offsetTo = 0;
  // A yearly rule: the month, and the day as the nth weekday (n may count from the end), a
  // weekday within listed days of the month, or a fixed day.
  bool yearly = false;
  int month = 0;
  int weekday = -1;      // 0 = Sunday
  int nth = 0;           // 0: within monthDays
  std::vector<int> monthDays;
  std::optional<std::int64_t> untilUtc;  // seconds
  std::optional<std::int64_t> count;
  std::vector<std::int64_t> extraLocal;  // RDATE, as written (local seconds)

  // The change's instant (UTC seconds) in the year, if the rule gives one there.
  std::optional<std::int64_t> onsetIn(std::int64_t year) const {
    if (year < start.year) return std::nullopt;
    // With one change a year the count is a number of years: a start in 2020 with COUNT=3 ends
    // after 2022.
    if (count && year - start.year >= *count) return std::nullopt;
    int day = 0;
    if (weekday < 0) {
      day = monthDays.empty() ? start.day : monthDays.front();
      // A year without that day, as with 29 February, has no change by this rule.
      if (day > daysInMonth(year, month)) return std::nullopt;
    } else {
      const std::int64_t first = daysFromCivil(year, month, 1);
      // 1970-01-01 was a Thursday (4).
      const int firstWeekday = static_cast<int>(floorMod(first + 4, 7));
      // The day of the month of the first such weekday. March 2024 starts on a Friday (5), so for
      // Sunday (0) this is 1 + (0 - 5 + 7) % 7 = 3.
      const int firstMatch = 1 + (weekday - firstWeekday + 7) % 7;
      if (nth > 0) {
        day = firstMatch + (nth - 1) * 7;
      } else if (nth < 0) {
        int last = firstMatch;
        while (last + 7 <= daysInMonth(year, month)) last += 7;
        // nth is -1 for the last one: for Sundays in March 2024, last steps from 3 to 31 and day
        // is 31; -2 would give 24.
        day = last + (nth + 1) * 7;
      } else {
        // Picks the listed day that falls on the weekday: Sunday within 8 to 14 gives 10 in March
        // 2024. day stays 0 when none does, which the check below refuses.
        for (const int d : monthDays) {
          if (d >= 1 && d <= daysInMonth(year, month) && (d - firstMatch) % 7 == 0 && d >= firstMatch) {
            day = d;
            break;
          }
        }
      }
      if (day < 1 || day > daysInMonth(year, month)) return std::nullopt;
    }
    const std::int64_t local = daysFromCivil(year, month, day) * kSecondsPerDay + start.hour * 3600 +
                               start.minute * 60 + start.second;
    // The clock still shows the old offset at the moment of change: 02:00 with an offsetFrom of
    // 3600 is 01:00 UTC.
    const std::int64_t utc = local - offsetFrom;
    if (untilUtc && utc > *untilUtc) return std::nullopt;
    return utc;
  }

  // The latest change of this observance at or before the instant.
  std::optional<std::int64_t> latestOnset(std::int64_t utcSeconds) const {
    std::optional<std::int64_t> best;
    auto consider = [&](std::int64_t onset) {
      if (onset <= utcSeconds && (!best || onset > *best)) best = onset;
    };
    // DTSTART is a change in its own right, whether or not the rule gives that date.
    consider(start.asUtcSeconds() - offsetFrom);
    for (const std::int64_t local : extraLocal) consider(local - offsetFrom);
    if (yearly) {
      const std::int64_t year = civilTime(utcSeconds * kMsPerSecond, FixedZone{}).year;
      // A change early in the next local year can already lie in this UTC year: 1 January 00:00 at
      // +0200 is 31 December 22:00 UTC.
      std::int64_t last = year + 1;
      if (count) last = std::min(last, start.year + *count - 1);
      if (untilUtc) last = std::min(last, civilTime(*untilUtc * kMsPerSecond, FixedZone{}).year + 1);
      // Goes from the newest year back, so the first change found is the latest one this loop can
      // give.
      for (std::int64_t y = last; y >= std::max(start.year, last - 3); --y) {
        if (auto onset = onsetIn(y); onset && *onset <= utcSeconds) {
          consider(*onset);
          break;
        }
      }
    }
    return best;
  }
};

struct TimeZoneRules {
  std::vector<Observance> observances;
  std::string unreadable;  // why the rules cannot be used; empty when they can

  std::int64_t offsetAt(std::int64_t utcSeconds) const {
    // The latest change up to the instant decides, whichever part it comes from. If two changes
    // fall on the same instant, the part listed first stays in force.
    const Observance* current = nullptr;
    std::optional<std::int64_t> currentOnset;
    for (const Observance& o : observances) {
      const auto onset = o.latestOnset(utcSeconds);
      if (onset && (!currentOnset || *onset > *currentOnset)) {
        current = &o;
        currentOnset = onset;
      }
    }
    if (current) return current->offsetTo;
    // Before every change the zone has: the offset the earliest one changes from.
    const Observance* earliest = nullptr;
    for (const Observance& o : observances) {
      if (!earliest || o.start.asUtcSeconds() < earliest->start.asUtcSeconds()) earliest = &o;
    }
    return earliest ? earliest->offsetFrom : 0;
  }

  // A local time to an instant. A time that occurs twice is the first one; a time in the gap of
  // a change forward is read with the offset from before the gap.
  std::int64_t toUtc(std::int64_t localSeconds) const {
    // Each offset is tried in turn and kept only if the zone really uses it at the resulting
    // instant. In a zone going from +0200 back to +0100 at 01:00 UTC, 02:30 fits as 00:30 and as
    // 01:30 UTC, and the smaller is taken.
    std::optional<std::int64_t> best;
    for (const Observance& o : observances) {
      const std::int64_t candidate = localSeconds - o.offsetTo;
      if (offsetAt(candidate) == o.offsetTo && (!best || candidate < *best)) best = candidate;
    }
    if (best) return *best;
    // Reached when no offset fits, as in a gap; the offset of two days earlier is then the one
    // from before the change. At a step from +0100 to +0200 at 02:00, 02:30 is read with +0100 and
    // becomes 01:30 UTC.
    return localSeconds - offsetAt(localSeconds - 2 * kSecondsPerDay);
  }
};

const std::map<std::string, int>& weekdays() {
  static const std::map<std::string, int> days{{"SU", 0}, {"MO", 1}, {"TU", 2}, {"WE", 3},
                                               {"TH", 4}, {"FR", 5}, {"SA", 6}};
  return days;
}

// Reads an observance; the text says what cannot be read, empty when all is well.
std::string readObservance(const Component& part, Observance& o) {
  const ContentLine* start = part.property("DTSTART");
  const ContentLine* from = part.property("TZOFFSETFROM");
  const ContentLine* to = part.property("TZOFFSETTO");
  if (!start || !from || !to) return "a " + part.name + " part lacks DTSTART, TZOFFSETFROM or TZOFFSETTO";
  const auto written = parseWrittenTime(start->value);
  const auto offsetFrom = parseUtcOffsetValue(from->value);
  const auto offsetTo = parseUtcOffsetValue(to->value);
  if (!written || written->dateOnly || !offsetFrom || !offsetTo) return "a " + part.name + " part cannot be read";
  o.start = *written;
  o.offsetFrom = *offsetFrom;
  o.offsetTo = *offsetTo;
  o.month = written->month;
  for (const ContentLine& p : part.properties) {
    if (p.name != "RDATE") continue;
    for (const std::string& item : textList(p.value)) {
      const auto extra = parseWrittenTime(item);
      if (!extra || extra->dateOnly) return "an RDATE of a " + part.name + " part cannot be read";
      o.extraLocal.push_back(extra->asUtcSeconds());
    }
  }
  const ContentLine* rule = part.property("RRULE");
  if (!rule) return {};
  o.yearly = true;
  // FREQ may stand anywhere in the rule, so the verdict on it waits until the whole rule is read.
  bool yearlyFrequency = false;
  std::string_view rest = rule->value;
  while (!rest.empty()) {
    const std::size_t semicolon = rest.find(';');
    const std::string_view item = rest.substr(0, semicolon);
    rest = semicolon == std::string_view::npos ? std::string_view() : rest.substr(semicolon + 1);
    const std::size_t equals = item.find('=');
    if (equals == std::string_view::npos) return "its rule " + rule->value + " cannot be read";
    const std::string key = upper(item.substr(0, equals));
    const std::string value = upper(item.substr(equals + 1));
    if (key == "FREQ") {
      yearlyFrequency = value == "YEARLY";
    } else if (key == "BYMONTH") {
      if (!digits(value) || number(value) < 1 || number(value) > 12) return "its rule " + rule->value + " is not one change a year";
      o.month = number(value);
    } else if (key == "BYDAY") {
      std::string_view day = value;
      bool negative = false;
      if (!day.empty() && (day[0] == '+' || day[0] == '-')) {
        negative = day[0] == '-';
        day.remove_prefix(1);
      }
      std::size_t digitsEnd = 0;
      while (digitsEnd < day.size() && day[digitsEnd] >= '0' && day[digitsEnd] <= '9') ++digitsEnd;
      // Looking up a single day name also refuses lists such as SU,MO.
      const auto found = weekdays().find(std::string(day.substr(digitsEnd)));
      if (found == weekdays().end() || digitsEnd > 1) return "its rule " + rule->value + " is not one change a year";
      o.weekday = found->second;
      // -1SU gives weekday 0 and nth -1; plain SU gives nth 0 and then needs BYMONTHDAY.
      o.nth = digitsEnd == 0 ? 0 : number(day.substr(0, digitsEnd)) * (negative ? -1 : 1);
      if (digitsEnd > 0 && (o.nth == 0 || o.nth > 5 || o.nth < -5)) return "its rule " + rule->value + " cannot be read";
    } else if (key == "BYMONTHDAY") {
      for (const std::string& d : textList(value)) {
        if (!digits(d) || number(d) < 1 || number(d) > 31) return "its rule " + rule->value + " cannot be read";
        o.monthDays.push_back(number(d));
      }
    } else if (key == "UNTIL") {
      const auto until = parseWrittenTime(value);
      if (!until) return "its rule " + rule->value + " cannot be read";
      // An UNTIL without Z is local time and uses offsetFrom, which is why the offsets are read
      // before the rule.
      o.untilUtc = until->utc ? until->asUtcSeconds() : until->asUtcSeconds() - o.offsetFrom;
      // A bare date includes its whole day, up to 23:59:59.
      if (until->dateOnly) *o.untilUtc += kSecondsPerDay - 1;
    } else if (key == "COUNT") {
      if (!digits(value) || value.size() > 6) return "its rule " + rule->value + " cannot be read";
      o.count = number(value);
    } else if (key != "INTERVAL" || value != "1") {
      // INTERVAL=1 and WKST leave a yearly rule as it is. Other keys not handled above are refused
      // instead of ignored, since they could alter the dates.
      if (key != "WKST") return "its rule " + rule->value + " is not one change a year";
    }
  }
  if (!yearlyFrequency) return "its rule " + rule->value + " is not one change a year";
  // A weekday alone would come four or five times in the month, which onsetIn() cannot express.
  if (o.weekday >= 0 && o.nth == 0 && o.monthDays.empty()) return "its rule " + rule->value + " is not one change a year";
  if (o.weekday < 0 && o.monthDays.size() > 1) return "its rule " + rule->value + " is not one change a year";
  return {};
}

TimeZoneRules readTimeZone(const Component& zone) {
  TimeZoneRules rules;
  for (const Component& part : zone.children) {
    if (part.name != "STANDARD" && part.name != "DAYLIGHT") continue;
    Observance o;
    if (std::string why = readObservance(part, o); !why.empty()) {
      // One bad part spoils the whole zone. The reason is kept here and comes up only when an
      // event uses the zone.
      rules.unreadable = std::move(why);
      return rules;
    }
    rules.observances.push_back(std::move(o));
  }
  if (rules.observances.empty()) rules.unreadable = "it has no STANDARD or DAYLIGHT part";
  return rules;
}

// open is the stack of components not yet ended, the innermost last. Property lines go to the
// innermost one, and END moves it into its parent or, for an outermost VCALENDAR, into top.
Result<std::vector<Component>> parseComponents(std::string_view text) {
  std::vector<Component> top;
  std::vector<Component> open;
  for (const auto& [raw, number] : unfold(text)) {
    auto parsed = parseContentLine(raw, number);
    if (!parsed) return std::unexpected(parsed.error());
    ContentLine line = std::move(*parsed);
    if (line.name == "BEGIN") {
      const std::string name = upper(line.value);
      if (open.empty() && name != "VCALENDAR") {
        return fail(lineLabel(number) + ": BEGIN:" + line.value + " outside a VCALENDAR");
      }
      open.push_back(Component{name, number, {}, {}});
    } else if (line.name == "END") {
      const std::string name = upper(line.value);
      if (open.empty() || open.back().name != name) {
        return fail(lineLabel(number) + ": END:" + line.value + " does not close " +
                    (open.empty() ? std::string("anything") : "BEGIN:" + open.back().name + " of line " +
                                                                  std::to_string(open.back().line)));
      }
      Component done = std::move(open.back());
      open.pop_back();
      if (open.empty()) {
        top.push_back(std::move(done));
      } else {
        open.back().children.push_back(std::move(done));
      }
    } else if (open.empty()) {
      return fail(lineLabel(number) + ": " + line.name + " outside a VCALENDAR");
    } else {
      open.back().properties.push_back(std::move(line));
    }
  }
  if (!open.empty()) {
    return fail(lineLabel(open.back().line) + ": BEGIN:" + open.back().name + " never ends");
  }
  // Only a text without content lines gets here; other foreign text has already failed above.
  if (top.empty()) return fail("line 1: no BEGIN:VCALENDAR; this is not a calendar file");
  return top;
}

// An instant in ms, or why it cannot be read. dateOnly reports a date without a time.
struct ReadInstant {
  // There are three outcomes: ms is set, dateOnly is true, or problem holds the reason.
  std::optional<std::int64_t> ms;
  bool dateOnly = false;
  std::string problem;
};

ReadInstant readInstant(const ContentLine& property, const FixedZone& floatingZone,
                        const std::map<std::string, TimeZoneRules>& zones) {
  ReadInstant out;
  const auto written = parseWrittenTime(property.value);
  if (!written) {
    out.problem = property.name + " " + property.value + " is not a date and time";
    return out;
  }
  const auto valueType = property.params.find("VALUE");
  if (written->dateOnly || (valueType != property.params.end() && upper(valueType->second) == "DATE")) {
    out.dateOnly = true;
    return out;
  }
  std::int64_t seconds = written->asUtcSeconds();
  // Z settles the matter, so a TZID beside it is ignored. Without Z the TZID decides, and without
  // either the time is taken in floatingZone: with an offset of 7200, 09:00 becomes 07:00 UTC.
  if (!written->utc) {
    if (const auto tzid = property.params.find("TZID"); tzid != property.params.end()) {
      const auto zone = zones.find(tzid->second);
      // There is no falling back to floatingZone, which could give the event a wrong time
      // unnoticed.
      if (zone == zones.end()) {
        out.problem = "time zone \"" + tzid->second + "\" is not defined in the file";
        return out;
      }
      if (!zone->second.unreadable.empty()) {
        out.problem = "time zone \"" + tzid->second + "\" cannot be used: " + zone->second.unreadable;
        return out;
      }
      seconds = zone->second.toUtc(seconds);
    } else {
      seconds -= floatingZone.offsetSeconds;
    }
  }
  out.ms = seconds * kMsPerSecond;
  return out;
}

std::string entryLabel(const Component& event) {
  const ContentLine* summary = event.property("SUMMARY");
  const std::string name = summary ? unescapeText(summary->value) : std::string();
  return (name.empty() ? std::string("(no name)") : name) + " (line " + std::to_string(event.line) + ")";
}

void collect(const std::vector<Component>& components, std::vector<const Component*>& events,
             std::map<std::string, TimeZoneRules>& zones) {
  for (const Component& c : components) {
    if (c.name == "VEVENT") {
      // Points into the component tree, which has to stay unchanged for as long as events is used.
      events.push_back(&c);
    } else if (c.name == "VTIMEZONE") {
      // A later definition of the same TZID replaces the earlier one; a zone without a TZID cannot
      // be referred to and is left out.
      if (const ContentLine* id = c.property("TZID")) zones[id->value] = readTimeZone(c);
    } else if (c.name == "VCALENDAR") {
      collect(c.children, events, zones);
    }
  }
}

}  // namespace

Result<ImportedFile> readCalendar(std::string_view text, const FixedZone& floatingZone) {
  auto components = parseComponents(text);
  if (!components) return std::unexpected(components.error());
  std::vector<const Component*> events;
  std::map<std::string, TimeZoneRules> zones;
  collect(*components, events, zones);

  // Repeating events whose instances the file lists (same UID, with RECURRENCE-ID).
  std::set<std::string> listedInstances;
  // A pass of its own, because an instance may stand after the repeating event it belongs to.
  for (const Component* event : events) {
    const ContentLine* uid = event->property("UID");
    if (uid && event->property("RECURRENCE-ID")) listedInstances.insert(uid->value);
  }

  ImportedFile file;
  std::set<std::string> identities;
  for (const Component* event : events) {
    auto skip = [&](std::string reason) { file.skipped.push_back({entryLabel(*event), std::move(reason)}); };
    const ContentLine* uid = event->property("UID");
    const ContentLine* recurrence = event->property("RECURRENCE-ID");
    const ContentLine* status = event->property("STATUS");
    if (status && upper(status->value) == "CANCELLED") {
      skip("cancelled");
      continue;
    }
    // An entry with RECURRENCE-ID is a single instance even if it carries a rule, so it goes on.
    if (!recurrence && (event->property("RRULE") || event->property("RDATE"))) {
      skip(uid && listedInstances.contains(uid->value) ? "repeating event (its listed instances are imported)"
                                                       : "repeating event");
      continue;
    }
    const ContentLine* start = event->property("DTSTART");
    if (!start) {
      skip("no start time");
      continue;
    }
    const ReadInstant begin = readInstant(*start, floatingZone, zones);
    // Asked before ms, because a bare date leaves both ms and problem empty.
    if (begin.dateOnly) {
      skip("all-day event");
      continue;
    }
    if (!begin.ms) {
      skip(begin.problem);
      continue;
    }
    // Stays 0 for an event with neither DTEND nor DURATION; DTEND wins when both are there.
    std::int64_t duration = 0;
    if (const ContentLine* end = event->property("DTEND")) {
      const ReadInstant finish = readInstant(*end, floatingZone, zones);
      if (!finish.ms) {
        skip(finish.dateOnly ? "its end is a date without a time" : finish.problem);
        continue;
      }
      duration = *finish.ms - *begin.ms;
    } else if (const ContentLine* length = event->property("DURATION")) {
      const auto seconds = parseDuration(length->value);
      if (!seconds) {
        skip("DURATION " + length->value + " cannot be read");
        continue;
      }
      duration = *seconds * kMsPerSecond;
    }
    // Covers an early DTEND as well as a negative DURATION; a length of zero is accepted.
    if (duration < 0) {
      skip("it ends before it starts");
      continue;
    }
    ImportedEvent imported;
    // An event without a UID gets no identity here and is not checked for duplicates.
    if (uid && !uid->value.empty()) {
      imported.identity = unescapeText(uid->value);
      // Instances share the UID of their event, so the RECURRENCE-ID is what tells them apart.
      if (recurrence) imported.identity += "|" + recurrence->value;
      // Comes after the other checks, so an entry skipped above does not use up the identity for a
      // later one.
      if (!identities.insert(imported.identity).second) {
        skip("repeats the UID of an earlier entry");
        continue;
      }
    }
    const ContentLine* summary = event->property("SUMMARY");
    imported.event.name = summary ? unescapeText(summary->value) : std::string();
    imported.event.startTime = *begin.ms;
    imported.event.duration = duration;
    imported.event.type = kTrackEvent;
    for (const ContentLine& p : event->properties) {
      if (p.name != "CATEGORIES") continue;
      for (const std::string& category : textList(p.value)) {
        if (upper(category) == "ORGANIZATIONAL") imported.event.type = kOrgaEvent;
      }
    }
    file.events.push_back(std::move(imported));
  }
  return file;
}

}  // namespace vantreo
