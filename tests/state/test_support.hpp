#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "app/temp_dir.hpp"
#include "per_platform.hpp"

// A fresh folder per test, removed afterwards; the base of every file test.
class TempDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    temp = std::make_unique<vantreo::TempDir>();
    dir = temp->path();
  }
  void TearDown() override { temp.reset(); }

  static std::string slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }
  static void spit(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  static unsigned modeOf(const std::filesystem::path& path) { return vantreo::expect::permissionBits(path); }

  std::unique_ptr<vantreo::TempDir> temp;
  std::filesystem::path dir;
};

// Sets or unsets an environment variable for one test and puts the old value back.
class ScopedEnv {
 public:
  ScopedEnv(const char* variable, const char* value) : name(variable) {
    if (const char* old = std::getenv(name)) {
      saved = old;
    }
    set(value);
  }
  ~ScopedEnv() { set(saved ? saved->c_str() : nullptr); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  void set(const char* value) {
#ifdef _WIN32
    // An empty value removes the variable.
    ::_putenv_s(name, value != nullptr ? value : "");
    ::_tzset();
#else
    if (value != nullptr) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
    ::tzset();
#endif
  }

  const char* name;
  std::optional<std::string> saved;
};
