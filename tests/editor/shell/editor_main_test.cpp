#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "editor/shell/editor_main.h"
#include "editor/shell/editor_state.h"
#include "engine/base/version.h"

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
  EXPECT_EQ(run.out, std::string(TOVEK_VERSION) + "\n");
  EXPECT_EQ(run.status, 0);
}

TEST(EditorCommandLine, VersionWinsWhereverItStands) {
  EditorRun run = run_editor("--dump-docs out.md --project /nonexistent --version --hidden");
  EXPECT_EQ(run.out, std::string(TOVEK_VERSION) + "\n");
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

TEST(EditorCommandLine, CrashFolderIsTheVariableThenUserDataThenHome) {
  struct Case {
    std::vector<std::string> argv;
    const char* crashDirVar;
    const char* home;
    std::string folder;
  } cases[] = {
      {{"ed", "--user-data", "/u"}, "/env", "/h", "/env"},
      {{"ed", "--user-data", "/u"}, "", "/h", "/u/crashes"},
      {{"ed", "--user-data", "/u"}, nullptr, "/h", "/u/crashes"},
      {{"ed", "--user-data", "/old", "--user-data", "/u"}, nullptr, nullptr, "/u/crashes"},
      {{"ed"}, nullptr, "/h", "/h/.config/tovek_editor/crashes"},
      {{"ed", "--user-data"}, "", "/h", "/h/.config/tovek_editor/crashes"},
      {{"ed"}, nullptr, "", ""},
      {{"ed"}, "", nullptr, ""},
  };
  for (const Case& c : cases) {
    Editor_Args args;
    args.argv = c.argv;
    EXPECT_EQ(crash_dir_choice(args, c.crashDirVar, c.home), c.folder)
        << testing::PrintToString(c.argv) << " var=" << (c.crashDirVar ? c.crashDirVar : "(unset)")
        << " home=" << (c.home ? c.home : "(unset)");
  }
}
