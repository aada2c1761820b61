/*
 * Checks a file writer that collects text in a buffer: content across buffer limits, replacement
 * of an old file, and where each failure surfaces. A file is made with create, filled with write
 * and ended with close. A failed write may first be reported by close, so its result counts as
 * much as that of write.
 */
#include "app/import_export/buffered_file.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "per_platform.hpp"
#include "platform/platform.hpp"
#include "app/temp_dir.hpp"

namespace vantreo {
namespace {

std::string contentOf(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

TEST(BufferedFile, WritesEverythingAcrossBufferBoundaries) {
  TempDir dir;
  const std::string path = (dir.path() / "out.csv").string();
  std::string expected;
  auto file = BufferedFile::create(path);
  ASSERT_TRUE(file) << file.error().message;
  // Pieces of odd sizes, one larger than the whole buffer.
  for (std::size_t size : {1u, 4095u, 1u, 4096u, 9000u, 7u, 0u, 3u}) {
    // The letter depends on the offset, so a lost or swapped piece shows: the piece at 4096 is
    // 'o', the one at 4097 is 'p'. Size 0 checks that an empty write succeeds and adds nothing.
    const std::string piece(size, static_cast<char>('a' + expected.size() % 26));
    expected += piece;
    ASSERT_TRUE(file->write(piece));
  }
  ASSERT_TRUE(file->close());
  EXPECT_EQ(contentOf(path), expected);
}

TEST(BufferedFile, TruncatesAnExistingFile) {
  TempDir dir;
  const auto path = dir.path() / "out.csv";
  // The temporary stream closes at the end of this statement, so all 10000 letters are written
  // before create. Without truncation 9997 of them would follow "new".
  std::ofstream(path) << std::string(10000, 'x');
  auto file = BufferedFile::create(path.string());
  ASSERT_TRUE(file);
  ASSERT_TRUE(file->write("new"));
  ASSERT_TRUE(file->close());
  EXPECT_EQ(contentOf(path), "new");
}

TEST(BufferedFile, ReportsFailuresOfCreatingAndWriting) {
  TempDir dir;
  const std::string missing = (dir.path() / "no-such-folder" / "out.csv").string();
  auto notCreated = BufferedFile::create(missing);
  ASSERT_FALSE(notCreated);
  EXPECT_EQ(notCreated.error().message, "open " + missing + ": " + expect::kPathNotFound);

  // A disk that is full: the failure shows up when the buffer is written, at the latest on close.
  const std::string path = (dir.path() / "full.csv").string();
  platform::limitWritesForTests(3);
  auto full = BufferedFile::create(path);
  ASSERT_TRUE(full) << full.error().message;
  ASSERT_TRUE(full->write("small"));
  auto closed = full->close();
  // Lifted before the assertion, which leaves the test on failure and would otherwise keep the
  // limit for later tests.
  platform::limitWritesForTests(std::nullopt);
  ASSERT_FALSE(closed);
  EXPECT_EQ(closed.error().message, "write " + path + ": " + expect::kNoSpace);
}

TEST(BufferedFile, RefusesAPathWithANulCharacter) {
  TempDir dir;
  const std::string shorter = (dir.path() / "a").string();
  // The length 5 keeps the NUL in the string. A system call that takes a C string would stop there
  // and create "a", which the last check rules out.
  auto file = BufferedFile::create(shorter + std::string("\0.csv", 5));
  ASSERT_FALSE(file);
  EXPECT_NE(file.error().message.find(expect::kInvalidArgument), std::string::npos) << file.error().message;
  EXPECT_FALSE(std::filesystem::exists(shorter));
}

}  // namespace
}  // namespace vantreo
