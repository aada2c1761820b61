/*
 * Runs the file functions against a real disk and compares their error messages to the letter. The
 * usual path is that spit plants a file, the function under test acts, and slurp and entries then
 * show both the content and that nothing else was left in the folder. Texts and permission bits
 * that differ between systems come from expect, so one test body serves Linux and Windows; tests
 * that make sense on one system only skip themselves on the other.
 */
#include "state/files.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "platform/platform.hpp"
#include "test_support.hpp"

namespace vantreo {
namespace {

using Files = TempDirTest;
using platform::Errc;

// Sorted because directory_iterator promises no order, and in UTF-8 so that the same literals
// match on each system. Subfolders are listed by name but not entered.
std::vector<std::string> entries(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    names.push_back(platform::utf8Of(e.path().filename()));
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Lifts the write limit again however the test ends.
struct WriteLimit {
  explicit WriteLimit(std::uint64_t bytes) { platform::limitWritesForTests(bytes); }
  ~WriteLimit() { platform::limitWritesForTests(std::nullopt); }
};

TEST(FilesErrors, MessagesReadLikeTheSystemsInLowerCase) {
  const std::string path = platform::utf8Of(platform::pathFromUtf8("/home/u/.config/vantreo/state.json"));
  EXPECT_EQ(platform::failure("open", path, Errc::notFound).message, "open " + path + ": " + expect::kNotFound);
  EXPECT_EQ(platform::failure("mkdir", "x", Errc::accessDenied).message, "mkdir x: " + expect::kAccessDenied);
  EXPECT_EQ(platform::failure("write", "x", Errc::noSpace).message, "write x: " + expect::kNoSpace);
  EXPECT_EQ(platform::errorText(Errc::invalidArgument), expect::kInvalidArgument);
  EXPECT_EQ(platform::errorText(Errc::exists), expect::kExists);
  EXPECT_EQ(platform::errorText(Errc::notDirectory), expect::kNotDirectory);
}

TEST(FilesConfigDir, XdgWhenAbsoluteElseHome) {
  SKIP_ON_WINDOWS("Windows has no $XDG_CONFIG_HOME: the folder is the roaming application data folder");
  struct Case {
    const char* xdg;
    const char* home;
    const char* dir;  // nullptr: an error
    const char* message;
  };
  // An absolute $XDG_CONFIG_HOME wins even without $HOME. An empty one counts as not set and a
  // relative one is passed over, both in favour of $HOME/.config. When $HOME cannot help either,
  // the message tells a relative path from one that is not set.
  const Case cases[] = {
      {"/x/cfg", "/home/u", "/x/cfg", nullptr},
      {"/x/cfg", nullptr, "/x/cfg", nullptr},
      {"relative/cfg", "/home/u", "/home/u/.config", nullptr},
      {"", "/home/u", "/home/u/.config", nullptr},
      {nullptr, "/home/u", "/home/u/.config", nullptr},
      {nullptr, nullptr, nullptr, "neither $XDG_CONFIG_HOME nor $HOME are defined"},
      {"", "", nullptr, "neither $XDG_CONFIG_HOME nor $HOME are defined"},
      {"relative", nullptr, nullptr, "path in $XDG_CONFIG_HOME is relative and $HOME is not defined"},
  };
  for (const auto& c : cases) {
    ScopedEnv xdg("XDG_CONFIG_HOME", c.xdg);
    ScopedEnv home("HOME", c.home);
    const auto dir = userConfigDir();
    if (c.dir != nullptr) {
      ASSERT_TRUE(dir) << dir.error().message;
      EXPECT_EQ(dir->string(), c.dir);
    } else {
      ASSERT_FALSE(dir);
      EXPECT_EQ(dir.error().message, c.message);
    }
  }
}

TEST(FilesConfigDir, RoamingApplicationDataOnWindows) {
  // The skip returns from the test, so the check that APPDATA exists is not reached on other
  // systems.
  if (!expect::kWindows) GTEST_SKIP() << "only Windows has a roaming application data folder";
  // The system gives the same folder to programs through %APPDATA%.
  const char* appData = std::getenv("APPDATA");
  ASSERT_NE(appData, nullptr);
  const auto found = userConfigDir();
  ASSERT_TRUE(found) << found.error().message;
  EXPECT_EQ(platform::utf8Of(*found), appData);
  EXPECT_TRUE(std::filesystem::is_directory(*found));
}

TEST_F(Files, MakeDirectoriesCreatesParentsWithMode755) {
  // A new folder's mode is the requested one less the umask, here 777 less 022, which is 755.
  // Without a fixed mask the result would depend on the shell that starts the tests.
  const expect::ScopedUmask mask(022);
  const auto deep = dir / "a" / "b" / "c";
  ASSERT_TRUE(makeDirectories(deep));
  EXPECT_TRUE(std::filesystem::is_directory(deep));
  EXPECT_EQ(modeOf(dir / "a"), expect::kNewFolderBits);
  EXPECT_EQ(modeOf(deep), expect::kNewFolderBits);
  EXPECT_TRUE(makeDirectories(deep)) << "an existing folder is fine";
}

TEST_F(Files, MakeDirectoriesRefusesAFileInTheWay) {
  spit(dir / "file", "x");
  auto made = makeDirectories(dir / "file");
  ASSERT_FALSE(made);
  EXPECT_EQ(made.error().message, "mkdir " + (dir / "file").string() + ": " + expect::kNotDirectory);
  // The message names the part of the path that blocks the way, not the folder that was wanted:
  // asking for file/sub still reports "mkdir" on file.
  made = makeDirectories(dir / "file" / "sub");
  ASSERT_FALSE(made);
  EXPECT_EQ(made.error().message, "mkdir " + (dir / "file").string() + ": " + expect::kNotDirectory);
}

TEST_F(Files, ReadFileGivesBytesOrTheSystemsError) {
  // The length of 5 is needed: without it the string would stop at the NUL and hold only the "a".
  // The 0xff byte is no valid UTF-8, so a reader that treats the content as text would show here.
  const std::string bytes("a\0b\xff\n", 5);
  spit(dir / "f", bytes);
  EXPECT_EQ(readFile(dir / "f").value(), bytes);

  const auto missing = readFile(dir / "missing.json");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, "open " + (dir / "missing.json").string() + ": " + expect::kNotFound);

  // Linux opens a folder for reading and fails at the read, while Windows refuses the opening, so
  // the whole message comes from expect.
  const auto folder = readFile(dir);
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error().message, expect::readingAFolder(dir.string()));
}

TEST_F(Files, NulInANameFailsInsteadOfAddressingAShorterName) {
  spit(dir / "a", "keep");
  // A NUL and five letters, hence 6. System calls take a name up to its first NUL, so this one
  // passed on unchecked would reach the file "a" planted above.
  const std::string withNul = (dir / "a").string() + std::string("\0.json", 6);

  const auto read = readFile(withNul);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().message, "open " + withNul + ": " + expect::kInvalidArgument);

