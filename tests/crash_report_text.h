#pragma once
// Reading crash reports in tests: file text, lines, and name patterns.

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "engine/osx/files.h"

namespace crash_text {

namespace fs = std::filesystem;

// Matches text against a pattern in which "#" stands for one or more decimal
// digits and "*" for any text.
inline bool matches(std::string_view text, std::string_view pattern) {
  if (pattern.empty()) return text.empty();
  if (pattern[0] == '*') {
    for (size_t skip = 0; skip <= text.size(); ++skip) {
      if (matches(text.substr(skip), pattern.substr(1))) return true;
    }
    return false;
  }
  if (pattern[0] == '#') {
    size_t digits = 0;
    while (digits < text.size() && std::isdigit((unsigned char)text[digits])) ++digits;
    for (size_t n = digits; n >= 1; --n) {
      if (matches(text.substr(n), pattern.substr(1))) return true;
    }
    return false;
  }
  return !text.empty() && text[0] == pattern[0] && matches(text.substr(1), pattern.substr(1));
}

// The start time and process id of a report file name "crash-<s>-<pid>.txt".
inline bool report_name(const std::string& name, long long* seconds, int* pid) {
  return matches(name, "crash-#-#.txt") && std::sscanf(name.c_str(), "crash-%lld-%d.txt", seconds, pid) == 2;
}

inline std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

inline std::string read_file(const fs::path& path) {
  std::string text;
  return File_ReadAll(path.string(), &text) ? text : std::string();
}

inline int count_of(const std::string& text, const std::string& needle) {
  int n = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

// The first lines every SIGSEGV report of the editor starts with.
inline void expect_segv_report_header(const std::vector<std::string>& lines) {
  ASSERT_GE(lines.size(), 7u);
  EXPECT_EQ(lines[0], "Tovek Editor crash report");
  EXPECT_EQ(lines[1], "version:  0.1.0-dev.260");
#if defined(__x86_64__)
  EXPECT_EQ(lines[2], "platform: Linux amd64");
#endif
  EXPECT_TRUE(matches(lines[3], "time:     # (unix)")) << lines[3];
  EXPECT_EQ(lines[4], "reason:   SIGSEGV (invalid memory access)");
  EXPECT_EQ(lines[5], "");
  EXPECT_EQ(lines[6], "stack:");
}

}  // namespace crash_text
