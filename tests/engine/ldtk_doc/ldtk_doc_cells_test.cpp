/*
 * Checks cell edits on a document: IntGrid values written one cell at a time or over an area,
 * tiles placed, stacked and removed in a Tiles layer, the tileset a layer uses, and many tile
 * cells emptied at once. Edits name a level index and a layer index. A change that takes effect
 * marks the layer, the level and the document, while a write that changes nothing returns false
 * and marks nothing. Bulk edits are checked by doing the same edits one cell at a time in a second
 * document and comparing the results.
 */
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <vector>

#include "engine/ldtk_doc/ldtk_doc.h"
#include "engine/ldtk_doc/ldtk_doc_cells.h"
#include "tests/engine/ldtk_doc/ldtk_doc_test_support.h"

namespace {

// One level with an IntGrid layer (index 0) and a Tiles layer (index 1) of
// 4 x 3 cells; tileset 1 has 4 x 4 tiles of 16 px, tiles 0 and 5 opaque.
const char* CELLS_PROJECT = R"({"defs": {
    "tilesets": [{"uid": 1, "relPath": "t.png", "pxWid": 64, "pxHei": 64, "tileGridSize": 16,
                  "cachedPixelData": {"opaqueTiles": "1000010000000000"}}],
    "layers": [{"uid": 1, "type": "IntGrid", "gridSize": 16}, {"uid": 2, "type": "Tiles", "gridSize": 8, "tilesetDefUid": 1}]},
  "levels": [{"layerInstances": [
    {"layerDefUid": 1, "__cWid": 4, "__cHei": 3, "intGridCsv": [0,1,0,0, 0,0,2,0, 0,0,0,0]},
    {"layerDefUid": 2, "__cWid": 4, "__cHei": 3, "gridTiles": []}]}]})";

// Lists the tile stack at a cell from bottom to top, each tile id followed by f and its flip value
// when that value is nonzero, with a space after each tile.
std::string Stack(const LdtkTestDoc& doc, int64_t x, int64_t y) {
  std::string out;
  for (const Ldtk_DocTile& t : Ldtk_Doc_TilesAt(&doc->levels[0].layers[1], x, y)) {
    out += std::to_string(t.t) + (t.f ? "f" + std::to_string(t.f) : "") + " ";
  }
  return out;
}

TEST(LdtkDocCells, IntGridValuesInsideTheLayer) {
  LdtkTestDoc doc(CELLS_PROJECT);
  const Ldtk_DocLayer* layer = &doc->levels[0].layers[0];
  // Cell (2, 1) is entry 1 * 4 + 2 = 6 of the CSV, which holds 2.
  EXPECT_EQ(Ldtk_Doc_GetIntGrid(layer, 2, 1), 2);
  // Reads outside the layer give 0 instead of failing.
  EXPECT_EQ(Ldtk_Doc_GetIntGrid(layer, -1, 0), 0);
  EXPECT_EQ(Ldtk_Doc_GetIntGrid(layer, 4, 0), 0);
  // Cell (1, 0) already holds 1, so the write reports no change and leaves the document
  // unmodified.
  EXPECT_FALSE(Ldtk_Doc_SetIntGrid(doc.doc, 0, 0, 1, 0, 1));
  EXPECT_FALSE(doc->modified);
  EXPECT_FALSE(Ldtk_Doc_SetIntGrid(doc.doc, 0, 0, 9, 9, 1));
  EXPECT_TRUE(Ldtk_Doc_SetIntGrid(doc.doc, 0, 0, 3, 2, 7));
  EXPECT_EQ(Ldtk_Doc_GetIntGrid(layer, 3, 2), 7);
  EXPECT_TRUE(layer->gridDirty);
  EXPECT_TRUE(doc->levels[0].dirty);
  EXPECT_TRUE(doc->modified);
}

