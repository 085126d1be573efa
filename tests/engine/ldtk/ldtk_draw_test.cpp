// The drawing parts that need no window: which chunks of a layer meet the
// view, and which tileset a layer draws with.

#include <gtest/gtest.h>

#include <cstdint>

#include "engine/ldtk/ldtk_draw.h"
#include "engine/ldtk/ldtk_project.h"

namespace {

// Each case builds a bare layer of cWid by cHei cells and checks the returned flag and the
// half-open chunk range [x0, x1) by [y0, y1). The 16 px cases fit chunks 512 px wide: a view from
// x 600 to 900 touches only chunk 1, giving x0 1 and x1 2.
TEST(LdtkVisibleChunks, CountsOneCellMoreAndCullsAgainstTheView) {
  struct Case {
    const char* name;
    int64_t cWid, cHei, grid;
    bool cull;
    Vector2 position, scale;
    Rectangle view;
    bool ok;
    LdtkChunkRange range;
  };
  // A view past the layer clamps both ends to the chunk count, an empty range that still returns
  // true.
  const Case cases[] = {
      {"100 x 100 of 16 px", 100, 100, 16, false, {0, 0}, {1, 1}, {}, true, {0, 0, 4, 4}},
      {"one cell short of a chunk", 31, 1, 16, false, {0, 0}, {1, 1}, {}, true, {0, 0, 1, 1}},
      {"view inside", 100, 100, 16, true, {0, 0}, {1, 1}, {600, 100, 300, 300}, true, {1, 0, 2, 1}},
      {"moved and scaled", 100, 100, 16, true, {-1024, 0}, {2, 2}, {0, 0, 1024, 1024}, true, {1, 0, 2, 1}},
      {"view beyond", 100, 100, 16, true, {0, 0}, {1, 1}, {5000, 5000, 10, 10}, true, {4, 4, 4, 4}},
      {"zero scale", 100, 100, 16, true, {0, 0}, {0, 1}, {0, 0, 10, 10}, false, {0, 0, 4, 4}},
      {"billion cells, culled", 1'000'000'000, 1'000'000'000, 16, true, {0, 0}, {1, 1}, {0, 0, 1280, 720}, true,
       {0, 0, 3, 2}},
      {"overflowing size", INT64_MAX, 3, 8, true, {0, 0}, {1, 1}, {0, 0, 600, 10}, true, {0, 0, 2, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LdtkLayerInstance layer;
    layer.cWid = c.cWid;
    layer.cHei = c.cHei;
    layer.gridSize = c.grid;
    LdtkChunkRange range;
    // A zero scale returns false yet leaves the range over the whole layer, so the range is
    // checked on both outcomes.
    EXPECT_EQ(ldtk_visible_chunks(&layer, c.cull, c.position, c.scale, c.view, &range), c.ok);
    EXPECT_EQ(range.x0, c.range.x0);
    EXPECT_EQ(range.y0, c.range.y0);
    EXPECT_EQ(range.x1, c.range.x1);
    EXPECT_EQ(range.y1, c.range.y1);
  }
}

// The uid match wins over the path: uid 6 picks tilesets[1] although "a.png" names tilesets[0].
TEST(LdtkLayerTileset, ByUidThenByImagePath) {
  LdtkProject project;
  project.tilesets.resize(2);
  project.tilesets[0].uid = 5;
  project.tilesets[0].relPath = "a.png";
  project.tilesets[1].uid = 6;
  project.tilesets[1].relPath = "b.png";
  LdtkLevelNode node;
  node.project = &project;
  LdtkLayerInstance layer;
  layer.tilesetDefUid = 6;
  layer.tilesetRelPath = "a.png";
  EXPECT_EQ(ldtk_layer_tileset(&node, &layer), &project.tilesets[1]);
  layer.tilesetDefUid = 9;
  // An unknown uid falls back to the image path.
  EXPECT_EQ(ldtk_layer_tileset(&node, &layer), &project.tilesets[0]);
  layer.tilesetRelPath = "";
  // Neither uid nor path matches, so there is no tileset.
  EXPECT_EQ(ldtk_layer_tileset(&node, &layer), nullptr);
  node.project = nullptr;
  // A node without a project finds nothing.
  EXPECT_EQ(ldtk_layer_tileset(&node, &layer), nullptr);
}

}  // namespace
