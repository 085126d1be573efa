#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/ldtk_doc/ldtk_doc.h"
#include "engine/ldtk_doc/ldtk_doc_cells.h"
#include "engine/ldtk_doc/ldtk_doc_select.h"
#include "tests/engine/ldtk_doc/ldtk_doc_test_support.h"

namespace {

// Level 0 (64 x 48): layer 0 IntGrid of 16 px (4 x 3), layer 1 Tiles of
// 8 px shifted 4 px right (7 x 6), layer 2 AutoLayer, layers 3 and 4
// Entities, layer 5 a hidden IntGrid, layer 6 an IntGrid that may not be
// selected while inactive. Level 1 has only the IntGrid and Entities layers.
const char* SELECT_PROJECT = R"j({"defs": {
    "tilesets": [{"uid": 9, "relPath": "t.png", "pxWid": 64, "pxHei": 64, "tileGridSize": 8}],
    "layers": [{"uid": 1, "type": "IntGrid", "gridSize": 16}, {"uid": 2, "type": "Tiles", "gridSize": 8, "tilesetDefUid": 9},
               {"uid": 3, "type": "AutoLayer", "gridSize": 16, "autoSourceLayerDefUid": 1, "tilesetDefUid": 9,
                "autoRuleGroups": [{"uid": 8, "rules": [{"uid": 12, "size": 1, "pattern": [1], "tileIds": [5]}]}]}, {"uid": 4, "type": "Entities", "gridSize": 16},
               {"uid": 5, "type": "Entities", "gridSize": 8}, {"uid": 6, "type": "IntGrid", "gridSize": 16},
               {"uid": 7, "type": "IntGrid", "gridSize": 16, "canSelectWhenInactive": false}]},
  "levels": [
    {"pxWid": 64, "pxHei": 48, "layerInstances": [
      {"layerDefUid": 1, "__cWid": 4, "__cHei": 3, "intGridCsv": [1,0,0,0, 0,2,0,0, 0,0,0,3]},
      {"layerDefUid": 2, "__cWid": 7, "__cHei": 6, "__pxTotalOffsetX": 4, "gridTiles": [
        {"px": [0, 0], "src": [8, 0], "f": 0, "t": 1, "d": [0]}, {"px": [0, 0], "src": [16, 0], "f": 1, "t": 2, "d": [0]}]},
      {"layerDefUid": 3, "__cWid": 4, "__cHei": 3, "intGridCsv": [1,1,1,1, 1,1,1,1, 1,1,1,1]},
      {"layerDefUid": 4, "entityInstances": [{"iid": "e", "px": [40, 20], "width": 8, "height": 8}]},
      {"layerDefUid": 5, "entityInstances": []},
      {"layerDefUid": 6, "visible": false, "__cWid": 4, "__cHei": 3, "intGridCsv": [1,1,1,1, 1,1,1,1, 1,1,1,1]},
      {"layerDefUid": 7, "__cWid": 4, "__cHei": 3, "intGridCsv": [0,0,0,0, 0,0,0,0, 0,0,0,9]}]},
    {"pxWid": 64, "pxHei": 48, "layerInstances": [
      {"layerDefUid": 1, "__cWid": 4, "__cHei": 3, "intGridCsv": [0,0,0,0, 0,0,0,0, 0,0,0,0]},
      {"layerDefUid": 4, "entityInstances": []}]}]})j";

std::vector<std::string> Cells(const Ldtk_Selection& s) {
  std::vector<std::string> out;
  for (const Ldtk_SelCell& c : s.cells) out.push_back(std::to_string(c.layer) + ":" + std::to_string(c.x) + "," + std::to_string(c.y));
  std::sort(out.begin(), out.end());
  return out;
}

using V = std::vector<std::string>;

const Ldtk_DocLayer* Layer(const LdtkTestDoc& doc, size_t level, size_t layer) { return &doc->levels[level].layers[layer]; }

TEST(LdtkDocSelect, TogglesAddAndRemove) {
  Ldtk_Selection s;
  Ldtk_Selection_ToggleCell(&s, {0, 1, 1});
  Ldtk_Selection_ToggleCell(&s, {0, 2, 1});
  Ldtk_Selection_ToggleCell(&s, {0, 1, 1});
  EXPECT_EQ(Cells(s), (V{"0:2,1"}));
  LdtkJson node;
  Ldtk_Selection_ToggleEntity(&s, 3, &node);
  Ldtk_Selection_ToggleEntity(&s, 4, &node);  // another layer index still removes it
  EXPECT_TRUE(s.entities.empty());
  Ldtk_Selection_Destroy(&s);
  EXPECT_TRUE(s.cells.empty());
}

