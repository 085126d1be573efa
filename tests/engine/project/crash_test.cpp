// The crash reporter is tried in forked child processes: each child sets up
// the reporter, crashes, and the parent reads the report it left.

#include <gtest/gtest.h>

#include <lua.hpp>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/crash_report_text.h"

#include "engine/project/crash.h"
#include "engine/base/log.h"
#include "engine/base/version.h"
#include "engine/lua54/script_bindings.h"

namespace fs = std::filesystem;

namespace {

using crash_text::matches;
using crash_text::recent_lines;
using crash_text::split_lines;
using crash_text::stack_lines;

// The outcome of one forked run. pid stays -1 if the temporary error file could not be made, and
// status is the raw waitpid value, read with the W macros. startedAt and endedAt bracket the run
// in whole seconds of wall-clock time and go with pid and err to the report check.
struct ChildRun {
  pid_t pid = -1;
  int status = 0;
  std::string err;  // what the child wrote on standard error
  int64_t startedAt = 0;
  int64_t endedAt = 0;

  // True only when the child was ended by this signal; a normal exit, even with status 0, gives
  // false.
  bool diedOf(int signal) const { return WIFSIGNALED(status) && WTERMSIG(status) == signal; }
};

// Runs `body` in a child process whose standard error goes to a file. The
// child ends with status 0 when the body returns.
ChildRun run_child(const std::function<void()>& body) {
  ChildRun run;
  char errPath[] = "/tmp/tovek_crash_err_XXXXXX";
  int errFd = mkstemp(errPath);
  if (errFd < 0) return run;
  // Buffered output is flushed before fork so it is not copied into the child and written twice.
  std::fflush(stdout);
  std::fflush(stderr);
  run.startedAt = (int64_t)std::time(nullptr);
  run.pid = fork();
  if (run.pid == 0) {
    // Only the child's descriptor 2 is redirected; the parent's standard error is left as it was.
    dup2(errFd, 2);
    body();
    // _exit skips atexit handlers, static destructors and stdio flushing in the child, which is a
    // copy of the test process, so it does not run the test framework's exit work or repeat the
    // parent's output.
    _exit(0);
  }
  // Waits whether the child exits or dies of a signal, so the report is on disk or in the error
  // file by the time it is read.
  waitpid(run.pid, &run.status, 0);
  run.endedAt = (int64_t)std::time(nullptr);
  // The file is read by its path after the descriptor is closed, then unlinked so nothing is left
  // in /tmp.
  close(errFd);
  run.err = ReadText(errPath);
  unlink(errPath);
  return run;
}


}  // namespace

// A deep call chain ending in a crash; the addition after the call keeps the
// frames from being folded into a loop. Not in the anonymous namespace, so
// that the report can name its frames.
int deep_call_then_crash(int depth);
// noinline keeps each level as a frame of its own: depth 100 gives 101 frames of this function
// under Crash_TestCrash, more than the 64 frames a report keeps.
[[gnu::noinline]] int deep_call_then_crash(int depth) {
  if (depth == 0) {
    Crash_TestCrash("segv");
    return 0;
  }
  volatile int below = deep_call_then_crash(depth - 1);
  return below + depth;
}

namespace {

class CrashReport : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tovek_crash_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root = pattern;
    // dir lies two levels below root and is not created here. Tests that expect a report rely on
    // Crash_SetDir making the folders, and tests that never set the folder check that it stays
    // absent.
    dir = root / "reports" / "nested";
  }
  void TearDown() override {
    std::error_code ec;
    // The error_code form keeps a failed removal from throwing out of TearDown.
    fs::remove_all(root, ec);
  }

  // The report files of the folder.
  std::vector<fs::path> Reports() const { return crash_text::report_files(dir); }


  fs::path root;
  fs::path dir;
};

}  // namespace