  const auto written = writeFileAtomically(withNul, "new");
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().message, "open " + withNul + ": " + expect::kInvalidArgument);
  EXPECT_EQ(slurp(dir / "a"), "keep");

  const auto made = makeDirectories(withNul);
  ASSERT_FALSE(made);
  EXPECT_EQ(made.error().message, "mkdir " + withNul + ": " + expect::kInvalidArgument);
  const auto removed = platform::removeFile(withNul);
  ASSERT_FALSE(removed);
  EXPECT_EQ(removed.error().message, "remove " + withNul + ": " + expect::kInvalidArgument);
  // "a" survived the remove, and neither the write nor makeDirectories put anything beside it.
  EXPECT_EQ(entries(dir), std::vector<std::string>{"a"});
}

TEST_F(Files, AtomicWriteCreatesFileWithMode644AndLeavesNothingElse) {
  const auto path = dir / "state.json";
  {
    // With this mask a plain new file gets 666 less 022, which is 644. A replacement that kept the
    // narrow bits of a private temporary file would show in the mode check below.
    const expect::ScopedUmask mask(022);
    ASSERT_TRUE(writeFileAtomically(path, "{\n  \"a\": 1\n}"));
  }
  EXPECT_EQ(slurp(path), "{\n  \"a\": 1\n}");
  EXPECT_EQ(modeOf(path), expect::kNewFileBits);
  EXPECT_EQ(entries(dir), std::vector<std::string>{"state.json"});
}

