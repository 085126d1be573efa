// The definition pages in the editor child under a display, driven by a
// script over a new project.

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/editor/editor_process_support.h"

namespace fs = std::filesystem;

namespace {

class DefsDrive : public Editor_DriveTest {
 protected:
  DefsDrive() : Editor_DriveTest("tovek_defs_drive_") {}
};

}  // namespace

// Three entities, three Int fields, one undo step per click; every page
// drawn once.
TEST_F(DefsDrive, EntitiesFieldsAndPages) {
  Editor_Child child;
  const fs::path shots = root / "shots";
  ASSERT_TRUE(StartDriven(&child, fs::path(TOVEK_SOURCE_DIR) / "tests/editor/level_defs/level_defs_entities.drive",
                          {"--shots", shots.string()}));
  EXPECT_EQ(child.quit_when_done(), 0) << child.text;
  EXPECT_NE(child.text.find("level_defs_entities.drive: 8 passed, 0 failed"), std::string::npos) << child.text;
  EXPECT_TRUE(fs::exists(shots / "01_defs-entity-fields.png")) << child.text;
}