TEST_F(CrashReport, SegvWritesHeaderReasonStackAndRecentLines) {
  ChildRun run = run_child([&] {
    // The product name and version given here open the report's header.
    Crash_SetDir(dir.string(), "Tovek Editor", TOVEK_VERSION);
    Crash_Note("first note");
    // Crash_TestCrash notes "crash test: segv" before crashing, which is why that line follows the
    // test's own note in the recent lines.
    Crash_TestCrash("segv");
  });
  ASSERT_TRUE(run.diedOf(SIGSEGV)) << run.status;
  std::vector<fs::path> reports = Reports();
  ASSERT_EQ(reports.size(), 1u);
  // The report's name, pid, time window and the child's standard error are checked by the shared
  // helper.
  crash_text::expect_report_of(reports[0], run.pid, run.startedAt, run.endedAt, run.err);

  std::vector<std::string> lines = split_lines(ReadText(reports[0]));
  ASSERT_GE(lines.size(), 10u);
  crash_text::expect_segv_report_header(lines);

  std::vector<std::string> frames = stack_lines(lines);
  ASSERT_GE(frames.size(), 2u);
  for (size_t i = 0; i < frames.size(); ++i) {
    // Frames are numbered from 0 in order: two spaces, the number, two spaces, then 0x and a hex
    // address.
    std::string prefix = "  " + std::to_string(i) + "  0x";
    EXPECT_EQ(frames[i].rfind(prefix, 0), 0u) << frames[i];
    ASSERT_TRUE(matches(frames[i], "  #  0x*")) << frames[i];
    EXPECT_TRUE(std::isxdigit((unsigned char)frames[i][prefix.size()])) << frames[i];
  }
  // The reporter's own frames and the signal trampoline are left out: the
  // stack starts where the fault happened.
  EXPECT_NE(frames[0].find("Crash_TestCrash"), std::string::npos) << frames[0];
  // Frame 0 carries the symbol with a " + " offset and the module name with an offset in
  // parentheses; the test binary is engine_tests.
  EXPECT_NE(frames[0].find(" + "), std::string::npos) << frames[0];
  EXPECT_NE(frames[0].find("  (engine_tests+0x"), std::string::npos) << frames[0];

  std::vector<std::string> recent = recent_lines(lines);
  ASSERT_EQ(recent.size(), 2u);
  EXPECT_EQ(recent[0], "  first note");
  EXPECT_EQ(recent[1], "  crash test: segv");
}

TEST_F(CrashReport, PanicWritesOneReportWithTheAssertionAsReason) {
  ChildRun run = run_child([&] {
    // The failure proc has to be set first so that the panic goes through Crash_AssertionFailure
    // and writes a report.
    Assert_SetFailureProc(Crash_AssertionFailure);
    Crash_SetDir(dir.string(), "Tovek Editor", "1.0");
    Crash_TestCrash("panic");
  });
  // The trap after the report ends the process.
  ASSERT_TRUE(run.diedOf(SIGILL) || run.diedOf(SIGTRAP)) << run.status;
  std::vector<fs::path> reports = Reports();
  ASSERT_EQ(reports.size(), 1u);
  std::string text = ReadText(reports[0]);
  crash_text::expect_panic_report(text, run.err);
  // The reason names where the panic was raised.
  EXPECT_TRUE(matches(crash_text::reason_line(text), "reason:   panic: crash test (*crash.cpp(#:#) *Crash_TestCrash*)"))
      << crash_text::reason_line(text);
}

TEST_F(CrashReport, AbortIsReportedAsSigabrt) {
  ChildRun run = run_child([&] {
    Crash_SetDir(dir.string(), "App", "1");
    Crash_TestCrash("abort");
  });
  ASSERT_TRUE(run.diedOf(SIGABRT)) << run.status;
  std::vector<fs::path> reports = Reports();
  ASSERT_EQ(reports.size(), 1u);
  // An abort is reported by its signal name with a short description in parentheses.
  EXPECT_EQ(crash_text::reason_line(ReadText(reports[0])), "reason:   SIGABRT (aborted)");
}

