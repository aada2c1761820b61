#pragma once

#include <cstdint>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

// The records of schedule and settings. Each record's field list below it names its JSON keys
// in the order they are written; the reader, the writer and the defaults all go by these lists.
namespace vantreo {

// One JSON member of a record: its key and the record's field that holds it.
template <typename Record, typename T>
struct Field {
  const char* key;
  T Record::*member;
  // False for a key added to a record after its files were out in the world: it is left out
  // while it holds its empty value, so a file that never used it is written as before.
  bool writtenWhenEmpty = true;
};

template <typename Record, typename T>
constexpr Field<Record, T> field(const char* key, T Record::*member) {
  return {key, member};
}

template <typename Record, typename T>
constexpr Field<Record, T> laterField(const char* key, T Record::*member) {
  return {key, member, false};
}

// Specialised for each record: its name in messages and its field list.
template <typename Record>
struct Fields;

// Calls f(key, field) for each field of the record, in list order.
template <typename Record, typename F>
constexpr void forEachField(Record& record, F&& f) {
  std::apply([&](const auto&... each) { (f(each.key, record.*each.member), ...); },
             Fields<std::remove_const_t<Record>>::list);
}

// Calls f(key, field) for each field the written form holds, in list order.
template <typename Record, typename F>
constexpr void forEachWrittenField(const Record& record, F&& f) {
  const auto one = [&](const auto& each) {
    const auto& value = record.*each.member;
    if (each.writtenWhenEmpty || !(value == std::remove_cvref_t<decltype(value)>{})) {
      f(each.key, value);
    }
  };
  std::apply([&](const auto&... each) { (one(each), ...); }, Fields<Record>::list);
}

// Calls f(field, otherField) for each field of two records of one type, in list order.
template <typename Record, typename F>
constexpr void forEachFieldPair(Record& record, const Record& other, F&& f) {
  std::apply([&](const auto&... each) { (f(record.*each.member, other.*each.member), ...); },
             Fields<Record>::list);
}

// Event type codes.
inline constexpr std::int64_t kTrackEvent = 0;
inline constexpr std::int64_t kOrgaEvent = 1;

struct Event {
  std::string id;
  std::string name;
  std::int64_t startTime = 0;  // ms since the epoch, UTC
  std::int64_t duration = 0;   // ms
  std::int64_t type = 0;
  std::int64_t plannedStart = 0;  // the start before its first shift; 0 when never shifted
  bool operator==(const Event&) const = default;
};

template <>
struct Fields<Event> {
  static constexpr const char* name = "Event";
  static constexpr std::tuple list{
      field("id", &Event::id),
      field("name", &Event::name),
      field("startTime", &Event::startTime),
      field("duration", &Event::duration),
      field("type", &Event::type),
      laterField("plannedStart", &Event::plannedStart),
  };
};

// Moves an event to another start, remembering the start it had before its first move as its
// plan; an event moved back onto its plan has none.
inline void moveEventStart(Event& e, std::int64_t start) {
  if (e.plannedStart == 0) e.plannedStart = e.startTime;
  e.startTime = start;
  if (e.startTime == e.plannedStart) e.plannedStart = 0;
}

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
  std::int64_t plannedStart = 0;
  bool operator==(const DisplayEvent&) const = default;
};

