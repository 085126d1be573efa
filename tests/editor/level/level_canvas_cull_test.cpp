// What of a layer the canvas draws: the tiles and cells in view, found
// through the kept chunk indices, against a scan of every tile.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <memory_resource>
#include <string>
#include <vector>

#include "editor/level/level_canvas_cull.h"
#include "editor/level/level_canvas_layers.h"
#include "editor/level/level_state.h"
#include "engine/ldtk_doc/ldtk_doc.h"
#include "engine/ldtk_doc/ldtk_doc_cells.h"
#include "engine/ldtk_doc/ldtk_doc_levels.h"
#include "engine/ldtk_doc/ldtk_doc_undo.h"
#include "engine/ldtk_doc/ldtk_rules.h"

namespace {

// A level at (100, 200), 640 x 480 px, with a Tiles layer (index 0) whose
// definition may carry parallax factors, and an IntGrid layer (index 1).
std::string cull_project(const char* parallax) {
  return std::string(R"({"defs": {
    "tilesets": [{"uid": 1, "relPath": "t.png", "pxWid": 128, "pxHei": 128, "tileGridSize": 16}],
    "layers": [{"uid": 1, "type": "Tiles", "gridSize": 16, "tilesetDefUid": 1, )") +
         parallax + R"(},
               {"uid": 2, "type": "IntGrid", "gridSize": 16}]},
  "levels": [{"worldX": 100, "worldY": 200, "pxWid": 640, "pxHei": 480, "layerInstances": [
    {"layerDefUid": 1, "__cWid": 40, "__cHei": 30, "gridTiles": []},
    {"layerDefUid": 2, "__cWid": 40, "__cHei": 30, "intGridCsv": []}]}]})";
}

class LevelCanvasCull : public ::testing::Test {
 protected:
  void TearDown() override {
    level_cull_reset();
    if (GlobalLevel.doc) Ldtk_Doc_Destroy(GlobalLevel.doc);
    GlobalLevel = Level_State{};
  }
  void open(const char* parallax = R"("parallaxFactorX": 0)") {
    GlobalLevel.doc = Ldtk_Doc_LoadFromMemory(cull_project(parallax), "game/world.ldtk", std::pmr::new_delete_resource());
    ASSERT_NE(GlobalLevel.doc, nullptr);
    GlobalLevel.level = 0;
    GlobalLevel.layer = 1;
  }
};

Ldtk_DocTile tile_at(int32_t x, int32_t y) {
  Ldtk_DocTile tile;
  tile.px[0] = x;
  tile.px[1] = y;
  return tile;
}

// Every tile whose size x size square at origin + px meets the view, in
// list order.
std::vector<uint32_t> scan(const std::vector<Ldtk_DocTile>& tiles, float size, std::array<float, 2> origin,
                           Level_ViewRect view) {
  std::vector<uint32_t> out;
  for (size_t i = 0; i < tiles.size(); ++i) {
    const float x = origin[0] + float(tiles[i].px[0]), y = origin[1] + float(tiles[i].px[1]);
    if (x < view.x1 && x + size > view.x0 && y < view.y1 && y + size > view.y0) out.push_back(uint32_t(i));
  }
  return out;
}

}  // namespace

