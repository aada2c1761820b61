// Zone labels from files and from SetTimezone, and the date and time texts made with them.
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "check.hpp"
#include "state/zones.hpp"

namespace {

using namespace vantreo;

// Days since 1970-01-01 of a proleptic Gregorian date, computed independently of the code under test.
__int128 daysFromCivil(__int128 y, int m, int d) {
  y -= m <= 2;
  const __int128 era = (y >= 0 ? y : y - 399) / 400;
  const __int128 yoe = y - era * 400;
  const __int128 doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const __int128 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

bool digit(char c) { return c >= '0' && c <= '9'; }

// The label rule read a second way, character by character: minutes east, or nothing for a label
// that stands for UTC without being "UTC".
std::optional<long long> referenceMinutes(std::string_view s) {
  if (s == "UTC") return 0;
  if (s.size() < 5 || s.substr(0, 3) != "UTC" || (s[3] != '+' && s[3] != '-')) return std::nullopt;
  std::size_t i = 4;
  long long hours = 0;
  while (i < s.size() && digit(s[i])) {
    hours = std::min(hours * 10 + (s[i] - '0'), 1000LL);  // any number beyond 14 is as bad as 1000
    ++i;
  }
  if (i == 4) return std::nullopt;
  long long minutes = 0;
  if (i < s.size()) {
    if (s.size() - i != 3 || s[i] != ':' || !digit(s[i + 1]) || !digit(s[i + 2])) return std::nullopt;
    minutes = (s[i + 1] - '0') * 10 + (s[i + 2] - '0');
    if (minutes >= 60) return std::nullopt;
  }
  const long long total = (s[3] == '-' ? -1 : 1) * (hours * 60 + minutes);
  if (total < -12 * 60 || total > 14 * 60) return std::nullopt;
  return total;
}

}  // namespace

// Input: eight bytes of a time stamp, then the label.
extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  std::int64_t ms = 0;
  if (size >= sizeof ms) {
    std::memcpy(&ms, data, sizeof ms);
    data += sizeof ms;
    size -= sizeof ms;
  }
  const std::string_view label = fuzz::textOf(data, size);

  const FixedZone zone = parseUtcOffset(label);
  const bool valid = isValidTimezone(label);
  if (valid) {
    FUZZ_CHECK(zone.name == label, "a valid label is not kept as written");
  } else {
    FUZZ_CHECK(zone == FixedZone{}, "an invalid label does not stand for UTC");
  }
  const auto reference = referenceMinutes(label);
  FUZZ_CHECK(valid == reference.has_value(), "accepted where the rule refuses, or the other way round");
  FUZZ_CHECK(zone.offsetSeconds == reference.value_or(0) * 60, "offset differs from the rule's");
  FUZZ_CHECK(zone.offsetSeconds % 60 == 0, "offset of whole minutes");
  FUZZ_CHECK(zone.offsetSeconds >= -12 * 3600 && zone.offsetSeconds <= 14 * 3600, "offset in -12:00..+14:00");
  // The label the program makes of the offset reads back to it, with minutes only when not 00.
  const std::string canonical = offsetLabel(zone.offsetSeconds / 60);
  FUZZ_CHECK(isValidTimezone(canonical), "a made label is refused");
  FUZZ_CHECK(parseUtcOffset(canonical).offsetSeconds == zone.offsetSeconds, "a made label reads another offset");
  FUZZ_CHECK((canonical.find(':') == std::string::npos) == (zone.offsetSeconds % 3600 == 0),
             "minutes written exactly when not 00");
  if (zone.offsetSeconds % 3600 == 0) {
    const auto all = availableTimezones();
    FUZZ_CHECK(std::find(all.begin(), all.end(), canonical) != all.end(), "a whole hour missing from the list");
  }

  // The calendar date and time of day, counted back to a time stamp, give the stamp plus the offset.
  const CivilTime t = civilTime(ms, zone);
  FUZZ_CHECK(t.month >= 1 && t.month <= 12 && t.day >= 1 && t.day <= 31, "date fields in range");
  FUZZ_CHECK(t.hour >= 0 && t.hour < 24 && t.minute >= 0 && t.minute < 60 && t.second >= 0 && t.second < 60 &&
                 t.millisecond >= 0 && t.millisecond < 1000,
             "time fields in range");
  const __int128 back = daysFromCivil(t.year, t.month, t.day) * 86'400'000 + t.hour * 3'600'000LL +
                        t.minute * 60'000LL + t.second * 1000LL + t.millisecond;
  FUZZ_CHECK(back == static_cast<__int128>(ms) + zone.offsetSeconds * 1000LL, "civil time does not count back");
  const __int128 monthLength = daysFromCivil(t.month == 12 ? t.year + 1 : t.year, t.month == 12 ? 1 : t.month + 1, 1) -
                               daysFromCivil(t.year, t.month, 1);
  FUZZ_CHECK(t.day <= monthLength, "the day exists in its month");
  const std::string date = formatDate(ms, zone);
  const std::string time = formatTime(ms, zone);
  FUZZ_CHECK(time.size() == 5 && time[2] == ':', "HH:MM");
  // The year has as many digits as it needs, and a sign before the year 1 BC.
  FUZZ_CHECK(date.size() >= 7 && date[2] == '.' && date[5] == '.' && date.substr(6) == std::to_string(t.year) &&
                 std::stoi(date.substr(0, 2)) == t.day && std::stoi(date.substr(3, 2)) == t.month,
             "DD.MM.Y");
  FUZZ_CHECK(std::stoi(time.substr(0, 2)) == t.hour && std::stoi(time.substr(3, 2)) == t.minute, "HH:MM");
  return 0;
}
