// The Level page driven by a script in the editor child: field edits, a
// refused value, a pick, the context menu, a rename and the project facts.

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/editor/editor_process_support.h"

namespace fs = std::filesystem;

namespace {

class LevelFieldsDrive : public Editor_DriveTest {
 protected:
  LevelFieldsDrive() : Editor_DriveTest("tovek_level_fields_drive_") {}
};

}  // namespace

TEST_F(LevelFieldsDrive, LevelPageEdits) {
  fs::create_directories(project / "levels");
  fs::copy_file(fs::path(TOVEK_SOURCE_DIR) / "tests/editor/level/fixtures/fields.ldtk", project / "levels/fields.ldtk");
  Editor_Child child;
  const fs::path shots = root / "shots";
  ASSERT_TRUE(StartDriven(&child, fs::path(TOVEK_SOURCE_DIR) / "tests/editor/level/level_fields.drive",
                          {"--shots", shots.string()}));
  EXPECT_EQ(child.quit_when_done(), 0) << child.text;
  EXPECT_NE(child.text.find("level_fields.drive: 17 passed, 0 failed"), std::string::npos) << child.text;
  EXPECT_TRUE(fs::exists(shots / "01_level-page.png")) << child.text;
}