TEST_F(Files, AtomicWriteReplacesWholeAndKeepsPermissionBits) {
  const auto path = dir / "x.json";
  spit(path, "old content that is longer than the new one");
  std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  // Read back instead of assumed, since Windows keeps little more than a read-only flag: the same
  // call gives 0600 on Linux and 0666 there. The file's bits after the write are compared with
  // this value.
  const unsigned bits = modeOf(path);
  // A reader that opened the old file keeps reading the old bytes whole: the file is
  // replaced in one step, never truncated under it, and an open reader does not stop it.
  auto reader = platform::File::open(path, platform::File::Mode::read);
  ASSERT_TRUE(reader) << reader.error().message;

  const auto written = writeFileAtomically(path, "new");
  ASSERT_TRUE(written) << written.error().message;
  EXPECT_EQ(slurp(path), "new");
  EXPECT_EQ(modeOf(path), bits);
  EXPECT_EQ(bits, expect::kWindows ? 0666u : 0600u);

  EXPECT_EQ(reader->read().value(), "old content that is longer than the new one");
  ASSERT_TRUE(reader->close());
  EXPECT_EQ(entries(dir), std::vector<std::string>{"x.json"});
}

TEST_F(Files, BytesAndNonAsciiNamesRoundTripExactly) {
  // Line ends, a Ctrl-Z and a NUL would be changed or cut short by a text-mode file.
  const std::string bytes("{\r\n\"a\":\n\x1a\0\xff\r", 12);
  // The name holds an e with an acute accent (c3 a9) and a flag emoji (f0 9f 8f 81). The emoji
  // lies beyond U+FFFF, so in a UTF-16 file name on Windows it takes two units.
  const auto name = platform::pathFromUtf8("caf\xc3\xa9-\xf0\x9f\x8f\x81.json");
  ASSERT_TRUE(writeFileAtomically(dir / name, bytes));
  EXPECT_EQ(readFile(dir / name).value(), bytes);
  EXPECT_EQ(entries(dir), std::vector<std::string>{"caf\xc3\xa9-\xf0\x9f\x8f\x81.json"});
  // The system sees the same name, not one garbled through a code page.
  EXPECT_TRUE(std::filesystem::exists(dir / std::filesystem::path(u8"caf\u00e9-\U0001F3C1.json")));
  ASSERT_TRUE(copyFile(dir / name, dir / platform::pathFromUtf8("\xc3\xbc.json")));
  EXPECT_EQ(readFile(dir / std::filesystem::path(u8"\u00fc.json")).value(), bytes);
}

