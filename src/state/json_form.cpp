#include "state/json_form.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace vantreo {

using nlohmann::json;
using nlohmann::ordered_json;

// ---- Values in record order ----

ordered_json toJson(const Event& v) {
  ordered_json j = ordered_json::object();
  j["id"] = v.id;
  j["name"] = v.name;
  j["startTime"] = v.startTime;
  j["duration"] = v.duration;
  j["type"] = v.type;
  return j;
}

ordered_json toJson(const DisplayEvent& v) {
  ordered_json j = ordered_json::object();
  j["id"] = v.id;
  j["name"] = v.name;
  j["type"] = v.type;
  j["startTime"] = v.startTime;
  j["duration"] = v.duration;
  j["dateStr"] = v.dateStr;
  j["timeStr"] = v.timeStr;
  j["durationMin"] = v.durationMin;
  return j;
}

ordered_json toJson(const ColorSettings& v) {
  ordered_json j = ordered_json::object();
  j["background"] = v.background;
  j["teamname"] = v.teamname;
  j["clock"] = v.clock;
  j["nextName"] = v.nextName;
  j["nextCountdown"] = v.nextCountdown;
  j["futureTrack"] = v.futureTrack;
  j["futureOrga"] = v.futureOrga;
  j["orgaBar"] = v.orgaBar;
  j["separators"] = v.separators;
  return j;
}

ordered_json toJson(const FontSizeSettings& v) {
  ordered_json j = ordered_json::object();
  j["teamname"] = v.teamname;
  j["clock"] = v.clock;
  j["nextName"] = v.nextName;
  j["nextCountdown"] = v.nextCountdown;
  j["futureTrack"] = v.futureTrack;
  j["orgaBar"] = v.orgaBar;
  return j;
}

ordered_json toJson(const HighlightRule& v) {
  ordered_json j = ordered_json::object();
  j["threshold"] = v.threshold;
  j["color"] = v.color;
  j["flashing"] = v.flashing;
  j["speed"] = v.speed;
  return j;
}

ordered_json toJson(const HighlightSettings& v) {
  ordered_json j = ordered_json::object();
  j["trackWarning"] = toJson(v.trackWarning);
  j["trackUrgent"] = toJson(v.trackUrgent);
  j["trackActive"] = toJson(v.trackActive);
  j["orgaWarning"] = toJson(v.orgaWarning);
  return j;
}

ordered_json toJson(const Settings& v) {
  ordered_json j = ordered_json::object();
  j["offset"] = v.offset;
  j["teamname"] = v.teamname;
  j["logoData"] = v.logoData;
  j["showLogo"] = v.showLogo;
  j["colors"] = toJson(v.colors);
  j["fontSizes"] = toJson(v.fontSizes);
  j["highlights"] = toJson(v.highlights);
  return j;
}

namespace {
template <typename T>
ordered_json listJson(const std::vector<T>& items) {
  ordered_json list = ordered_json::array();
  for (const T& item : items) {
    list.push_back(toJson(item));
  }
  return list;
}
}  // namespace

ordered_json toJson(const AppState& v) {
  ordered_json j = ordered_json::object();
  j["settings"] = toJson(v.settings);
  j["events"] = listJson(v.events);
  j["timezone"] = v.timezone;
  return j;
}

ordered_json toJson(const CurrentState& v) {
  ordered_json j = ordered_json::object();
  j["settings"] = toJson(v.settings);
  j["events"] = listJson(v.events);
  j["nextTrackId"] = v.nextTrackId;
  j["nextOrgaId"] = v.nextOrgaId;
  j["timezone"] = v.timezone;
  return j;
}

ordered_json toJson(const EventPack& v) {
  ordered_json j = ordered_json::object();
  j["events"] = listJson(v.events);
  j["timezone"] = v.timezone;
  return j;
}

// ---- Strict reading ----

namespace {

std::string kindOf(const json& j) {
  switch (j.type()) {
    case json::value_t::object: return "object";
    case json::value_t::array: return "array";
    case json::value_t::string: return "string";
    case json::value_t::boolean: return "bool";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
    case json::value_t::number_float: return "number " + j.dump();
    default: return "value";
  }
}

// Walks a JSON value into a record, remembering where it is for the message.
class Reader {
 public:
  Result<void> error;

  void mismatch(const json& j, const std::string& path, const char* want) {
    if (!error) {
      return;
    }
    std::string msg = "cannot read " + kindOf(j) + " as " + want;
    if (!path.empty()) {
      msg += " at " + path;
    }
    error = fail(std::move(msg));
  }

