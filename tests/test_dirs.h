#pragma once
// The running test's own folder under the system's temporary folder, and
// files written with their folders and read whole.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/osx/files.h"

// `prefix`, the process id and the running test's name under the system's
// temporary folder, made anew (empty); the test removes it when done.
inline std::filesystem::path Test_TempDir(const std::string& prefix) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() /
      (prefix + std::to_string(::getpid()) + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  std::filesystem::create_directories(dir);
  return dir;
}

// Writes `text` to `path`, making its parent folders; gives the path.
inline std::string WriteText(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

// A file's bytes; "" when it cannot be read.
inline std::string ReadText(const std::string& path) {
  std::string text;
  return File_ReadAll(path, &text) ? text : std::string();
}
