#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The records of schedule and settings. Field order is the order of the JSON keys.
namespace vantreo {

// Event type codes.
inline constexpr std::int64_t kTrackEvent = 0;
inline constexpr std::int64_t kOrgaEvent = 1;

struct Event {
  std::string id;
  std::string name;
  std::int64_t startTime = 0;  // ms since the epoch, UTC
  std::int64_t duration = 0;   // ms
  std::int64_t type = 0;
  bool operator==(const Event&) const = default;
};

// An event with its texts formatted for the schedule's zone. Note that type comes third.
struct DisplayEvent {
  std::string id;
  std::string name;
  std::int64_t type = 0;
  std::int64_t startTime = 0;
  std::int64_t duration = 0;
  std::string dateStr;
  std::string timeStr;
  std::int64_t durationMin = 0;
  bool operator==(const DisplayEvent&) const = default;
};

struct ColorSettings {
  std::string background;
  std::string teamname;
  std::string clock;
  std::string nextName;
  std::string nextCountdown;
  std::string futureTrack;
  std::string futureOrga;
  std::string orgaBar;
  std::string separators;
  bool operator==(const ColorSettings&) const = default;
};

// Percent of the window height.
struct FontSizeSettings {
  double teamname = 0;
  double clock = 0;
  double nextName = 0;
  double nextCountdown = 0;
  double futureTrack = 0;
  double orgaBar = 0;
  bool operator==(const FontSizeSettings&) const = default;
};

struct HighlightRule {
  std::int64_t threshold = 0;  // whole minutes
  std::string color;           // empty marks the whole rule as missing
  bool flashing = false;
  double speed = 0;  // seconds per flash cycle
  bool operator==(const HighlightRule&) const = default;
};

struct HighlightSettings {
  HighlightRule trackWarning;
  HighlightRule trackUrgent;
  HighlightRule trackActive;
  HighlightRule orgaWarning;
  bool operator==(const HighlightSettings&) const = default;
};

struct Settings {
  std::int64_t offset = 0;  // ms, may be negative
  std::string teamname;
  std::string logoData;
  bool showLogo = false;
  ColorSettings colors;
  FontSizeSettings fontSizes;
  HighlightSettings highlights;
  bool operator==(const Settings&) const = default;
};

struct AppState {
  Settings settings;
  std::vector<Event> events;  // sorted by ascending startTime
  std::string timezone;
  bool operator==(const AppState&) const = default;
};

struct CurrentState {
  Settings settings;
  std::vector<DisplayEvent> events;
  std::string nextTrackId;
  std::string nextOrgaId;
  std::string timezone;
  bool operator==(const CurrentState&) const = default;
};

// The body of a named event configuration file.
struct EventPack {
  std::vector<Event> events;
  std::string timezone;
  bool operator==(const EventPack&) const = default;
};

}  // namespace vantreo
