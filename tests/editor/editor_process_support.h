#pragma once
// Runs the editor executable as a child with its output (stdout and stderr
// together, or stderr apart in a file) on a pipe, so a test can wait for a
// line and then ask it to quit; fixtures for tests that run it in a folder of
// their own, driven by a script.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "tests/test_dirs.h"

struct Editor_Child {
  pid_t pid = -1;
  int out = -1;
  std::string text;     // everything read so far
  std::string errFile;  // set before start: standard error goes to this file, not into `text`
  int status = -1;      // the wait status once the child has ended

  // Starts the editor with HOME set to `home` and `home` as its working
  // directory, its update check kept off the network (a test's own feed is
  // given as TOVEK_UPDATE_URL). `env` holds extra NAME=value settings; a bare
  // NAME unsets it.
  bool start(const std::vector<std::string>& args, const std::string& home, const std::vector<std::string>& env = {}) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    pid = fork();
    if (pid == 0) {
      dup2(fds[1], 1);
      if (errFile.empty()) {
        dup2(fds[1], 2);
      } else {
        const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (err < 0 || dup2(err, 2) < 0) _exit(125);
        close(err);
      }
      close(fds[0]);
      close(fds[1]);
      setenv("HOME", home.c_str(), 1);
      if (chdir(home.c_str()) != 0) _exit(126);  // files written beside the working directory stay in the test's folder
      unsetenv("TOVEK_CRASH_DIR");
      unsetenv("TOVEK_EDITOR_RESOURCES");
      setenv("TOVEK_NO_UPDATE_CHECK", "1", 1);
      for (const std::string& e : env) {
        if (e.find('=') == std::string::npos) {
          unsetenv(e.c_str());
        } else {
          putenv(const_cast<char*>(e.c_str()));
        }
      }
      std::vector<char*> argv;
      static std::string exe = TOVEK_EDITOR_EXE;
      argv.push_back(exe.data());
      std::vector<std::string> copy = args;
      for (std::string& a : copy) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(exe.c_str(), argv.data());
      _exit(127);
    }
    close(fds[1]);
    out = fds[0];
    return pid > 0;
  }

  // Reads until `needle` has appeared or the output ends.
  bool wait_for(const std::string& needle) {
    char buffer[4096];
    while (text.find(needle) == std::string::npos) {
      const ssize_t n = read(out, buffer, sizeof buffer);
      if (n <= 0) return false;
      text.append(buffer, size_t(n));
    }
    return true;
  }

  // Waits for an editor that ends by itself (a driven run); its exit status,
  // or -1 when it did not exit normally.
  int quit_when_done() {
    char buffer[4096];
    for (ssize_t n; (n = read(out, buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(n));
    close(out);
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  bool died_of(int signal) const { return WIFSIGNALED(status) && WTERMSIG(status) == signal; }

  // Asks the editor to close (as the window's close button would) and waits
  // for it; the exit status, or -1 when it did not exit normally.
  int quit() {
    kill(pid, SIGTERM);
    return quit_when_done();
  }
};

// An X server of a test's own (a virtual one, Xvfb) with one screen of the
// size the test needs, ended with the test: what a test reads from the
// screen then depends neither on the screen it was started with nor on
// the windows of tests running beside it.
struct Test_Screen {
  pid_t pid = -1;
  std::string display;  // ":N" once started

  // Starts the server and waits until it takes connections; false when it
  // cannot be started.
  bool start(int width, int height) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    const std::string fd = std::to_string(fds[1]);
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    pid = fork();
    if (pid == 0) {
      close(fds[0]);
      prctl(PR_SET_PDEATHSIG, SIGTERM);  // never outlives the test
      const int null = open("/dev/null", O_RDWR);
      if (null >= 0) {
        dup2(null, 0), dup2(null, 1), dup2(null, 2);
      }
      // It picks a free display itself and writes its number to the pipe
      // once it takes connections.
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
             "-noreset", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    if (pid < 0) {
      close(fds[0]);
      return false;
    }
    std::string number;
    char c;
    for (ssize_t n; (n = read(fds[0], &c, 1)) != 0;) {
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 || c == '\n') break;
      number.push_back(c);
    }
    close(fds[0]);
    if (number.empty()) return false;
    display = ":" + number;
    return true;
  }
  ~Test_Screen() {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
};

// A drive script copied into `dir` with every `name` in it replaced by
// `value` (the path of a helper program the script runs); gives the copy.
inline std::filesystem::path Drive_WithProgram(const std::filesystem::path& script, const std::string& name,
                                               const std::string& value, const std::filesystem::path& dir) {
  std::string text = ReadText(script.string());
  for (size_t at; (at = text.find(name)) != std::string::npos;) text.replace(at, name.size(), value);
  const std::filesystem::path copy = dir / script.filename();
  WriteText(copy.string(), text);
  return copy;
}

inline bool Has_Display() {
  const char* d = std::getenv("DISPLAY");
  return d != nullptr && *d != '\0';
}

// The test's own folder `root` (named from the prefix) with an empty home/
// for the editor child; skipped without a display.
class Editor_ChildTest : public ::testing::Test {
 protected:
  explicit Editor_ChildTest(std::string prefix) : prefix_(std::move(prefix)) {}
  void SetUp() override {
    if (!Has_Display()) GTEST_SKIP() << "needs a display (run under xvfb-run)";
    root = Test_TempDir(prefix_);
    std::filesystem::create_directories(root / "home");
  }
  void TearDown() override {
    if (!root.empty()) std::filesystem::remove_all(root);
  }
  std::string home() const { return (root / "home").string(); }
  // A copy of the demo project in root/project.
  std::filesystem::path CopyDemo() const {
    const std::filesystem::path project = root / "project";
    std::filesystem::copy(std::filesystem::path(TOVEK_SOURCE_DIR) / "assets/demo_project", project,
                          std::filesystem::copy_options::recursive);
    return project;
  }

  std::filesystem::path root;

 private:
  std::string prefix_;
};

// The editor child hidden on a copy of the demo project (`project`), driven
// by a script.
class Editor_DriveTest : public Editor_ChildTest {
 protected:
  using Editor_ChildTest::Editor_ChildTest;
  void SetUp() override {
    Editor_ChildTest::SetUp();
    if (IsSkipped()) return;
    project = CopyDemo();
  }
  // Starts `child` on the project driven by `script`, with `extra` arguments
  // and `env` NAME=value settings.
  bool StartDriven(Editor_Child* child, const std::filesystem::path& script, const std::vector<std::string>& extra = {},
                   const std::vector<std::string>& env = {}) {
    std::vector<std::string> args = {"--hidden", "--project", project.string(), "--drive", script.string()};
    args.insert(args.end(), extra.begin(), extra.end());
    return child->start(args, home(), env);
  }
  // Runs `script` with screenshots in root/shots until it quits: the editor
  // ends well, the script's summary counts `passed` checks and no failure,
  // and each of `shots` was taken.
  void RunDriven(const std::filesystem::path& script, int passed, std::initializer_list<const char*> shots = {}) {
    Editor_Child child;
    const std::filesystem::path folder = root / "shots";
    ASSERT_TRUE(StartDriven(&child, script, {"--shots", folder.string()}));
    EXPECT_EQ(child.quit_when_done(), 0) << child.text;
    const std::string summary = script.filename().string() + ": " + std::to_string(passed) + " passed, 0 failed";
    EXPECT_NE(child.text.find(summary), std::string::npos) << child.text;
    for (const char* shot : shots) EXPECT_TRUE(std::filesystem::exists(folder / shot)) << shot << "\n" << child.text;
  }
  // A script of the tests' own, from tests/editor/drive/.
  static std::filesystem::path DriveScript(const char* name) {
    return std::filesystem::path(TOVEK_SOURCE_DIR) / "tests/editor/drive" / name;
  }

  std::filesystem::path project;
};