TEST_F(LevelCanvasCull, TilesInViewAreThoseAScanFindsInListOrder) {
  open();
  const std::array<float, 2> origin{100, 200};
  const std::array<int64_t, 2> extent{640, 480};
  struct Case {
    const char* name;
    bool overlapping;
    std::vector<Ldtk_DocTile> tiles;
  };
  std::vector<Case> cases;
  {
    Case grid{"a full grid, stacks of two on the diagonal", false, {}};
    for (int32_t y = 0; y < 30; ++y)
      for (int32_t x = 0; x < 40; ++x) {
        grid.tiles.push_back(tile_at(x * 16, y * 16));
        if (x == y) grid.tiles.push_back(tile_at(x * 16, y * 16));
      }
    cases.push_back(grid);
  }
  {
    // Off the grid, so neighbours overlap across chunks; unsorted, and some
    // outside the layer on every side.
    Case loose{"loose tiles in no order, some outside the layer", true, {}};
    for (int32_t i = 0; i < 900; ++i)
      loose.tiles.push_back(tile_at((i * 7919) % 1100 - 200, (i * 104729) % 900 - 200));
    cases.push_back(loose);
  }
  const std::vector<Level_ViewRect> views = {
      {0, 0, 2000, 2000},        // all of it
      {300, 350, 520, 470},      // inside
      {90, 190, 110, 210},       // the top-left corner
      {-500, -500, 0, 0},        // far above and left
      {720, 660, 900, 900},      // just past the bottom-right
      {-150, -150, 150, 260},    // tiles above and left of the layer
      {100.5f, 200.5f, 101, 201}, // less than a tile
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GlobalLevel.doc->changes += 1;
    for (const Level_ViewRect& view : views) {
      SCOPED_TRACE(testing::Message() << view.x0 << "," << view.y0 << " .. " << view.x1 << "," << view.y1);
      std::vector<uint32_t> found;
      level_tiles_in_view(GlobalLevel.doc, 0, 0, Level_TileList::Grid, c.tiles, 16, extent, origin, view, &found);
      if (c.overlapping) {
        EXPECT_EQ(found, scan(c.tiles, 16, origin, view));
        continue;
      }
      // Tiles of different cells do not overlap, so only the order within
      // a cell's stack shows.
      for (size_t i = 1; i < found.size(); ++i) {
        const Ldtk_DocTile &a = c.tiles[found[i - 1]], &b = c.tiles[found[i]];
        if (a.px[0] == b.px[0] && a.px[1] == b.px[1]) {
          EXPECT_LT(found[i - 1], found[i]);
        }
      }
      std::sort(found.begin(), found.end());
      EXPECT_EQ(found, scan(c.tiles, 16, origin, view));
    }
  }
}

// The kept index follows the document: a tile moved in place (same list,
// same length) after an edit is found where it went.
TEST_F(LevelCanvasCull, AnEditedListIsIndexedAgain) {
  open();
  std::vector<Ldtk_DocTile> tiles = {tile_at(0, 0), tile_at(16, 0), tile_at(600, 400)};
  const Level_ViewRect view{100, 200, 140, 240};  // the layer's first cells
  std::vector<uint32_t> found;
  level_tiles_in_view(GlobalLevel.doc, 0, 0, Level_TileList::Grid, tiles, 16, {640, 480}, {100, 200}, view, &found);
  EXPECT_EQ(found, (std::vector<uint32_t>{0, 1}));
  tiles[0] = tile_at(320, 320);
  tiles[2] = tile_at(32, 16);
  Ldtk_Doc_Mark(GlobalLevel.doc);
  level_tiles_in_view(GlobalLevel.doc, 0, 0, Level_TileList::Grid, tiles, 16, {640, 480}, {100, 200}, view, &found);
  EXPECT_EQ(found, (std::vector<uint32_t>{1, 2}));
}

// A 96 x 80-cell level (6 x 5 chunks): an IntGrid layer whose rules make a
// tile on every 1 and, for a 2, one 20 px right and 7 px down of its cell
// plus one on each empty neighbour of a 1 (tiles outside the brush), above
// a Tiles layer.
std::string cull_rules_project() {
  return R"({"defs": {
    "tilesets": [{"uid": 1, "relPath": "t.png", "pxWid": 128, "pxHei": 128, "tileGridSize": 16}],
    "layers": [{"uid": 1, "type": "IntGrid", "gridSize": 16, "tilesetDefUid": 1,
                "intGridValues": [{"value": 1}, {"value": 2}],
                "autoRuleGroups": [{"uid": 10, "active": true, "rules": [
                  {"uid": 100, "size": 1, "pattern": [1], "tileIds": [1]},
                  {"uid": 101, "size": 1, "pattern": [2], "tileIds": [2], "tileXOffset": 20, "tileYOffset": 7},
                  {"uid": 102, "size": 3, "pattern": [0,0,0, 1,-1000001,0, 0,0,0], "flipX": true, "tileIds": [3]}]}]},
               {"uid": 2, "type": "Tiles", "gridSize": 16, "tilesetDefUid": 1}]},
  "levels": [{"pxWid": 1536, "pxHei": 1280, "layerInstances": [
    {"layerDefUid": 1, "__cWid": 96, "__cHei": 80, "intGridCsv": []},
    {"layerDefUid": 2, "__cWid": 96, "__cHei": 80, "gridTiles": []}]}]})";
}

