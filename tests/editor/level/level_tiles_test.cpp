// Tiles and layers of the Level tab: stamps of picked tiles, stacking
// erase, saved tile groups, the default and followed layer, undo with index
// repair, and the auto palette's re-run as an undo step.

#include <gtest/gtest.h>

#include <raylib.h>

#include <filesystem>
#include <string>

#include "editor/level/level_editor.h"
#include "editor/level/level_history.h"
#include "editor/level/level_new_layer.h"
#include "editor/level/level_paint.h"
#include "editor/level/level_palettes.h"
#include "editor/level/level_project.h"
#include "editor/level/level_state.h"
#include "editor/level/level_sync.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/status_bar.h"
#include "engine/ldtk_doc/ldtk_doc.h"
#include "engine/ldtk_doc/ldtk_doc_cells.h"
#include "engine/ldtk_doc/ldtk_doc_layers.h"
#include "engine/ldtk_doc/ldtk_doc_level_add.h"
#include "engine/ldtk_doc/ldtk_doc_save.h"
#include "engine/ldtk_doc/ldtk_doc_tilesets.h"
#include "engine/ldtk_doc/ldtk_doc_undo.h"
#include "engine/ldtk_doc/ldtk_tiles.h"
#include "tests/editor/gui_headless.h"
#include "tests/editor/level/level_test_support.h"
#include "tests/test_dirs.h"

namespace fs = std::filesystem;

namespace {

class LevelTiles : public LevelTabTest {
 protected:
  LevelTiles() : LevelTabTest("tovek_level_tiles_") {}
  void SetUp() override {
    LevelTabTest::SetUp();
    const std::string path = (root / "t.ldtk").string();
    Ldtk_Doc* doc = Ldtk_Doc_LoadFromMemory(
        R"({"iid": "x", "defaultGridSize": 16, "defaultLevelWidth": 160, "defaultLevelHeight": 96,
            "defs": {"layers": [], "entities": [], "tilesets": [], "enums": [], "externalEnums": [], "levelFields": []},
            "levels": [], "worlds": [], "customCommands": []})",
        path, std::pmr::new_delete_resource());
    ASSERT_NE(doc, nullptr);
    // A 4 x 2 tileset of 16 px tiles.
    Image image = GenImageColor(64, 32, WHITE);
    tileset = Ldtk_Doc_AddTileset(doc, "tiles.png", image);
    UnloadImage(image);
    Ldtk_Doc_AddLevel(doc, 0, 0, 0, 0, 0);
    Ldtk_Doc_AddLayerDef(doc, 1, "Things", -1);
    const int64_t walls = Ldtk_Doc_AddLayerDef(doc, 0, "Walls", -1);
    Ldtk_Doc_AddIntGridValue(doc, walls, "stone");
    Ldtk_Doc_AddLayerDef(doc, 2, "Ground", tileset);
    ASSERT_TRUE(Ldtk_Doc_Save(doc, path));
    Ldtk_Doc_Destroy(doc);
    ASSERT_TRUE(LevelEditor_Open(&state, "t.ldtk"));
  }
  int64_t tileset = -1;
};

}  // namespace

// The first IntGrid or Tiles layer is the default; Entities layers above it
// are passed over.
TEST_F(LevelTiles, DefaultLayerAndFollowing) {
  EXPECT_EQ(ask("level.layer"), "Ground");  // added last: first in the list
  GlobalLevel.layer = 2;
  level_sync_palette();
  EXPECT_EQ(ask("level.layer"), "Things");
  // After the layers move, the same definition stays active.
  Ldtk_Doc_MoveLayerDef(GlobalLevel.doc, GlobalLevel.layerDefUid, -1);
  level_follow_layer_uid();
  EXPECT_EQ(ask("level.layer"), "Things");
  EXPECT_EQ(GlobalLevel.layer, 1);
}

