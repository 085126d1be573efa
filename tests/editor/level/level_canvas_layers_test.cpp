// The canvas's layer parallax, animated tile frames and background image
// placement modes, computed without drawing.

#include <gtest/gtest.h>

#include <memory_resource>
#include <string>
#include <vector>

#include "editor/level/level_canvas_layers.h"
#include "editor/level/level_state.h"
#include "engine/ldtk_doc/ldtk_doc.h"
#include "engine/ldtk_doc/ldtk_doc_defs.h"
#include "engine/ldtk_doc/ldtk_doc_levels.h"

namespace {

// A level at (100, 200), 320 x 160 px, with a Tiles layer (index 0) whose
// definition carries the parallax factors, and an IntGrid layer (index 1).
// The tileset has 8 columns of 16 px tiles; tile 40 is animated.
std::string project(const char* parallax) {
  // The parallax text is spliced raw into the Tiles layer's definition before its closing brace,
  // so callers pass one or more JSON members with no trailing comma.
  return std::string(R"({"defs": {
    "tilesets": [{"uid": 1, "relPath": "t.png", "pxWid": 128, "pxHei": 128, "tileGridSize": 16,
                  "customData": [{"tileId": 40, "data": "anim: 40, 41, 42, 43\nfps: 6"}]}],
    "layers": [{"uid": 1, "type": "Tiles", "gridSize": 16, "tilesetDefUid": 1, )") +
         parallax + R"(},
               {"uid": 2, "type": "IntGrid", "gridSize": 16}]},
  "levels": [{"worldX": 100, "worldY": 200, "pxWid": 320, "pxHei": 160, "layerInstances": [
    {"layerDefUid": 1, "__cWid": 20, "__cHei": 10, "gridTiles": []},
    {"layerDefUid": 2, "__cWid": 20, "__cHei": 10, "intGridCsv": []}]}]})";
}

class LevelCanvasLayers : public ::testing::Test {
 protected:
  // The parallax test also calls this at the end of each case. The reset leaves doc null, so the
  // fixture's own later call finds nothing to destroy.
  void TearDown() override {
    if (GlobalLevel.doc) Ldtk_Doc_Destroy(GlobalLevel.doc);
    GlobalLevel = Level_State{};
  }
  void open(const char* parallax) {
    GlobalLevel.doc = Ldtk_Doc_LoadFromMemory(project(parallax), "game/world.ldtk", std::pmr::new_delete_resource());
    ASSERT_NE(GlobalLevel.doc, nullptr);
    GlobalLevel.level = 0;
    GlobalLevel.layer = 1;  // the Tiles layer is inactive, so it moves
    GlobalLevel.camera = {260, 300};
  }
};

}  // namespace

TEST_F(LevelCanvasLayers, ParallaxScalesAboutTheCanvasCentre) {
  struct Case {
    const char* name;
    const char* factors;
    float scale, offX, offY;
  };
  // Camera (260, 300) on a level at (100, 200) of 320 x 160.
  const std::vector<Case> cases = {
      {"both factors, scaling", R"("parallaxFactorX": 0.5, "parallaxFactorY": 0.5)", 0.5f, 80, 50},
      {"x alone: the x factor sets the scale", R"("parallaxFactorX": 0.5, "parallaxFactorY": 0)", 0.5f, 80, 0},
      {"scaling off: shifted by half the level", R"("parallaxFactorX": 0.5, "parallaxFactorY": 0.5, "parallaxScaling": false)",
       1, 0, 10},
      {"a factor of 1 or more keeps a small scale", R"("parallaxFactorX": 2, "parallaxFactorY": 0)", 0.01f, 320, 0},
      {"no factors", R"("parallaxFactorX": 0, "parallaxFactorY": 0)", 1, 0, 0},
  };
  // With scaling, each case expects the offset to be the camera's distance from the level's corner
  // (160, 100) times the factor. The scale is expected to be one minus the x factor, but no less
  // than 0.01. So 0.5 gives offsets 80 and 50, and a factor of 2 gives 320. With scaling off, the
  // distance is taken from the level's centre (260, 280), so x stays 0 and y is 20 * 0.5 = 10.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    open(c.factors);
    // Seeded with -1 so that a call leaving the offset unwritten fails the checks below.
    float offset[2] = {-1, -1};
    EXPECT_FLOAT_EQ(layer_parallax(0, 0, offset), c.scale);
    EXPECT_FLOAT_EQ(offset[0], c.offX);
    EXPECT_FLOAT_EQ(offset[1], c.offY);
    // Only the first case both scales and moves on y. The canvas-centre rule is checked for it on
    // each axis.
    if (c.scale == 0.5f && c.offY != 0) {
      // The world point at the canvas centre stays where it is.
      const Ldtk_LevelXY pos = Ldtk_Doc_LevelPos(GlobalLevel.doc, 0);
      for (int axis = 0; axis < 2; ++axis) {
        const float p = float(axis ? pos.y : pos.x), q = GlobalLevel.camera[size_t(axis)];
        EXPECT_FLOAT_EQ((q - p) * c.scale + p + offset[axis], q);
      }
    }
    // The active layer, and layers of other levels, never move.
    GlobalLevel.layer = 0;
    EXPECT_EQ(layer_parallax(0, 0, offset), 1);
    EXPECT_EQ(offset[0], 0);
    GlobalLevel.layer = 1;
    GlobalLevel.level = 3;
    EXPECT_EQ(layer_parallax(0, 0, offset), 1);
    EXPECT_EQ(offset[1], 0);
    // Ends each case by hand, so the next open loads a fresh document into a reset state.
    TearDown();
  }
}

