#include "state/json_form.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "state/utf8.hpp"

namespace vantreo {

using nlohmann::json;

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

  // A record: each field of its list from the member of that key.
  template <typename Record>
  void read(const json& j, const std::string& path, Record& out) {
    object(j, path, Fields<Record>::name, [&](const json& o, const std::string& p) {
      forEachField(out, [&](const char* key, auto& value) { field(o, p, key, value); });
    });
  }

  template <typename Item>
  void read(const json& j, const std::string& path, std::vector<Item>& out) {
    if (j.is_null()) {
      return;
    }
    if (!j.is_array()) {
      return mismatch(j, path, (std::string("list of ") + Fields<Item>::name).c_str());
    }
    out.resize(j.size());
    for (std::size_t i = 0; i < j.size() && error; ++i) {
      read(j[i], path + "[" + std::to_string(i) + "]", out[i]);
    }
  }

  // A field that holds a record or a list: read from its member when there is one.
  template <typename T>
  void field(const json& obj, const std::string& prefix, const char* key, T& out) {
    if (const json* v = member(obj, key)) {
      read(*v, prefix + key, out);
    }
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
  // "-0" would read back as the integer 0; with a fraction it stays a negative zero.
  if (value == 0 && std::signbit(value)) {
    return "-0.0";
  }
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

// The text being written. Records are written as many short pieces, and each std::string
// append is a call with its own checks; here a piece is a bounds check and a copy.
class TextBuffer {
 public:
  explicit TextBuffer(std::size_t expectedSize) { sizeUnfilled(expectedSize); }

  char* room(std::size_t n) {
    if (n > text.size() - used) [[unlikely]] {
      grow(n);
    }
    char* at = text.data() + used;
    used += n;
    return at;
  }
  // Gives back what room() took beyond the bytes written.
  void giveBack(std::size_t n) { used -= n; }

  void put(char c) { *room(1) = c; }
  void put(std::string_view s) {
    if (!s.empty()) {
      std::memcpy(room(s.size()), s.data(), s.size());
    }
  }
  void putSpaces(std::size_t n) { std::memset(room(n), ' ', n); }

  std::string take() {
    text.resize(used);
    return std::move(text);
  }

 private:
  [[gnu::noinline]] void grow(std::size_t n) { sizeUnfilled(std::max(text.size() * 2, used + n)); }

  // Every byte is written before the text is taken, so the new room is not filled first.
  void sizeUnfilled(std::size_t size) {
    text.resize_and_overwrite(size, [](char*, std::size_t n) { return n; });
  }

  std::string text;
  std::size_t used = 0;
};

void putHex4(TextBuffer& out, unsigned value) {
  static constexpr char kHex[] = "0123456789abcdef";
  char* at = out.room(6);
  at[0] = '\\';
  at[1] = 'u';
  for (int k = 0; k < 4; ++k) {
    at[2 + k] = kHex[(value >> (12 - 4 * k)) & 0xF];
  }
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

void putString(TextBuffer& out, std::string_view s) {
  out.put('"');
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
      const std::size_t len = decodeUtf8(s.substr(i)).length;
      // U+2028 and U+2029 are escaped so the text is also safe inside a script.
      const bool lineSep = len == 3 && c == 0xE2 && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
                           (static_cast<unsigned char>(s[i + 2]) & 0xFE) == 0xA8;
      if (len != 0 && !lineSep) {
        i += len;
        continue;
      }
      out.put(s.substr(plain, i - plain));
      if (lineSep) {
        putHex4(out, 0x2028u + (static_cast<unsigned char>(s[i + 2]) & 1u));
        i += 3;
      } else {
        // Bytes that are not UTF-8 cannot stand in JSON; they become U+FFFD.
        putHex4(out, 0xFFFD);
        ++i;
      }
      plain = i;
      continue;
    }
    out.put(s.substr(plain, i - plain));
    switch (c) {
      case '"': out.put("\\\""); break;
      case '\\': out.put("\\\\"); break;
      case '\b': out.put("\\b"); break;
      case '\f': out.put("\\f"); break;
      case '\n': out.put("\\n"); break;
      case '\r': out.put("\\r"); break;
      case '\t': out.put("\\t"); break;
      default: putHex4(out, c);
    }
    ++i;
    plain = i;
  }
  out.put(s.substr(plain));
  out.put('"');
}

// Writes JSON text as it goes. Indented: members and items each on a line of their own, two
// spaces further in per level, an empty object or list as {} or []. Compact: no space or line
// break between tokens.
class Writer {
 public:
  Writer(JsonStyle style, std::size_t expectedSize) : out(expectedSize), indent(style == JsonStyle::Indented) {}

