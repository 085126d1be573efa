// Tile map editing, culling, chunk versions and collider building (no
// drawing: see tile_map_gl_test.cpp for that).
#include <gtest/gtest.h>

#include "engine/core/node_manager.h"
#include "engine/core/node_registry.h"
#include "engine/physics/static_body_node.h"
#include "engine/render/tile_map_node.h"
#include "tests/engine/test_support.h"

namespace {

// Each test starts with one TileMapNode already flushed into the scene. Resize sets the grid and
// lays it out again, keeping the cells that still fit.
class TileMapTest : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    ctx.scene = &scene;
    map = static_cast<TileMapNode*>(Node_CreateByTypeName(&scene, "TileMapNode", nullptr));
    ASSERT_NE(map, nullptr);
    ProcessNodeQueues(scene.manager, &ctx);
  }
  void Resize(int64_t columns, int64_t rows) {
    map->mapSize[0] = columns;
    map->mapSize[1] = rows;
    TileMapNode_Layout(map);
  }

  TileMapNode* map = nullptr;
};

}  // namespace

// Cells keep their column and row across resizes. New cells read -1, and a cell lost by shrinking
// stays lost when the grid grows back.
TEST_F(TileMapTest, GrowingKeepsCellsAndShrinkingDropsTheOnesOutside) {
  TileMapNode_Set(map, 19, 11, 7);
  TileMapNode_Set(map, 3, 4, 2);
  Resize(30, 15);
  EXPECT_EQ(map->tiles.size(), 30u * 15u);
  EXPECT_EQ(TileMapNode_Get(map, 19, 11), 7);
  EXPECT_EQ(TileMapNode_Get(map, 3, 4), 2);
  EXPECT_EQ(TileMapNode_Get(map, 25, 14), -1);
  Resize(10, 10);
  EXPECT_EQ(TileMapNode_Get(map, 3, 4), 2);
  Resize(30, 15);
  EXPECT_EQ(TileMapNode_Get(map, 19, 11), -1);  // dropped by the shrink
}

TEST_F(TileMapTest, EditsChangeOnlyTheirChunksVersion) {
  map->tileSize[0] = map->tileSize[1] = 16;  // chunks of 32 x 32 cells
  Resize(100, 100);
  // With 32-cell chunks, cell (5, 5) lies in chunk (0, 0), and chunk (1, 0) covers columns 32 to
  // 63.
  uint64_t first = tilemap_chunk_version(map, 0, 0), second = tilemap_chunk_version(map, 1, 0);
  TileMapNode_Set(map, 5, 5, -1);  // already empty
  EXPECT_EQ(tilemap_chunk_version(map, 0, 0), first);
  // Writing the value a cell already holds stores no version entry at all.
  EXPECT_TRUE(map->chunkVer.empty());
  TileMapNode_Set(map, 5, 5, 3);
  EXPECT_NE(tilemap_chunk_version(map, 0, 0), first);
  EXPECT_EQ(tilemap_chunk_version(map, 1, 0), second);
  TileMapNode_Set(map, 500, 5, 3);  // outside: ignored
  TileMapNode_Set(map, -1, 5, 3);
  // Both out-of-grid writes were ignored, so the only entry is chunk (0, 0)'s.
  EXPECT_EQ(map->chunkVer.size(), 1u);
  // A new tile size or grid changes every chunk.
  map->tileSize[0] = 8;
  // A chunk that was never edited still reports a new version once the tile size changes.
  EXPECT_NE(tilemap_chunk_version(map, 1, 0), second);
}

// Column 2 walls off the left two columns, so the fill from (0, 0) reaches only columns 0 and 1. A
// fill starting on the fill value or outside the grid changes no chunk version.
TEST_F(TileMapTest, FloodFillStaysInsideItsRegionAndSkipsTheSameValue) {
  Resize(6, 4);
  for (int64_t r = 0; r < 4; ++r) TileMapNode_Set(map, 2, r, 9);  // a wall down column 2
  TileMapNode_Fill(map, 0, 0, 1);
  for (int64_t r = 0; r < 4; ++r) {
    EXPECT_EQ(TileMapNode_Get(map, 0, r), 1);
    EXPECT_EQ(TileMapNode_Get(map, 1, r), 1);
    EXPECT_EQ(TileMapNode_Get(map, 2, r), 9);
    EXPECT_EQ(TileMapNode_Get(map, 3, r), -1);
  }
  auto before = map->chunkVer;
  TileMapNode_Fill(map, 1, 1, 1);  // holds the fill value already
  TileMapNode_Fill(map, 9, 9, 1);  // outside
  EXPECT_EQ(map->chunkVer, before);
}

