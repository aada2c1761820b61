/*
 * Reads events back from CSV text in two stages. The text is first split into records that
 * remember their starting line; then the header row maps known column names to positions, and each
 * later record becomes either an imported event or a skipped entry with its reason. Broken
 * quoting, an empty file or a missing required column fails the whole read, while a bad date or
 * time costs just its own row. Local times are turned into UTC milliseconds with the zone's fixed
 * offset.
 */
#include "app/import_export/event_csv_reader.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "state/time_math.hpp"

namespace vantreo {
namespace {

struct Record {
  std::vector<std::string> fields;
  std::int64_t line = 0;  // where the record starts
};

// RFC 4180 records: fields separated by commas, quoted fields may hold commas, doubled quotes and
// line breaks; CRLF, LF or CR end a record.
Result<std::vector<Record>> parseRecords(std::string_view text) {
  // A UTF-8 byte order mark would otherwise stick to the first header name and keep it from
  // matching.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  std::vector<Record> records;
  std::int64_t line = 1;
  std::size_t at = 0;
  while (at < text.size()) {
    Record record;
    record.line = line;
    std::string field;
    bool done = false;
    while (!done) {
      // Quotes are special only at the start of a field. Text between the closing quote and the
      // next separator is appended, so "ab"cd reads as abcd.
      if (at < text.size() && text[at] == '"') {
        ++at;
        while (true) {
          // Without the closing quote the remaining record borders are unknown, so the whole file
          // fails, naming the line where the record began.
          if (at >= text.size()) return fail("line " + std::to_string(record.line) + ": a quoted field never ends");
          const char c = text[at++];
          if (c == '"') {
            if (at < text.size() && text[at] == '"') {
              field += '"';
              ++at;
              continue;
            }
            break;
          }
          // A CRLF inside quotes counts as one line: the CR is passed over here and the LF after
          // it counts.
          if (c == '\n' || (c == '\r' && (at >= text.size() || text[at] != '\n'))) ++line;
          field += c;
        }
      }
      while (at < text.size() && text[at] != ',' && text[at] != '\r' && text[at] != '\n') field += text[at++];
      record.fields.push_back(std::move(field));
      field.clear();
      if (at < text.size() && text[at] == ',') {
        ++at;
        // Going round again even at the end of the text makes a trailing comma yield a last empty
        // field: "a," has two fields.
        continue;
      }
      if (at < text.size()) {
        at += (text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n') ? 2 : 1;
        ++line;
      }
      done = true;
    }
    // An empty line parses as one empty field and is dropped, but it has already been counted, so
    // later line numbers stay right.
    const bool blank = record.fields.size() == 1 && record.fields[0].empty();
    if (!blank) records.push_back(std::move(record));
  }
  return records;
}

std::string trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return std::string(text);
}

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Accepts digits alone, so signs and spaces are refused. The callers' limit of at most four digits
// keeps the sum far from overflowing int.
std::optional<int> number(std::string_view text, std::size_t minDigits, std::size_t maxDigits) {
  if (text.size() < minDigits || text.size() > maxDigits) return std::nullopt;
  int n = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  return n;
}

// "2025-03-07": days since the epoch.
std::optional<std::int64_t> readDate(std::string_view text) {
  const std::string date = trimmed(text);
  if (date.size() != 10 || date[4] != '-' || date[7] != '-') return std::nullopt;
  const auto year = number(std::string_view(date).substr(0, 4), 4, 4);
  const auto month = number(std::string_view(date).substr(5, 2), 2, 2);
  const auto day = number(std::string_view(date).substr(8, 2), 2, 2);
  if (!year || !month || !day || *month < 1 || *month > 12 || *day < 1) return std::nullopt;
  // The month's length is the distance between two month starts, which covers leap years: February
  // 2025 gives 28, so day 29 is refused.
  const std::int64_t first = daysFromCivil(*year, *month, 1);
  const std::int64_t next = *month == 12 ? daysFromCivil(*year + 1, 1, 1) : daysFromCivil(*year, *month + 1, 1);
  if (*day > next - first) return std::nullopt;
  return first + *day - 1;
}

// "12:30 AM" or "14:30" (seconds allowed): ms after midnight.
std::optional<std::int64_t> readTime(std::string_view text) {
  std::string time = trimmed(text);
  std::optional<bool> afternoon;
  const std::string tail = time.size() >= 2 ? lower(time.substr(time.size() - 2)) : std::string();
  if (tail == "am" || tail == "pm") {
    afternoon = tail == "pm";
    // Trimming again removes the space before the marker, so "12:30 AM" and "12:30AM" both leave
    // "12:30".
    time = trimmed(std::string_view(time).substr(0, time.size() - 2));
  }
  const std::size_t colon = time.find(':');
  if (colon == std::string::npos) return std::nullopt;
  const std::string_view clock(time);
  const auto hour = number(clock.substr(0, colon), 1, 2);
  std::string_view rest = clock.substr(colon + 1);
  std::optional<int> second = 0;
  if (const std::size_t colon2 = rest.find(':'); colon2 != std::string_view::npos) {
    second = number(rest.substr(colon2 + 1), 2, 2);
    rest = rest.substr(0, colon2);
  }
  const auto minute = number(rest, 2, 2);
  if (!hour || !minute || !second || *minute > 59 || *second > 59) return std::nullopt;
  int h = *hour;
  if (afternoon) {
    if (h < 1 || h > 12) return std::nullopt;
    // The remainder turns 12 into 0 before the afternoon's 12 is added: 12 AM gives 0, 12 PM gives
    // 12 and 1 PM gives 13.
    h = h % 12 + (*afternoon ? 12 : 0);
  } else if (h > 23) {
    return std::nullopt;
  }
  return ((h * 60 + *minute) * 60 + *second) * std::int64_t{1000};
}

}  // namespace

Result<ImportedFile> readEventCsv(std::string_view text, const FixedZone& zone) {
  auto records = parseRecords(text);
  if (!records) return std::unexpected(records.error());
  if (records->empty()) return fail("the file is empty; a header row (Subject, Start Date, Start Time, ...) is needed");

  enum Column { Subject, StartDate, StartTime, EndDate, EndTime, AllDay, Description, ColumnCount };
  static constexpr std::array<const char*, ColumnCount> kNames{"subject",  "start date",    "start time", "end date",
                                                               "end time", "all day event", "description"};
  // Position of each known column in the header, empty when absent. Columns may come in any order,
  // unknown ones are ignored, and the first of two equal names wins.
  std::array<std::optional<std::size_t>, ColumnCount> at{};
  const Record& header = records->front();
  for (std::size_t i = 0; i < header.fields.size(); ++i) {
    const std::string name = lower(trimmed(header.fields[i]));
    for (std::size_t c = 0; c < ColumnCount; ++c) {
      if (name == kNames[c] && !at[c]) at[c] = i;
    }
  }
  if (!at[Subject] || !at[StartDate] || !at[StartTime]) {
    return fail("line 1: no header row with the columns Subject, Start Date and Start Time");
  }

  ImportedFile file;
  for (std::size_t r = 1; r < records->size(); ++r) {
    const Record& record = (*records)[r];
    auto cell = [&](Column c) -> std::string {
      // A missing column and a record too short to reach it both read as empty text, so optional
      // columns need no separate check.
      if (!at[c] || *at[c] >= record.fields.size()) return {};
      return record.fields[*at[c]];
    };
    const std::string name = cell(Subject);
    auto skip = [&](std::string reason) {
      file.skipped.push_back({"line " + std::to_string(record.line) + (name.empty() ? "" : ": " + name),
                              std::move(reason)});
    };
    if (lower(trimmed(cell(AllDay))) == "true") {
      skip("all-day event");
      continue;
    }
    const auto startDay = readDate(cell(StartDate));
    const auto startTime = readTime(cell(StartTime));
    if (!startDay || !startTime) {
      skip("the start \"" + cell(StartDate) + " " + cell(StartTime) + "\" is not a date and time");
      continue;
    }
    const std::int64_t offset = std::int64_t{zone.offsetSeconds} * 1000;
    // Local time minus the offset is UTC: 00:30 on 1970-01-02 at an offset of 3600 seconds gives
    // 86400000 + 1800000 - 3600000 = 84600000.
    const std::int64_t start = *startDay * 86'400'000 + *startTime - offset;
    std::int64_t duration = 0;
    // With both end cells empty the duration stays 0. An end time alone falls on the start day; an
    // end date alone is skipped, because the empty time cannot be read.
    if (!trimmed(cell(EndDate)).empty() || !trimmed(cell(EndTime)).empty()) {
      const auto endDay = trimmed(cell(EndDate)).empty() ? startDay : readDate(cell(EndDate));
      const auto endTime = readTime(cell(EndTime));
      if (!endDay || !endTime) {
        skip("the end \"" + cell(EndDate) + " " + cell(EndTime) + "\" is not a date and time");
        continue;
      }
      duration = *endDay * 86'400'000 + *endTime - offset - start;
    }
    if (duration < 0) {
      skip("it ends before it starts");
      continue;
    }
    ImportedEvent imported;
    imported.event.name = name;
    imported.event.startTime = start;
    imported.event.duration = duration;
    // Any description other than "organizational", in whatever case, makes a track event, an empty
    // or missing one too.
    imported.event.type = lower(trimmed(cell(Description))) == "organizational" ? kOrgaEvent : kTrackEvent;
    file.events.push_back(std::move(imported));
  }
  return file;
}

}  // namespace vantreo
