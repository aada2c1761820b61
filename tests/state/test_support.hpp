/*
 * Gives file tests a temporary folder, made before the test body runs and released after it, with
 * helpers for raw bytes and permission bits.
 */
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

  // Binary mode keeps line endings as stored; a file that cannot be opened yields an empty string,
  // just like an empty file.
  static std::string slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }
  // Replaces old content; the stream closes on return, so a following slurp sees the new bytes.
  static void spit(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  static unsigned modeOf(const std::filesystem::path& path) { return vantreo::expect::permissionBits(path); }

  std::unique_ptr<vantreo::TempDir> temp;
  std::filesystem::path dir;
};

using vantreo::expect::ScopedEnv;
