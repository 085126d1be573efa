#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "editor/shell/editor_main.h"
#include "editor/shell/editor_state.h"
#include "engine/base/version.h"
#include "tests/engine/project_test_support.h"

namespace {

Editor_Args args_of(std::vector<std::string> argv) {
  Editor_Args args;
  args.argv = std::move(argv);
  return args;
}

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
    EXPECT_EQ(crash_dir_choice(args_of(c.argv), c.crashDirVar, c.home), c.folder)
        << testing::PrintToString(c.argv) << " var=" << (c.crashDirVar ? c.crashDirVar : "(unset)")
        << " home=" << (c.home ? c.home : "(unset)");
  }
}

TEST(EditorCommandLine, SettingsFileIsTheProjectsUnderDriveThenHomeThenWorkingDirectory) {
  struct Case {
    std::vector<std::string> argv;
    const char* home;
    std::string file;
  } cases[] = {
      {{"ed", "--drive", "s.drive"}, "/h", "/p/.editor_settings.ini"},
      {{"ed", "--user-data", "/u"}, "/h", "/h/.config/tovek_editor/settings.ini"},
      {{"ed"}, "", ".editor_settings.ini"},
      {{"ed"}, nullptr, ".editor_settings.ini"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(settings_path_choice(args_of(c.argv), "/p", c.home), c.file) << testing::PrintToString(c.argv);
  }
}

TEST(EditorCommandLine, TheFormerUserFolderMovesOnceAndNotForIsolatedRuns) {
  TempDir home;
  const std::filesystem::path old_dir = home / ".config/qiv_editor";
  const std::filesystem::path new_dir = home / ".config/tovek_editor";
  home.Write(".config/qiv_editor/settings.ini", "[general]\n");
  for (const char* isolated : {"--user-data", "--test-e2e", "--drive"}) {
    EXPECT_FALSE(migrate_legacy_settings(args_of({"ed", isolated, "x"}), home.path().c_str())) << isolated;
  }
  EXPECT_FALSE(migrate_legacy_settings(args_of({"ed"}), nullptr));
  EXPECT_TRUE(std::filesystem::exists(old_dir / "settings.ini"));

  EXPECT_TRUE(migrate_legacy_settings(args_of({"ed"}), home.path().c_str()));
  EXPECT_FALSE(std::filesystem::exists(old_dir));
  EXPECT_TRUE(std::filesystem::exists(new_dir / "settings.ini"));

  // With both folders there the new one is kept as it is.
  home.Write(".config/qiv_editor/settings.ini", "old\n");
  EXPECT_FALSE(migrate_legacy_settings(args_of({"ed"}), home.path().c_str()));
  EXPECT_TRUE(std::filesystem::exists(old_dir / "settings.ini"));
}
