// Crash reporting and profiling options of the editor executable.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/base/version.h"
#include "tests/crash_report_text.h"
#include "tests/editor/editor_process_support.h"

namespace fs = std::filesystem;

namespace {

using crash_text::recent_lines;
using crash_text::split_lines;

// One editor run: its output (standard output and error together), process
// id, wait status, and the unix seconds it started and ended at.
struct EditorRun {
  // Standard output and error as the child collected them; it is compared against the report's
  // recent lines and printed when an assertion fails.
  std::string text;
  // pid and status stay -1 when the editor does not start, and Run returns at once after
  // ADD_FAILURE.
  pid_t pid = -1;
  int status = -1;
  // Whole seconds from std::time, taken before start and after quit, so the pair brackets the
  // child's whole life. Both go to expect_report_of with the pid.
  int64_t startedAt = 0;
  int64_t endedAt = 0;

  // True only when the wait status records termination by that signal. A normal exit whose code
  // happens to equal the signal number does not count.
  bool diedOf(int signal) const { return WIFSIGNALED(status) && WTERMSIG(status) == signal; }
  // Requires a normal exit with code 0. Death by any signal or any nonzero exit code makes this
  // false.
  bool exitedZero() const { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }
};

// The prefix goes to Editor_ChildTest; the tests below place their folders under its root and pass
// home() as the editor's home.
class EditorCrash : public Editor_ChildTest {
 protected:
  EditorCrash() : Editor_ChildTest("tovek_editor_crash_") {}

  // Runs the editor with `env` (NAME=value settings) and the arguments. Once
  // start-up is over it is asked to quit; a crash test crashes first.
  EditorRun Run(const std::vector<std::string>& env, const std::vector<std::string>& args) {
    // Returned with its defaults when the start fails.
    EditorRun run;
    Editor_Child child;
    // Taken before start, so a report written at any point of the run falls inside the window.
    run.startedAt = (int64_t)std::time(nullptr);
    if (!child.start(args, home(), env)) {
      ADD_FAILURE() << "the editor did not start";
      return run;
    }
    child.wait_for("Tovek GUI Editor initialized");
    child.quit();
    // Taken after quit returns, so the end also covers a report written while the editor dies.
    run.endedAt = (int64_t)std::time(nullptr);
    // Text, pid and status are copied only after quit, once the child has finished and its final
    // status is known.
    run.text = child.text;
    run.pid = child.pid;
    run.status = child.status;
    return run;
  }
};

}  // namespace

TEST_F(EditorCrash, SegvCrashTestWritesAReportInTheCrashDir) {
  fs::path dir = root / "crashes";
  // The crash folder does not exist before the run; it comes only from TOVEK_CRASH_DIR here.
  EditorRun run = Run({"TOVEK_CRASH_DIR=" + dir.string()}, {"--crash-test", "segv"});
  ASSERT_TRUE(run.diedOf(SIGSEGV)) << run.status << "\n" << run.text;
  std::vector<fs::path> reports = crash_text::report_files(dir);
  // Exactly one report: a single crash must not leave duplicate or partial files beside it.
  ASSERT_EQ(reports.size(), 1u);
  crash_text::expect_report_of(reports[0], run.pid, run.startedAt, run.endedAt, run.text);

  std::vector<std::string> lines = split_lines(ReadText(reports[0]));
  // At least 11 lines, so lines[7] and the header lines checked next are in range.
  ASSERT_GE(lines.size(), 11u);
  crash_text::expect_segv_report_header(lines);
  EXPECT_EQ(lines[7].rfind("  0  0x", 0), 0u) << lines[7];
  EXPECT_NE(lines[7].find("Crash_TestCrash"), std::string::npos) << lines[7];
  // The crash-test message is the last line of the report, after the recent log lines.
  EXPECT_EQ(lines.back(), "  crash test: segv");
  auto recent = std::find(lines.begin(), lines.end(), "recent:");
  ASSERT_NE(recent, lines.end());
  // The "recent:" heading must follow a blank line.
  EXPECT_EQ(*(recent - 1), "");
}

TEST_F(EditorCrash, PanicCrashTestWritesOneReport) {
  fs::path dir = root / "crashes";
  EditorRun run = Run({"TOVEK_CRASH_DIR=" + dir.string()}, {"--crash-test", "panic"});
  // A panic may end the process with either SIGILL or SIGTRAP, so both count.
  ASSERT_TRUE(run.diedOf(SIGILL) || run.diedOf(SIGTRAP)) << run.status << "\n" << run.text;
  std::vector<fs::path> reports = crash_text::report_files(dir);
  ASSERT_EQ(reports.size(), 1u);
  crash_text::expect_panic_report(ReadText(reports[0]), run.text);
}

TEST_F(EditorCrash, AbortCrashTest) {
  fs::path dir = root / "crashes";
  EditorRun run = Run({"TOVEK_CRASH_DIR=" + dir.string()}, {"--crash-test", "abort"});
  ASSERT_TRUE(run.diedOf(SIGABRT)) << run.status;
  std::vector<fs::path> reports = crash_text::report_files(dir);
  ASSERT_EQ(reports.size(), 1u);
  // The reason line is compared whole, including the text in brackets.
  EXPECT_EQ(crash_text::reason_line(ReadText(reports[0])), "reason:   SIGABRT (aborted)");
}