  // Calls f(member, path) for each known key present and not null. False when j is no object.
  template <typename F>
  bool object(const json& j, const std::string& path, const char* want, F&& f) {
    if (j.is_null()) {
      return true;
    }
    if (!j.is_object()) {
      mismatch(j, path, want);
      return false;
    }
    f(j, path.empty() ? path : path + ".");
    return static_cast<bool>(error);
  }

  void field(const json& obj, const std::string& prefix, const char* key, std::string& out) {
    const json* v = member(obj, key);
    if (v == nullptr) {
      return;
    }
    if (!v->is_string()) {
      return mismatch(*v, prefix + key, "string");
    }
    out = v->get_ref<const std::string&>();
  }

  void field(const json& obj, const std::string& prefix, const char* key, std::int64_t& out) {
    const json* v = member(obj, key);
    if (v == nullptr) {
      return;
    }
    if (v->is_number_unsigned()) {
      const auto u = v->get<std::uint64_t>();
      if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return mismatch(*v, prefix + key, "int64");
      }
      out = static_cast<std::int64_t>(u);
    } else if (v->is_number_integer()) {
      out = v->get<std::int64_t>();
    } else {
      mismatch(*v, prefix + key, "int64");
    }
  }

  void field(const json& obj, const std::string& prefix, const char* key, double& out) {
    const json* v = member(obj, key);
    if (v == nullptr) {
      return;
    }
    if (!v->is_number()) {
      return mismatch(*v, prefix + key, "float64");
    }
    const double d = v->get<double>();
    if (!std::isfinite(d)) {
      return mismatch(*v, prefix + key, "float64");
    }
    out = d;
  }

  void field(const json& obj, const std::string& prefix, const char* key, bool& out) {
    const json* v = member(obj, key);
    if (v == nullptr) {
      return;
    }
    if (!v->is_boolean()) {
      return mismatch(*v, prefix + key, "bool");
    }
    out = v->get<bool>();
  }

  void read(const json& j, const std::string& path, Event& out) {
    object(j, path, "Event", [&](const json& o, const std::string& p) {
      field(o, p, "id", out.id);
      field(o, p, "name", out.name);
      field(o, p, "startTime", out.startTime);
      field(o, p, "duration", out.duration);
      field(o, p, "type", out.type);
    });
  }

  void read(const json& j, const std::string& path, std::vector<Event>& out) {
    if (j.is_null()) {
      return;
    }
    if (!j.is_array()) {
      return mismatch(j, path, "list of Event");
    }
    out.resize(j.size());
    for (std::size_t i = 0; i < j.size() && error; ++i) {
      read(j[i], path + "[" + std::to_string(i) + "]", out[i]);
    }
  }

  void read(const json& j, const std::string& path, HighlightRule& out) {
    object(j, path, "HighlightRule", [&](const json& o, const std::string& p) {
      field(o, p, "threshold", out.threshold);
      field(o, p, "color", out.color);
      field(o, p, "flashing", out.flashing);
      field(o, p, "speed", out.speed);
    });
  }

  void read(const json& j, const std::string& path, Settings& out) {
    object(j, path, "Settings", [&](const json& o, const std::string& p) {
      field(o, p, "offset", out.offset);
      field(o, p, "teamname", out.teamname);
      field(o, p, "logoData", out.logoData);
      field(o, p, "showLogo", out.showLogo);
      if (const json* c = member(o, "colors")) {
        ColorSettings& cs = out.colors;
        object(*c, p + "colors", "ColorSettings", [&](const json& co, const std::string& cp) {
          field(co, cp, "background", cs.background);
          field(co, cp, "teamname", cs.teamname);
          field(co, cp, "clock", cs.clock);
          field(co, cp, "nextName", cs.nextName);
          field(co, cp, "nextCountdown", cs.nextCountdown);
          field(co, cp, "futureTrack", cs.futureTrack);
          field(co, cp, "futureOrga", cs.futureOrga);
          field(co, cp, "orgaBar", cs.orgaBar);
          field(co, cp, "separators", cs.separators);
        });
      }
      if (const json* f = member(o, "fontSizes")) {
        FontSizeSettings& fs = out.fontSizes;
        object(*f, p + "fontSizes", "FontSizeSettings", [&](const json& fo, const std::string& fp) {
          field(fo, fp, "teamname", fs.teamname);
          field(fo, fp, "clock", fs.clock);
          field(fo, fp, "nextName", fs.nextName);
          field(fo, fp, "nextCountdown", fs.nextCountdown);
          field(fo, fp, "futureTrack", fs.futureTrack);
          field(fo, fp, "orgaBar", fs.orgaBar);
        });
      }
      if (const json* h = member(o, "highlights")) {
        HighlightSettings& hs = out.highlights;
        object(*h, p + "highlights", "HighlightSettings", [&](const json& ho, const std::string& hp) {
          if (const json* r = member(ho, "trackWarning")) read(*r, hp + "trackWarning", hs.trackWarning);
          if (const json* r = member(ho, "trackUrgent")) read(*r, hp + "trackUrgent", hs.trackUrgent);
          if (const json* r = member(ho, "trackActive")) read(*r, hp + "trackActive", hs.trackActive);
          if (const json* r = member(ho, "orgaWarning")) read(*r, hp + "orgaWarning", hs.orgaWarning);
        });
      }
    });
  }