TEST_F(Files, FailedAtomicWriteLeavesOldFileAndNoTemporary) {
  const auto path = dir / "state.json";
  const std::string old = "{\n  \"events\": []\n}";
  spit(path, old);

  // The write fails half-way, as on a full disk.
  const auto written = [&] {
    // The limit ends with the lambda, before the checks run, so the last write of the test can
    // succeed with the same 100,000 bytes that fail here against 4,096.
    const WriteLimit limit(4096);
    return writeFileAtomically(path, std::string(100'000, 'x'));
  }();

  ASSERT_FALSE(written);
  // The message names the file the caller asked for; a temporary name would mean nothing to the
  // caller, and the temporary is gone by now.
  EXPECT_EQ(written.error().message, "write " + path.string() + ": " + expect::kNoSpace);
  EXPECT_EQ(slurp(path), old);
  EXPECT_EQ(entries(dir), std::vector<std::string>{"state.json"});
  EXPECT_TRUE(writeFileAtomically(path, std::string(100'000, 'x'))) << "the limit is lifted again";
}

// ReplaceFileW can fail after the old file has left its name: 1176 (ERROR_UNABLE_TO_MOVE_REPLACEMENT,
// the old file gone) and 1177 (ERROR_UNABLE_TO_MOVE_REPLACEMENT_2, the old file under another
// name). The new file is then the only copy at hand: it is moved into place, and when even that
// fails it stays, and the failure names it.
TEST_F(Files, AReplaceThatLostTheOldFileNeverLeavesNoFile) {
#ifndef _WIN32
  GTEST_SKIP() << "only Windows' ReplaceFileW can fail after the old file left its name";
#else
  struct Case {
    unsigned long code;
    // How many moves of the new file into place fail in a row. After 3 the save must still get
    // through by trying again; 100 has to outlast its tries, so that the save gives up.
    int failedMoves;
    bool saved;
  };
  const Case cases[] = {
      {1176, 0, true}, {1177, 0, true}, {1176, 3, true}, {1177, 3, true}, {1176, 100, false}, {1177, 100, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.code) + " with " + std::to_string(c.failedMoves) + " failed moves");
    // Each row starts from an empty folder, since a file kept by an earlier failed row would be
    // counted among this row's kept files.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const auto path = dir / "state.json";
    spit(path, "old");
    platform::failNextReplaceForTests(c.code, c.failedMoves);
    const auto written = writeFileAtomically(path, "new");
    // Disarmed before the first check, because an ASSERT that fails returns at once and would
    // leave the failure waiting for a later save.
    platform::failNextReplaceForTests(0, 0);
    if (c.saved) {
      ASSERT_TRUE(written) << written.error().message;
      EXPECT_EQ(slurp(path), "new");
      // Only names with ".tmp-" are ruled out, not other entries in general: after 1177 the old
      // file may still lie here under its other name.
      for (const std::string& name : entries(dir)) EXPECT_EQ(name.find(".tmp-"), std::string::npos) << name;
      continue;
    }
    ASSERT_FALSE(written);
    // The worst case: neither old nor new content stands under the real name, so the kept
    // temporary checked next is what saves the data.
    EXPECT_FALSE(std::filesystem::exists(path));
    std::vector<std::string> kept;
    for (const std::string& name : entries(dir)) {
      if (name.starts_with(".state.json.tmp-")) kept.push_back(name);
    }
    ASSERT_EQ(kept.size(), 1u) << "the new content stays on disk";
    EXPECT_EQ(slurp(dir / kept[0]), "new");
    EXPECT_EQ(written.error().message,
              "rename " + (dir / kept[0]).string() + " " + path.string() + ": " + expect::kAccessDenied);
    // The next save puts a file in place again.
    ASSERT_TRUE(writeFileAtomically(path, "newer"));
    EXPECT_EQ(slurp(path), "newer");
  }
#endif
}

TEST_F(Files, AtomicWriteIntoMissingFolderFails) {
  const auto path = dir / "nope" / "state.json";
  const auto written = writeFileAtomically(path, "x");
  ASSERT_FALSE(written);
  // Windows tells a missing folder from a missing file, hence kPathNotFound here, where a missing
  // file in an existing folder gives kNotFound.
  EXPECT_EQ(written.error().message, "open " + path.string() + ": " + expect::kPathNotFound);
  // A write does not create the folder it lacks; that is left to makeDirectories.
  EXPECT_TRUE(entries(dir).empty());
}

TEST_F(Files, AtomicWriteGoesThroughASymbolicLink) {
  SKIP_ON_WINDOWS("making a symbolic link needs a privilege Windows users normally lack, and the program makes none");
  std::filesystem::create_directory(dir / "real");
  spit(dir / "real" / "state.json", "old");
  std::filesystem::create_symlink(dir / "real" / "state.json", dir / "link.json");
  // A rename onto link.json would put a plain file in the link's place and leave the real file
  // old. The write therefore has to work on the link's target, and the checks below look at both
  // ends.
  ASSERT_TRUE(writeFileAtomically(dir / "link.json", "new"));
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.json"));
  EXPECT_EQ(slurp(dir / "real" / "state.json"), "new");
  EXPECT_EQ(entries(dir / "real"), std::vector<std::string>{"state.json"});
}

TEST_F(Files, CopyFileRefusesToOverwrite) {
  spit(dir / "a", "bytes");
  ASSERT_TRUE(copyFile(dir / "a", dir / "b"));
  EXPECT_EQ(slurp(dir / "b"), "bytes");
  spit(dir / "c", "other");
  const auto copied = copyFile(dir / "a", dir / "c");
  ASSERT_FALSE(copied);
  // The copy fails when it opens the target, before any byte is written, which is why "c" still
  // holds its own content.
  EXPECT_EQ(copied.error().message, "open " + (dir / "c").string() + ": " + expect::kExists);
  EXPECT_EQ(slurp(dir / "c"), "other");
}

}  // namespace
}  // namespace vantreo