template <>
struct Fields<DisplayEvent> {
  static constexpr const char* name = "DisplayEvent";
  static constexpr std::tuple list{
      field("id", &DisplayEvent::id),
      field("name", &DisplayEvent::name),
      field("type", &DisplayEvent::type),
      field("startTime", &DisplayEvent::startTime),
      field("duration", &DisplayEvent::duration),
      field("dateStr", &DisplayEvent::dateStr),
      field("timeStr", &DisplayEvent::timeStr),
      field("durationMin", &DisplayEvent::durationMin),
      field("plannedStart", &DisplayEvent::plannedStart),
  };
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

template <>
struct Fields<ColorSettings> {
  static constexpr const char* name = "ColorSettings";
  static constexpr std::tuple list{
      field("background", &ColorSettings::background),
      field("teamname", &ColorSettings::teamname),
      field("clock", &ColorSettings::clock),
      field("nextName", &ColorSettings::nextName),
      field("nextCountdown", &ColorSettings::nextCountdown),
      field("futureTrack", &ColorSettings::futureTrack),
      field("futureOrga", &ColorSettings::futureOrga),
      field("orgaBar", &ColorSettings::orgaBar),
      field("separators", &ColorSettings::separators),
  };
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

template <>
struct Fields<FontSizeSettings> {
  static constexpr const char* name = "FontSizeSettings";
  static constexpr std::tuple list{
      field("teamname", &FontSizeSettings::teamname),
      field("clock", &FontSizeSettings::clock),
      field("nextName", &FontSizeSettings::nextName),
      field("nextCountdown", &FontSizeSettings::nextCountdown),
      field("futureTrack", &FontSizeSettings::futureTrack),
      field("orgaBar", &FontSizeSettings::orgaBar),
  };
};

struct HighlightRule {
  std::int64_t threshold = 0;  // whole minutes
  std::string color;           // empty marks the whole rule as missing
  bool flashing = false;
  double speed = 0;  // seconds per flash cycle
  bool operator==(const HighlightRule&) const = default;
};

template <>
struct Fields<HighlightRule> {
  static constexpr const char* name = "HighlightRule";
  static constexpr std::tuple list{
      field("threshold", &HighlightRule::threshold),
      field("color", &HighlightRule::color),
      field("flashing", &HighlightRule::flashing),
      field("speed", &HighlightRule::speed),
  };
};

struct HighlightSettings {
  HighlightRule trackWarning;
  HighlightRule trackUrgent;
  HighlightRule trackActive;
  HighlightRule orgaWarning;
  bool operator==(const HighlightSettings&) const = default;
};

template <>
struct Fields<HighlightSettings> {
  static constexpr const char* name = "HighlightSettings";
  static constexpr std::tuple list{
      field("trackWarning", &HighlightSettings::trackWarning),
      field("trackUrgent", &HighlightSettings::trackUrgent),
      field("trackActive", &HighlightSettings::trackActive),
      field("orgaWarning", &HighlightSettings::orgaWarning),
  };
};

struct Settings {
  std::int64_t offset = 0;  // ms, may be negative
  std::string teamname;
  std::string logoData;
  bool showLogo = false;
  ColorSettings colors;
  FontSizeSettings fontSizes;
  HighlightSettings highlights;
  // What the page's clock shows: "schedule" the time in the schedule's zone; anything else (empty
  // when never set, "computer" when chosen) the computer's own time.
  std::string clockShows;
  bool operator==(const Settings&) const = default;
};

template <>
struct Fields<Settings> {
  static constexpr const char* name = "Settings";
  static constexpr std::tuple list{
      field("offset", &Settings::offset),
      field("teamname", &Settings::teamname),
      field("logoData", &Settings::logoData),
      field("showLogo", &Settings::showLogo),
      field("colors", &Settings::colors),
      field("fontSizes", &Settings::fontSizes),
      field("highlights", &Settings::highlights),
      laterField("clockShows", &Settings::clockShows),
  };
};

struct AppState {
  Settings settings;
  std::vector<Event> events;  // sorted by ascending startTime
  std::string timezone;
  // The computer's time (ms since the epoch, without the offset) when the red flag came out; 0 when none.
  std::int64_t redFlagSince = 0;
  // The line shown across every board until cleared; messageSince is when it was set (as redFlagSince).
  std::string message{};
  bool messageFlash = false;
  std::int64_t messageSince = 0;
  bool operator==(const AppState&) const = default;
};

template <>
struct Fields<AppState> {
  static constexpr const char* name = "AppState";
  static constexpr std::tuple list{
      field("settings", &AppState::settings),
      field("events", &AppState::events),
      field("timezone", &AppState::timezone),
      laterField("redFlagSince", &AppState::redFlagSince),
      laterField("message", &AppState::message),
      laterField("messageFlash", &AppState::messageFlash),
      laterField("messageSince", &AppState::messageSince),
  };
};

struct CurrentState {
  Settings settings;
  std::vector<DisplayEvent> events;
  std::string nextTrackId;
  std::string nextOrgaId;
  std::string timezone;
  std::int64_t redFlagSince = 0;
  std::string message{};
  bool messageFlash = false;
  std::int64_t messageSince = 0;
  bool operator==(const CurrentState&) const = default;
};

template <>
struct Fields<CurrentState> {
  static constexpr const char* name = "CurrentState";
  static constexpr std::tuple list{
      field("settings", &CurrentState::settings),
      field("events", &CurrentState::events),
      field("nextTrackId", &CurrentState::nextTrackId),
      field("nextOrgaId", &CurrentState::nextOrgaId),
      field("timezone", &CurrentState::timezone),
      field("redFlagSince", &CurrentState::redFlagSince),
      field("message", &CurrentState::message),
      field("messageFlash", &CurrentState::messageFlash),
      field("messageSince", &CurrentState::messageSince),
  };
};

// The body of a named event configuration file.
struct EventPack {
  std::vector<Event> events;
  std::string timezone;
  bool operator==(const EventPack&) const = default;
};

template <>
struct Fields<EventPack> {
  static constexpr const char* name = "EventPack";
  static constexpr std::tuple list{
      field("events", &EventPack::events),
      field("timezone", &EventPack::timezone),
  };
};

}  // namespace vantreo
