// The Level tab in the editor child under a display, driven by a script.

#include <gtest/gtest.h>

#include <filesystem>

#include <raylib.h>

#include "engine/ldtk_doc/ldtk_doc.h"
#include "engine/ldtk_doc/ldtk_doc_entity_defs.h"
#include "engine/ldtk_doc/ldtk_doc_layers.h"
#include "engine/ldtk_doc/ldtk_doc_level_add.h"
#include "engine/ldtk_doc/ldtk_doc_save.h"
#include "engine/ldtk_doc/ldtk_doc_tilesets.h"
#include "tests/editor/editor_process_support.h"
#include "tests/test_dirs.h"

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
  EXPECT_NE(child.text.find("level_paint.drive: 20 passed, 0 failed"), std::string::npos) << child.text;
  EXPECT_TRUE(fs::exists(shots / "02_level-four-windows.png")) << child.text;
  EXPECT_TRUE(fs::exists(project / "levels/world.ldtk"));
}

// The palettes of a project with a tileset (a PNG of four 16 px tiles
// written here), a Tiles, an IntGrid, an auto and an Entities layer.
TEST_F(LevelDrive, TilesAndPalettes) {
  fs::create_directories(project / "levels");
  Image image = GenImageChecked(64, 16, 16, 16, ORANGE, DARKBLUE);
  ASSERT_TRUE(ExportImage(image, (project / "levels/tiles.png").c_str()));
  const std::string path = (project / "levels/tiles.ldtk").string();
  std::pmr::memory_resource* heap = std::pmr::new_delete_resource();
  Ldtk_Doc* doc = Ldtk_Doc_LoadFromMemory(R"({"jsonVersion": "1.5.3", "iid": "", "defaultGridSize": 16,
      "defaultLevelWidth": 160, "defaultLevelHeight": 96, "worldLayout": "Free", "customCommands": [],
      "defs": {"layers": [], "entities": [], "tilesets": [], "enums": [], "externalEnums": [], "levelFields": []},
      "levels": [], "worlds": []})",
                                          path, heap);
  ASSERT_NE(doc, nullptr);
  const int64_t tileset = Ldtk_Doc_AddTileset(doc, "tiles.png", image);
  UnloadImage(image);
  Ldtk_Doc_AddLevel(doc, 0, 0, 0, 0, 0);
  Ldtk_Doc_AddEntityDef(doc);
  Ldtk_Doc_AddLayerDef(doc, 1, "Things", -1);
  Ldtk_Doc_AddLayerDef(doc, 3, "Auto", tileset);
  const int64_t walls = Ldtk_Doc_AddLayerDef(doc, 0, "Walls", -1);
  Ldtk_Doc_AddIntGridValue(doc, walls, "stone");
  Ldtk_Doc_AddIntGridValue(doc, walls, "water");
  Ldtk_Doc_AddLayerDef(doc, 2, "Ground", tileset);
  ASSERT_TRUE(Ldtk_Doc_Save(doc, path));
  Ldtk_Doc_Destroy(doc);
  Editor_Child child;
  const fs::path shots = root / "shots";
  ASSERT_TRUE(StartDriven(&child, fs::path(TOVEK_SOURCE_DIR) / "tests/editor/level/level_tiles.drive",
                          {"--shots", shots.string()}));
  EXPECT_EQ(child.quit_when_done(), 0) << child.text;
  EXPECT_NE(child.text.find("level_tiles.drive: 16 passed, 0 failed"), std::string::npos) << child.text;
}