  Result<void> error;

  void beginObject() { open('{'); }
  void endObject() { close('}'); }
  void beginArray() { open('['); }
  void endArray() { close(']'); }

  // Keys are this program's own ASCII names and need no escapes.
  void key(std::string_view name) {
    newLine();
    char* at = out.room(name.size() + (indent ? 4 : 3));
    *at++ = '"';
    std::memcpy(at, name.data(), name.size());
    at += name.size();
    *at++ = '"';
    *at++ = ':';
    if (indent) {
      *at = ' ';
    }
  }
  void item() { newLine(); }

  void value(std::string_view text) { putString(out, text); }
  void value(bool flag) { out.put(flag ? std::string_view("true") : std::string_view("false")); }
  void value(std::int64_t number) {
    constexpr std::size_t kMost = 20;  // "-9223372036854775808"
    char* at = out.room(kMost);
    const auto [end, ec] = std::to_chars(at, at + kMost, number);
    out.giveBack(kMost - static_cast<std::size_t>(end - at));
  }
  void value(double number) {
    if (std::isnan(number)) {
      fail("unsupported value: NaN");
    } else if (std::isinf(number)) {
      fail(number > 0 ? "unsupported value: +Inf" : "unsupported value: -Inf");
    } else {
      out.put(formatFloat(number));
    }
  }
  void fail(std::string message) {
    if (error) {
      error = vantreo::fail(std::move(message));
    }
  }

  Result<std::string> finish() {
    if (!error) {
      return std::unexpected(error.error());
    }
    return out.take();
  }

 private:
  void open(char bracket) {
    out.put(bracket);
    depth += 2;
    first = true;
  }
  void close(char bracket) {
    depth -= 2;
    if (!first && indent) {
      out.put('\n');
      out.putSpaces(depth);
    }
    out.put(bracket);
    first = false;
  }
  void newLine() {
    if (!first) {
      out.put(',');
    }
    if (indent) {
      out.put('\n');
      out.putSpaces(depth);
    }
    first = false;
  }

  TextBuffer out;
  bool indent;
  std::size_t depth = 0;
  bool first = true;
};

// The records written straight from their field lists.
void write(Writer& w, const std::string& text) { w.value(std::string_view(text)); }
void write(Writer& w, std::int64_t number) { w.value(number); }
void write(Writer& w, double number) { w.value(number); }
void write(Writer& w, bool flag) { w.value(flag); }

template <typename T>
void write(Writer& w, const std::vector<T>& items);

template <typename Record>
void write(Writer& w, const Record& v) {
  w.beginObject();
  forEachWrittenField(v, [&](const char* key, const auto& value) {
    w.key(key);
    write(w, value);
  });
  w.endObject();
}

template <typename T>
void write(Writer& w, const std::vector<T>& items) {
  w.beginArray();
  for (const T& item : items) {
    w.item();
    write(w, item);
  }
  w.endArray();
}

// Room for the text up front: a logo alone can be most of it.
template <typename T>
Result<std::string> writeRecord(const T& value, JsonStyle style, std::size_t expectedSize) {
  Writer w(style, expectedSize);
  write(w, value);
  return w.finish();
}

constexpr std::size_t kEventRoom = 200;
constexpr std::size_t kSettingsRoom = 2048;

}  // namespace

Result<std::string> serialize(const AppState& value, JsonStyle style) {
  return writeRecord(value, style, value.settings.logoData.size() + value.events.size() * kEventRoom + kSettingsRoom);
}

Result<std::string> serialize(const EventPack& value, JsonStyle style) {
  return writeRecord(value, style, value.events.size() * kEventRoom + 64);
}

Result<std::string> serialize(const Settings& value, JsonStyle style) {
  return writeRecord(value, style, value.logoData.size() + kSettingsRoom);
}

Result<std::string> serialize(const CurrentState& value, JsonStyle style) {
  return writeRecord(value, style, value.settings.logoData.size() + value.events.size() * kEventRoom + kSettingsRoom);
}

Result<std::string> serialize(const DisplayEvent& value, JsonStyle style) {
  return writeRecord(value, style, kEventRoom);
}

std::string serialize(const std::vector<std::string>& texts, JsonStyle style) {
  std::size_t expectedSize = 2;
  for (const std::string& text : texts) {
    expectedSize += text.size() + 8;
  }
  Writer w(style, expectedSize);
  write(w, texts);
  return std::move(w.finish().value());
}

std::string jsonString(std::string_view text) {
  TextBuffer out(text.size() + 2);
  putString(out, text);
  return out.take();
}

}  // namespace vantreo