// The bulk write leaves the same cells as one SetIntGrid per cell of the
// area, marks the same records and tells whether a cell changed.
TEST(LdtkDocCells, AreaWriteMatchesCellByCellWrites) {
  // The corners are inclusive, and a mask has one entry per layer cell in row-major order.
  struct Case {
    const char* name;
    int64_t x0, y0, x1, y1, value;
    std::vector<uint8_t> mask;  // empty: the whole rectangle
    int64_t changed;
  };
  // The clipped case keeps x 0..3 and y 1..2, which is 8 cells, none holding 3; the erase case
  // finds only the two nonzero cells, and a rectangle whose start lies past its end covers
  // nothing.
  const std::vector<Case> cases = {
      {"rectangle", 1, 0, 2, 1, 5, {}, 4},
      {"clipped to the layer", -3, 1, 9, 7, 3, {}, 8},
      {"masked", 0, 0, 3, 2, 4, {1, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, 4},
      {"erase", 0, 0, 3, 2, 0, {}, 2},
      {"nothing changes", 1, 0, 1, 0, 1, {}, 0},
      {"empty rectangle", 3, 2, 1, 1, 9, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LdtkTestDoc bulk(CELLS_PROJECT), single(CELLS_PROJECT);
    const uint8_t* mask = c.mask.empty() ? nullptr : c.mask.data();
    // The result is true only when some cell actually changed.
    EXPECT_EQ(Ldtk_Doc_SetIntGridArea(bulk.doc, 0, 0, c.x0, c.y0, c.x1, c.y1, c.value, mask), c.changed > 0);
    // The reference writes look the mask up by layer position and skip masked cells outside the
    // layer.
    for (int64_t y = c.y0; y <= c.y1; ++y)
      for (int64_t x = c.x0; x <= c.x1; ++x)
        if (!mask || (x >= 0 && y >= 0 && x < 4 && y < 3 && mask[y * 4 + x]))
          Ldtk_Doc_SetIntGrid(single.doc, 0, 0, x, y, c.value);
    const Ldtk_DocLayer& a = bulk->levels[0].layers[0];
    const Ldtk_DocLayer& b = single->levels[0].layers[0];
    EXPECT_EQ(std::vector<int32_t>(a.intGrid.begin(), a.intGrid.end()),
              std::vector<int32_t>(b.intGrid.begin(), b.intGrid.end()));
    EXPECT_EQ(a.gridDirty, b.gridDirty);
    EXPECT_EQ(bulk->levels[0].dirty, single->levels[0].dirty);
    EXPECT_EQ(bulk->modified, c.changed > 0);
  }
  // An area wholly outside the layer changes nothing.
  LdtkTestDoc doc(CELLS_PROJECT);
  // Column 4 is one past the last column of a 4-wide layer.
  EXPECT_FALSE(Ldtk_Doc_SetIntGridArea(doc.doc, 0, 0, 4, 0, 9, 9, 1));
  EXPECT_FALSE(Ldtk_Doc_SetIntGridArea(doc.doc, 0, 0, -5, -5, -1, 2, 1));
  EXPECT_FALSE(doc->modified);
}

TEST(LdtkDocCells, TilesReplaceStackAndStaySortedByCell) {
  LdtkTestDoc doc(CELLS_PROJECT);
  // Erasing a cell that has no tiles reports no change.
  EXPECT_FALSE(Ldtk_Doc_SetTile(doc.doc, 0, 1, 0, 0, -1, 0, false));
  // Cells are placed out of order to show the list is kept sorted by coord.
  for (auto [x, y] : {std::pair{3, 2}, {0, 0}, {2, 1}, {1, 0}}) EXPECT_TRUE(Ldtk_Doc_SetTile(doc.doc, 0, 1, x, y, 6, 0, false));
  const auto& tiles = doc->levels[0].layers[1].gridTiles;
  for (size_t i = 1; i < tiles.size(); ++i) EXPECT_LT(tiles[i - 1].coord, tiles[i].coord);
  // Tile 6 in a 4-wide, 16 px tileset sits at column 2, row 1, so its source is (32, 16); the
  // cell's coord is 1 * 4 + 2 = 6.
  const Ldtk_DocTile& t = Ldtk_Doc_TilesAt(&doc->levels[0].layers[1], 2, 1)[0];
  EXPECT_EQ(t.px[0], 16);  // the Tiles layer's grid is 8 px
  EXPECT_EQ(t.px[1], 8);
  EXPECT_EQ(t.src[0], 32);
  EXPECT_EQ(t.src[1], 16);
  EXPECT_EQ(t.coord, 6);
  EXPECT_EQ(t.rule, -1);
  EXPECT_EQ(t.a, 1.0);
  // The same tile again changes nothing; other flips replace it.
  EXPECT_FALSE(Ldtk_Doc_SetTile(doc.doc, 0, 1, 2, 1, 6, 0, false));
  EXPECT_TRUE(Ldtk_Doc_SetTile(doc.doc, 0, 1, 2, 1, 6, 1, false));
  EXPECT_EQ(Stack(doc, 2, 1), "6f1 ");
  // Stacking: equal top refused, others go on top; without stack one remains.
  EXPECT_FALSE(Ldtk_Doc_SetTile(doc.doc, 0, 1, 2, 1, 6, 1, true));
  EXPECT_TRUE(Ldtk_Doc_SetTile(doc.doc, 0, 1, 2, 1, 7, 0, true));
  EXPECT_TRUE(Ldtk_Doc_SetTile(doc.doc, 0, 1, 2, 1, 6, 1, true));
  EXPECT_EQ(Stack(doc, 2, 1), "6f1 7 6f1 ");
  // Without stacking the cell is left with the one tile, even when it matches the current top.
  EXPECT_TRUE(Ldtk_Doc_SetTile(doc.doc, 0, 1, 2, 1, 6, 1, false));
  EXPECT_EQ(Stack(doc, 2, 1), "6f1 ");
  EXPECT_TRUE(Ldtk_Doc_SetTile(doc.doc, 0, 1, 2, 1, 7, 0, true));
  EXPECT_TRUE(Ldtk_Doc_SetTile(doc.doc, 0, 1, 2, 1, 8, 0, true));
  // Tile -1 without stacking empties the whole stack.
  EXPECT_TRUE(Ldtk_Doc_SetTile(doc.doc, 0, 1, 2, 1, -1, 0, false));
  EXPECT_EQ(Stack(doc, 2, 1), "");
  EXPECT_EQ(Stack(doc, 1, 0), "6 ");
  EXPECT_TRUE(Ldtk_Doc_TilesAt(&doc->levels[0].layers[1], -1, 0).empty());
}

TEST(LdtkDocCells, TileToolMovesDuplicatesUpAndOpaqueTilesReplace) {
  LdtkTestDoc doc(CELLS_PROJECT);
  // With the last argument true, adding a tile already lower in the stack moves it to the top
  // instead of adding a copy, and adding the current top changes nothing.
  EXPECT_TRUE(Ldtk_Doc_AddGridTile(doc.doc, 0, 1, 1, 1, 2, 0, true));
  EXPECT_TRUE(Ldtk_Doc_AddGridTile(doc.doc, 0, 1, 1, 1, 3, 0, true));
  EXPECT_FALSE(Ldtk_Doc_AddGridTile(doc.doc, 0, 1, 1, 1, 3, 0, true));
  EXPECT_TRUE(Ldtk_Doc_AddGridTile(doc.doc, 0, 1, 1, 1, 2, 0, true));
  EXPECT_EQ(Stack(doc, 1, 1), "3 2 ");
  EXPECT_TRUE(Ldtk_Doc_AddGridTile(doc.doc, 0, 1, 1, 1, 5, 0, true));  // opaque
  EXPECT_EQ(Stack(doc, 1, 1), "5 ");
  EXPECT_TRUE(Ldtk_Doc_AddGridTile(doc.doc, 0, 1, 1, 1, 9, 2, true));
  EXPECT_TRUE(Ldtk_Doc_AddGridTile(doc.doc, 0, 1, 1, 1, 10, 0, true));
  // Only the top tile, 10, is removed.
  EXPECT_TRUE(Ldtk_Doc_RemoveTopTile(doc.doc, 0, 1, 1, 1));
  EXPECT_EQ(Stack(doc, 1, 1), "5 9f2 ");
  // A cell with no tiles has nothing to remove.
  EXPECT_FALSE(Ldtk_Doc_RemoveTopTile(doc.doc, 0, 1, 3, 0));
}

TEST(LdtkDocCells, LayerTilesetComesFromTheOverrideOrTheDefinition) {
  // An override is used when given, but an unknown override gives no tileset rather than falling
  // back to the definition's.
  LdtkTestDoc doc(R"({"defs": {"tilesets": [{"uid": 1}, {"uid": 2}], "layers": [{"uid": 1, "type": "Tiles", "tilesetDefUid": 1},
      {"uid": 2, "type": "Tiles"}]}, "levels": [{"layerInstances": [{"layerDefUid": 1}, {"layerDefUid": 1, "overrideTilesetUid": 2},
      {"layerDefUid": 1, "overrideTilesetUid": 9}, {"layerDefUid": 2, "__cWid": 2, "__cHei": 1}, {"__cWid": 1, "__cHei": 1}]}]})");
  const auto& layers = doc->levels[0].layers;
  EXPECT_EQ(Ldtk_Doc_LayerTileset(doc.doc, &layers[0])->uid, 1);
  EXPECT_EQ(Ldtk_Doc_LayerTileset(doc.doc, &layers[1])->uid, 2);
  EXPECT_EQ(Ldtk_Doc_LayerTileset(doc.doc, &layers[2]), nullptr);
  EXPECT_EQ(Ldtk_Doc_LayerTileset(doc.doc, &layers[3]), nullptr);
  // Without a tileset tiles still go in, without an image position.
  EXPECT_TRUE(Ldtk_Doc_SetTile(doc.doc, 0, 3, 1, 0, 4, 0, false));
  // Without a tileset the source position is -1.
  EXPECT_EQ(layers[3].gridTiles[0].src[0], -1);
  // Without a definition nothing goes in.
  EXPECT_FALSE(Ldtk_Doc_SetTile(doc.doc, 0, 4, 0, 0, 4, 0, false));
}

}  // namespace

