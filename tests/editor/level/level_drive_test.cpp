// The Level tab in the editor child under a display, driven by a script.

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/editor/editor_process_support.h"

namespace fs = std::filesystem;

namespace {

class LevelDrive : public Editor_DriveTest {
 protected:
  LevelDrive() : Editor_DriveTest("tovek_level_drive_") {}
};

}  // namespace

// Switching to the Level tab shows the start page with the project's LDtk
// file; switching back hides it.
TEST_F(LevelDrive, StartPageAndQueries) {
  fs::create_directories(project / "levels");
  fs::copy_file(fs::path(TOVEK_SOURCE_DIR) / "tests/engine/ldtk_doc/samples/Entities.ldtk",
                project / "levels/Entities.ldtk");
  Editor_Child child;
  const fs::path shots = root / "shots";
  ASSERT_TRUE(StartDriven(&child, fs::path(TOVEK_SOURCE_DIR) / "tests/editor/level/level_tab.drive",
                          {"--shots", shots.string()}));
  EXPECT_EQ(child.quit_when_done(), 0) << child.text;
  EXPECT_NE(child.text.find("level_tab.drive: 13 passed, 0 failed"), std::string::npos) << child.text;
  EXPECT_TRUE(fs::exists(shots / "01_level-start.png")) << child.text;
}

// A new project painted on its canvas, undone, redone and saved.
TEST_F(LevelDrive, NewProjectPaintUndoSave) {
  Editor_Child child;
  const fs::path shots = root / "shots";
  ASSERT_TRUE(StartDriven(&child, fs::path(TOVEK_SOURCE_DIR) / "tests/editor/level/level_paint.drive",
                          {"--shots", shots.string()}));
  EXPECT_EQ(child.quit_when_done(), 0) << child.text;
  EXPECT_NE(child.text.find("level_paint.drive: 18 passed, 0 failed"), std::string::npos) << child.text;
  EXPECT_TRUE(fs::exists(shots / "02_level-four-windows.png")) << child.text;
  EXPECT_TRUE(fs::exists(project / "levels/world.ldtk"));
}