// After each edit of a table (painted, erased and filled cells, rule tiles
// off their cells and across chunks, hand tiles set, stacked and removed,
// undo), frames looking at one corner of the level, then the kept indices
// of both lists brought up to date equal lists indexed afresh; the logged
// edits make only a few chunks again.
TEST_F(LevelCanvasCull, PartlyRemadeIndicesEqualFreshOnes) {
  GlobalLevel.doc = Ldtk_Doc_LoadFromMemory(cull_rules_project(), "game/world.ldtk", std::pmr::new_delete_resource());
  ASSERT_NE(GlobalLevel.doc, nullptr);
  Ldtk_Doc* doc = GlobalLevel.doc;
  const std::array<int64_t, 2> extent{1536, 1280};
  auto paint = [doc](int64_t x0, int64_t y0, int64_t x1, int64_t y1, int64_t value) {
    Ldtk_Doc_SetIntGridArea(doc, 0, 0, x0, y0, x1, y1, value);
    Ldtk_Doc_ApplyRules(doc, 0, 0, x0, y0, x1, y1);
  };
  const Level_ViewRect corner{0, 0, 300, 200};
  std::vector<uint32_t> shown;
  auto frame = [&] {
    const Ldtk_DocLayer& ground = doc->levels[0].layers[0];
    const Ldtk_DocLayer& decor = doc->levels[0].layers[1];
    level_tiles_in_view(doc, 0, 0, Level_TileList::Auto, ground.autoTiles, 16, extent, {0, 0}, corner, &shown);
    level_tiles_in_view(doc, 0, 1, Level_TileList::Grid, decor.gridTiles, 16, extent, {0, 0}, corner, &shown);
  };
  struct Step {
    const char* name;
    std::function<void()> edit;
    bool logged;  // indexed by the chunks it touched, not whole
  };
  const std::vector<Step> steps = {
      {"a painted cell", [&] { paint(10, 10, 10, 10, 1); }, true},
      {"a stroke of cells, a frame between every few",
       [&] {
         for (int x = 3; x < 40; ++x) {
           paint(x, 12, x, 12, 1);
           if (x % 4 == 0) frame();
         }
       },
       true},
      {"an erased cell", [&] { paint(20, 12, 20, 12, 0); }, true},
      {"a long stroke, erasing and painting, a frame between every two cells (more shifts than a chunk keeps "
       "waiting)",
       [&] {
         for (int k = 0; k < 150; ++k) {
           paint(2 + k % 90, 14 + k / 90 * 2, 2 + k % 90, 14 + k / 90 * 2, k % 3 == 0 ? 0 : 2);
           if (k % 2 == 0) frame();
         }
       },
       true},
      {"a filled area",
       [&] {
         Ldtk_Doc_BeginCells(doc, 0, 0, "Fill");
         paint(20, 20, 70, 50, 2);
         Ldtk_Doc_EndCells(doc);
       },
       true},
      {"rule tiles pushed into the next chunk", [&] { paint(15, 31, 15, 31, 2); paint(47, 60, 47, 60, 2); }, true},
      {"hand tiles set, stacked and removed",
       [&] {
         Ldtk_Doc_SetTile(doc, 0, 1, 5, 5, 3, 0, false);
         Ldtk_Doc_SetTile(doc, 0, 1, 5, 5, 4, 1, true);
         Ldtk_Doc_SetTile(doc, 0, 1, 90, 70, 5, 0, false);
         Ldtk_Doc_RemoveTopTile(doc, 0, 1, 5, 5);
         Ldtk_Doc_SetTile(doc, 0, 1, 6, 5, 6, 0, false);
       },
       true},
      {"hand tiles of several cells cleared at once",
       [&] {
         for (int x = 0; x < 40; x += 3) Ldtk_Doc_SetTile(doc, 0, 1, x, 7 + x % 5, 2, 0, false);
         frame();
         std::vector<std::array<int64_t, 2>> cells;
         for (int x = 0; x < 40; x += 6) cells.push_back({x, 7 + x % 5});
         cells.push_back({6, 5});
         Ldtk_Doc_ClearTiles(doc, 0, 1, cells);
       },
       true},
      {"the fill undone", [&] { Ldtk_Doc_Undo(doc); }, false},
      {"a cell painted after the undo", [&] { paint(60, 40, 60, 40, 1); }, true},
  };
  paint(0, 0, 95, 79, 0);
  paint(30, 30, 40, 40, 1);
  frame();
  int fresh = 100;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    const Level_CullStats before = level_cull_stats();
    step.edit();
    frame();
    frame();
    const Level_CullStats after = level_cull_stats();
    if (step.logged) {
      EXPECT_EQ(after.fullBuilds, before.fullBuilds);
      EXPECT_GT(after.chunkBuilds, before.chunkBuilds);
    }
    for (int64_t layer : {0, 1}) {
      const Ldtk_DocLayer& record = doc->levels[0].layers[size_t(layer)];
      const Level_TileList list = layer == 0 ? Level_TileList::Auto : Level_TileList::Grid;
      const Ldtk_TilesView tiles = layer == 0 ? Ldtk_TilesView(record.autoTiles) : Ldtk_TilesView(record.gridTiles);
      const auto kept = level_cull_chunks(doc, 0, layer, list, tiles, 16, extent);
      // Under a layer index of its own the list is indexed afresh.
      const auto whole = level_cull_chunks(doc, 0, fresh++, list, tiles, 16, extent);
      EXPECT_EQ(kept, whole) << "layer " << layer;
    }
  }
  EXPECT_FALSE(doc->levels[0].layers[0].autoTiles.empty());
}