  void read(const json& j, const std::string& path, AppState& out) {
    object(j, path, "AppState", [&](const json& o, const std::string& p) {
      if (const json* s = member(o, "settings")) read(*s, p + "settings", out.settings);
      if (const json* e = member(o, "events")) read(*e, p + "events", out.events);
      field(o, p, "timezone", out.timezone);
    });
  }

  void read(const json& j, const std::string& path, EventPack& out) {
    object(j, path, "EventPack", [&](const json& o, const std::string& p) {
      if (const json* e = member(o, "events")) read(*e, p + "events", out.events);
      field(o, p, "timezone", out.timezone);
    });
  }

 private:
  // The member of that key, or null when it is absent or JSON null (both leave the field as it is).
  const json* member(const json& obj, const char* key) {
    if (!error) {
      return nullptr;
    }
    const auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) {
      return nullptr;
    }
    return &*it;
  }
};

template <typename T>
Result<T> readRecord(const json& j) {
  Reader reader;
  T out{};
  reader.read(j, "", out);
  if (!reader.error) {
    return std::unexpected(reader.error.error());
  }
  return out;
}

template <typename T>
Result<T> parseRecord(std::string_view text) {
  auto j = parseJsonText(text);
  if (!j) {
    return std::unexpected(j.error());
  }
  return readRecord<T>(*j);
}

}  // namespace

Result<Event> eventFromJson(const json& value) { return readRecord<Event>(value); }
Result<Settings> settingsFromJson(const json& value) { return readRecord<Settings>(value); }
Result<AppState> appStateFromJson(const json& value) { return readRecord<AppState>(value); }
Result<EventPack> eventPackFromJson(const json& value) { return readRecord<EventPack>(value); }

Result<json> parseJsonText(std::string_view text) {
  try {
    return json::parse(text);
  } catch (const json::exception& e) {
    // Drop the library's "[json.exception.parse_error.101] " prefix.
    std::string msg = e.what();
    if (!msg.empty() && msg[0] == '[') {
      if (const auto close = msg.find("] "); close != std::string::npos) {
        msg.erase(0, close + 2);
      }
    }
    return fail(std::move(msg));
  }
}

Result<AppState> parseAppState(std::string_view text) { return parseRecord<AppState>(text); }
Result<EventPack> parseEventPack(std::string_view text) { return parseRecord<EventPack>(text); }
Result<Settings> parseSettings(std::string_view text) { return parseRecord<Settings>(text); }

// ---- The written form ----

std::string formatFloat(double value) {
  // As Go's encoding/json: plain decimals, exponent form only for very large or small magnitudes.
  const double magnitude = std::fabs(value);
  const bool exponent = magnitude != 0 && (magnitude < 1e-6 || magnitude >= 1e21);
  char buf[64];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value,
                                       exponent ? std::chars_format::scientific : std::chars_format::fixed);
  std::string out(buf, ec == std::errc{} ? end : buf);
  if (exponent) {
    // "1e-07" becomes "1e-7".
    const std::size_t n = out.size();
    if (n >= 4 && out[n - 4] == 'e' && out[n - 3] == '-' && out[n - 2] == '0') {
      out.erase(n - 2, 1);
    }
  }
  return out;
}

namespace {

void appendHex4(std::string& out, unsigned value) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) {
    out += kHex[(value >> shift) & 0xF];
  }
}

