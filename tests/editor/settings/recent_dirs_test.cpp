// Recent projects and the remembered dialog folders.

#include <gtest/gtest.h>

#include <filesystem>

#include "editor/settings/recent_dirs.h"
#include "editor/shell/settings.h"
#include "tests/test_dirs.h"

namespace fs = std::filesystem;

namespace {

// Each test gets a temporary root, default settings, and settingsPath inside root, so settings
// written by the code under test land in the temporary folder.
class RecentDirs : public ::testing::Test {
 protected:
  void SetUp() override {
    root = Test_TempDir("tovek_recent_dirs_");
    GlobalSettings = Editor_DefaultSettings();
    settingsPath = (root / "settings.ini").string();
  }
  // The working directory is moved out of root before root is removed, since one test switches
  // into it.
  void TearDown() override {
    settingsPath.clear();
    GlobalSettings = Editor_DefaultSettings();
    fs::current_path(fs::temp_directory_path());
    fs::remove_all(root);
  }
  fs::path root;
};

}  // namespace

TEST_F(RecentDirs, RecentProjectsAreCleanAbsoluteAndDistinct) {
  GlobalSettings.recent_projects = {"/x", "/a/b", "/y"};
  // "/a//b/./c/../" normalizes to "/a/b", which is already listed, so it moves to the front and is
  // not added twice.
  Editor_AddRecentProject("/a//b/./c/../");
  EXPECT_EQ(GlobalSettings.recent_projects, (std::vector<std::string>{"/a/b", "/x", "/y"}));
  // A relative path is made absolute against the working directory, here root.
  fs::current_path(root);
  Editor_AddRecentProject("games/demo");
  EXPECT_EQ(GlobalSettings.recent_projects.front(), (root / "games/demo").string());
  // Twelve more entries keep the list at ten, newest first, so the front is /p11 and the back /p2.
  for (int i = 0; i < 12; ++i) Editor_AddRecentProject("/p" + std::to_string(i));
  ASSERT_EQ(GlobalSettings.recent_projects.size(), 10u);
  EXPECT_EQ(GlobalSettings.recent_projects.front(), "/p11");
  Editor_AddRecentProject("/p5");  // already listed: nothing dropped
  EXPECT_EQ(GlobalSettings.recent_projects.size(), 10u);
  // /p5 moved to the front from inside the list, so the last entry is still /p2.
  EXPECT_EQ(GlobalSettings.recent_projects.back(), "/p2");
}

TEST_F(RecentDirs, RememberedFolderOfAFileIsWrittenOnlyWhenItChanges) {
  const std::string file = WriteText((root / "art/hero.png").string(), "x");
  // A file's path remembers the folder holding it and writes the settings file.
  Editor_RememberDir(nullptr, Dir_Purpose::Import, file, false);
  EXPECT_EQ(GlobalSettings.import_dir, (root / "art").string());
  EXPECT_NE(ReadText(settingsPath).find("import = " + (root / "art").string()), std::string::npos);
  // The settings file is deleted, so its absence after the next call shows that nothing was
  // written again.
  fs::remove(settingsPath);
  Editor_RememberDir(nullptr, Dir_Purpose::Import, (root / "art").string(), false);
  EXPECT_FALSE(fs::exists(settingsPath));  // same folder: not rewritten
  // A folder that does not exist yet is kept as given when the caller knows it is one.
  Editor_RememberDir(nullptr, Dir_Purpose::Projects, (root / "future").string(), true);
  EXPECT_EQ(GlobalSettings.projects_dir, (root / "future").string());
  // With the folder flag set, an empty path is stored as it is.
  Editor_RememberDir(nullptr, Dir_Purpose::Export, "", true);
  EXPECT_EQ(GlobalSettings.export_dir, "");
}

TEST_F(RecentDirs, StartDirSkipsAVanishedFolderButKeepsIt) {
  fs::create_directories(root / "out");
  Editor_RememberDir(nullptr, Dir_Purpose::Export, (root / "out").string(), true);
  // While the remembered folder exists, Editor_StartDir returns it and not the fallback.
  EXPECT_EQ(Editor_StartDir(Dir_Purpose::Export, "/fallback"), (root / "out").string());
  fs::remove_all(root / "out");
  // Once the folder is gone the fallback is returned, yet export_dir still holds the old folder.
  EXPECT_EQ(Editor_StartDir(Dir_Purpose::Export, "/fallback"), "/fallback");
  EXPECT_EQ(GlobalSettings.export_dir, (root / "out").string());
}