TEST(LdtkDocSelect, RectanglesSelectByLayerGridAndRules) {
  LdtkTestDoc doc(SELECT_PROJECT);
  struct Case {
    int64_t x, y, w, h, only, active;
    bool empty;
    V cells;
    size_t entities;
  } cases[] = {
      {16, 0, 1, 48, 0, -1, false, {"0:1,1"}, 0},               // one column at a cell's left edge
      {0, 0, 64, 48, -1, -1, false, {"0:0,0", "0:1,1", "0:3,2", "1:0,0", "6:3,2"}, 1},
      {0, 0, 64, 48, -1, 0, false, {"0:0,0", "0:1,1", "0:3,2", "1:0,0"}, 1},  // layer 6 only when active
      {-20, 0, 28, 1, 1, -1, true, {"1:0,0"}, 0},               // left of the offset clamps to column 0
      {0, 0, 32, 16, 0, -1, true, {"0:0,0", "0:1,0"}, 0},
      {0, 0, 32, 16, 2, -1, true, {}, 0},                        // auto layers never
  };
  for (const Case& c : cases) {
    Ldtk_Selection s;
    Ldtk_Doc_SelectRect(doc.doc, &s, 0, c.x, c.y, c.w, c.h, c.only, c.active, c.empty);
    EXPECT_EQ(Cells(s), c.cells) << c.x << " " << c.only << " " << c.active;
    EXPECT_EQ(s.entities.size(), c.entities) << c.x << " " << c.only;
  }
  Ldtk_Selection s;
  Ldtk_Doc_SelectRect(doc.doc, &s, 7, 0, 0, 64, 48, -1, -1, true);
  EXPECT_TRUE(s.cells.empty());
  s.cells.push_back({0, 9, 9});
  Ldtk_Doc_SelectAll(doc.doc, &s, 0, 0, 0);
  EXPECT_EQ(Cells(s), (V{"0:0,0", "0:1,1", "0:3,2"}));
}

TEST(LdtkDocSelect, MovesByWholeCellsAndDropsWhatLeaves) {
  LdtkTestDoc doc(SELECT_PROJECT);
  Ldtk_Selection s;
  Ldtk_Doc_SelectAll(doc.doc, &s, 0, -1, -1);
  EXPECT_FALSE(Ldtk_Doc_SelectionCanMove(doc.doc, &s, 0, 8, 0));
  Ldtk_Doc_MoveSelection(doc.doc, &s, 0, 8, 0, false);
  EXPECT_FALSE(doc->modified);
  ASSERT_TRUE(Ldtk_Doc_SelectionCanMove(doc.doc, &s, 0, 16, 0));
  Ldtk_Doc_MoveSelection(doc.doc, &s, 0, 16, 0, false);
  EXPECT_EQ(Cells(s), (V{"0:1,0", "0:2,1", "1:2,0"}));  // 0:3,2 and 6:3,2 left their layers
  EXPECT_EQ(Ldtk_Doc_GetIntGrid(Layer(doc, 0, 0), 0, 0), 0);
  EXPECT_EQ(Ldtk_Doc_GetIntGrid(Layer(doc, 0, 0), 1, 0), 1);
  EXPECT_EQ(Ldtk_Doc_GetIntGrid(Layer(doc, 0, 0), 3, 2), 0);
  const std::span<const Ldtk_DocTile> stack = Ldtk_Doc_TilesAt(Layer(doc, 0, 1), 2, 0);
  ASSERT_EQ(stack.size(), 2u);
  EXPECT_EQ(stack[1].f, 1);
  EXPECT_TRUE(Ldtk_Doc_TilesAt(Layer(doc, 0, 1), 0, 0).empty());
  EXPECT_EQ(Ldtk_Minified(LdtkJson_Get(s.entities[0].entity, "px")), "[56,20]");
  EXPECT_TRUE(doc->levels[0].dirty && doc->modified);
  // The auto layer reading the IntGrid layer was re-run over the old and new cells.
  const auto& made = Layer(doc, 0, 2)->autoTiles;
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(made[0].coord, 1);
  EXPECT_EQ(made[0].t, 5);
}

