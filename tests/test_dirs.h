#pragma once
// The running test's own folder under the system's temporary folder.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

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
