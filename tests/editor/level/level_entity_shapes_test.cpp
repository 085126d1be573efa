// Entity shapes on the canvas, drawn into a texture and read back: an
// entity whose tile image cannot be drawn still shows its rectangle.

#include <gtest/gtest.h>

#include <raylib.h>

#include <memory_resource>
#include <string>

#include "editor/level/level_canvas_entities.h"
#include "editor/level/level_state.h"
#include "engine/ldtk_doc/ldtk_doc.h"
#include "tests/editor/gui_test_window.h"

namespace {

// One Entities layer with a 16 x 16 red entity at (16, 16) whose tile comes
// from a tileset that has no image (the built-in icon atlas has none).
std::string shapes_project(const char* renderMode) {
  return std::string(R"({"defs": {"tilesets": [{"uid": 99, "identifier": "Icons", "relPath": null,
      "embedAtlas": "LdtkIcons", "pxWid": 64, "pxHei": 64, "tileGridSize": 16}],
    "layers": [{"uid": 1, "identifier": "Things", "type": "Entities", "gridSize": 16}],
    "entities": [{"uid": 5, "identifier": "Chest", "width": 16, "height": 16, "renderMode": ")") +
         renderMode + R"(", "tileRenderMode": "FitInside", "tilesetId": 99}]},
  "levels": [{"identifier": "L", "worldX": 0, "worldY": 0, "pxWid": 64, "pxHei": 64, "layerInstances": [
    {"layerDefUid": 1, "__cWid": 4, "__cHei": 4, "entityInstances": [
      {"__identifier": "Chest", "defUid": 5, "px": [16, 16], "width": 16, "height": 16, "__pivot": [0, 0],
       "__smartColor": "#FF0000", "__tile": {"tilesetUid": 99, "x": 0, "y": 0, "w": 16, "h": 16},
       "fieldInstances": []}]}]}]})";
}

class LevelEntityShapes : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { GuiTest_OpenWindow(320, 240, "entity shapes"); }
  static void TearDownTestSuite() { GuiTest_CloseWindow(); }
  void SetUp() override {
    if (!IsWindowReady()) GTEST_SKIP() << "needs a display (run under xvfb-run)";
    GlobalLevel = Level_State{};
    GlobalLevel.zoom = 1;
  }
  void TearDown() override {
    if (GlobalLevel.doc) Ldtk_Doc_Destroy(GlobalLevel.doc);
    GlobalLevel = Level_State{};
  }
  // The layer drawn at the origin into a 64 x 64 black texture, read back
  // top row first.
  Image draw(const char* renderMode) {
    GlobalLevel.doc = Ldtk_Doc_LoadFromMemory(shapes_project(renderMode), "game/world.ldtk",
                                              std::pmr::new_delete_resource());
    EXPECT_NE(GlobalLevel.doc, nullptr);
    RenderTexture2D target = LoadRenderTexture(64, 64);
    BeginTextureMode(target);
    ClearBackground(BLACK);
    if (GlobalLevel.doc) level_draw_entities(GlobalLevel.doc->levels[0].layers[0], {0, 0}, 1);
    EndTextureMode();
    Image image = LoadImageFromTexture(target.texture);
    ImageFlipVertical(&image);
    UnloadRenderTexture(target);
    return image;
  }
};

}  // namespace

TEST_F(LevelEntityShapes, AnUndrawableTileLeavesTheEntitysRectangle) {
  for (const char* mode : {"Tile", "Rectangle"}) {
    Image image = draw(mode);
    const Color edge = GetImageColor(image, 16, 24);  // the left side of the outline
    EXPECT_GT(edge.r, 200) << mode;
    EXPECT_LT(edge.g, 40) << mode;
    const Color outside = GetImageColor(image, 8, 24);
    EXPECT_EQ(outside.r, 0) << mode;
    UnloadImage(image);
    Ldtk_Doc_Destroy(GlobalLevel.doc);
    GlobalLevel.doc = nullptr;
  }
}
