// Tilemap layers taken as tile map grids: distinct tile references, flips,
// the empty tile and the compact tileset image.
#include <gtest/gtest.h>

#include "engine/sprites/aseprite_file.h"
#include "engine/sprites/aseprite_tilemap.h"
#include "tests/engine/sprites/aseprite_writer.h"

using namespace ase_test;

namespace {

// Four 2×2 tiles: tile t has red 10·(t+1), and green = x, blue = y per pixel.
std::string FourTiles() {
  std::string pixels;
  for (int t = 0; t < 4; ++t)
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 2; ++x) pixels += Fill(1, (uint8_t)(10 * (t + 1)), (uint8_t)x, (uint8_t)y);
  return pixels;
}

Color At(const Image& image, int x, int y) { return static_cast<const Color*>(image.data)[y * image.width + x]; }

}  // namespace

TEST(AsepriteTilemapGrid, DistinctReferencesMakeACompactTileset) {
  File f;
  f.width = f.height = 16;
  // Tile 0 is the empty one; 9 lies beyond the tileset; 1 appears plain and x-flipped.
  f.AddFrame().chunks = {
      Layer("art"), Layer("ground", 1, 2, 0, 0, 255, 0), Tileset(0, 2 | 4, 4, 2, 2, "ts", FourTiles()),
      CelTiles(1, 4, -2, 4, 2, 32, {1, 2, 0, 3, 0x20000001, 9, 2, 0x40000003}),
  };
  Ase_Load_Result loaded = Ase_Load(f.Write());
  ASSERT_TRUE(loaded.doc) << loaded.error;
  Ase_TilemapGrid grid;
  ASSERT_TRUE(Ase_TilemapLayerGrid(loaded.doc.get(), "ground", &grid));
  EXPECT_EQ(grid.references, 5);  // 1, 2, 3, x-flipped 1, y-flipped 3
  EXPECT_EQ(grid.tilesPerRow, 3);
  EXPECT_EQ(grid.image.width, 6);  // 3 × 2 tiles of 2 px
  EXPECT_EQ(grid.image.height, 4);
  EXPECT_EQ(grid.tileW, 2);
  EXPECT_EQ(grid.celColumns, 4);
  EXPECT_EQ(grid.celRows, 2);
  EXPECT_EQ(grid.offsetColumn, 2);  // x 4 with 2 px tiles
  EXPECT_EQ(grid.offsetRow, 0);     // negative positions count as 0
  EXPECT_EQ(grid.cells, (std::vector<int32_t>{0, 1, -1, 2, 3, -1, 1, 4}));
  // Reference 3 (x-flipped tile 1) sits in cell (0, 1): its left column is the tile's right one.
  Color flipped = At(grid.image, 0, 2);
  EXPECT_EQ(flipped.r, 20);
  EXPECT_EQ(flipped.g, 1);
  // Reference 4 (y-flipped tile 3) in cell (1, 1): its top row is the tile's bottom one.
  EXPECT_EQ(At(grid.image, 2, 2).r, 40);
  EXPECT_EQ(At(grid.image, 2, 2).b, 1);
  EXPECT_EQ(At(grid.image, 4, 2).a, 0);  // the sixth cell stays transparent
  UnloadImage(grid.image);
}

TEST(AsepriteTilemapGrid, OnlyTilemapLayersOfThatNameCount) {
  File f;
  f.AddFrame().chunks = {Layer("art"), Layer("ground", 1, 2, 0, 0, 255, 0), Tileset(0, 2, 1, 2, 2, "ts", Fill(4, 1, 2, 3))};
  Ase_Load_Result loaded = Ase_Load(f.Write());
  ASSERT_TRUE(loaded.doc) << loaded.error;
  Ase_TilemapGrid grid;
  EXPECT_FALSE(Ase_TilemapLayerGrid(loaded.doc.get(), "art", &grid));     // an image layer
  EXPECT_FALSE(Ase_TilemapLayerGrid(loaded.doc.get(), "Ground", &grid));  // names match exactly
  // Without a cel: one empty tile's image and no cells.
  ASSERT_TRUE(Ase_TilemapLayerGrid(loaded.doc.get(), "ground", &grid));
  EXPECT_EQ(grid.references, 0);
  EXPECT_EQ(grid.celColumns, 0);
  EXPECT_EQ(grid.image.width, 2);
  EXPECT_EQ(grid.image.height, 2);
  UnloadImage(grid.image);
}
