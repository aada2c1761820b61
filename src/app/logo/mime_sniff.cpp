/*
 * Determines the media type of content from its leading bytes alone. sniffMediaType cuts the
 * content to sniffLength and tries tables of byte patterns in a fixed order, with separate checks
 * for MP4, WebM and MP3, whose signatures a plain pattern cannot express; the first hit wins. If
 * nothing matches, a binary control byte makes it application/octet-stream, and otherwise it is
 * plain text, so the result is never empty. The types are views of string literals and outlive the
 * input.
 */
#include "app/logo/mime_sniff.hpp"

#include <array>
#include <cstdint>

namespace vantreo {

using namespace std::string_view_literals;

namespace {

std::uint8_t byteAt(std::string_view data, std::size_t i) { return static_cast<std::uint8_t>(data[i]); }

bool isWhitespaceByte(std::uint8_t b) { return b == 0x09 || b == 0x0A || b == 0x0C || b == 0x0D || b == 0x20; }

// Tab, line feed, form feed, carriage return and escape (0x1B) are left out, so text with terminal
// colour codes still counts as text.
bool isBinaryDataByte(std::uint8_t b) {
  return b <= 0x08 || b == 0x0B || (b >= 0x0E && b <= 0x1A) || (b >= 0x1C && b <= 0x1F);
}

// A mask, where given, is as long as the pattern's bytes, and those are zero wherever the mask is,
// since the input is masked before it is compared.
struct Pattern {
  std::string_view bytes;
  // Bytes of the mask; empty means every bit counts.
  std::string_view mask;
  std::string_view type;
  bool skipWhitespace = false;
  // HTML tag patterns must be followed by a space or ">".
  bool tagTerminated = false;
  // ASCII letters of the pattern match either case.
  bool ignoreCase = false;
};

bool matches(std::string_view input, const Pattern& pattern) {
  if (input.size() < pattern.bytes.size()) return false;
  std::size_t s = 0;
  if (pattern.skipWhitespace) {
    while (s < input.size() && isWhitespaceByte(byteAt(input, s))) ++s;
  }
  // Skipped white space may have used up input that the size check above counted, hence the bound
  // inside the loop.
  for (std::size_t p = 0; p < pattern.bytes.size(); ++p, ++s) {
    if (s >= input.size()) return false;
    const std::uint8_t want = byteAt(pattern.bytes, p);
    std::uint8_t mask = pattern.mask.empty() ? 0xFF : byteAt(pattern.mask, p);
    // Clearing bit 0x20 folds lower case to upper: "h" is 0x68, and 0x68 & 0xDF is 0x48, "H". This
    // works because the tag patterns are written in upper case.
    if (pattern.ignoreCase && want >= 'A' && want <= 'Z') mask &= 0xDF;
    if ((byteAt(input, s) & mask) != want) return false;
  }
  // Input that ends right after the tag does not match. The terminator also keeps "<B" from
  // matching "<BODY>".
  if (pattern.tagTerminated) {
    return s < input.size() && (byteAt(input, s) == 0x20 || byteAt(input, s) == 0x3E);
  }
  return true;
}

std::string_view firstMatch(std::string_view input, const auto& patterns) {
  for (const Pattern& pattern : patterns) {
    if (matches(input, pattern)) return pattern.type;
  }
  return {};
}

constexpr Pattern htmlTag(std::string_view tag) {
  return Pattern{tag, {}, "text/html; charset=utf-8", true, true, true};
}

// The XML pattern allows leading white space but minds case; the PDF one must stand at the very
// start.
constexpr std::array scriptablePatterns{
    htmlTag("<!DOCTYPE HTML"), htmlTag("<HTML"), htmlTag("<HEAD"), htmlTag("<SCRIPT"), htmlTag("<IFRAME"),
    htmlTag("<H1"),  htmlTag("<DIV"),   htmlTag("<FONT"),  htmlTag("<TABLE"), htmlTag("<A"),
    htmlTag("<STYLE"), htmlTag("<TITLE"), htmlTag("<B"),   htmlTag("<BODY"),  htmlTag("<BR"),
    htmlTag("<P"),   htmlTag("<!--"),
    Pattern{"<?xml", {}, "text/xml; charset=utf-8", true},
    Pattern{"%PDF-", {}, "application/pdf"},
};

// Masked-out bytes match anything but must be present, so a byte order mark with nothing after it
// is not matched here.
constexpr std::array textPatterns{
    Pattern{"%!PS-Adobe-", {}, "application/postscript"},
    // A byte order mark names the text's encoding.
    Pattern{"\xFE\xFF\0\0"sv, "\xFF\xFF\0\0"sv, "text/plain; charset=utf-16be"},
    Pattern{"\xFF\xFE\0\0"sv, "\xFF\xFF\0\0"sv, "text/plain; charset=utf-16le"},
    Pattern{"\xEF\xBB\xBF\0"sv, "\xFF\xFF\xFF\0"sv, "text/plain; charset=utf-8"},
};

// Patterns that contain a zero byte need the sv suffix, as a plain literal would end at its first
// zero. For WebP the mask skips the four size bytes of the RIFF container, and the name after them
// tells it from AVI and WAVE.
constexpr std::array imagePatterns{
    Pattern{"\0\0\x01\0"sv, {}, "image/x-icon"},
    Pattern{"\0\0\x02\0"sv, {}, "image/x-icon"},
    Pattern{"BM", {}, "image/bmp"},
    Pattern{"GIF87a", {}, "image/gif"},
    Pattern{"GIF89a", {}, "image/gif"},
    Pattern{"RIFF\0\0\0\0WEBPVP"sv, "\xFF\xFF\xFF\xFF\0\0\0\0\xFF\xFF\xFF\xFF\xFF\xFF"sv, "image/webp"},
    Pattern{"\x89PNG\r\n\x1A\n", {}, "image/png"},
    Pattern{"\xFF\xD8\xFF", {}, "image/jpeg"},
};

constexpr std::array audioVideoPatterns{
    Pattern{".snd", {}, "audio/basic"},
    Pattern{"FORM\0\0\0\0AIFF"sv, "\xFF\xFF\xFF\xFF\0\0\0\0\xFF\xFF\xFF\xFF"sv, "audio/aiff"},
    Pattern{"ID3", {}, "audio/mpeg"},
    Pattern{"OggS\0"sv, {}, "application/ogg"},
    Pattern{"MThd\0\0\0\x06"sv, {}, "audio/midi"},
    Pattern{"RIFF\0\0\0\0AVI "sv, "\xFF\xFF\xFF\xFF\0\0\0\0\xFF\xFF\xFF\xFF"sv, "video/avi"},
    Pattern{"RIFF\0\0\0\0WAVE"sv, "\xFF\xFF\xFF\xFF\0\0\0\0\xFF\xFF\xFF\xFF"sv, "audio/wave"},
};

// The first mask is zero up to "LP", so that pattern tests just these two bytes but needs at least
// 36 bytes of input.
constexpr std::array fontPatterns{
    Pattern{std::string_view("\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0LP", 36),
            std::string_view("\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\xFF\xFF", 36),
            "application/vnd.ms-fontobject"},
    Pattern{"\0\x01\0\0"sv, {}, "font/ttf"},
    Pattern{"OTTO", {}, "font/otf"},
    Pattern{"ttcf", {}, "font/collection"},
    Pattern{"wOFF", {}, "font/woff"},
    Pattern{"wOF2", {}, "font/woff2"},
};

constexpr std::array archivePatterns{
    Pattern{"\x1F\x8B\x08", {}, "application/x-gzip"},
    Pattern{"PK\x03\x04", {}, "application/zip"},
    Pattern{"Rar \x1A\x07\0"sv, {}, "application/x-rar-compressed"},
};

// An MP4 file starts with a box: a big-endian size, "ftyp", a major brand, a version, then
// compatible brands of four bytes each. The size must lie within the data and be a multiple of 4.
// With a size of 24, the brands at 16 and 20 are tried after the one at 8; the version at 12 is
// skipped.
bool isMp4(std::string_view data) {
  if (data.size() < 12) return false;
  const std::uint32_t boxSize = static_cast<std::uint32_t>(byteAt(data, 0)) << 24 |
                                static_cast<std::uint32_t>(byteAt(data, 1)) << 16 |
                                static_cast<std::uint32_t>(byteAt(data, 2)) << 8 | byteAt(data, 3);
  if (data.size() < boxSize || boxSize % 4 != 0) return false;
  if (data.substr(4, 4) != "ftyp") return false;
  if (data.substr(8, 3) == "mp4") return true;
  for (std::size_t read = 16; read < boxSize && read + 3 <= data.size(); read += 4) {
    if (data.substr(read, 3) == "mp4") return true;
  }
  return false;
}

// After the EBML marker, looks for the DocType id, bytes 42 82, near the start and checks that its
// value begins with "webm". The first id found decides.
bool isWebm(std::string_view data) {
  if (data.size() < 4 || data.substr(0, 4) != "\x1A\x45\xDF\xA3") return false;
  const std::size_t length = data.size();
  std::size_t iter = 4;
  while (iter < length && iter < 38) {
    if (iter + 1 < length && byteAt(data, iter) == 0x42 && byteAt(data, iter + 1) == 0x82) {
      iter += 2;
      if (iter >= length) return false;
      // The size of the variable-length integer that follows the DocType id.
      std::size_t numberSize = 1;
      std::uint8_t mask = 0x80;
      // The position of the first set bit gives the length: 0x84 has its top bit set and stands
      // alone, while 0x40 has the next one set and means two bytes.
      while (numberSize < 8 && numberSize < length) {
        if ((byteAt(data, iter) & mask) != 0) break;
        mask = static_cast<std::uint8_t>(mask >> 1);
        ++numberSize;
      }
      iter += numberSize;
      // More than four bytes must remain, so "webm" at the very end of the data does not match.
      if (length < 4 || iter >= length - 4) return false;
      while (iter < length && byteAt(data, iter) == 0) ++iter;
      return data.substr(iter).starts_with("webm");
    }
    ++iter;
  }
  return false;
}

struct Mp3Frame {
  std::uint8_t version;
  std::uint8_t layer;
  std::uint32_t bitrate;
  std::uint32_t sampleRate;
  std::uint32_t padding;
};

// Reads an MPEG audio frame header at offset s; nothing when there is none.
bool readMp3Header(std::string_view data, std::size_t s, Mp3Frame& frame) {
  static constexpr std::array<std::uint32_t, 15> mp3Rates{0,      32000,  40000,  48000,  56000,
                                                          64000,  80000,  96000,  112000, 128000,
                                                          160000, 192000, 224000, 256000, 320000};
  static constexpr std::array<std::uint32_t, 15> mp25Rates{0,     8000,  16000,  24000,  32000,
                                                           40000, 48000, 56000,  64000,  80000,
                                                           96000, 112000, 128000, 144000, 160000};
  static constexpr std::array<std::uint32_t, 3> sampleRates{44100, 48000, 32000};
  if (data.size() < s + 4) return false;
  const std::uint8_t b1 = byteAt(data, s + 1);
  const std::uint8_t b2 = byteAt(data, s + 2);
  // A frame header opens with eleven set bits: all of the first byte and the top three of the
  // second.
  if (byteAt(data, s) != 0xFF || (b1 & 0xE0) != 0xE0) return false;
  frame.layer = static_cast<std::uint8_t>((b1 & 0x06) >> 1);
  if (frame.layer == 0) return false;
  const std::uint8_t bitrateIndex = static_cast<std::uint8_t>(b2 >> 4);
  // The table holds 15 rates, so index 15 would read past its end.
  if (bitrateIndex == 15) return false;
  const std::uint8_t sampleRateIndex = static_cast<std::uint8_t>((b2 & 0x0C) >> 2);
  // Index 3 has no rate. Refusing it also keeps the divisor in isMp3WithoutId3 from being zero.
  if (sampleRateIndex == 3) return false;
  frame.version = static_cast<std::uint8_t>((b1 & 0x18) >> 3);
  frame.bitrate = (frame.version & 0x01) != 0 ? mp25Rates[bitrateIndex] : mp3Rates[bitrateIndex];
  frame.sampleRate = sampleRates[sampleRateIndex];
  frame.padding = (b2 & 0x02) >> 1;
  return true;
}

// The few set bits that open a frame can turn up by chance in other data, so a second header must
// stand exactly one frame length after the first, and both must lie within the data given.
bool isMp3WithoutId3(std::string_view data) {
  Mp3Frame frame{};
  if (!readMp3Header(data, 0, frame)) return false;
  const std::uint32_t scale = frame.version == 1 ? 72 : 144;
  std::uint32_t size = frame.bitrate * scale / frame.sampleRate;
  size += frame.layer == 3 ? frame.padding * 4 : frame.padding;
  // Rate index 0 gives a bit rate of 0 and, without padding, a size of 0. The lower bound refuses
  // it; otherwise the first header would be read again and confirm itself.
  if (size < 4 || size > data.size()) return false;
  return readMp3Header(data, size, frame);
}

std::string_view audioOrVideoType(std::string_view data) {
  if (auto type = firstMatch(data, audioVideoPatterns); !type.empty()) return type;
  if (isMp4(data)) return "video/mp4";
  if (isWebm(data)) return "video/webm";
  if (isMp3WithoutId3(data)) return "audio/mpeg";
  return {};
}

}  // namespace

std::string_view sniffMediaType(std::string_view content) {
  const std::string_view header = content.substr(0, sniffLength);
  if (auto type = firstMatch(header, scriptablePatterns); !type.empty()) return type;
  // Comes before the audio checks, as the UTF-16 little-endian mark, FF FE, also passes the first
  // test of readMp3Header.
  if (auto type = firstMatch(header, textPatterns); !type.empty()) return type;
  if (auto type = firstMatch(header, imagePatterns); !type.empty()) return type;
  if (auto type = audioOrVideoType(header); !type.empty()) return type;
  if (auto type = firstMatch(header, fontPatterns); !type.empty()) return type;
  if (auto type = firstMatch(header, archivePatterns); !type.empty()) return type;
  for (char c : header) {
    if (isBinaryDataByte(static_cast<std::uint8_t>(c))) return "application/octet-stream";
  }
  return "text/plain; charset=utf-8";
}

}  // namespace vantreo
