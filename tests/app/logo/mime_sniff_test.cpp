/*
 * Checks that sniffMediaType tells a media type from the leading bytes alone. A table pairs
 * contents with expected types and is run through one loop, while separate tests build the inputs
 * that need more work: MP3 frames without a tag, and patterns that are cut off or lie too far in.
 * Content that matches no pattern falls back to plain text, or to application/octet-stream once a
 * binary byte is among the bytes looked at.
 */
#include "app/logo/mime_sniff.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vantreo {
namespace {

using namespace std::string_literals;

// The content is a std::string because many rows hold NUL bytes, which would end a plain C string.
// The first field only labels the row in a failure message.
struct SniffCase {
  const char* what;
  std::string content;
  const char* type;
};

// Rows with NUL bytes need the s suffix, which keeps the full length of the literal. Some literals
// are split in two, as in "\x18" "ftyp", because a hex escape would otherwise swallow the f as a
// further digit. The size in front of ftyp counts the whole box: 0x18 is 24 bytes, exactly the
// length of the two MP4 rows, while 0x40 promises 64 bytes where only 16 exist.
const SniffCase sniffCases[] = {
    // Scriptable and text patterns.
    {"doctype", "<!DOCTYPE html><title>x</title>", "text/html; charset=utf-8"},
    {"tag after white space, any case", " \t\r\n\f<HtMl>", "text/html; charset=utf-8"},
    {"tag ended by a space", "<p class=x>", "text/html; charset=utf-8"},
    {"comment", "<!-- logo -->", "text/html; charset=utf-8"},
    {"tag without its end byte", "<html", "text/plain; charset=utf-8"},
    {"longer tag name", "<htmlx>", "text/plain; charset=utf-8"},
    {"xml declaration", "<?xml version=\"1.0\"?><svg/>", "text/xml; charset=utf-8"},
    {"xml after white space", "\n<?xml version=\"1.0\"?>", "text/xml; charset=utf-8"},
    {"xml declaration is case-sensitive", "<?XML version=\"1.0\"?>", "text/plain; charset=utf-8"},
    {"svg without declaration", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>", "text/plain; charset=utf-8"},
    {"pdf", "%PDF-1.7\n\x80\x81", "application/pdf"},
    {"pdf after white space", " %PDF-1.7", "text/plain; charset=utf-8"},
    {"postscript", "%!PS-Adobe-3.0", "application/postscript"},
    {"utf-16be mark", "\xfe\xff\0L"s, "text/plain; charset=utf-16be"},
    {"utf-16le mark", "\xff\xfeL\0"s, "text/plain; charset=utf-16le"},
    {"utf-8 mark", "\xef\xbb\xbfLogo", "text/plain; charset=utf-8"},
    // Images.
    {"png", "\x89PNG\r\n\x1a\n\0\0\0\rIHDR"s, "image/png"},
    {"jpeg", "\xff\xd8\xff\xe0\0\x10JFIF"s, "image/jpeg"},
    {"gif87a", "GIF87a\x01\0\x01\0"s, "image/gif"},
    {"gif89a", "GIF89a\x01\0\x01\0"s, "image/gif"},
    {"webp", "RIFF\x1a\0\0\0WEBPVP8L"s, "image/webp"},
    {"bmp", "BM\x3a\0\0\0"s, "image/bmp"},
    {"icon", "\0\0\x01\0\x01\0"s, "image/x-icon"},
    {"png signature after white space", " \x89PNG\r\n\x1a\n\0"s, "application/octet-stream"},
    // Audio and video.
    {"wave", "RIFF\x24\0\0\0WAVEfmt "s, "audio/wave"},
    {"avi", "RIFF\x24\0\0\0AVI LIST"s, "video/avi"},
    {"mp3 with tag", "ID3\x04\0\0\0\0\0\0"s, "audio/mpeg"},
    {"ogg", "OggS\0\x02"s, "application/ogg"},
    {"midi", "MThd\0\0\0\x06\0\x01"s, "audio/midi"},
    {"mp4 brand", "\0\0\0\x18" "ftypmp42\0\0\0\0isommp42"s, "video/mp4"},
    {"mp4 compatible brand", "\0\0\0\x18" "ftypisom\0\0\0\0isommp41"s, "video/mp4"},
    {"box larger than the data", "\0\0\0\x40" "ftypmp42\0\0\0\0"s, "application/octet-stream"},
    {"webm", "\x1a\x45\xdf\xa3\x9f\x42\x86\x81\x01\x42\x82\x84webm\x42\x87\x81\x02"s, "video/webm"},
    {"matroska", "\x1a\x45\xdf\xa3\x9f\x42\x86\x81\x01\x42\x82\x88matroska\x42\x87"s, "application/octet-stream"},
    // Fonts and archives.
    {"truetype", "\0\x01\0\0\0\x10"s, "font/ttf"},
    {"opentype", "OTTO\0\x0b"s, "font/otf"},
    {"collection", "ttcf\0\x01"s, "font/collection"},
    {"woff", "wOFF\0\x01"s, "font/woff"},
    {"woff2", "wOF2\0\x01"s, "font/woff2"},
    {"embedded open type", std::string(34, '\x01') + "LP\0\0"s, "application/vnd.ms-fontobject"},
    {"gzip", "\x1f\x8b\x08\0"s, "application/x-gzip"},
    {"zip", "PK\x03\x04\x14\0"s, "application/zip"},
    {"rar", "Rar \x1a\x07\0\xcf"s, "application/x-rar-compressed"},
    // Text against binary data.
    {"plain text", "Team Vantreo\n", "text/plain; charset=utf-8"},
    {"utf-8 text", "Z\xc3\xbcrich", "text/plain; charset=utf-8"},
    {"escape is no binary byte", "colour \x1b[31m", "text/plain; charset=utf-8"},
    {"empty", "", "text/plain; charset=utf-8"},
    {"control bytes", "\x01\x02" "abc", "application/octet-stream"},
    {"nul byte", "abc\0"s, "application/octet-stream"},
    {"binary byte past the sniffed bytes", std::string(512, 'a') + '\0', "text/plain; charset=utf-8"},
    {"binary byte in the last sniffed byte", std::string(511, 'a') + '\0', "application/octet-stream"},
};

// The last two rows of the table fix the limit: a NUL at index 511 still makes the content binary,
// one at index 512 is no longer seen.
TEST(MimeSniff, FindsTheTypeByContent) {
  for (const SniffCase& c : sniffCases) {
    EXPECT_EQ(sniffMediaType(c.content), c.type) << c.what;
  }
}

TEST(MimeSniff, Mp3FrameFollowedByASecondFrame) {
  // An MPEG frame header, a frame of the size the header gives, then the next header.
  std::string mp3 = "\xff\xfb\x90\x00"s;
  // Pads the first frame to 261 bytes, header included, so that the second header starts at offset
  // 261. The filler contains no 0xff and cannot pass for a header itself.
  mp3.resize(261, '\x55');
  mp3 += "\xff\xfb\x90\x00"s;
  EXPECT_EQ(sniffMediaType(mp3), "audio/mpeg");
  // Without the second header at the right place, it is just binary data.
  mp3.insert(100, "\x01");
  // The inserted byte pushes the second header to offset 262, one past where it is looked for. The
  // NUL in the header then makes the content binary rather than text.
  EXPECT_EQ(sniffMediaType(mp3), "application/octet-stream");
}

TEST(MimeSniff, LooksOnlyAtTheFirstBytes) {
  // An HTML tag beyond the sniffed bytes plays no part.
  EXPECT_EQ(sniffMediaType(std::string(600, ' ') + "<html>"), "text/plain; charset=utf-8");
  // Truncated patterns do not match and never read past the end.
  for (const std::string& prefix : {"\x89PNG\r\n\x1a"s, "RIFF\0\0\0\0WEB"s, "\x1a\x45\xdf\xa3\x42\x82"s, "\0\0\0\x0c" "ftyp"s}) {
    // Each prefix stops short of a full match: the PNG signature lacks its last byte, WEBP its P,
    // and the ftyp box claims 12 bytes but has 8. All of them contain a binary byte, hence no
    // plain text. The sizes differ, so the printed number tells which prefix failed.
    EXPECT_EQ(sniffMediaType(prefix), "application/octet-stream") << prefix.size();
  }
}

}  // namespace
}  // namespace vantreo
