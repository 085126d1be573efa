// The editor shell driven by a script, run as a child under a display: the
// Workspaces menu with its name prompt.

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/editor/editor_process_support.h"

namespace fs = std::filesystem;

TEST(ShellDrive, WorkspaceIsSavedFromThePromptLoadedAndDeleted) {
  if (!Has_Display()) GTEST_SKIP() << "needs a display (run under xvfb-run)";
  const fs::path root = fs::temp_directory_path() / ("tovek_shell_drive_" + std::to_string(getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "home");
  const fs::path project = root / "project";
  fs::copy(fs::path(TOVEK_SOURCE_DIR) / "assets/demo_project", project, fs::copy_options::recursive);
  const fs::path script = fs::path(TOVEK_SOURCE_DIR) / "tests/editor/drive/workspaces.drive";
  Editor_Child child;
  ASSERT_TRUE(child.start({"--hidden", "--project", project.string(), "--drive", script.string()},
                          (root / "home").string()));
  EXPECT_EQ(child.quit_when_done(), 0) << child.text;
  const std::string& out = child.text;
  const size_t saved = out.find("Saved workspace Tiles"), loaded = out.find("Workspace Tiles"),
               deleted = out.find("Deleted workspace Tiles");
  EXPECT_NE(saved, std::string::npos) << out;
  EXPECT_NE(loaded, std::string::npos) << out;
  EXPECT_NE(deleted, std::string::npos) << out;
  EXPECT_LT(saved, deleted) << out;
  // Driven runs keep their workspaces in the project, never in the user's folder.
  EXPECT_TRUE(fs::is_directory(project / ".editor_workspaces")) << out;
  EXPECT_FALSE(fs::exists(project / ".editor_workspaces/Tiles.ini")) << out;
  EXPECT_FALSE(fs::exists(root / "home/.config/tovek_editor/workspaces")) << out;
  fs::remove_all(root);
}