// Length of a well-formed UTF-8 sequence at s[i], 0 when it is ill-formed.
std::size_t utf8Length(std::string_view s, std::size_t i) {
  auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  auto cont = [&](std::size_t k, unsigned char lo = 0x80, unsigned char hi = 0xBF) {
    return k < s.size() && b(k) >= lo && b(k) <= hi;
  };
  const unsigned char c = b(i);
  if (c >= 0xC2 && c <= 0xDF) return cont(i + 1) ? 2 : 0;
  if (c == 0xE0) return cont(i + 1, 0xA0) && cont(i + 2) ? 3 : 0;
  if (c == 0xED) return cont(i + 1, 0x80, 0x9F) && cont(i + 2) ? 3 : 0;
  if (c >= 0xE1 && c <= 0xEF) return cont(i + 1) && cont(i + 2) ? 3 : 0;
  if (c == 0xF0) return cont(i + 1, 0x90) && cont(i + 2) && cont(i + 3) ? 4 : 0;
  if (c >= 0xF1 && c <= 0xF3) return cont(i + 1) && cont(i + 2) && cont(i + 3) ? 4 : 0;
  if (c == 0xF4) return cont(i + 1, 0x80, 0x8F) && cont(i + 2) && cont(i + 3) ? 4 : 0;
  return 0;
}

// True when none of the eight bytes needs a second look: no control character, no quote,
// no backslash, nothing outside ASCII. A logo's data address is all such bytes.
bool plainWord(const char* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  constexpr std::uint64_t ones = 0x0101010101010101ull;
  constexpr std::uint64_t highs = 0x8080808080808080ull;
  const auto hasZero = [&](std::uint64_t x) { return (x - ones) & ~x & highs; };
  const std::uint64_t below20 = (v - 0x20 * ones) & ~v & highs;
  return ((v & highs) | below20 | hasZero(v ^ ('"' * ones)) | hasZero(v ^ ('\\' * ones))) == 0;
}

void appendString(std::string& out, std::string_view s) {
  out += '"';
  std::size_t plain = 0;  // start of the run of bytes copied as they are
  std::size_t i = 0;
  while (i < s.size()) {
    while (i + 8 <= s.size() && plainWord(s.data() + i)) {
      i += 8;
    }
    if (i >= s.size()) {
      break;
    }
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c < 0x80 && c != '"' && c != '\\') {
      ++i;
      continue;
    }
    if (c >= 0x80) {
      const std::size_t len = utf8Length(s, i);
      // U+2028 and U+2029 are escaped so the text is also safe inside a script.
      const bool lineSep = len == 3 && c == 0xE2 && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
                           (static_cast<unsigned char>(s[i + 2]) & 0xFE) == 0xA8;
      if (len != 0 && !lineSep) {
        i += len;
        continue;
      }
      out.append(s.substr(plain, i - plain));
      if (lineSep) {
        appendHex4(out, 0x2028u + (static_cast<unsigned char>(s[i + 2]) & 1u));
        i += 3;
      } else {
        // Bytes that are not UTF-8 cannot stand in JSON; they become U+FFFD.
        appendHex4(out, 0xFFFD);
        ++i;
      }
      plain = i;
      continue;
    }
    out.append(s.substr(plain, i - plain));
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: appendHex4(out, c);
    }
    ++i;
    plain = i;
  }
  out.append(s.substr(plain));
  out += '"';
}

// Writes the two-space indented form as it goes: members and items each on a line of their
// own, an empty object or list as {} or [].
class Writer {
 public:
  std::string out;
  Result<void> error;

  void beginObject() { open('{'); }
  void endObject() { close('}'); }
  void beginArray() { open('['); }
  void endArray() { close(']'); }

  void key(std::string_view name) {
    newLine();
    appendString(out, name);
    out += ": ";
  }
  void item() { newLine(); }

  void value(std::string_view text) {
    appendString(out, text);
    first = false;
  }
  void value(bool flag) {
    out += flag ? "true" : "false";
    first = false;
  }
  void value(std::int64_t number) {
    out += std::to_string(number);
    first = false;
  }
  void value(std::uint64_t number) {
    out += std::to_string(number);
    first = false;
  }
  void value(double number) {
    if (std::isnan(number)) {
      fail("unsupported value: NaN");
    } else if (std::isinf(number)) {
      fail(number > 0 ? "unsupported value: +Inf" : "unsupported value: -Inf");
    } else {
      out += formatFloat(number);
    }
    first = false;
  }
  void null() {
    out += "null";
    first = false;
  }
  void fail(std::string message) {
    if (error) {
      error = vantreo::fail(std::move(message));
    }
  }

  template <typename T>
  void member(std::string_view name, const T& v) {
    key(name);
    value(v);
  }
  void member(std::string_view name, const std::string& v) {
    key(name);
    value(std::string_view(v));
  }

 private:
  void open(char bracket) {
    out += bracket;
    depth += 2;
    first = true;
  }
  void close(char bracket) {
    depth -= 2;
    if (!first) {
      out += '\n';
      out.append(depth, ' ');
    }
    out += bracket;
    first = false;
  }
  void newLine() {
    out += first ? "\n" : ",\n";
    out.append(depth, ' ');
    first = false;
  }