TEST_F(LevelCanvasLayers, AnimatedTilesShowTheFrameOfTheClock) {
  open(R"("parallaxFactorX": 0)");
  const Ldtk_TilesetCache* tileset = Ldtk_Doc_Tileset(GlobalLevel.doc, 1);
  ASSERT_NE(tileset, nullptr);
  Ldtk_DocTile tile;
  tile.t = 40;
  tile.src[0] = 0;
  // (0, 80) is tile 40's place: column 40 mod 8 = 0 and row 40 div 8 = 5, times 16.
  tile.src[1] = 80;
  struct Case {
    double seconds;
    int32_t x, y;
  };
  // Frames 40..43 at 6 fps: trunc(seconds * 6) mod 4; tile t lies at
  // ((t mod 8) * 16, (t div 8) * 16).
  for (const Case& c : {Case{0.0, 0, 80}, Case{0.4, 32, 80}, Case{0.5, 48, 80}, Case{0.7, 0, 80}, Case{-3.0, 0, 80}}) {
    int32_t src[2];
    // At 0.7 s the clock gives step 4, which wraps back to tile 40. A negative time is expected to
    // show the first frame too.
    level_tile_src(tileset, tile, c.seconds, src);
    EXPECT_EQ(src[0], c.x) << c.seconds;
    EXPECT_EQ(src[1], c.y) << c.seconds;
  }
  // A tile without animation keeps its cached source.
  tile.t = 5;
  // Tile 5 has no customData entry, so (80, 0) comes back unchanged, even at 0.4 s when tile 40
  // would show its third frame.
  tile.src[0] = 80;
  tile.src[1] = 0;
  int32_t src[2];
  level_tile_src(tileset, tile, 0.4, src);
  EXPECT_EQ(src[0], 80);
  EXPECT_EQ(src[1], 0);
}

TEST(LevelBackground, PlacementModes) {
  struct Piece {
    float sx, sy, sw, sh, dx, dy, dw, dh;
  };
  struct Case {
    const char* mode;
    double pivot, iw, ih, w, h;
    std::vector<Piece> pieces;  // destinations level-local
  };
  // For Contain, 100 x 50 in 300 x 300 scales by min(3, 6) = 3 to 300 x 150, and pivot 0.5 puts it
  // (300 - 150) * 0.5 = 75 down. Cover scales by 6, so 50 source px fill the width, cut from (100
  // - 50) * 0.5 = 25. An unknown mode is expected to place like Cover. Repeat with pivot 1 aligns
  // to the far edge: the first tile starts at 100 - 128 = -28 and shows its last 36 px.
  const std::vector<Case> cases = {
      {"Contain", 0.5, 100, 50, 300, 300, {{0, 0, 100, 50, 0, 75, 300, 150}}},
      {"Cover", 0.5, 100, 50, 300, 300, {{25, 0, 50, 50, 0, 0, 300, 300}}},
      {"Unknown", 0.5, 100, 50, 300, 300, {{25, 0, 50, 50, 0, 0, 300, 300}}},
      {"CoverDirty", 0.5, 100, 50, 300, 300, {{0, 0, 100, 50, 0, 0, 300, 300}}},
      {"Unscaled", 0.5, 100, 50, 60, 300, {{20, 0, 60, 50, 0, 125, 60, 50}}},
      {"Repeat",
       0,
       64,
       64,
       100,
       100,
       {{0, 0, 64, 64, 0, 0, 64, 64}, {0, 0, 36, 64, 64, 0, 36, 64}, {0, 0, 64, 36, 0, 64, 64, 36},
        {0, 0, 36, 36, 64, 64, 36, 36}}},
      {"Repeat",
       1,
       64,
       64,
       100,
       100,
       {{28, 28, 36, 36, 0, 0, 36, 36}, {0, 28, 64, 36, 36, 0, 64, 36}, {28, 0, 36, 64, 0, 36, 36, 64},
        {0, 0, 64, 64, 36, 36, 64, 64}}},
  };
  // Added to each expected destination, since the pieces are level-local. Source rectangles are
  // not shifted.
  const float px = 10, py = 20;  // the level's position
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + " pivot " + std::to_string(c.pivot));
    std::vector<Level_BgDraw> draws;
    level_bg_draws(c.mode, c.pivot, c.pivot, c.iw, c.ih, px, py, c.w, c.h, &draws);
    // An ASSERT, because the loop indexes both vectors by the size of draws.
    ASSERT_EQ(draws.size(), c.pieces.size());
    for (size_t i = 0; i < draws.size(); ++i) {
      const Piece& want = c.pieces[i];
      const Level_BgDraw& got = draws[i];
      EXPECT_FLOAT_EQ(got.src.x, want.sx) << i;
      EXPECT_FLOAT_EQ(got.src.y, want.sy) << i;
      EXPECT_FLOAT_EQ(got.src.width, want.sw) << i;
      EXPECT_FLOAT_EQ(got.src.height, want.sh) << i;
      EXPECT_FLOAT_EQ(got.dst.x, px + want.dx) << i;
      EXPECT_FLOAT_EQ(got.dst.y, py + want.dy) << i;
      EXPECT_FLOAT_EQ(got.dst.width, want.dw) << i;
      EXPECT_FLOAT_EQ(got.dst.height, want.dh) << i;
    }
  }
}
