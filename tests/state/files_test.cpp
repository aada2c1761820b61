#include "state/files.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "test_support.hpp"

namespace vantreo {
namespace {

using Files = TempDirTest;

std::vector<std::string> entries(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(FilesErrors, MessagesReadLikeTheSystemsInLowerCase) {
  EXPECT_EQ(osError("open", "/home/u/.config/vantreo/state.json", ENOENT).message,
            "open /home/u/.config/vantreo/state.json: no such file or directory");
  EXPECT_EQ(osError("mkdir", "/x", EACCES).message, "mkdir /x: permission denied");
  EXPECT_EQ(osError("write", "/x", ENOSPC).message, "write /x: no space left on device");
  EXPECT_EQ(osError("rename", "A", "B", ENOENT).message, "rename A B: no such file or directory");
  EXPECT_EQ(errnoText(EINVAL), "invalid argument");
}

TEST(FilesConfigDir, XdgWhenAbsoluteElseHome) {
  struct Case {
    const char* xdg;
    const char* home;
    const char* dir;  // nullptr: an error
    const char* message;
  };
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

TEST_F(Files, MakeDirectoriesCreatesParentsWithMode755) {
  const mode_t old = ::umask(022);
  const auto deep = dir / "a" / "b" / "c";
  ASSERT_TRUE(makeDirectories(deep));
  EXPECT_TRUE(std::filesystem::is_directory(deep));
  EXPECT_EQ(modeOf(dir / "a"), 0755u);
  EXPECT_EQ(modeOf(deep), 0755u);
  EXPECT_TRUE(makeDirectories(deep)) << "an existing folder is fine";
  ::umask(old);
}

TEST_F(Files, MakeDirectoriesRefusesAFileInTheWay) {
  spit(dir / "file", "x");
  auto made = makeDirectories(dir / "file");
  ASSERT_FALSE(made);
  EXPECT_EQ(made.error().message, "mkdir " + (dir / "file").string() + ": not a directory");
  made = makeDirectories(dir / "file" / "sub");
  ASSERT_FALSE(made);
  EXPECT_EQ(made.error().message, "mkdir " + (dir / "file").string() + ": not a directory");
}

TEST_F(Files, ReadFileGivesBytesOrTheSystemsError) {
  const std::string bytes("a\0b\xff\n", 5);
  spit(dir / "f", bytes);
  EXPECT_EQ(readFile(dir / "f").value(), bytes);

  const auto missing = readFile(dir / "missing.json");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, "open " + (dir / "missing.json").string() + ": no such file or directory");

  const auto folder = readFile(dir);
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error().message, "read " + dir.string() + ": is a directory");
}

TEST_F(Files, NulInANameFailsInsteadOfAddressingAShorterName) {
  spit(dir / "a", "keep");
  const std::string withNul = (dir / "a").string() + std::string("\0.json", 6);

  const auto read = readFile(withNul);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().message, "open " + withNul + ": invalid argument");

  const auto written = writeFileAtomically(withNul, "new");
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().message, "open " + withNul + ": invalid argument");
  EXPECT_EQ(slurp(dir / "a"), "keep");

  const auto made = makeDirectories(withNul);
  ASSERT_FALSE(made);
  EXPECT_EQ(made.error().message, "mkdir " + withNul + ": invalid argument");
  EXPECT_EQ(checkPath("remove", withNul).error().message, "remove " + withNul + ": invalid argument");
  EXPECT_TRUE(checkPath("remove", (dir / "a").string()));
  EXPECT_EQ(entries(dir), std::vector<std::string>{"a"});
}

TEST_F(Files, AtomicWriteCreatesFileWithMode644AndLeavesNothingElse) {
  const mode_t old = ::umask(022);
  const auto path = dir / "state.json";
  ASSERT_TRUE(writeFileAtomically(path, "{\n  \"a\": 1\n}"));
  ::umask(old);
  EXPECT_EQ(slurp(path), "{\n  \"a\": 1\n}");
  EXPECT_EQ(modeOf(path), 0644u);
  EXPECT_EQ(entries(dir), std::vector<std::string>{"state.json"});
}

TEST_F(Files, AtomicWriteReplacesWholeAndKeepsPermissionBits) {
  const auto path = dir / "x.json";
  spit(path, "old content that is longer than the new one");
  ::chmod(path.c_str(), 0600);
  // A reader that opened the old file keeps reading the old bytes whole: the file is
  // replaced by a rename, never truncated under it.
  const int reader = ::open(path.c_str(), O_RDONLY);
  ASSERT_GE(reader, 0);

  ASSERT_TRUE(writeFileAtomically(path, "new"));
  EXPECT_EQ(slurp(path), "new");
  EXPECT_EQ(modeOf(path), 0600u);

  char buf[64] = {};
  const ssize_t n = ::read(reader, buf, sizeof buf);
  ::close(reader);
  EXPECT_EQ(std::string(buf, static_cast<std::size_t>(n)), "old content that is longer than the new one");
  EXPECT_EQ(entries(dir), std::vector<std::string>{"x.json"});
}

TEST_F(Files, FailedAtomicWriteLeavesOldFileAndNoTemporary) {
  const auto path = dir / "state.json";
  const std::string old = "{\n  \"events\": []\n}";
  spit(path, old);

  // A file size limit makes the write fail half-way, as a full disk would.
  const auto previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved{};
  ::getrlimit(RLIMIT_FSIZE, &saved);
  rlimit limited = saved;
  limited.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
  const auto written = writeFileAtomically(path, std::string(100'000, 'x'));
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);

  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().message, "write " + path.string() + ": file too large");
  EXPECT_EQ(slurp(path), old);
  EXPECT_EQ(entries(dir), std::vector<std::string>{"state.json"});
}

TEST_F(Files, AtomicWriteIntoMissingFolderFails) {
  const auto path = dir / "nope" / "state.json";
  const auto written = writeFileAtomically(path, "x");
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().message, "open " + path.string() + ": no such file or directory");
  EXPECT_TRUE(entries(dir).empty());
}

TEST_F(Files, AtomicWriteGoesThroughASymbolicLink) {
  std::filesystem::create_directory(dir / "real");
  spit(dir / "real" / "state.json", "old");
  std::filesystem::create_symlink(dir / "real" / "state.json", dir / "link.json");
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
  EXPECT_EQ(copied.error().message, "open " + (dir / "c").string() + ": file exists");
  EXPECT_EQ(slurp(dir / "c"), "other");
}

}  // namespace
}  // namespace vantreo