// Seeded sets of cells (some empty, some outside the layer, some given
// twice, stacks among them) emptied at once give the list that emptying
// each in turn gives, log one edit that says where, and name the cells
// that had tiles.
TEST(LdtkDocCells, ClearingManyCellsAtOnceMatchesClearingEach) {
  const std::string text = R"({"defs": {"tilesets": [{"uid": 1, "relPath": "t.png", "pxWid": 64, "pxHei": 64, "tileGridSize": 16}],
    "layers": [{"uid": 1, "type": "Tiles", "gridSize": 16, "tilesetDefUid": 1}]},
    "levels": [{"layerInstances": [{"layerDefUid": 1, "__cWid": 30, "__cHei": 20, "gridTiles": []}]}]})";
  // Six seeds give six different sets of placements and clears.
  for (uint32_t seed = 1; seed <= 6; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    LdtkTestDoc once(text), each(text);
    std::mt19937 random(seed);
    for (int i = 0; i < 400; ++i) {
      // Both documents get the same 400 placements, so they start identical.
      const int64_t x = random() % 30, y = random() % 20, t = random() % 16;
      const bool stack = random() % 3 == 0;
      Ldtk_Doc_SetTile(once.doc, 0, 0, x, y, t, 0, stack);
      Ldtk_Doc_SetTile(each.doc, 0, 0, x, y, t, 0, stack);
    }
    std::vector<std::array<int64_t, 2>> cells;
    // Cells range over -2..31 by -2..21, so some lie outside the 30 x 20 layer.
    for (int i = 0; i < 60; ++i) cells.push_back({int64_t(random() % 34) - 2, int64_t(random() % 24) - 2});
    // A repeat of an earlier cell, which is already empty when clearing reaches it a second time.
    cells.push_back(cells[3]);
    std::vector<std::array<int64_t, 2>> had;
    for (const auto& cell : cells)
      if (Ldtk_Doc_SetTile(each.doc, 0, 0, cell[0], cell[1], -1, 0, false)) had.push_back(cell);
    const uint64_t version = once->levels[0].layers[0].gridLog.version;
    std::vector<std::array<int64_t, 2>> cleared;
    // True only when some listed cell had tiles; cleared must match had in order and without the
    // repeat.
    EXPECT_EQ(Ldtk_Doc_ClearTiles(once.doc, 0, 0, cells, &cleared), !had.empty());
    EXPECT_EQ(cleared, had);
    const Ldtk_DocLayer& a = once->levels[0].layers[0];
    const Ldtk_DocLayer& b = each->levels[0].layers[0];
    ASSERT_EQ(a.gridTiles.size(), b.gridTiles.size());
    for (size_t i = 0; i < a.gridTiles.size(); ++i)
      EXPECT_TRUE(a.gridTiles[i].coord == b.gridTiles[i].coord && a.gridTiles[i].t == b.gridTiles[i].t) << i;
    // The whole batch adds one log entry, and whole is false because the entry records particular
    // cells.
    EXPECT_EQ(a.gridLog.version, version + 1);
    EXPECT_FALSE(a.gridLog.edits.back().whole);
  }
}
