// A fresh directory of its own is the current directory while a test runs;
// it is removed afterwards.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>
#ifdef _WIN32
#include <io.h>
#endif

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

struct ScratchDirectory : ::testing::Test {
  std::filesystem::path previous;
  std::filesystem::path dir;

  void SetUp() override {
    previous = std::filesystem::current_path();
    std::string pattern = (std::filesystem::temp_directory_path() / "quorvex-test-XXXXXX").string();
#ifdef _WIN32
    // No mkdtemp on Windows: a fresh name, and a directory that must be new.
    ASSERT_EQ(_mktemp_s(pattern.data(), pattern.size() + 1), 0);
    ASSERT_TRUE(std::filesystem::create_directory(pattern));
#else
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
#endif
    dir = pattern;
    std::filesystem::current_path(dir);
  }
  void TearDown() override {
    std::filesystem::current_path(previous);
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
};

// A file's bytes, whole; empty when it cannot be read.
inline std::string ReadBytes(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void WriteBytes(const std::string& name, const std::string& bytes) {
  std::ofstream(name, std::ios::binary) << bytes;
}

// The replacements (new files waiting to take a message file's name) left
// in the current directory.
inline std::vector<std::string> ReplacementsLeft() {
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator("."))
    if (e.path().filename().string().find(".quorvex-") != std::string::npos)
      left.push_back(e.path().filename().string());
  return left;
}