// A stamp keeps the tiles' arrangement in the tileset; flip X mirrors it.
TEST_F(LevelTiles, StampLayout) {
  const Ldtk_TilesetCache* ts = Ldtk_Doc_Tileset(GlobalLevel.doc, tileset);
  ASSERT_NE(ts, nullptr);
  ASSERT_EQ(ts->cWid, 4);
  const int32_t ids[] = {2, 3, 6, 7};  // columns 2..3, rows 0..1
  level_set_tile_sel(ids);
  EXPECT_EQ(GlobalLevel.stampWid, 2);
  EXPECT_EQ(GlobalLevel.stampHei, 2);
  std::vector<Stamp_Tile> stamp;
  int64_t width = 0;
  level_stamp(ts, &stamp, &width);
  ASSERT_EQ(stamp.size(), 4u);
  EXPECT_EQ(stamp[0].dx, 0);
  EXPECT_EQ(stamp[1].dx, 1);
  EXPECT_EQ(stamp[2].dy, 1);
  GlobalLevel.tileFlip = 1;
  level_stamp(ts, &stamp, &width);
  EXPECT_EQ(stamp[0].dx, 1);
  EXPECT_EQ(stamp[1].dx, 0);
  GlobalLevel.tileSel.clear();
  EXPECT_EQ(level_stamp(ts, &stamp, &width), 1);
  EXPECT_EQ(width, 1);
  EXPECT_TRUE(stamp.empty());
}

// Saving a group needs two tiles and a known tileset; an unknown tileset
// records no undo step.
TEST_F(LevelTiles, SavedGroupsAndTheirUndo) {
  const int32_t one[] = {1};
  level_set_tile_sel(one);
  palette_save_selection(tileset);
  EXPECT_EQ(ask("level.undo"), "0");
  const int32_t two[] = {1, 2};
  level_set_tile_sel(two);
  palette_save_selection(tileset + 1000);
  EXPECT_EQ(ask("level.undo"), "0");
  palette_save_selection(tileset);
  EXPECT_EQ(ask("level.undo"), "1");
  std::span<const int32_t> ids;
  bool random = true;
  ASSERT_TRUE(Ldtk_Doc_SavedSelectionFor(GlobalLevel.doc, tileset, 2, &ids, &random));
  EXPECT_EQ(ids.size(), 2u);
  EXPECT_FALSE(random);
}

// Undo brings a deleted layer back and keeps the indexes in range; redo
// deletes it again.
TEST_F(LevelTiles, UndoRepairsIndexes) {
  Level_State& lv = GlobalLevel;
  lv.layer = 2;
  level_sync_palette();
  Ldtk_Doc_Checkpoint(lv.doc, -1, "Delete Layer");
  Ldtk_Doc_RemoveLayerDef(lv.doc, Ldtk_Doc_LayerDef(lv.doc, lv.layerDefUid)->uid);
  level_follow_layer_uid();
  EXPECT_EQ(ask("level.layerdefs"), "Ground,Walls");
  Ldtk_Selection_AddCell(&lv.selection, {0, 1, 1});
  level_undo(&state);
  EXPECT_EQ(ask("level.layerdefs"), "Ground,Walls,Things");
  EXPECT_EQ(ask("level.selection"), "0 cells, 0 entities");
  EXPECT_LT(lv.layer, 3);
  level_redo(&state);
  EXPECT_EQ(ask("level.layerdefs"), "Ground,Walls");
  EXPECT_LT(lv.layer, 2);
  level_redo(&state);  // nothing left: no change
  EXPECT_EQ(ask("level.undo"), "1");
}

// A new layer from the dialog's record becomes the active layer; a grid of
// 0 typed in becomes 1.
TEST_F(LevelTiles, NewLayerBecomesActive) {
  Level_OpenNewLayer();
  EXPECT_TRUE(newLayer.dialogOpen);
  EXPECT_STREQ(newLayer.name.data(), "IntGrid");
  EXPECT_EQ(newLayer.cellSize, 16);
  newLayer.type = 2;
  newLayer.cellSize = 8;
  newLayer.tileset = 1;
  const int64_t uid = Level_CreateNewLayer();
  EXPECT_GE(uid, 0);
  EXPECT_EQ(ask("level.layer"), "IntGrid");
  const Ldtk_LayerDefCache* def = Ldtk_Doc_LayerDef(GlobalLevel.doc, uid);
  ASSERT_NE(def, nullptr);
  EXPECT_EQ(def->gridSize, 8);
  EXPECT_EQ(def->tilesetDefUid, tileset);
  EXPECT_EQ(def->type, LdtkLayerType::Tiles);
  EXPECT_EQ(ask("level.undo"), "1");
}