TEST_F(CrashReport, UnknownCrashTestKindOnlyNotes) {
  ChildRun run = run_child([&] {
    Crash_SetDir(dir.string(), "App", "1");
    // An unknown kind only adds a note and returns, so the child reaches _exit(0) and no report
    // exists.
    Crash_TestCrash("nothing");
  });
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.status;
  EXPECT_TRUE(Reports().empty());
}

TEST_F(CrashReport, RecentLinesKeepTheLast48OldestFirst) {
  ChildRun run = run_child([&] {
    Crash_SetDir(dir.string(), "App", "1");
    for (int i = 1; i <= 50; ++i) Crash_Note("line " + std::to_string(i));
    // raise is used instead of Crash_TestCrash so no extra note is added and every recent line
    // comes from the loop.
    raise(SIGSEGV);
  });
  ASSERT_TRUE(run.diedOf(SIGSEGV)) << run.status;
  std::vector<fs::path> reports = Reports();
  ASSERT_EQ(reports.size(), 1u);
  std::vector<std::string> recent = recent_lines(split_lines(ReadText(reports[0])));
  ASSERT_EQ(recent.size(), 48u);
  for (int i = 0; i < 48; ++i) EXPECT_EQ(recent[i], "  line " + std::to_string(i + 3));
}

TEST_F(CrashReport, NotesAreCutAndKeptOnOneLine) {
  ChildRun run = run_child([&] {
    Crash_SetDir(dir.string(), "App", "1");
    // A 300-byte note is cut to 240 bytes.
    Crash_Note(std::string(300, 'x'));
    // Each newline and carriage return becomes a single space, so the note stays on one report
    // line.
    Crash_Note("one\ntwo\rthree");
    raise(SIGSEGV);
  });
  ASSERT_TRUE(run.diedOf(SIGSEGV)) << run.status;
  std::vector<fs::path> reports = Reports();
  ASSERT_EQ(reports.size(), 1u);
  std::vector<std::string> recent = recent_lines(split_lines(ReadText(reports[0])));
  ASSERT_EQ(recent.size(), 2u);
  EXPECT_EQ(recent[0], "  " + std::string(240, 'x'));
  EXPECT_EQ(recent[1], "  one two three");
}

TEST_F(CrashReport, LoggerLinesAreNotedWithTheirLevel) {
  ChildRun run = run_child([&] {
    // Crash_Logger hooks the log before the folder is set, and the lines logged later are noted
    // with their level in brackets, formatted with their arguments.
    Crash_Logger();
    Crash_SetDir(dir.string(), "App", "1");
    Log_Warning("[Test] hello %d", 7);
    // A debug line is below the logger's level and is not noted.
    Log_Debug("[Test] below the logger's level");
    Log_Error("[Test] two\nlines");
    raise(SIGSEGV);
  });
  ASSERT_TRUE(run.diedOf(SIGSEGV)) << run.status;
  std::vector<fs::path> reports = Reports();
  ASSERT_EQ(reports.size(), 1u);
  std::vector<std::string> recent = recent_lines(split_lines(ReadText(reports[0])));
  ASSERT_EQ(recent.size(), 2u);
  EXPECT_EQ(recent[0], "  [Warning] [Test] hello 7");
  EXPECT_EQ(recent[1], "  [Error] [Test] two lines");
}

TEST_F(CrashReport, LuaNotesArePrefixedAndCut) {
  ChildRun run = run_child([&] {
    Crash_SetDir(dir.string(), "App", "1");
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    RegisterEngineLuaBindings(L);
    // If the chunk fails the child exits with 3, so the parent sees an exit instead of SIGSEGV and
    // the assertion prints err.
    if (luaL_dostring(L, "Crash.note(string.rep('n', 300)); Crash.note('a\\nb'); Crash.note(42)") != LUA_OK) _exit(3);
    raise(SIGSEGV);
  });
  ASSERT_TRUE(run.diedOf(SIGSEGV)) << run.status << run.err;
  std::vector<fs::path> reports = Reports();
  ASSERT_EQ(reports.size(), 1u);
  std::vector<std::string> recent = recent_lines(split_lines(ReadText(reports[0])));
  ASSERT_EQ(recent.size(), 3u);
  // The 240-byte cap includes the prefix: the 6 bytes of "[lua] " leave 234 of the 300 letters.
  EXPECT_EQ(recent[0], "  [lua] " + std::string(234, 'n'));
  EXPECT_EQ(recent[1], "  [lua] a b");
  // A number is noted as its text.
  EXPECT_EQ(recent[2], "  [lua] 42");
}

