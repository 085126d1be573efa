// Crash reporting and profiling options of the editor executable.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/base/version.h"
#include "tests/crash_report_text.h"

namespace fs = std::filesystem;

namespace {

using crash_text::read_file;
using crash_text::recent_lines;
using crash_text::split_lines;

struct EditorRun {
  pid_t pid = -1;
  int status = -1;
  std::string out;
  std::string err;
  int64_t startedAt = 0;
  int64_t endedAt = 0;

  bool diedOf(int signal) const { return WIFSIGNALED(status) && WTERMSIG(status) == signal; }
  bool exitedZero() const { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }
};

const std::string UNSET = "\x01unset";

class EditorCrash : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tovek_editor_crash_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root = pattern;
    home = root / "home";
    fs::create_directories(home);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(root, ec);
  }

  // Runs the editor with the given environment changes (UNSET removes the
  // variable) and arguments. HOME is the test's own folder unless the changes
  // say otherwise, and TOVEK_CRASH_DIR is unset.
  EditorRun Run(std::map<std::string, std::string> env, const std::vector<std::string>& args) {
    EditorRun run;
    if (!env.count("HOME")) env["HOME"] = home.string();
    if (!env.count("TOVEK_CRASH_DIR")) env["TOVEK_CRASH_DIR"] = UNSET;
    fs::path outPath = root / "stdout.txt";
    std::vector<std::string> argv = {TOVEK_EDITOR_EXE};
    argv.insert(argv.end(), args.begin(), args.end());
    std::error_code ec;
    fs::remove(outPath, ec);  // no output of an earlier run is mistaken for this one's
    // Standard error comes back through a pipe, so the test waits on the
    // editor's own lines instead of polling a file.
    int errPipe[2];
    if (pipe(errPipe) != 0) {
      ADD_FAILURE() << "no pipe";
      return run;
    }
    run.startedAt = (int64_t)std::time(nullptr);
    run.pid = fork();
    if (run.pid == 0) {
      close(errPipe[0]);
      for (const auto& [name, value] : env) {
        if (value == UNSET) {
          unsetenv(name.c_str());
        } else {
          setenv(name.c_str(), value.c_str(), 1);
        }
      }
      // Files the editor writes beside its working directory stay in the test's folder.
      if (chdir(root.c_str()) != 0) _exit(89);
      if (FILE* out = std::freopen(outPath.c_str(), "w", stdout); !out) _exit(90);
      if (dup2(errPipe[1], STDERR_FILENO) < 0) _exit(91);
      close(errPipe[1]);
      std::vector<char*> cargs;
      for (std::string& arg : argv) cargs.push_back(arg.data());
      cargs.push_back(nullptr);
      execv(cargs[0], cargs.data());
      _exit(92);
    }
    close(errPipe[1]);
    // The editor runs until it is closed: once start-up is over it is asked
    // to quit (SIGTERM is its close request). A crash test crashes first.
    // Either way its standard error ends when it does.
    bool asked = false;
    char buffer[4096];
    for (;;) {
      ssize_t got = read(errPipe[0], buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      run.err.append(buffer, (size_t)got);
      if (!asked && run.err.find("Tovek GUI Editor initialized") != std::string::npos) {
        kill(run.pid, SIGTERM);
        asked = true;
      }
    }
    close(errPipe[0]);
    while (waitpid(run.pid, &run.status, 0) < 0 && errno == EINTR) {
    }
    run.endedAt = (int64_t)std::time(nullptr);
    run.out = read_file(outPath);
    return run;
  }


  fs::path root;
  fs::path home;
};

}  // namespace

TEST_F(EditorCrash, SegvCrashTestWritesAReportInTheCrashDir) {
  fs::path dir = root / "crashes";
  EditorRun run = Run({{"TOVEK_CRASH_DIR", dir.string()}}, {"--crash-test", "segv"});
  ASSERT_TRUE(run.diedOf(SIGSEGV)) << run.status << "\n" << run.err;
  std::vector<fs::path> reports = crash_text::report_files(dir);
  ASSERT_EQ(reports.size(), 1u);
  crash_text::expect_report_of(reports[0], run.pid, run.startedAt, run.endedAt, run.err);

  std::vector<std::string> lines = split_lines(read_file(reports[0]));
  ASSERT_GE(lines.size(), 11u);
  crash_text::expect_segv_report_header(lines);
  EXPECT_EQ(lines[7].rfind("  0  0x", 0), 0u) << lines[7];
  EXPECT_NE(lines[7].find("Crash_TestCrash"), std::string::npos) << lines[7];
  EXPECT_EQ(lines.back(), "  crash test: segv");
  auto recent = std::find(lines.begin(), lines.end(), "recent:");
  ASSERT_NE(recent, lines.end());
  EXPECT_EQ(*(recent - 1), "");
}