  std::size_t depth = 0;
  bool first = true;
};

void writeValue(Writer& w, const ordered_json& j) {
  switch (j.type()) {
    case ordered_json::value_t::object:
      w.beginObject();
      for (auto it = j.begin(); it != j.end(); ++it) {
        w.key(it.key());
        writeValue(w, it.value());
      }
      w.endObject();
      return;
    case ordered_json::value_t::array:
      w.beginArray();
      for (const auto& item : j) {
        w.item();
        writeValue(w, item);
      }
      w.endArray();
      return;
    case ordered_json::value_t::string: return w.value(std::string_view(j.get_ref<const std::string&>()));
    case ordered_json::value_t::boolean: return w.value(j.get<bool>());
    case ordered_json::value_t::number_integer: return w.value(j.get<std::int64_t>());
    case ordered_json::value_t::number_unsigned: return w.value(j.get<std::uint64_t>());
    case ordered_json::value_t::number_float: return w.value(j.get<double>());
    case ordered_json::value_t::null: return w.null();
    default: return w.fail("unsupported value: binary");
  }
}

// The records written straight from their fields, in the order of toJson.
void write(Writer& w, const Event& v) {
  w.beginObject();
  w.member("id", v.id);
  w.member("name", v.name);
  w.member("startTime", v.startTime);
  w.member("duration", v.duration);
  w.member("type", v.type);
  w.endObject();
}

void write(Writer& w, const std::vector<Event>& events) {
  w.beginArray();
  for (const Event& e : events) {
    w.item();
    write(w, e);
  }
  w.endArray();
}

void write(Writer& w, const HighlightRule& v) {
  w.beginObject();
  w.member("threshold", v.threshold);
  w.member("color", v.color);
  w.member("flashing", v.flashing);
  w.member("speed", v.speed);
  w.endObject();
}

void write(Writer& w, const Settings& v) {
  w.beginObject();
  w.member("offset", v.offset);
  w.member("teamname", v.teamname);
  w.member("logoData", v.logoData);
  w.member("showLogo", v.showLogo);
  w.key("colors");
  w.beginObject();
  const ColorSettings& c = v.colors;
  w.member("background", c.background);
  w.member("teamname", c.teamname);
  w.member("clock", c.clock);
  w.member("nextName", c.nextName);
  w.member("nextCountdown", c.nextCountdown);
  w.member("futureTrack", c.futureTrack);
  w.member("futureOrga", c.futureOrga);
  w.member("orgaBar", c.orgaBar);
  w.member("separators", c.separators);
  w.endObject();
  w.key("fontSizes");
  w.beginObject();
  const FontSizeSettings& f = v.fontSizes;
  w.member("teamname", f.teamname);
  w.member("clock", f.clock);
  w.member("nextName", f.nextName);
  w.member("nextCountdown", f.nextCountdown);
  w.member("futureTrack", f.futureTrack);
  w.member("orgaBar", f.orgaBar);
  w.endObject();
  w.key("highlights");
  w.beginObject();
  w.key("trackWarning");
  write(w, v.highlights.trackWarning);
  w.key("trackUrgent");
  write(w, v.highlights.trackUrgent);
  w.key("trackActive");
  write(w, v.highlights.trackActive);
  w.key("orgaWarning");
  write(w, v.highlights.orgaWarning);
  w.endObject();
  w.endObject();
}

Result<std::string> finish(Writer& w) {
  if (!w.error) {
    return std::unexpected(w.error.error());
  }
  return std::move(w.out);
}

}  // namespace

Result<std::string> writeJson(const ordered_json& value) {
  Writer w;
  writeValue(w, value);
  return finish(w);
}

Result<std::string> serialize(const AppState& value) {
  Writer w;
  w.out.reserve(value.settings.logoData.size() + value.events.size() * 160 + 2048);
  w.beginObject();
  w.key("settings");
  write(w, value.settings);
  w.key("events");
  write(w, value.events);
  w.member("timezone", value.timezone);
  w.endObject();
  return finish(w);
}

Result<std::string> serialize(const EventPack& value) {
  Writer w;
  w.beginObject();
  w.key("events");
  write(w, value.events);
  w.member("timezone", value.timezone);
  w.endObject();
  return finish(w);
}

Result<std::string> serialize(const Settings& value) {
  Writer w;
  w.out.reserve(value.logoData.size() + 2048);
  write(w, value);
  return finish(w);
}

}  // namespace vantreo