TEST(LdtkDocSelect, DuplicatingKeepsTheSourceAndSelectsCopies) {
  LdtkTestDoc doc(SELECT_PROJECT);
  Ldtk_Selection s;
  Ldtk_Doc_SelectRect(doc.doc, &s, 0, 0, 0, 32, 48, 0, -1, false);
  Ldtk_Doc_SelectRect(doc.doc, &s, 0, 32, 16, 32, 32, 3, -1, false);
  Ldtk_Doc_MoveSelection(doc.doc, &s, 0, 0, 16, true);
  EXPECT_EQ(Cells(s), (V{"0:0,1", "0:1,2"}));
  EXPECT_EQ(Ldtk_Doc_GetIntGrid(Layer(doc, 0, 0), 0, 0), 1);
  EXPECT_EQ(Ldtk_Doc_GetIntGrid(Layer(doc, 0, 0), 0, 1), 1);
  const std::span<LdtkJson* const> entities = LdtkJson_Arr(Layer(doc, 0, 3)->instance, "entityInstances");
  ASSERT_EQ(entities.size(), 2u);
  EXPECT_EQ(s.entities[0].entity, entities[1]);
  EXPECT_NE(ldtk_text(entities[1], "iid"), "e");
  EXPECT_EQ(Ldtk_Minified(LdtkJson_Get(entities[1], "px")), "[40,36]");
}

TEST(LdtkDocSelect, DeleteEmptiesCellsAndRemovesEntities) {
  LdtkTestDoc doc(SELECT_PROJECT);
  Ldtk_Selection s;
  Ldtk_Doc_SelectAll(doc.doc, &s, 0, -1, -1);
  Ldtk_Doc_DeleteSelection(doc.doc, &s, 0);
  EXPECT_TRUE(s.cells.empty() && s.entities.empty());
  EXPECT_TRUE(Ldtk_Doc_TilesAt(Layer(doc, 0, 1), 0, 0).empty());
  EXPECT_EQ(Ldtk_Doc_GetIntGrid(Layer(doc, 0, 0), 1, 1), 0);
  EXPECT_TRUE(LdtkJson_Arr(Layer(doc, 0, 3)->instance, "entityInstances").empty());
}

TEST(LdtkDocSelect, EntitiesMoveOnlyToOtherEntitiesLayers) {
  LdtkTestDoc doc(SELECT_PROJECT);
  LdtkJson* e = LdtkJson_Arr(Layer(doc, 0, 3)->instance, "entityInstances")[0];
  EXPECT_FALSE(Ldtk_Doc_MoveEntityToLayer(doc.doc, 0, 3, 3, e));
  EXPECT_FALSE(Ldtk_Doc_MoveEntityToLayer(doc.doc, 0, 3, 0, e));
  EXPECT_FALSE(Ldtk_Doc_MoveEntityToLayer(doc.doc, 0, 4, 3, e));  // not in the source layer
  EXPECT_FALSE(doc->modified);
  EXPECT_TRUE(Ldtk_Doc_MoveEntityToLayer(doc.doc, 0, 3, 4, e));
  EXPECT_EQ(LdtkJson_Arr(Layer(doc, 0, 4)->instance, "entityInstances")[0], e);
  EXPECT_EQ(Ldtk_Minified(LdtkJson_Get(e, "__grid")), "[5,2]");  // the target layer's 8 px grid
}