TEST_F(LevelCanvasCull, CellsInViewAreClampedToTheGrid) {
  struct Case {
    const char* name;
    Level_ViewRect view;
    Level_CellRange cells;
  };
  // A 40 x 30 grid of 16 px cells at (100, 200).
  const std::vector<Case> cases = {
      {"inside: partly covered cells count", {120, 210, 150, 250}, {1, 0, 4, 4}},
      {"over the whole grid", {-1000, -1000, 5000, 5000}, {0, 0, 40, 30}},
      {"left of the grid", {-1000, 0, 99, 5000}, {0, 0, 0, 30}},
      {"below the grid", {0, 681, 5000, 900}, {0, 30, 40, 30}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Level_CellRange r = level_cells_in_view(c.view, {100, 200}, 16, 40, 30);
    EXPECT_EQ(r.x0, c.cells.x0);
    EXPECT_EQ(r.y0, c.cells.y0);
    EXPECT_EQ(r.x1, c.cells.x1);
    EXPECT_EQ(r.y1, c.cells.y1);
  }
}

// Through a layer's parallax the view maps back to the layer points drawn
// at its corners; a layer without parallax sees the view itself.
TEST_F(LevelCanvasCull, TheViewThroughParallaxIsWhatTheLayerDrawsThere) {
  open(R"("parallaxFactorX": 0.5, "parallaxFactorY": 0.5)");
  GlobalLevel.camera = {420, 440};
  GlobalLevel.zoom = 2;
  GlobalLevel.canvasSize = {800, 600};
  const Level_ViewRect view = level_view_rect();
  EXPECT_FLOAT_EQ(view.x0, 220);
  EXPECT_FLOAT_EQ(view.y1, 590);
  float offset[2];
  const float scale = layer_parallax(0, 0, offset);
  ASSERT_NE(scale, 1);
  const Level_ViewRect seen = level_view_through_parallax(0, 0, view);
  const Ldtk_LevelXY pos = Ldtk_Doc_LevelPos(GlobalLevel.doc, 0);
  // A layer point q is drawn at (q - P) * scale + P + offset.
  EXPECT_FLOAT_EQ((seen.x0 - float(pos.x)) * scale + float(pos.x) + offset[0], view.x0);
  EXPECT_FLOAT_EQ((seen.y1 - float(pos.y)) * scale + float(pos.y) + offset[1], view.y1);
  const Level_ViewRect same = level_view_through_parallax(0, 1, view);
  EXPECT_FLOAT_EQ(same.x0, view.x0);
  EXPECT_FLOAT_EQ(same.y1, view.y1);
}
