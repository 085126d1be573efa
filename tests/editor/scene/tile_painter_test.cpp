/*
 * These tests drive the tile painter with viewport mouse frames over a selected tile map. The
 * shared `GlobalTiles` holds the active mode and tile and is reset around each test. A stroke is a
 * run of held-button frames followed by a hover, and cells are read back with `TileMapNode_Get`;
 * in these cases −1 marks an empty or erased cell. Mode 1 paints, 2 erases, 3 fills and 0 is no
 * tool, and the right button erases in any of them.
 */
#include <gtest/gtest.h>

#include "editor/scene/tile_painter.h"
#include "engine/render/tile_map_node.h"
#include "tests/editor/scene/viewport_input_fixture.h"

namespace {

// A 20 by 12 map of 32-pixel tiles at (0, 0); the view shows it from its
// top-left corner.
class TilePainterTest : public ViewportInputTest {
 protected:
  void SetUp() override {
    ViewportInputTest::SetUp();
    state.viewTarget = {300, 200};
    // The map is created with no parent and selected, so the painter acts on it.
    map = static_cast<TileMapNode*>(Node_CreateByTypeName(&scene, "TileMapNode", nullptr));
    Select(map);
    GlobalTiles = Tile_Tool{};
  }
  void TearDown() override {
    GlobalTiles = Tile_Tool{};
    ViewportInputTest::TearDown();
  }
  // The centre of a cell: `Cell(1, 1)` is (48, 48).
  static Vector2 Cell(int col, int row) { return {col * 32.0f + 16, row * 32.0f + 16}; }
  void Stroke(std::initializer_list<Vector2> points, bool right = false) {
    for (Vector2 p : points) {
      At(p, [&](Viewport_Mouse& m) {
        (right ? m.rightDown : m.leftDown) = true;
        (right ? m.rightClicked : m.leftClicked) = p.x == points.begin()->x && p.y == points.begin()->y;
      });
    }
    // The final hover frame has no button held.
    Hover(*(points.end() - 1));
  }
  int32_t Tile(int col, int row) { return TileMapNode_Get(map, col, row); }

  TileMapNode* map = nullptr;
};

}  // namespace

TEST_F(TilePainterTest, AFastStrokePaintsEveryCellOnItsLineAsOneStep) {
  GlobalTiles.mode = 1;
  GlobalTiles.tile = 7;
  const size_t steps = UndoSteps();
  // There are only two frames, far apart, so the painter must fill in the line between cells (1,
  // 1) and (9, 4) itself.
  Stroke({Cell(1, 1), Cell(9, 4)});
  for (int col = 1; col <= 9; ++col) {
    int painted = 0;
    // Each column from 1 to 9 gets exactly one painted cell.
    for (int row = 0; row < 12; ++row) painted += Tile(col, row) == 7;
    EXPECT_EQ(painted, 1) << col;
  }
  EXPECT_EQ(Tile(9, 4), 7);
  EXPECT_EQ(Tile(5, 3), 7);  // 1 + round(4 x 3 / 8) = 3 (halves away from zero)
  EXPECT_EQ(UndoSteps(), steps + 1);
  EXPECT_EQ(state.history.undoStack.back().label, "Paint tiles");
  EXPECT_EQ(state.selected, map);
}

TEST_F(TilePainterTest, AStrokeFromOutsideStartsWhereItEntersTheMap) {
  GlobalTiles.mode = 1;
  GlobalTiles.tile = 2;
  Stroke({{-100, 48}, {-40, 48}, Cell(2, 1), Cell(4, 1)});
  // Columns 0 and 1 lie on the way in but stay empty. Painting begins at the first frame inside
  // the map, `Cell(2, 1)`.
  EXPECT_EQ(Tile(0, 1), -1);
  EXPECT_EQ(Tile(1, 1), -1);
  EXPECT_EQ(Tile(2, 1), 2);
  EXPECT_EQ(Tile(3, 1), 2);
  EXPECT_EQ(Tile(4, 1), 2);
}

TEST_F(TilePainterTest, TheRightButtonErasesInEveryMode) {
  for (int mode : {1, 2, 3}) {
    // Columns 0 to 3 of row 0 are refilled before each mode is tried.
    for (int col = 0; col < 4; ++col) TileMapNode_Set(map, col, 0, 5);
    GlobalTiles.mode = mode;
    Stroke({Cell(0, 0), Cell(2, 0)}, true);
    EXPECT_EQ(Tile(0, 0), -1) << mode;
    EXPECT_EQ(Tile(2, 0), -1) << mode;
    // The stroke ends at column 2, so column 3 keeps its tile.
    EXPECT_EQ(Tile(3, 0), 5) << mode;
  }
}

TEST_F(TilePainterTest, FillFloodsFromTheCellOnceAndEraseClears) {
  GlobalTiles.mode = 3;
  GlobalTiles.tile = 4;
  // Filling from (3, 3) on an empty map reaches both far corners of the 20 by 12 map.
  Stroke({Cell(3, 3), Cell(3, 3)});
  EXPECT_EQ(Tile(0, 0), 4);
  EXPECT_EQ(Tile(19, 11), 4);
  GlobalTiles.mode = 2;
  // Erasing down column 0 clears rows 0 to 2 and leaves the next column filled.
  Stroke({Cell(0, 0), Cell(0, 2)});
  EXPECT_EQ(Tile(0, 1), -1);
  EXPECT_EQ(Tile(1, 1), 4);
}

TEST_F(TilePainterTest, ToolButtonsToggleTheirMode) {
  TileTools_Toggle(1);
  EXPECT_EQ(GlobalTiles.mode, 1);
  TileTools_Toggle(3);
  EXPECT_EQ(GlobalTiles.mode, 3);
  // Toggling the active mode again switches back to no tool.
  TileTools_Toggle(3);
  EXPECT_EQ(GlobalTiles.mode, 0);
  // With no tool the map is selected and moved like any node.
  Stroke({Cell(1, 1), Cell(2, 1)});
  // With no tool the stroke paints nothing.
  EXPECT_EQ(Tile(1, 1), -1);
}