TEST(LdtkDocSelect, CopyAndPasteIntoMatchingLayers) {
  LdtkTestDoc doc(SELECT_PROJECT);
  Ldtk_Selection s;
  Ldtk_Clipboard clip;
  Ldtk_Doc_SelectAll(doc.doc, &s, 0, -1, -1);
  s.cells.push_back({99, 0, 0});  // entries of layers that are gone are left out
  s.entities.push_back({42, s.entities[0].entity});
  Ldtk_Doc_CopySelection(doc.doc, &s, &clip, 0);
  EXPECT_EQ(clip.origin[0], 0);
  EXPECT_EQ(clip.origin[1], 0);
  EXPECT_EQ(clip.size[0], 64);
  EXPECT_EQ(clip.size[1], 48);
  EXPECT_EQ(clip.cells.size(), 5u);
  ASSERT_EQ(clip.entities.size(), 1u);
  EXPECT_EQ(clip.entities[0].offset[0], 40);
  // Same level, one cell down: every part lands at the same relative place.
  Ldtk_Doc_Paste(doc.doc, &s, &clip, 0, 0, 16);
  EXPECT_EQ(Ldtk_Doc_GetIntGrid(Layer(doc, 0, 0), 0, 1), 1);
  EXPECT_EQ(Ldtk_Doc_GetIntGrid(Layer(doc, 0, 0), 1, 2), 2);
  EXPECT_EQ(Ldtk_Doc_TilesAt(Layer(doc, 0, 1), 0, 2).size(), 2u);
  EXPECT_EQ(Cells(s), (V{"0:0,1", "0:1,2", "1:0,2"}));
  ASSERT_EQ(s.entities.size(), 1u);
  EXPECT_EQ(Ldtk_Minified(LdtkJson_Get(s.entities[0].entity, "px")), "[40,36]");
  // A level without the Tiles layer takes the rest.
  Ldtk_Doc_Paste(doc.doc, &s, &clip, 1, 0, 0);
  EXPECT_EQ(Cells(s), (V{"0:0,0", "0:1,1", "0:3,2"}));
  EXPECT_EQ(LdtkJson_Arr(Layer(doc, 1, 1)->instance, "entityInstances").size(), 1u);
  Ldtk_Clipboard_Destroy(&clip);
  EXPECT_TRUE(clip.cells.empty());
}

// An IntGrid and a Tiles layer of 6 x 4 cells, some tile stacks repeating a
// tile, compared after each edit with the same edit made one cell at a time
// through the single-cell setters.
const char* BULK_PROJECT = R"j({"defs": {
    "tilesets": [{"uid": 9, "relPath": "t.png", "pxWid": 64, "pxHei": 64, "tileGridSize": 8}],
    "layers": [{"uid": 1, "type": "IntGrid", "gridSize": 8}, {"uid": 2, "type": "Tiles", "gridSize": 8, "tilesetDefUid": 9}]},
  "levels": [{"pxWid": 48, "pxHei": 32, "layerInstances": [
      {"layerDefUid": 1, "__cWid": 6, "__cHei": 4, "intGridCsv": [1,2,0,3,0,4, 0,5,6,0,7,0, 8,0,0,9,1,2, 0,3,0,0,0,4]},
      {"layerDefUid": 2, "__cWid": 6, "__cHei": 4, "gridTiles": [
        {"px": [0, 0], "src": [8, 0], "f": 0, "t": 1, "d": [0]}, {"px": [0, 0], "src": [16, 0], "f": 1, "t": 2, "d": [0]},
        {"px": [8, 0], "src": [24, 0], "f": 0, "t": 3, "d": [1]},
        {"px": [8, 8], "src": [8, 0], "f": 2, "t": 1, "d": [7]}, {"px": [8, 8], "src": [8, 0], "f": 2, "t": 1, "d": [7]},
        {"px": [8, 8], "src": [32, 0], "f": 0, "t": 4, "d": [7]},
        {"px": [32, 16], "src": [40, 0], "f": 3, "t": 5, "d": [16]}]}]}]})j";

// The edit one cell at a time: every cell read first, the sources emptied
// unless copying, then each written where it lands.
void MoveOneByOne(Ldtk_Doc* doc, std::vector<Ldtk_SelCell> cells, int64_t dx, int64_t dy, bool copy) {
  struct Taken {
    Ldtk_SelCell cell;
    int64_t value;
    std::vector<Ldtk_DocTile> tiles;
  };
  std::vector<Taken> taken;
  for (const Ldtk_SelCell& c : cells) {
    const Ldtk_DocLayer* layer = &doc->levels[0].layers[(size_t)c.layer];
    const auto tiles = Ldtk_Doc_TilesAt(layer, c.x, c.y);
    taken.push_back({c, Ldtk_Doc_GetIntGrid(layer, c.x, c.y), {tiles.begin(), tiles.end()}});
  }
  for (const Taken& t : taken) {
    if (copy) break;
    if (t.cell.layer == 0) Ldtk_Doc_SetIntGrid(doc, 0, 0, t.cell.x, t.cell.y, 0);
    else Ldtk_Doc_SetTile(doc, 0, 1, t.cell.x, t.cell.y, -1, 0, false);
  }
  for (const Taken& t : taken) {
    const int64_t x = t.cell.x + dx / 8, y = t.cell.y + dy / 8;
    if (t.cell.layer == 0) {
      Ldtk_Doc_SetIntGrid(doc, 0, 0, x, y, t.value);
      continue;
    }
    Ldtk_Doc_SetTile(doc, 0, 1, x, y, -1, 0, false);
    for (size_t i = 0; i < t.tiles.size(); ++i) Ldtk_Doc_SetTile(doc, 0, 1, x, y, t.tiles[i].t, t.tiles[i].f, i > 0);
  }
}

