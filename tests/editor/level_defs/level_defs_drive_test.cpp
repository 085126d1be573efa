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

// The Project tab's level fields, after an entity's field was picked on the
// Entities page, over a copied sample without level fields.
TEST_F(DefsDrive, LevelFieldsShowOnlyLevelFields) {
  fs::create_directories(project / "levels");
  fs::copy_file(fs::path(TOVEK_SOURCE_DIR) / "tests/engine/ldtk_doc/samples/Entities.ldtk",
                project / "levels/Entities.ldtk");
  RunDriven(fs::path(TOVEK_SOURCE_DIR) / "tests/editor/level_defs/level_defs_level_fields.drive", 5,
            {"01_project-no-level-fields.png", "02_project-level-field.png"});
}