// Chunk side in cells for square tiles: 16 px gives 32 cells and 24 px gives 21 (512 / 24, rounded
// down). Tiles of 512 px or more give 1 cell, and a zero tile size gives 512.
TEST_F(TileMapTest, ChunkSizesFollowTheTileSize) {
  struct Case {
    int64_t tile;
    int64_t cells;
  } cases[] = {{16, 32}, {24, 21}, {512, 1}, {600, 1}, {0, 512}};
  for (const Case& c : cases) {
    map->tileSize[0] = map->tileSize[1] = c.tile;
    int64_t cw = 0, ch = 0;
    tilemap_chunk_cells(map, &cw, &ch);
    EXPECT_EQ(cw, c.cells) << c.tile;
    EXPECT_EQ(ch, c.cells) << c.tile;
  }
}

TEST_F(TileMapTest, VisibleCellsAreCulledUnlessRotatedOrMirrored) {
  map->tileSize[0] = map->tileSize[1] = 16;
  Resize(100, 50);
  map->globalPosition = Vector2{100, 0};
  map->globalScale = Vector2{2, 2};
  // The map starts at x 100 and scale 2 makes cells 32 px. View x 132 to 232 then covers columns 1
  // to 4 (c1 is the exclusive 5), and y 40 to 90 covers rows 1 to 2 (r1 is 3).
  Rectangle view{132, 40, 100, 50};  // cells of 32 x 32 from x 100
  TileMap_Cells cells = tilemap_visible_cells(map, &view);
  EXPECT_EQ(cells.c0, 1);
  EXPECT_EQ(cells.r0, 1);
  EXPECT_EQ(cells.c1, 5);  // ceil((232 - 100) / 32)
  EXPECT_EQ(cells.r1, 3);  // ceil(90 / 32)
  Rectangle far{-1000, -1000, 10, 10};
  EXPECT_EQ(tilemap_visible_cells(map, &far).Count(), 0);
  // A null view returns the whole grid: 100 × 50 = 5000 cells.
  EXPECT_EQ(tilemap_visible_cells(map, nullptr).Count(), 5000);
  // A rotation or a negative scale turns culling off, and the whole grid is returned.
  map->globalRotation = 30;
  EXPECT_EQ(tilemap_visible_cells(map, &view).Count(), 5000);
  map->globalRotation = 0;
  map->globalScale = Vector2{-1, 1};
  EXPECT_EQ(tilemap_visible_cells(map, &view).Count(), 5000);
}

// Row 0 has a run over cells 0 to 1, which gives a 32 × 16 box centred at (16, 8), and cell 3
// gives a 16 × 16 box at (56, 8). The offsets are box centres in map space.
TEST_F(TileMapTest, CollidersAreOneBoxPerRunOfFilledCells) {
  map->tileSize[0] = map->tileSize[1] = 16;
  Resize(4, 2);
  TileMapNode_Set(map, 0, 0, 1);
  TileMapNode_Set(map, 1, 0, 1);
  TileMapNode_Set(map, 3, 0, 1);
  TileMapNode_BuildColliders(map, &ctx);
  StaticBodyNode* body = map->staticBody;
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->name, "TileMap_Colliders");
  EXPECT_TRUE(body->transient);
  EXPECT_EQ(body->parent, map);
  EXPECT_EQ(body->position.x, 0);
  EXPECT_EQ(body->position.y, 0);
  ASSERT_EQ(body->shapes.size(), 2u);
  struct Box {
    float w, h, x, y;
  } want[] = {{32, 16, 16, 8}, {16, 16, 56, 8}};
  for (size_t i = 0; i < 2; ++i) {
    const PhysicsShape& s = body->shapes[i];
    EXPECT_EQ(s.type, PhysicsShapeType::Box);
    EXPECT_FLOAT_EQ(s.size.x, want[i].w);
    EXPECT_FLOAT_EQ(s.size.y, want[i].h);
    EXPECT_FLOAT_EQ(s.offset.x, want[i].x);
    EXPECT_FLOAT_EQ(s.offset.y, want[i].y);
  }
  // Rebuilding replaces the body rather than adding a second one.
  ProcessNodeQueues(scene.manager, &ctx);
  // After a flush, the edit at (2, 1) and a second build leave exactly one StaticBodyNode, now
  // holding three boxes.
  TileMapNode_Set(map, 2, 1, 4);
  TileMapNode_BuildColliders(map, &ctx);
  ProcessNodeQueues(scene.manager, &ctx);
  int bodies = 0;
  for (Node* node : scene.manager->nodes) bodies += node && Node_As<StaticBodyNode>(node) ? 1 : 0;
  EXPECT_EQ(bodies, 1);
  EXPECT_EQ(map->staticBody->shapes.size(), 3u);
}

// Ready builds no collider body for a non-solid map, and it builds one box once solid is set.
TEST_F(TileMapTest, ReadyBuildsCollidersOnlyWhenSolid) {
  TileMapNode_Set(map, 0, 0, 1);
  TileMapNode_Ready(map, &ctx);
  EXPECT_EQ(map->staticBody, nullptr);
  map->solid = true;
  TileMapNode_Ready(map, &ctx);
  ASSERT_NE(map->staticBody, nullptr);
  EXPECT_EQ(map->staticBody->shapes.size(), 1u);
}