// Both layers' cells as text: values row by row, then every tile.
std::string CellsText(const Ldtk_Doc* doc) {
  std::string out;
  for (int32_t v : doc->levels[0].layers[0].intGrid) out += std::to_string(v) + ",";
  for (const Ldtk_DocTile& t : doc->levels[0].layers[1].gridTiles) {
    out += " " + std::to_string(t.coord) + ":" + std::to_string(t.t) + "/" + std::to_string(t.f) + "@" +
           std::to_string(t.px[0]) + "," + std::to_string(t.px[1]) + "<" + std::to_string(t.src[0]) + "," +
           std::to_string(t.src[1]) + "<" + std::to_string(t.rule);
  }
  return out;
}

TEST(LdtkDocSelect, BulkEditsMatchOneCellAtATime) {
  struct Case {
    int64_t x, y, w, h;  // the selected rectangle, level pixels
    bool empty;          // with empty cells
    int64_t dx, dy;
    bool copy;
  } cases[] = {
      {0, 0, 48, 32, false, 16, 0, false},   // overlapping, the right part leaves the layer
      {0, 0, 32, 24, true, 8, 8, false},     // overlapping, empty cells carried along
      {8, 0, 40, 32, false, -16, -8, false}, // leaves at the top and left
      {0, 0, 24, 16, false, 8, 0, true},     // duplicate over its own source
      {0, 0, 48, 32, true, 0, 24, true},     // all but the first row leaves
      {0, 0, 48, 32, false, 48, 0, false},   // everything leaves
  };
  for (const Case& c : cases) {
    LdtkTestDoc bulk(BULK_PROJECT), single(BULK_PROJECT);
    Ldtk_Selection s;
    Ldtk_Doc_SelectRect(bulk.doc, &s, 0, c.x, c.y, c.w, c.h, -1, -1, c.empty);
    const std::vector<Ldtk_SelCell> before = s.cells;
    MoveOneByOne(single.doc, before, c.dx, c.dy, c.copy);
    Ldtk_Doc_MoveSelection(bulk.doc, &s, 0, c.dx, c.dy, c.copy);
    EXPECT_EQ(CellsText(bulk.doc), CellsText(single.doc)) << c.x << "," << c.y << " by " << c.dx << "," << c.dy;
    V landed;
    for (const Ldtk_SelCell& cell : before) {
      const int64_t x = cell.x + c.dx / 8, y = cell.y + c.dy / 8;
      if (x >= 0 && y >= 0 && x < 6 && y < 4) landed.push_back(std::to_string(cell.layer) + ":" + std::to_string(x) + "," + std::to_string(y));
    }
    std::sort(landed.begin(), landed.end());
    EXPECT_EQ(Cells(s), landed) << c.dx << "," << c.dy;
    EXPECT_EQ(bulk->levels[0].layers[1].gridDirty, single->levels[0].layers[1].gridDirty) << c.dx << "," << c.dy;

    // Copying the same cells and pasting them by the same offset in one
    // level is the duplicate.
    LdtkTestDoc pasted(BULK_PROJECT), duplicated(BULK_PROJECT);
    Ldtk_Selection from, into;
    Ldtk_Clipboard clip;
    Ldtk_Doc_SelectRect(pasted.doc, &from, 0, c.x, c.y, c.w, c.h, -1, -1, c.empty);
    MoveOneByOne(duplicated.doc, from.cells, c.dx, c.dy, true);
    Ldtk_Doc_CopySelection(pasted.doc, &from, &clip, 0);
    Ldtk_Doc_Paste(pasted.doc, &into, &clip, 0, clip.origin[0] + c.dx, clip.origin[1] + c.dy);
    EXPECT_EQ(CellsText(pasted.doc), CellsText(duplicated.doc)) << "paste by " << c.dx << "," << c.dy;
    EXPECT_EQ(Cells(into), landed) << "paste by " << c.dx << "," << c.dy;
  }
}

}  // namespace
