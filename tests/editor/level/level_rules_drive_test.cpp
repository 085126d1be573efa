// The Rules and Project tabs in the editor child under a display, driven by
// scripts, on a project with a 4 x 4-tile tileset and an IntGrid layer that
// draws with it.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory_resource>
#include <string>

#include <raylib.h>

#include "engine/ldtk_doc/ldtk_doc.h"
#include "engine/ldtk_doc/ldtk_doc_layers.h"
#include "engine/ldtk_doc/ldtk_doc_level_add.h"
#include "engine/ldtk_doc/ldtk_doc_save.h"
#include "engine/ldtk_doc/ldtk_doc_tilesets.h"
#include "tests/editor/editor_process_support.h"
#include "tests/test_dirs.h"

namespace fs = std::filesystem;

namespace {

class LevelRulesDrive : public Editor_DriveTest {
 protected:
  LevelRulesDrive() : Editor_DriveTest("tovek_rules_drive_") {}

  // levels/rules.ldtk: one level, the IntGrid layer "Walls" (values stone
  // and water) drawing with a 64 x 64 tileset of 16-pixel tiles.
  void WriteProject() {
    fs::create_directories(project / "levels");
    Image image = GenImageChecked(64, 64, 16, 16, ORANGE, DARKBLUE);
    ASSERT_TRUE(ExportImage(image, (project / "levels/tiles.png").c_str()));
    const std::string path = (project / "levels/rules.ldtk").string();
    Ldtk_Doc* doc = Ldtk_Doc_LoadFromMemory(R"({"jsonVersion": "1.5.3", "iid": "", "defaultGridSize": 16,
        "defaultLevelWidth": 160, "defaultLevelHeight": 96, "worldLayout": "Free", "customCommands": [],
        "levelNamePattern": "Room_%idx",
        "defs": {"layers": [], "entities": [], "tilesets": [], "enums": [], "externalEnums": [], "levelFields": []},
        "levels": [], "worlds": []})",
                                            path, std::pmr::new_delete_resource());
    ASSERT_NE(doc, nullptr);
    const int64_t tileset = Ldtk_Doc_AddTileset(doc, "tiles.png", image);
    UnloadImage(image);
    Ldtk_Doc_AddLevel(doc, 0, 0, 0, 0, 0);
    const int64_t walls = Ldtk_Doc_AddLayerDef(doc, 0, "Walls", tileset);
    Ldtk_Doc_AddIntGridValue(doc, walls, "stone");
    Ldtk_Doc_AddIntGridValue(doc, walls, "water");
    ASSERT_TRUE(Ldtk_Doc_Save(doc, path));
    Ldtk_Doc_Destroy(doc);
  }

  void Run(const char* script, const char* passed) {
    Editor_Child child;
    const fs::path shots = root / "shots";
    ASSERT_TRUE(StartDriven(&child, fs::path(TOVEK_SOURCE_DIR) / "tests/editor/level" / script,
                            {"--shots", shots.string()}));
    EXPECT_EQ(child.quit_when_done(), 0) << child.text;
    EXPECT_NE(child.text.find(passed), std::string::npos) << child.text;
  }
};

}  // namespace

// A group and a rule from the toolbar, a pattern painted with the mouse, a
// 3x3 terrain group from a picked block, the Rules Assistant writing a
// group from one tile and reopening it, and the group menu's help.
TEST_F(LevelRulesDrive, RulesTab) {
  WriteProject();
  Run("level_rules.drive", "level_rules.drive: 24 passed, 0 failed");
}

// The Project tab: clamped numbers, the default level names, the backup
// rows, exports run by hand and custom commands reordered, written by the
// next save; its help button.
TEST_F(LevelRulesDrive, ProjectTab) {
  WriteProject();
  Run("level_project.drive", "level_project.drive: 19 passed, 0 failed");
}
