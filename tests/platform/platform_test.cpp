/*
 * Exercises the platform layer against the real file system: opening, reading and writing files,
 * renaming, removing, listing, converting paths, drawing random bytes and judging file names.
 * Tests that touch files work in a TempDir of their own, prepare their input through the standard
 * library and check what was written with contentOf, so a fault in the platform layer cannot hide
 * itself. Expectations that differ between systems come from the constants in per_platform.hpp.
 * Failures are expected as the operation, the path or paths, a colon and the system's reason.
 */
#include "platform/platform.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <set>

#include "app/temp_dir.hpp"
#include "per_platform.hpp"

namespace vantreo {
namespace {

namespace fs = std::filesystem;
using platform::File;

// Binary mode keeps CR LF as two bytes on Windows, which the check for "new\r\n" relies on. A file
// that cannot be opened gives an empty string, not a failure.
std::string contentOf(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

TEST(Platform, Utf8PathsRoundTripWithoutACodePage) {
  // The names are spelled as UTF-8 bytes, so the test does not depend on the encoding the compiler
  // assumes for the source: two-byte, three-byte and four-byte characters are covered.
  for (const char* name : {"plain.json", "caf\xc3\xa9-\xf0\x9f\x8f\x81.json", "\xe6\x97\xa5\xe6\x9c\xac.json"}) {
    EXPECT_EQ(platform::utf8Of(platform::pathFromUtf8(name)), name);
  }
  // The path the system gets is the one the UTF-8 text names.
  EXPECT_EQ(platform::pathFromUtf8("caf\xc3\xa9-\xf0\x9f\x8f\x81.json"), fs::path(u8"caf\u00e9-\U0001F3C1.json"));
}

TEST(Platform, ReadStopsAtTheLimitOrTheEnd) {
  TempDir dir;
  const auto path = dir.path() / "f.bin";
  std::string bytes(200'000, '\0');
  // The added i / 256 shifts the pattern from one 256-byte stretch to the next: byte 0 is 0, while
  // byte 256 is 1792 + 1 = 1793, which is 1 in the low eight bits.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + i / 256);
  std::ofstream(path, std::ios::binary) << bytes;
  for (const std::size_t limit : {std::size_t{0}, std::size_t{1}, std::size_t{65'536}, std::size_t{65'537},
                                  std::size_t{199'999}, std::size_t{200'000}, std::size_t{500'000}}) {
    // Opened anew for each limit, so that each read starts at the first byte. substr clamps as
    // read must: 0 gives an empty text, and 500'000 gives the 200'000 bytes there are.
    auto file = File::open(path, File::Mode::read);
    ASSERT_TRUE(file) << file.error().message;
    EXPECT_EQ(file->read(limit).value(), bytes.substr(0, limit)) << limit;
  }
}

TEST(Platform, CreateNewRefusesATakenNameAndCreateOrTruncateEmptiesIt) {
  TempDir dir;
  const auto path = dir.path() / "f.csv";
  std::ofstream(path, std::ios::binary) << "old and long";
  const auto taken = File::open(path, File::Mode::createNew);
  ASSERT_FALSE(taken);
  EXPECT_EQ(taken.error().message, "open " + path.string() + ": " + expect::kExists);
  EXPECT_EQ(contentOf(path), "old and long");

  auto file = File::open(path, File::Mode::createOrTruncate);
  ASSERT_TRUE(file) << file.error().message;
  // Five bytes over twelve old ones: without the truncation the tail of the old text would still
  // follow them.
  ASSERT_TRUE(file->write("new\r\n"));
  ASSERT_TRUE(file->close());
  ASSERT_TRUE(file->close()) << "a second close does nothing";
  EXPECT_EQ(contentOf(path), "new\r\n");
}

TEST(Platform, TheWriteLimitFailsLikeAFullDiskAndIsLiftedAgain) {
  TempDir dir;
  const auto path = dir.path() / "f";
  // Five bytes are allowed in total, not per write: "abc" leaves room for two, so "defg" fails
  // after "de" and the file holds "abcde".
  platform::limitWritesForTests(5);
  auto file = File::open(path, File::Mode::createNew);
  ASSERT_TRUE(file);
  EXPECT_TRUE(file->write("abc"));
  const auto cut = file->write("defg");
  // Lifted before cut is checked, because a failing ASSERT leaves the test at once and the limit
  // would then hit later tests in the same process.
  platform::limitWritesForTests(std::nullopt);
  ASSERT_FALSE(cut);
  EXPECT_EQ(cut.error().message, "write " + path.string() + ": " + expect::kNoSpace);
  ASSERT_TRUE(file->close());
  EXPECT_EQ(contentOf(path), "abcde") << "what fitted was written";
  auto again = File::open(path, File::Mode::createOrTruncate);
  EXPECT_TRUE(again->write(std::string(100'000, 'x')));
}

// Windows refuses to rename or delete an open file unless it was opened with delete sharing, so
// this pins how File::open opens. The reader must still get its bytes after the name is gone.
TEST(Platform, AnOpenReaderDoesNotStopRemovingOrRenaming) {
  TempDir dir;
  const auto path = dir.path() / "a";
  std::ofstream(path, std::ios::binary) << "bytes";
  auto reader = File::open(path, File::Mode::read);
  ASSERT_TRUE(reader);
  ASSERT_TRUE(platform::renameNoReplace(path, dir.path() / "b"));
  ASSERT_TRUE(platform::removeFile(dir.path() / "b"));
  EXPECT_EQ(reader->read().value(), "bytes");
}

TEST(Platform, RenameNoReplaceKeepsTheTarget) {
  TempDir dir;
  std::ofstream(dir.path() / "from", std::ios::binary) << "from";
  std::ofstream(dir.path() / "to", std::ios::binary) << "to";
  const auto renamed = platform::renameNoReplace(dir.path() / "from", dir.path() / "to");
  ASSERT_FALSE(renamed);
  // rfind with position 0 tests for a prefix. The system's reason after the colon is left open and
  // is shown if the check fails.
  EXPECT_EQ(renamed.error().message.rfind("rename " + (dir.path() / "from").string() + " " +
                                              (dir.path() / "to").string() + ": ",
                                          0),
            0u)
      << renamed.error().message;
  EXPECT_EQ(contentOf(dir.path() / "to"), "to");
  EXPECT_EQ(contentOf(dir.path() / "from"), "from");
}

TEST(Platform, ListFolderGivesNamesAsUtf8AndTellsFolders) {
  TempDir dir;
  std::ofstream(dir.path() / fs::path(u8"caf\u00e9.json")) << "{}";
  fs::create_directory(dir.path() / "sub.json");
  auto entries = platform::listFolder(dir.path());
  ASSERT_TRUE(entries) << entries.error().message;
  std::sort(entries->begin(), entries->end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  ASSERT_EQ(entries->size(), 2u);
  EXPECT_EQ((*entries)[0].name, "caf\xc3\xa9.json");
  EXPECT_FALSE((*entries)[0].isFolder);
  EXPECT_EQ((*entries)[1].name, "sub.json");
  EXPECT_TRUE((*entries)[1].isFolder);

  const auto missing = platform::listFolder(dir.path() / "gone");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message.rfind("open " + (dir.path() / "gone").string() + ": ", 0), 0u);
}

TEST(Platform, KindOfTellsFilesFoldersAndMissingPaths) {
  TempDir dir;
  std::ofstream(dir.path() / "f") << "x";
  EXPECT_EQ(platform::kindOf(dir.path() / "f"), platform::Kind::file);
  EXPECT_EQ(platform::kindOf(dir.path()), platform::Kind::folder);
  EXPECT_EQ(platform::kindOf(dir.path() / "gone"), platform::Kind::missing);
  // A path whose parent is missing too counts as missing, although Windows reports a different
  // error for it than for a missing file.
  EXPECT_EQ(platform::kindOf(dir.path() / "gone" / "deeper"), platform::Kind::missing);
}

TEST(Platform, RandomBytesDiffer) {
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    // Zeroed on each round, so a call that reports success without filling the buffer yields the
    // same value again and the set stays smaller than 50. The length is passed along below because
    // a random byte may be zero and would end a plain C string.
    unsigned char bytes[16] = {};
    ASSERT_TRUE(platform::randomBytes(bytes, sizeof bytes));
    seen.emplace(reinterpret_cast<const char*>(bytes), sizeof bytes);
  }
  EXPECT_EQ(seen.size(), 50u);
}

TEST(Platform, FileNameRulesOfTheSystem) {
  const std::string invalid = "config name contains invalid characters";
  const std::string reserved = "config name is reserved by Windows (CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9)";
  // Reserved names match in any case and with an extension: "Nul .x" is judged by "Nul", without
  // the space before the dot. "COM\xc2\xb9" ends in a superscript one, which Windows treats like
  // the digit. "COM0", "COM10" and "CONSOLE" show that a mere resemblance is not enough.
  const struct {
    std::string name;
    std::string onWindows;  // empty: fine
  } cases[] = {
      {"New \"1\"", invalid}, {"a:b", invalid},       {"Race?", invalid},     {"a*", invalid},  {"<x>", invalid},
      {"a|b", invalid},       {"tab\there", invalid}, {"CON", reserved},      {"con", reserved}, {"Nul .x", reserved},
      {"aux.race", reserved}, {"COM1", reserved},     {"lpt9", reserved},     {"COM\xc2\xb9", reserved},
      {"COM0", ""},           {"CONSOLE", ""},        {"COM10", ""},          {"Race 1", ""},   {"caf\xc3\xa9", ""},
      {"Weekend (2)", ""},
  };
  for (const auto& c : cases) {
    const auto problem = platform::fileNameProblem(c.name);
    // Outside Windows no name in the table may be refused, whatever its second column says.
    if (!expect::kWindows || c.onWindows.empty()) {
      EXPECT_FALSE(problem) << c.name << ": " << problem.value_or("");
    } else {
      ASSERT_TRUE(problem) << c.name;
      EXPECT_EQ(*problem, c.onWindows) << c.name;
    }
  }
}

TEST(Platform, SameFileNameFollowsTheFileSystemsCase) {
  EXPECT_TRUE(platform::sameFileName("Default", "Default"));
  EXPECT_FALSE(platform::sameFileName("Default", "Defaults"));
  EXPECT_EQ(platform::sameFileName("default", "Default"), expect::kWindows);
  // The same word in small and capital letters with accents: on Windows the comparison has to fold
  // case beyond ASCII.
  EXPECT_EQ(platform::sameFileName("\xc3\xa9t\xc3\xa9", "\xc3\x89T\xc3\x89"), expect::kWindows);
}

}  // namespace
}  // namespace vantreo
