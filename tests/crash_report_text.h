#pragma once
// Reading crash reports in tests: lines, name patterns, and the checks the
// engine's reporter tests and the editor's crash runs share.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/version.h"
#include "tests/test_dirs.h"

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

inline int count_of(const std::string& text, const std::string& needle) {
  int n = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

// The report files (".txt") of a folder; none when it is missing.
inline std::vector<fs::path> report_files(const fs::path& dir) {
  std::vector<fs::path> out;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    if (entry.is_regular_file() && entry.path().extension() == ".txt") out.push_back(entry.path());
  }
  return out;
}

// The names in a folder, sorted.
inline std::vector<std::string> sorted_names(const fs::path& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The "recent:" lines of a report.
inline std::vector<std::string> recent_lines(const std::vector<std::string>& lines) {
  auto it = std::find(lines.begin(), lines.end(), "recent:");
  if (it == lines.end()) return {};
  return std::vector<std::string>(it + 1, lines.end());
}

// The frame lines between "stack:" and the empty line after them.
inline std::vector<std::string> stack_lines(const std::vector<std::string>& lines) {
  auto it = std::find(lines.begin(), lines.end(), "stack:");
  std::vector<std::string> frames;
  if (it == lines.end()) return frames;
  for (++it; it != lines.end() && !it->empty(); ++it) frames.push_back(*it);
  return frames;
}

// A report left by process `pid` that ran from `startedAt` to `endedAt`
// (unix seconds): its file name carries a start time in that span and the
// process id, and the process's standard error `err` ends by naming the file.
inline void expect_report_of(const fs::path& report, long long pid, long long startedAt, long long endedAt,
                             const std::string& err) {
  const std::string name = report.filename().string();
  long long seconds = 0;
  int filePid = 0;
  ASSERT_TRUE(report_name(name, &seconds, &filePid)) << name;
  EXPECT_GE(seconds, startedAt);
  EXPECT_LE(seconds, endedAt);
  EXPECT_EQ(filePid, pid);
  const std::string tail = "\nCrash report: " + report.string() + "\n";
  ASSERT_GE(err.size(), tail.size()) << err;
  EXPECT_EQ(err.substr(err.size() - tail.size()), tail);
}

// The first lines of a SIGSEGV report of the editor.
inline void expect_segv_report_header(const std::vector<std::string>& lines, std::string_view version = TOVEK_VERSION) {
  ASSERT_GE(lines.size(), 7u);
  EXPECT_EQ(lines[0], "Tovek Editor crash report");
  EXPECT_EQ(lines[1], "version:  " + std::string(version));
#if defined(__x86_64__)
  EXPECT_EQ(lines[2], "platform: Linux amd64");
#endif
  EXPECT_TRUE(matches(lines[3], "time:     # (unix)")) << lines[3];
  EXPECT_EQ(lines[4], "reason:   SIGSEGV (invalid memory access)");
  EXPECT_EQ(lines[5], "");
  EXPECT_EQ(lines[6], "stack:");
}

// The report of a "panic" crash test, with the standard error of its
// process: one reason, the panic's, and the crash test's note last; the file
// is named once.
inline void expect_panic_report(const std::string& text, const std::string& err) {
  const std::vector<std::string> lines = split_lines(text);
  ASSERT_GE(lines.size(), 5u);
  EXPECT_TRUE(matches(lines[4], "reason:   panic: crash test (*)")) << lines[4];
  EXPECT_EQ(count_of(text, "reason:"), 1);
  EXPECT_EQ(count_of(text, "recent:"), 1);
  const std::vector<std::string> recent = recent_lines(lines);
  ASSERT_FALSE(recent.empty());
  EXPECT_EQ(recent.back(), "  crash test: panic");
  EXPECT_EQ(count_of(err, "Crash report: "), 1);
}

// The reason line of a report.
inline std::string reason_line(const std::string& text) {
  const std::vector<std::string> lines = split_lines(text);
  return lines.size() > 4 ? lines[4] : std::string();
}

}  // namespace crash_text
