#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

struct EditorRun {
  std::string out;
  int status;
};

EditorRun run_editor(const std::string& args) {
  std::string command = std::string(TOVEK_EDITOR_EXE) + " " + args + " 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  EditorRun run{"", -1};
  if (!pipe) return run;
  char buffer[256];
  while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) run.out.append(buffer, n);
  run.status = pclose(pipe);
  return run;
}

}  // namespace

TEST(EditorCommandLine, VersionPrintsTheVersionAndExitsZero) {
  EditorRun run = run_editor("--version");
  EXPECT_EQ(run.out, "0.1.0-dev.260\n");
  EXPECT_EQ(run.status, 0);
}

TEST(EditorCommandLine, VersionWinsWhereverItStands) {
  EditorRun run = run_editor("--dump-docs out.md --project /nonexistent --version --hidden");
  EXPECT_EQ(run.out, "0.1.0-dev.260\n");
  EXPECT_EQ(run.status, 0);
}

TEST(EditorCommandLine, UnreadableDriveScriptExitsWithStatus2) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs a display (run under xvfb-run)";
  std::string command = std::string(TOVEK_EDITOR_EXE) + " --hidden --drive /nonexistent/script.txt 2>&1 >/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string err;
  char buffer[256];
  while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) err.append(buffer, n);
  const int status = pclose(pipe);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
  EXPECT_NE(err.find("[DRIVE] cannot read script: /nonexistent/script.txt"), std::string::npos) << err;
}
