/*
 * Translates zone labels to offsets and back, and time stamps to calendar fields and display
 * texts. Labels are read by parseMinutesEast alone, so parseUtcOffset and isValidTimezone accept
 * the same spellings apart from plain "UTC"; offsetLabel is the way back. civilTime does the
 * calendar arithmetic for formatDate and formatTime, which toDisplayEvent calls for an event's
 * start. No state is kept between calls.
 */
#include "state/zones.hpp"

#include <algorithm>
#include <charconv>
#include <iterator>

#include "platform/platform.hpp"
#include "state/time_math.hpp"

namespace vantreo {
namespace {

constexpr std::int64_t kMsPerDay = 86'400'000;

// The offsets with minutes in use in the world; the whole hours are added to them.
constexpr std::int64_t kMinuteOffsets[] = {
    -9 * 60 - 30, -3 * 60 - 30, 3 * 60 + 30, 4 * 60 + 30,  5 * 60 + 30,  5 * 60 + 45,
    6 * 60 + 30,  8 * 60 + 45,  9 * 60 + 30, 10 * 60 + 30, 12 * 60 + 45, 13 * 60 + 45,
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// "UTC", a sign, the hours, optionally ":MM"; false for anything else or an offset out of range.
bool parseMinutesEast(std::string_view label, std::int64_t& minutesEast) {
  // The shortest label has five characters, "UTC+5", so label[3] exists below. Plain "UTC" fails
  // here, and the callers deal with it.
  if (label.size() < 5 || label.substr(0, 3) != "UTC") {
    return false;
  }
  const char sign = label[3];
  if (sign != '+' && sign != '-') {
    return false;
  }
  std::string_view hoursText = label.substr(4);
  std::int64_t minutes = 0;
  if (const auto colon = hoursText.find(':'); colon != std::string_view::npos) {
    const std::string_view minutesText = hoursText.substr(colon + 1);
    if (minutesText.size() != 2 || !isDigit(minutesText[0]) || !isDigit(minutesText[1])) {
      return false;
    }
    minutes = (minutesText[0] - '0') * 10 + (minutesText[1] - '0');
    if (minutes > 59) {
      return false;
    }
    hoursText = hoursText.substr(0, colon);
  }
  // Unsigned: from_chars then takes digits only, no second sign.
  std::uint64_t hours = 0;
  const auto [ptr, ec] = std::from_chars(hoursText.data(), hoursText.data() + hoursText.size(), hours);
  // The ptr test refuses trailing characters, as in "UTC+5x", and the hour limit comes before the
  // multiplication, so a huge number cannot overflow it.
  if (ec != std::errc{} || ptr != hoursText.data() + hoursText.size() || hours > 14) {
    return false;
  }
  const std::int64_t magnitude = static_cast<std::int64_t>(hours) * 60 + minutes;
  minutesEast = sign == '-' ? -magnitude : magnitude;
  // The hour test lets 14 pass for both signs, so this one refuses "UTC-13" (-780) and "UTC+14:30"
  // (870). minutesEast is already written by then: callers must go by the result, not the value.
  return minutesEast >= kWestMostMinutes && minutesEast <= kEastMostMinutes;
}

// Needs a value of 0..99; anything else gives characters that are not digits.
void appendTwoDigits(std::string& out, int value) {
  out += static_cast<char>('0' + value / 10);
  out += static_cast<char>('0' + value % 10);
}

}  // namespace

FixedZone parseUtcOffset(std::string_view label) {
  std::int64_t minutes = 0;
  if (!parseMinutesEast(label, minutes)) {
    return FixedZone{};
  }
  // The name stays as typed: "UTC+05" keeps its zero and gets 18000 seconds.
  return FixedZone{std::string(label), static_cast<std::int32_t>(minutes * 60)};
}

bool isValidTimezone(std::string_view label) {
  std::int64_t minutes = 0;
  return label == "UTC" || parseMinutesEast(label, minutes);
}

std::string offsetLabel(std::int64_t minutesEast) {
  if (minutesEast == 0) {
    return "UTC";
  }
  // The magnitude as unsigned, so even the most negative value has one.
  const std::uint64_t magnitude =
      minutesEast < 0 ? 0 - static_cast<std::uint64_t>(minutesEast) : static_cast<std::uint64_t>(minutesEast);
  std::string out = minutesEast < 0 ? "UTC-" : "UTC+";
  out += std::to_string(magnitude / 60);
  if (const int minutes = static_cast<int>(magnitude % 60); minutes != 0) {
    out += ':';
    appendTwoDigits(out, minutes);
  }
  return out;
}

// Needs floorDiv, since plain division would round negative offsets the wrong way: -12615 s plus
// 30 is -12585, which floors to -210 minutes, "UTC-3:30"; truncation would give -209.
std::string systemUtcOffset() {
  const auto offset = platform::utcOffsetSeconds();
  if (!offset) {
    return "UTC";
  }
  // To the nearest minute, half a minute up: old local mean times have seconds in them.
  return offsetLabel(floorDiv(*offset + 30, 60));
}

std::vector<std::string> availableTimezones() {
  std::vector<std::int64_t> offsets(std::begin(kMinuteOffsets), std::end(kMinuteOffsets));
  for (std::int64_t hours = kWestMostMinutes / 60; hours <= kEastMostMinutes / 60; ++hours) {
    offsets.push_back(hours * 60);
  }
  // Sorted as numbers before the labels are made; as texts "UTC+10" would come before "UTC+2".
  std::sort(offsets.begin(), offsets.end());
  std::vector<std::string> labels;
  labels.reserve(offsets.size());
  for (const std::int64_t minutes : offsets) {
    labels.push_back(offsetLabel(minutes));
  }
  return labels;
}

CivilTime civilTime(std::int64_t ms, const FixedZone& zone) {
  // Split before adding the offset, so no value near the ends of int64 can overflow.
  std::int64_t days = floorDiv(ms, kMsPerDay);
  std::int64_t msOfDay = floorMod(ms, kMsPerDay) + static_cast<std::int64_t>(zone.offsetSeconds) * 1000;
  // One carry is enough because an offset from a label is at most 14 hours. For -1 ms in UTC the
  // split gives day -1 and 86,399,999 ms, thus 1969-12-31 23:59:59.999.
  if (msOfDay < 0) {
    --days;
    msOfDay += kMsPerDay;
  } else if (msOfDay >= kMsPerDay) {
    ++days;
    msOfDay -= kMsPerDay;
  }

  // Days to proleptic Gregorian date (H. Hinnant's civil_from_days).
  const std::int64_t z = days + 719468;
  // Day 0 gives z = 719468, era 4, doe 135080, yoe 369, doy 306 and mp 10, which is 1 January.
  // Years start in March here, putting the leap day last.
  const std::int64_t era = floorDiv(z, 146097);
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const std::int64_t m = mp < 10 ? mp + 3 : mp - 9;

  CivilTime t;
  // January and February end the March-based year, so they belong to the next calendar year: 369 +
  // 1600 + 1 = 1970.
  t.year = yoe + era * 400 + (m <= 2 ? 1 : 0);
  t.month = static_cast<int>(m);
  t.day = static_cast<int>(d);
  t.hour = static_cast<int>(msOfDay / 3'600'000);
  t.minute = static_cast<int>(msOfDay / 60'000 % 60);
  t.second = static_cast<int>(msOfDay / 1000 % 60);
  t.millisecond = static_cast<int>(msOfDay % 1000);
  return t;
}

std::string formatDate(std::int64_t ms, const FixedZone& zone) {
  const CivilTime t = civilTime(ms, zone);
  std::string out;
  appendTwoDigits(out, t.day);
  out += '.';
  appendTwoDigits(out, t.month);
  out += '.';
  out += std::to_string(t.year);
  return out;
}

std::string formatTime(std::int64_t ms, const FixedZone& zone) {
  const CivilTime t = civilTime(ms, zone);
  std::string out;
  appendTwoDigits(out, t.hour);
  out += ':';
  appendTwoDigits(out, t.minute);
  return out;
}

std::int64_t durationMinutes(std::int64_t duration) { return duration / 60'000; }

DisplayEvent toDisplayEvent(const Event& event, const FixedZone& zone) {
  DisplayEvent d;
  d.id = event.id;
  d.name = event.name;
  d.type = event.type;
  d.startTime = event.startTime;
  d.duration = event.duration;
  d.dateStr = formatDate(event.startTime, zone);
  d.timeStr = formatTime(event.startTime, zone);
  d.durationMin = durationMinutes(event.duration);
  return d;
}

// Gives the earliest event only if the list is sorted by start. An event still running counts, up
// to and including the millisecond it ends.
std::string nextEventId(const std::vector<Event>& events, std::int64_t type, std::int64_t effectiveNow) {
  for (const Event& e : events) {
    if (e.type == type && saturatingAdd(e.startTime, e.duration) >= effectiveNow) {
      return e.id;
    }
  }
  return {};
}

}  // namespace vantreo
