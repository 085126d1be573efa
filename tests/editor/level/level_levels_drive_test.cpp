// The Levels window and the project file watch in the editor child under a
// display, driven by a script.

#include <gtest/gtest.h>

#include <filesystem>

#include <raylib.h>

#include "engine/ldtk_doc/ldtk_doc.h"
#include "engine/ldtk_doc/ldtk_doc_layers.h"
#include "engine/ldtk_doc/ldtk_doc_level_add.h"
#include "engine/ldtk_doc/ldtk_doc_levels.h"
#include "engine/ldtk_doc/ldtk_doc_save.h"
#include "engine/ldtk_doc/ldtk_json.h"
#include "tests/editor/editor_process_support.h"
#include "tests/test_dirs.h"

namespace fs = std::filesystem;

namespace {

class LevelLevelsDrive : public Editor_DriveTest {
 protected:
  LevelLevelsDrive() : Editor_DriveTest("tovek_level_levels_drive_") {}
};

}  // namespace

// Two levels, the second with a background image: the list, its filter and
// rename prompt, and the watch's prompt for another program's write only.
TEST_F(LevelLevelsDrive, ListRenameAndWatch) {
  fs::create_directories(project / "levels");
  Image image = GenImageColor(16, 16, DARKBLUE);
  ASSERT_TRUE(ExportImage(image, (project / "levels/bg.png").c_str()));
  UnloadImage(image);
  const std::string path = (project / "levels/world.ldtk").string();
  Ldtk_Doc* doc = Ldtk_Doc_LoadFromMemory(R"({"jsonVersion": "1.5.3", "iid": "", "defaultGridSize": 16,
      "defaultLevelWidth": 256, "defaultLevelHeight": 256, "worldLayout": "Free", "customCommands": [],
      "defs": {"layers": [], "entities": [], "tilesets": [], "enums": [], "externalEnums": [], "levelFields": []},
      "levels": [], "worlds": []})",
                                          path, std::pmr::new_delete_resource());
  ASSERT_NE(doc, nullptr);
  Ldtk_Doc_AddLevel(doc, 0, 0, 0, 0, 0);
  Ldtk_Doc_AddLevel(doc, 0, 300, 0, 0, 0);
  Ldtk_Doc_AddLayerDef(doc, 0, "Walls", -1);
  ASSERT_TRUE(Ldtk_Doc_RenameLevel(doc, 0, "Start"));
  ASSERT_TRUE(Ldtk_Doc_RenameLevel(doc, 1, "Cave"));
  LdtkJson_SetStr(doc->levels[1].level, "bgRelPath", "bg.png", &doc->allocator);
  ASSERT_TRUE(Ldtk_Doc_Save(doc, path));
  Ldtk_Doc_Destroy(doc);
  Editor_Child child;
  const fs::path shots = root / "shots";
  ASSERT_TRUE(StartDriven(&child, fs::path(TOVEK_SOURCE_DIR) / "tests/editor/level/level_levels.drive",
                          {"--shots", shots.string()}));
  EXPECT_EQ(child.quit_when_done(), 0) << child.text;
  EXPECT_NE(child.text.find("level_levels.drive: 16 passed, 0 failed"), std::string::npos) << child.text;
  EXPECT_TRUE(fs::exists(shots / "01_levels-filter.png")) << child.text;
}