TEST_F(EditorCrash, OtherCrashTestValuesStartNormally) {
  fs::path dir = root / "crashes";
  // An unknown crash-test value such as "boom" starts the editor normally: it exits 0, writes no
  // report, and the crash folder is still created.
  EditorRun run = Run({"TOVEK_CRASH_DIR=" + dir.string()}, {"--crash-test", "boom"});
  EXPECT_TRUE(run.exitedZero()) << run.status;
  EXPECT_TRUE(crash_text::report_files(dir).empty());
  EXPECT_TRUE(fs::is_directory(dir));
}

TEST_F(EditorCrash, StartKeepsThe20GreatestReports) {
  fs::path dir = root / "crashes";
  fs::create_directories(dir);
  std::vector<std::string> names;
  // 25 old reports with names built so that lexical order is time order. i=0 gives
  // crash-1700000000-4000.seen and i=24 gives crash-1700000168-3976.seen. Every fourth name (i =
  // 0, 4, …, 24) ends in .seen instead of .txt.
  for (int i = 0; i < 25; ++i) {
    std::string name = "crash-" + std::to_string(1700000000 + i * 7) + "-" + std::to_string(4000 - i) +
                       (i % 4 == 0 ? ".seen" : ".txt");
    names.push_back(name);
    std::ofstream(dir / name) << "old report";
  }
  // No arguments: only start-up runs, and it prunes the folder before it is asked to quit.
  EditorRun run = Run({"TOVEK_CRASH_DIR=" + dir.string()}, {});
  ASSERT_TRUE(run.exitedZero()) << run.status;
  std::sort(names.begin(), names.end());
  // The 20 lexically greatest names, i = 5 to 24, must remain, whatever their extension. The five
  // oldest are removed.
  std::vector<std::string> expected(names.end() - 20, names.end());
  EXPECT_EQ(crash_text::sorted_names(dir), expected);
}

// The folder choice itself is a table in editor_main_test.cpp; this run shows
// that the command line and the environment reach it.
TEST_F(EditorCrash, UserDataFolderHoldsTheReportsWithoutTheVariable) {
  fs::path userData = root / "user";
  // TOVEK_CRASH_DIR is not set, so --user-data decides where the report goes.
  EditorRun run = Run({}, {"--user-data", userData.string(), "--crash-test", "segv"});
  ASSERT_TRUE(run.diedOf(SIGSEGV)) << run.status;
  EXPECT_EQ(crash_text::report_files(userData / "crashes").size(), 1u);
  // The settings file still lives in the per-user folder; its crash folder is not made.
  EXPECT_FALSE(fs::exists(root / "home/.config/tovek_editor/crashes"));
}

TEST_F(EditorCrash, VersionSetsUpNothing) {
  fs::path dir = root / "crashes";
  // --version takes precedence over --crash-test. The output is only the version line, and no
  // crash folder is made.
  EditorRun run = Run({"TOVEK_CRASH_DIR=" + dir.string()}, {"--crash-test", "segv", "--version"});
  EXPECT_TRUE(run.exitedZero()) << run.status;
  EXPECT_EQ(run.text, std::string(TOVEK_VERSION) + "\n");
  EXPECT_FALSE(fs::exists(dir));
}

TEST_F(EditorCrash, ProfileOutputOnlyWarns) {
  fs::path dir = root / "crashes";
  // --prof in a build without profiling prints a warning but does not stop the run.
  EditorRun run = Run({"TOVEK_CRASH_DIR=" + dir.string()}, {"--prof", "/tmp/p.out"});
  EXPECT_TRUE(run.exitedZero()) << run.status;
  EXPECT_NE(run.text.find("[Warning] --prof /tmp/p.out: this build has no profiling (build with "
                         "-define:TOVEK_PROF=true)\n"),
            std::string::npos)
      << run.text;

  // run is reassigned. The other profiling flags without --prof produce no warning.
  run = Run({"TOVEK_CRASH_DIR=" + dir.string()}, {"--prof-skip", "5", "--prof-frames", "10", "--prof-alloc-sites"});
  EXPECT_TRUE(run.exitedZero()) << run.status;
  EXPECT_EQ(run.text.find("this build has no profiling"), std::string::npos) << run.text;
}

TEST_F(EditorCrash, LogLinesFromTheStartReachTheReport) {
  fs::path dir = root / "crashes";
  // --prof comes before the crash, so its warning is the first line the report records.
  EditorRun run = Run({"TOVEK_CRASH_DIR=" + dir.string()}, {"--prof", "p.out", "--crash-test", "segv"});
  ASSERT_TRUE(run.diedOf(SIGSEGV)) << run.status;
  std::vector<fs::path> reports = crash_text::report_files(dir);
  ASSERT_EQ(reports.size(), 1u);
  std::vector<std::string> noted = recent_lines(split_lines(ReadText(reports[0])));
  // The first line of the run and the last one before the crash; start-up's
  // own lines come between them.
  ASSERT_GE(noted.size(), 2u);
  EXPECT_EQ(noted.front(), "  [Warning] --prof p.out: this build has no profiling (build with -define:TOVEK_PROF=true)");
  EXPECT_EQ(noted.back(), "  crash test: segv");
}