TEST_F(CrashReport, AssertionReasonsWithAndWithoutMessage) {
  ChildRun withMessage = run_child([&] {
    Assert_SetFailureProc(Crash_AssertionFailure);
    Crash_SetDir(dir.string(), "App", "1");
    int two = 2;
    // A failed TOVEK_ASSERT gives "assertion failed: " followed by the expression text and the
    // place it was raised.
    TOVEK_ASSERT(two == 3);
  });
  EXPECT_TRUE(withMessage.diedOf(SIGILL) || withMessage.diedOf(SIGTRAP)) << withMessage.status;
  std::vector<fs::path> reports = Reports();
  ASSERT_EQ(reports.size(), 1u);
  std::vector<std::string> lines = split_lines(ReadText(reports[0]));
  ASSERT_GE(lines.size(), 5u);
  // The reason is the fifth line of the report.
  EXPECT_TRUE(matches(lines[4], "reason:   assertion failed: two == 3 (*crash_test.cpp(#:#) *)"))
      << lines[4];
  // The first report is removed so the second run's count holds only its own report.
  fs::remove(reports[0]);

  ChildRun withoutMessage = run_child([&] {
    Assert_SetFailureProc(Crash_AssertionFailure);
    Crash_SetDir(dir.string(), "App", "1");
    // With a message alone, the reason is that message followed by the place.
    Assert_Failure("invariant broken");
  });
  EXPECT_TRUE(withoutMessage.diedOf(SIGILL) || withoutMessage.diedOf(SIGTRAP)) << withoutMessage.status;
  reports = Reports();
  ASSERT_EQ(reports.size(), 1u);
  lines = split_lines(ReadText(reports[0]));
  ASSERT_GE(lines.size(), 5u);
  EXPECT_TRUE(matches(lines[4], "reason:   invariant broken (*crash_test.cpp(#:#) *)"))
      << lines[4];
}

TEST_F(CrashReport, AssertionBeforeSetupGoesToStandardErrorWithoutHeader) {
  ChildRun run = run_child([&] {
    Assert_SetFailureProc(Crash_AssertionFailure);
    Crash_Note("early");
    // With no folder set, the report goes to standard error starting at its time line. It has no
    // product header and no "Crash report:" line, and a note made before setup is still kept.
    Assert_Failure("early failure", "details");
  });
  EXPECT_TRUE(run.diedOf(SIGILL) || run.diedOf(SIGTRAP)) << run.status;
  EXPECT_EQ(run.err.rfind("time:     ", 0), 0u) << run.err;
  EXPECT_NE(run.err.find("reason:   early failure: details ("), std::string::npos);
  EXPECT_NE(run.err.find("recent:\n  early\n"), std::string::npos);
  EXPECT_EQ(run.err.find("Crash report:"), std::string::npos);
  // The folder is never created.
  EXPECT_FALSE(fs::exists(dir));
}

TEST_F(CrashReport, WithoutFolderTheWholeReportGoesToStandardError) {
  ChildRun run = run_child([&] {
    // An empty folder sends the whole report, header included, to standard error: product name,
    // version and platform come first.
    Crash_SetDir("", "Tovek Editor", "2.0");
    Crash_TestCrash("segv");
  });
  ASSERT_TRUE(run.diedOf(SIGSEGV)) << run.status;
  EXPECT_EQ(run.err.rfind("Tovek Editor crash report\nversion:  2.0\nplatform: Linux ", 0), 0u) << run.err;
  EXPECT_NE(run.err.find("reason:   SIGSEGV (invalid memory access)\n\nstack:\n  0  0x"), std::string::npos);
  EXPECT_NE(run.err.find("\nrecent:\n  crash test: segv\n"), std::string::npos);
  EXPECT_EQ(run.err.find("Crash report:"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir));
}

