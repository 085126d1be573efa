/*
 * Tests the editor log: the 500-line cap that drops the oldest line, printf-style formatting at
 * any length, UTC whole-second stamps, crash-report breadcrumbs, and the script log sink that maps
 * engine levels to shown levels and reports problems. SetUp swaps the global log clock for one
 * that returns logNow and the runtime report hook for one that records into reports. TearDown
 * undoes those swaps, removes any installed script sink and clears the global editor log, so one
 * test's hooks and lines never reach the next. Most tests log into a fixture-owned EditorState;
 * the script test reads GlobalEditor.log, where the sink writes.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "editor/shell/console_log.h"
#include "editor/shell/editor_state.h"
#include "engine/osx/files.h"
#include "engine/project/crash.h"
#include "engine/script/script_manager.h"
#include "tests/env_override.h"

namespace {

// The time every log line is stamped with while the fixture's clock is installed; SetUp zeroes it
// and a test sets it before each Editor_Log call.
timespec logNow{};
timespec log_clock() { return logNow; }

// One call to the runtime report hook, kept as owned strings because the views passed to
// record_report need not outlive the call.
struct Report {
  std::string text;
  bool warning;
  std::string origin;
};
std::vector<Report> reports;
void record_report(std::string_view text, bool warning, std::string_view origin) {
  reports.push_back({std::string(text), warning, std::string(origin)});
}

class ConsoleLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Kept so TearDown can put the process's clock back after the fake one.
    saved = editorLogClock;
    editorLogClock = log_clock;
    logNow = {};
    reports.clear();
    editorRuntimeReport = record_report;
  }
  void TearDown() override {
    Editor_InstallScriptLogSink(false);
    GlobalEditor.log.clear();
    editorRuntimeReport = nullptr;
    editorLogClock = saved;
  }
  // The crash report's recent lines, as the report would print them.
  static std::string Breadcrumbs() {
    // mkstemp replaces the trailing XXXXXX in place and creates the file, so the name must be a
    // writable array, not a string literal.
    char path[] = "/tmp/tovek_crumbsXXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) return {};
    crash_write_tail(fd);  // closes fd
    std::string text;
    File_ReadAll(path, &text);
    unlink(path);
    return text;
  }
  static int Count(const std::string& text, const std::string& part) {
    int n = 0;
    // The search resumes one past each hit, so overlapping matches count: "aa" occurs 3 times in
    // "aaaa".
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  }
  Editor_LogClockProc saved = nullptr;
  EditorState state;
  // A reference into state, so it sees each line Editor_Log appends to that state.
  Editor_LogLines& log = state.log;
};

}  // namespace

TEST_F(ConsoleLogTest, TheFiveHundredAndFirstLineDropsTheOldest) {
  for (int i = 0; i < 501; ++i) Editor_Log(&state, Editor_LogLevel::Info, "line %d", i);
  ASSERT_EQ(log.size(), 500u);
  EXPECT_EQ(log.front().message, "line 1");
  EXPECT_EQ(log.back().message, "line 500");
  Editor_Log(&state, Editor_LogLevel::Warn, "%s", "one more");
  EXPECT_EQ(log.size(), 500u);
  EXPECT_EQ(log.front().message, "line 2");
}

TEST_F(ConsoleLogTest, MessagesAreFormattedWhateverTheirLength) {
  std::string longWord(1000, 'x');
  // A 1000-character argument checks that no fixed buffer cuts the message short.
  Editor_Log(&state, Editor_LogLevel::Error, "%s: %d items, %.1f s, %s", "Saved", 3, 1.25, longWord.c_str());
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].message, "Saved: 3 items, 1.2 s, " + longWord);
  EXPECT_EQ(log[0].level, Editor_LogLevel::Error);
}

TEST_F(ConsoleLogTest, LinesAreStampedWithTheUtcTimeOfDayWholeSeconds) {
  // The local time zone plays no part.
  struct Case {
    // Fractions are dropped, not rounded: 86399.9 s stamps 23:59:59, and 1700000000 s is 80000 s
    // past midnight, which is 22:13:20.
    timespec now;
    const char* stamp;
  } cases[] = {
      {{86399, 900000000}, "23:59:59"},
      {{86400L * 20000, 0}, "00:00:00"},
      {{1700000000, 999999999}, "22:13:20"},
      {{3661, 0}, "01:01:01"},
  };
  {
    // A zone offset from UTC by a half hour would change every stamp if local time were used;
    // tzset makes the C library reread TZ.
    const EnvOverride tz("TZ", "Asia/Kolkata");
    tzset();
    for (const Case& c : cases) {
      logNow = c.now;
      Editor_Log(&state, Editor_LogLevel::Info, "at %lld", (long long)c.now.tv_sec);
      EXPECT_EQ(log.back().time, c.stamp) << c.now.tv_sec;
    }
  }
  // Run after EnvOverride has restored TZ at the end of the block, so later tests see the
  // process's own zone again.
  tzset();
}

TEST_F(ConsoleLogTest, EveryLineLeavesExactlyOneBreadcrumbWithItsLevelName) {
  // Each message carries the same "7f3" tag, so counting the tag over the whole tail proves no
  // line was written twice.
  Editor_Log(&state, Editor_LogLevel::Info, "crumb %s", "alpha-7f3");
  Editor_Log(&state, Editor_LogLevel::Warn, "crumb %s", "beta-7f3");
  Editor_Log(&state, Editor_LogLevel::Error, "crumb %s", "gamma-7f3");
  std::string crumbs = Breadcrumbs();
  EXPECT_EQ(Count(crumbs, "  [Info] crumb alpha-7f3\n"), 1) << crumbs;
  EXPECT_EQ(Count(crumbs, "  [Warn] crumb beta-7f3\n"), 1) << crumbs;
  EXPECT_EQ(Count(crumbs, "  [Error] crumb gamma-7f3\n"), 1) << crumbs;
  EXPECT_EQ(Count(crumbs, "7f3"), 3);
}

// The editor's own scripts (read while editing, or run by its simulation)
// write "[Lua] " lines, never the game's "[game] " ones; the code editor's
// report still tells the simulation from the editor.
TEST_F(ConsoleLogTest, ScriptLinesMapToLevelsAndProblemsBecomeDiagnostics) {
  // Called with no argument it installs the sink; TearDown calls it with false to remove it.
  Editor_InstallScriptLogSink();
  Editor_LogLines& editorLog = GlobalEditor.log;
  ASSERT_EQ(scriptLogSink, Editor_ScriptLogSink);
  // Engine levels below 20 show as Info and are not reported; 20 shows as Warn and is reported as
  // a warning; 30 and above show as Error and are reported as problems but not warnings.
  struct Case {
    int level;
    Editor_LogLevel shown;
    bool reported;
    bool warning;
  } cases[] = {
      {0, Editor_LogLevel::Info, false, false},   {10, Editor_LogLevel::Info, false, false},
      {20, Editor_LogLevel::Warn, true, true},    {30, Editor_LogLevel::Error, true, false},
      {40, Editor_LogLevel::Error, true, false},
  };
  for (const bool simulating : {false, true}) {
    GlobalEditor.simulating = simulating;
    // The report's origin follows GlobalEditor.simulating, read when the line arrives.
    const std::string origin = simulating ? "simulation" : "editor";
    for (const Case& c : cases) {
      reports.clear();
      // Each round its own text: a repeated problem counts on its earlier line.
      std::string text = "scripts/player.lua:12: level " + std::to_string(c.level) + " in the " + origin;
      script_log(c.level, text);  // the engine's script logger, through the installed sink
      ASSERT_FALSE(editorLog.empty());
      EXPECT_EQ(editorLog.back().message, "[Lua] " + text);
      EXPECT_EQ(editorLog.back().level, c.shown) << c.level;
      ASSERT_EQ(reports.size(), c.reported ? 1u : 0u) << c.level;
      if (c.reported) {
        EXPECT_EQ(reports[0].text, text);
        EXPECT_EQ(reports[0].warning, c.warning) << c.level;
        EXPECT_EQ(reports[0].origin, origin) << c.level;
      }
    }
  }
  // Cleared before removing the sink so the global editor state is as the other tests expect.
  GlobalEditor.simulating = false;
  Editor_InstallScriptLogSink(false);
  EXPECT_EQ(scriptLogSink, nullptr);
}
