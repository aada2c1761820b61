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

// Sets an environment variable, or removes it for a null value.
inline void setEnv(const std::string& name, const char* value) {
#ifdef _WIN32
  ::_putenv_s(name.c_str(), value != nullptr ? value : "");
#else
  if (value != nullptr) {
    ::setenv(name.c_str(), value, 1);
  } else {
    ::unsetenv(name.c_str());
  }
#endif
}

// An App over a state manager in a fresh configuration directory, which is also
// what the system reports as the per-user configuration directory.
class AppTest : public ::testing::Test {
 public:
  std::filesystem::path configs() const { return dir.path() / "vantreo" / "configs"; }
  std::filesystem::path presets() const { return configs() / "settings"; }

 protected:
  void SetUp() override {
    mask.emplace(022);
    for (const char* name : {"XDG_CONFIG_HOME", "HOME"}) {
      const char* value = std::getenv(name);
      savedEnv.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    setEnv("XDG_CONFIG_HOME", dir.path().string().c_str());
    auto created = StateManager::create(dir.path(), [this] { return now; });
    ASSERT_TRUE(created) << created.error().message;
    manager = std::move(*created);
    app = std::make_unique<App>(*manager);
    app->startup(&dialogs);
  }

  void TearDown() override {
    for (const auto& [name, value] : savedEnv) {
      setEnv(name, value ? value->c_str() : nullptr);
    }
    mask.reset();
  }

  TempDir dir;
  std::int64_t now = 1741334400000;  // 2025-03-07 08:00 UTC
  std::unique_ptr<StateManager> manager;
  FakeDialogs dialogs;
  std::unique_ptr<App> app;

 private:
  std::optional<expect::ScopedUmask> mask;
  std::vector<std::pair<std::string, std::optional<std::string>>> savedEnv;
};

}  // namespace vantreo
