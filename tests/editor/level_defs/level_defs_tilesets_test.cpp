// The Tilesets tab on a copied sample: adding a tileset from an image of
// the project, its tile size, and the tile data editor's custom data.

#include <gtest/gtest.h>

#include <imgui.h>

#include <raylib.h>

#include <string>

#include "editor/level_defs/level_defs.h"
#include "editor/level_defs/level_defs_tilesets.h"
#include "editor/settings/project_files.h"
#include "editor/shell/editor_state.h"
#include "engine/ldtk_doc/ldtk_doc.h"
#include "engine/ldtk_doc/ldtk_doc_tilesets.h"
#include "engine/ldtk_doc/ldtk_tiles.h"
#include "tests/editor/level_defs/defs_test_support.h"

namespace {

class DefsTilesets : public DefsDocTest {
 protected:
  void SetUp() override {
    DefsDocTest::SetUp();
    lt = Level_Tilesets_State{};
    Open("AutoLayers_1_basic.ldtk");
    savedDir = GlobalEditor.projectDir;
    GlobalEditor.projectDir = dir.string();
    GlobalEditor.log.clear();
    Image image = GenImageColor(64, 32, RED);
    ExportImage(image, (dir / "tiles.png").string().c_str());
    UnloadImage(image);
    Editor_InvalidateProjectFiles();
  }
  void TearDown() override {
    lt = Level_Tilesets_State{};
    levelDefsHost = Level_Defs_Host{};
    GlobalEditor.projectDir = savedDir;
    GlobalEditor.log.clear();
    Editor_InvalidateProjectFiles();
    DefsDocTest::TearDown();
  }
  void Draw() {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(1200, 1000));
    ImGui::Begin("panel");
    LevelDefs_Draw(Level_Panel_Tab::Tilesets);
    ImGui::End();
  }
  std::string LastLog() const { return GlobalEditor.log.empty() ? "" : GlobalEditor.log.back().message; }
  std::string savedDir;
};

}  // namespace

// An image of the project becomes a selected tileset in one step; a tile
// size of 1 is ignored, 4 applies.
TEST_F(DefsTilesets, AddFromAnImageThenChangeTheGrid) {
  Gui_Headless gui(1200, 1000);
  auto draw = [&] { Draw(); };
  gui.frame(draw);
  const size_t before = doc->tilesets.size();
  ASSERT_TRUE(gui.click("defs.tileset.add", draw));
  ASSERT_TRUE(gui.click("pick:tiles.png", draw));
  ASSERT_EQ(doc->tilesets.size(), before + 1);
  EXPECT_EQ(Steps(), 1);
  const Ldtk_TilesetCache* ts = Ldtk_Doc_Tileset(doc, lt.selected);
  ASSERT_NE(ts, nullptr);
  EXPECT_EQ(ts->relPath, "tiles.png");
  EXPECT_EQ(ts->pxWid, 64);
  gui.frame(draw);
  ASSERT_NE(Drive_Find("defs.tileset.name"), nullptr);
  ASSERT_TRUE(Defs_TypeInto(gui, "defs.tileset.tileGridSize", "1", draw));
  EXPECT_EQ(Steps(), 1);
  ASSERT_TRUE(Defs_TypeInto(gui, "defs.tileset.tileGridSize", "4", draw));
  EXPECT_EQ(Steps(), 2);
  EXPECT_EQ(Ldtk_Doc_Tileset(doc, lt.selected)->tileGridSize, 4);
  EXPECT_EQ(Ldtk_Doc_Tileset(doc, lt.selected)->cWid, 16);
}

// With the image loaded, one burst of typing in a tile's box is one step;
// animating with a single picked tile only explains what to do.
TEST_F(DefsTilesets, TileCustomDataIsOneStepPerBurst) {
  levelDefsHost.texture = [](int64_t) { return Defs_Texture{1, 64, 32}; };
  Image image = LoadImage((dir / "tiles.png").string().c_str());
  lt.selected = Ldtk_Doc_AddTileset(doc, "tiles.png", image);
  UnloadImage(image);
  Gui_Headless gui(1200, 1000);
  auto draw = [&] { Draw(); };
  gui.frame(draw);
  gui.frame(draw);
  ASSERT_NE(Drive_Find("defs.tiles"), nullptr);
  ASSERT_TRUE(Defs_TypeInto(gui, "defs.tile.custom", "speed=3", draw));
  EXPECT_EQ(Steps(), 1);
  EXPECT_EQ(Ldtk_Doc_TileCustomData(doc, lt.selected, 0).substr(0, 7), "speed=3");
  GlobalLevel.tileSel = {1};
  ASSERT_TRUE(gui.click("defs.tile.animate", draw));
  EXPECT_EQ(Steps(), 1);
  EXPECT_EQ(LastLog(), "Pick two or more tiles (the frames, in order) in the Layers panel's tileset first");
}