TEST_F(EditorCrash, PanicCrashTestWritesOneReport) {
  fs::path dir = root / "crashes";
  EditorRun run = Run({{"TOVEK_CRASH_DIR", dir.string()}}, {"--crash-test", "panic"});
  ASSERT_TRUE(run.diedOf(SIGILL) || run.diedOf(SIGTRAP)) << run.status << "\n" << run.err;
  std::vector<fs::path> reports = crash_text::report_files(dir);
  ASSERT_EQ(reports.size(), 1u);
  crash_text::expect_panic_report(read_file(reports[0]), run.err);
}

TEST_F(EditorCrash, AbortCrashTest) {
  fs::path dir = root / "crashes";
  EditorRun run = Run({{"TOVEK_CRASH_DIR", dir.string()}}, {"--crash-test", "abort"});
  ASSERT_TRUE(run.diedOf(SIGABRT)) << run.status;
  std::vector<fs::path> reports = crash_text::report_files(dir);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(crash_text::reason_line(read_file(reports[0])), "reason:   SIGABRT (aborted)");
}

TEST_F(EditorCrash, OtherCrashTestValuesStartNormally) {
  fs::path dir = root / "crashes";
  EditorRun run = Run({{"TOVEK_CRASH_DIR", dir.string()}}, {"--crash-test", "boom"});
  EXPECT_TRUE(run.exitedZero()) << run.status;
  EXPECT_TRUE(crash_text::report_files(dir).empty());
  EXPECT_TRUE(fs::is_directory(dir));
}

TEST_F(EditorCrash, StartKeepsThe20GreatestReports) {
  fs::path dir = root / "crashes";
  fs::create_directories(dir);
  std::vector<std::string> names;
  for (int i = 0; i < 25; ++i) {
    std::string name = "crash-" + std::to_string(1700000000 + i * 7) + "-" + std::to_string(4000 - i) +
                       (i % 4 == 0 ? ".seen" : ".txt");
    names.push_back(name);
    std::ofstream(dir / name) << "old report";
  }
  EditorRun run = Run({{"TOVEK_CRASH_DIR", dir.string()}}, {});
  ASSERT_TRUE(run.exitedZero()) << run.status;
  std::sort(names.begin(), names.end());
  std::vector<std::string> expected(names.end() - 20, names.end());
  EXPECT_EQ(crash_text::sorted_names(dir), expected);
}

// The folder choice itself is a table in editor_main_test.cpp; this run shows
// that the command line and the environment reach it.
TEST_F(EditorCrash, UserDataFolderHoldsTheReportsWithoutTheVariable) {
  fs::path userData = root / "user";
  EditorRun run = Run({}, {"--user-data", userData.string(), "--crash-test", "segv"});
  ASSERT_TRUE(run.diedOf(SIGSEGV)) << run.status;
  EXPECT_EQ(crash_text::report_files(userData / "crashes").size(), 1u);
  // The settings file still lives in the per-user folder; its crash folder is not made.
  EXPECT_FALSE(fs::exists(home / ".config/tovek_editor/crashes"));
}

TEST_F(EditorCrash, VersionSetsUpNothing) {
  fs::path dir = root / "crashes";
  EditorRun run = Run({{"TOVEK_CRASH_DIR", dir.string()}}, {"--crash-test", "segv", "--version"});
  EXPECT_TRUE(run.exitedZero()) << run.status;
  EXPECT_EQ(run.out, std::string(TOVEK_VERSION) + "\n");
  EXPECT_FALSE(fs::exists(dir));
}

TEST_F(EditorCrash, ProfileOutputOnlyWarns) {
  fs::path dir = root / "crashes";
  EditorRun run = Run({{"TOVEK_CRASH_DIR", dir.string()}}, {"--prof", "/tmp/p.out"});
  EXPECT_TRUE(run.exitedZero()) << run.status;
  EXPECT_NE(run.err.find("[Warning] --prof /tmp/p.out: this build has no profiling (build with "
                         "-define:TOVEK_PROF=true)\n"),
            std::string::npos)
      << run.err;

  run = Run({{"TOVEK_CRASH_DIR", dir.string()}}, {"--prof-skip", "5", "--prof-frames", "10", "--prof-alloc-sites"});
  EXPECT_TRUE(run.exitedZero()) << run.status;
  EXPECT_EQ(run.err.find("this build has no profiling"), std::string::npos) << run.err;
}

TEST_F(EditorCrash, LogLinesFromTheStartReachTheReport) {
  fs::path dir = root / "crashes";
  EditorRun run = Run({{"TOVEK_CRASH_DIR", dir.string()}}, {"--prof", "p.out", "--crash-test", "segv"});
  ASSERT_TRUE(run.diedOf(SIGSEGV)) << run.status;
  std::vector<fs::path> reports = crash_text::report_files(dir);
  ASSERT_EQ(reports.size(), 1u);
  std::vector<std::string> noted = recent_lines(split_lines(read_file(reports[0])));
  // The first line of the run and the last one before the crash; start-up's
  // own lines come between them.
  ASSERT_GE(noted.size(), 2u);
  EXPECT_EQ(noted.front(), "  [Warning] --prof p.out: this build has no profiling (build with -define:TOVEK_PROF=true)");
  EXPECT_EQ(noted.back(), "  crash test: segv");
}
