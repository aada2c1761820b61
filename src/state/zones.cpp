#include "state/zones.hpp"

#include <charconv>

#include "platform/platform.hpp"
#include "state/time_math.hpp"

namespace vantreo {
namespace {

constexpr std::int64_t kMsPerDay = 86'400'000;

// Steps 2 to 5 of the label rule: "UTC", a sign, decimal digits, -12..14 hours.
bool parseHours(std::string_view label, std::int64_t& hours) {
  if (label.size() < 5 || label.substr(0, 3) != "UTC") {
    return false;
  }
  const char sign = label[3];
  if (sign != '+' && sign != '-') {
    return false;
  }
  const std::string_view digits = label.substr(4);
  std::uint64_t magnitude = 0;
  const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
  if (ec != std::errc{} || ptr != digits.data() + digits.size()) {
    return false;
  }
  if (magnitude > 14) {
    return false;
  }
  hours = sign == '-' ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
  return hours >= -12 && hours <= 14;
}

void appendTwoDigits(std::string& out, int value) {
  out += static_cast<char>('0' + value / 10);
  out += static_cast<char>('0' + value % 10);
}

}  // namespace

FixedZone parseUtcOffset(std::string_view label) {
  std::int64_t hours = 0;
  if (!parseHours(label, hours)) {
    return FixedZone{};
  }
  return FixedZone{std::string(label), static_cast<std::int32_t>(hours * 3600)};
}

bool isValidTimezone(std::string_view label) {
  std::int64_t hours = 0;
  return label == "UTC" || parseHours(label, hours);
}

std::string offsetLabel(std::int64_t hours) {
  if (hours == 0) {
    return "UTC";
  }
  return (hours > 0 ? "UTC+" : "UTC") + std::to_string(hours);
}

std::string systemUtcOffset() {
  const auto offset = platform::utcOffsetSeconds();
  if (!offset) {
    return "UTC";
  }
  // Integer division truncates toward zero: -3:30 gives -3, -0:30 gives 0.
  return offsetLabel(*offset / 3600);
}

std::vector<std::string> availableTimezones() {
  std::vector<std::string> labels;
  labels.reserve(27);
  for (std::int64_t hours = -12; hours <= 14; ++hours) {
    labels.push_back(offsetLabel(hours));
  }
  return labels;
}

CivilTime civilTime(std::int64_t ms, const FixedZone& zone) {
  // Split before adding the offset, so no value near the ends of int64 can overflow.
  std::int64_t days = floorDiv(ms, kMsPerDay);
  std::int64_t msOfDay = floorMod(ms, kMsPerDay) + static_cast<std::int64_t>(zone.offsetSeconds) * 1000;
  if (msOfDay < 0) {
    --days;
    msOfDay += kMsPerDay;
  } else if (msOfDay >= kMsPerDay) {
    ++days;
    msOfDay -= kMsPerDay;
  }

  // Days to proleptic Gregorian date (H. Hinnant's civil_from_days).
  const std::int64_t z = days + 719468;
  const std::int64_t era = floorDiv(z, 146097);
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const std::int64_t m = mp < 10 ? mp + 3 : mp - 9;

  CivilTime t;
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
  d.plannedStart = event.plannedStart;
  return d;
}

std::string nextEventId(const std::vector<Event>& events, std::int64_t type, std::int64_t effectiveNow) {
  for (const Event& e : events) {
    if (e.type == type && saturatingAdd(e.startTime, e.duration) >= effectiveNow) {
      return e.id;
    }
  }
  return {};
}

}  // namespace vantreo