TEST_F(CrashReport, UnopenableReportFileGoesToStandardErrorAndStillNamesThePath) {
  ChildRun run = run_child([&] {
    Crash_SetDir(dir.string(), "App", "1");
    // A folder in the report file's place makes its open fail.
    fs::create_directory(std::string(Crash_ReportPath()));
    Crash_TestCrash("segv");
  });
  ASSERT_TRUE(run.diedOf(SIGSEGV)) << run.status;
  EXPECT_TRUE(Reports().empty());
  EXPECT_EQ(run.err.rfind("App crash report\n", 0), 0u) << run.err;
  EXPECT_NE(run.err.find("reason:   SIGSEGV"), std::string::npos);
  // After the copy on standard error, a last line still names the path that could not be opened.
  EXPECT_TRUE(matches(run.err, "*\nCrash report: */crash-#-#.txt\n")) << run.err;
}

TEST_F(CrashReport, DeepStacksShowTheFirst64Frames) {
  ChildRun run = run_child([&] {
    Crash_SetDir(dir.string(), "App", "1");
    // The call chain is deeper than the frames a report keeps.
    deep_call_then_crash(100);
  });
  ASSERT_TRUE(run.diedOf(SIGSEGV)) << run.status;
  std::vector<fs::path> reports = Reports();
  ASSERT_EQ(reports.size(), 1u);
  std::vector<std::string> lines = split_lines(ReadText(reports[0]));
  std::vector<std::string> frames = stack_lines(lines);
  // The stack is cut at 64 frames, numbered 0 to 63.
  ASSERT_EQ(frames.size(), 64u);
  EXPECT_EQ(frames[63].rfind("  63  0x", 0), 0u) << frames[63];
  // Frame 0 is Crash_TestCrash, so frame 1 is the innermost call of the chain.
  EXPECT_NE(frames[1].find("deep_call_then_crash"), std::string::npos) << frames[1];
  // The only recent line is the crash test's own note.
  EXPECT_EQ(recent_lines(lines).size(), 1u);
}

TEST_F(CrashReport, StartKeepsThe20GreatestCrashNames) {
  fs::create_directories(dir);
  std::vector<std::string> names;
  for (int i = 0; i < 25; ++i) {
    char name[64];
    // 25 names with two-digit endings 00 to 24 in the first number and 100 to 124 after the dash;
    // every third one (i = 0, 3, ..., 24) ends in .seen, and both endings count as reports.
    std::snprintf(name, sizeof name, "crash-17000000%02d-%d.%s", i, 100 + i, i % 3 == 0 ? "seen" : "txt");
    names.push_back(name);
  }
  names.push_back("crash-");  // six bytes: counts
  for (const std::string& name : names) std::ofstream(dir / name) << "report";
  // "crash" has five bytes and no dash, so it is not a report name.
  std::ofstream(dir / "crash") << "too short";
  std::ofstream(dir / "notes.txt") << "not a report";

  // Crash_SetDir alone prunes the folder when it starts; the child needs no crash.
  ChildRun run = run_child([&] { Crash_SetDir(dir.string(), "App", "1"); });
  ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.status;

  std::sort(names.begin(), names.end());
  // The 26 report names are sorted by bytes and the 20 greatest stay, so "crash-" (a prefix of all
  // the others, so it sorts first) and i = 0 to 4 are deleted.
  std::vector<std::string> expected(names.end() - 20, names.end());
  std::vector<std::string> crashLeft;
  for (const std::string& name : crash_text::sorted_names(dir)) {
    if (name.rfind("crash-", 0) == 0) crashLeft.push_back(name);
  }
  EXPECT_EQ(crashLeft, expected);
  // Files that are not report names are left alone.
  EXPECT_TRUE(fs::exists(dir / "crash"));
  EXPECT_TRUE(fs::exists(dir / "notes.txt"));
}

