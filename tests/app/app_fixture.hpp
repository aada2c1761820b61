/*
 * Gives tests an App over a real StateManager in a temporary directory, with dialogs and clock
 * under the test's control. SetUp fixes the umask first, then creates the manager and lastly the
 * App, which needs both the manager and the dialogs. Tests steer it by assigning now and
 * dialogs.answer, and read the files written with contentOf.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "app/file_dialogs.hpp"
#include "state/state_manager.hpp"
#include "per_platform.hpp"
#include "temp_dir.hpp"

namespace vantreo {

// Answers every dialog with a fixed result and remembers what it was shown.
class FakeDialogs : public FileDialogs {
 public:
  Result<std::string> answer = std::string();
  std::vector<OpenFileOptions> opened;
  std::vector<SaveFileOptions> saved;

  Result<std::string> openFile(const OpenFileOptions& options) override {
    opened.push_back(options);
    return answer;
  }
  Result<std::string> saveFile(const SaveFileOptions& options) override {
    saved.push_back(options);
    return answer;
  }
};

// A file that cannot be opened gives an empty text, not a failure.
inline std::string contentOf(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

inline void writeText(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

using expect::permissionBits;

// An App over a state manager in a fresh configuration directory.
class AppTest : public ::testing::Test {
 public:
  std::filesystem::path configs() const { return dir.path() / "vantreo" / "configs"; }
  std::filesystem::path presets() const { return configs() / "settings"; }

 protected:
  void SetUp() override {
    // Set before the manager exists, so whatever it creates gets the same permissions under every
    // user's umask.
    mask.emplace(022);
    // The clock reads now at each call, so a test that assigns now moves the manager's time.
    auto created = StateManager::create(dir.path(), [this] { return now; });
    ASSERT_TRUE(created) << created.error().message;
    manager = std::move(*created);
    app = std::make_unique<App>(*manager, manager->folder(), dialogs);
  }

  void TearDown() override { mask.reset(); }

  TempDir dir;
  std::int64_t now = 1741334400000;  // 2025-03-07 08:00 UTC
  std::unique_ptr<StateManager> manager;
  FakeDialogs dialogs;
  std::unique_ptr<App> app;

 private:
  std::optional<expect::ScopedUmask> mask;
};

}  // namespace vantreo
