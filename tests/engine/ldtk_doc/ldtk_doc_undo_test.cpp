/*
 * Tests the document's undo and redo stacks: a cap of 100 steps, cell strokes bracketed by
 * Ldtk_Doc_BeginCells and Ldtk_Doc_EndCells that record only what changed, level and project
 * checkpoints that store JSON text, and the handling of a stored step that cannot be read. A
 * stroke begins before its edits and ends after them. The tests read pendingCells and cellCapture
 * while a stroke is open to see how much it holds. Results are compared as serialized text, or as
 * raw cell and tile contents, before and after each undo and redo.
 */
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <vector>

#include "engine/ldtk_doc/ldtk_doc.h"
#include "engine/ldtk_doc/ldtk_doc_cells.h"
#include "engine/ldtk_doc/ldtk_doc_levels.h"
#include "engine/ldtk_doc/ldtk_doc_save.h"
#include "engine/ldtk_doc/ldtk_doc_undo.h"
#include "engine/ldtk_doc/ldtk_rules.h"
#include "tests/engine/ldtk_doc/ldtk_doc_test_support.h"

namespace {

// Two levels; level 0 has an IntGrid layer with a tileset and one rule.
const char* UNDO_PROJECT = R"({"nextUid": 5, "defs": {
    "tilesets": [{"uid": 1, "relPath": "t.png", "pxWid": 64, "pxHei": 64}],
    "layers": [{"uid": 1, "type": "IntGrid", "tilesetDefUid": 1,
                "autoRuleGroups": [{"uid": 2, "rules": [{"uid": 3, "size": 1, "pattern": [1], "tileIds": [0]}]}]}]},
  "levels": [{"identifier": "A", "layerInstances": [{"layerDefUid": 1, "__cWid": 3, "__cHei": 1, "intGridCsv": [0, 1, 0],
                                        "autoLayerTiles": [], "gridTiles": []}]},
             {"identifier": "B", "layerInstances": []}]})";

// The first of the project's texts, used as a snapshot of the whole project.
std::string Project(const LdtkTestDoc& doc) { return ldtk_project_texts(doc.doc)[0]; }

TEST(LdtkDocUndo, KeepsAHundredStepsAndUndoRedoRestoresTheText) {
  LdtkTestDoc doc(UNDO_PROJECT);
  const std::string start = Project(doc);
  std::vector<std::string> states;
  // There are 101 checkpoints, each followed by an edit, so states[i] is the text saved by
  // checkpoint i.
  for (int i = 0; i < 101; ++i) {
    states.push_back(Project(doc));
    Ldtk_Doc_Checkpoint(doc.doc, -1, "Step");
    LdtkJson_SetInt(doc->root, "nextUid", 6 + i, doc.allocator());
  }
  // Only 100 steps are kept, so the oldest checkpoint was dropped.
  EXPECT_EQ(doc->undo.size(), 100u);
  const std::string end = Project(doc);
  int undos = 0;
  while (Ldtk_Doc_Undo(doc.doc)) ++undos;
  EXPECT_EQ(undos, 100);
  // Undo stops at the oldest kept step, which restores the text saved by checkpoint 1, not the
  // starting text.
  EXPECT_EQ(Project(doc), states[1]);  // the first step is gone
  EXPECT_NE(Project(doc), start);
  EXPECT_TRUE(Ldtk_Doc_Redo(doc.doc));
  EXPECT_EQ(Project(doc), states[2]);
  while (Ldtk_Doc_Redo(doc.doc)) {
  }
  EXPECT_EQ(Project(doc), end);
  // Undo then redo gives the same text; a checkpoint after an undo empties redo.
  ASSERT_TRUE(Ldtk_Doc_Undo(doc.doc));
  ASSERT_TRUE(Ldtk_Doc_Redo(doc.doc));
  EXPECT_EQ(Project(doc), end);
  ASSERT_TRUE(Ldtk_Doc_Undo(doc.doc));
  EXPECT_FALSE(doc->redo.empty());
  // A new checkpoint after an undo discards everything that could have been redone.
  Ldtk_Doc_Checkpoint(doc.doc, 0, "Other");
  EXPECT_TRUE(doc->redo.empty());
  EXPECT_FALSE(Ldtk_Doc_Redo(doc.doc));
}

TEST(LdtkDocUndo, StrokesLeaveAStepOnlyWhenTheyChangeSomething) {
  LdtkTestDoc doc(UNDO_PROJECT);
  // Setting a cell and then setting it back leaves the layer as it began, so ending the stroke
  // records no step and clears the pending stroke.
  Ldtk_Doc_BeginCells(doc.doc, 0, 0, "Paint");
  Ldtk_Doc_SetIntGrid(doc.doc, 0, 0, 0, 0, 1);
  Ldtk_Doc_SetIntGrid(doc.doc, 0, 0, 0, 0, 0);
  Ldtk_Doc_EndCells(doc.doc);
  EXPECT_TRUE(doc->undo.empty());
  EXPECT_FALSE(doc->pendingCells.has_value());
  // Runs the rules over the whole level first, so the later partial rule run and its undo can be
  // compared with a settled level.
  Ldtk_Doc_ApplyRulesFull(doc.doc, 0);
  const std::string before = Ldtk_Doc_LevelText(doc.doc, 0);
  Ldtk_Doc_BeginCells(doc.doc, 0, 0, "Paint");
  Ldtk_Doc_SetIntGrid(doc.doc, 0, 0, 2, 0, 1);
  // The rule maps value 1 to a tile, so cells 1 and 2 each carry an auto tile once cell 2 is
  // painted.
  Ldtk_Doc_ApplyRules(doc.doc, 0, 0, 2, 0, 2, 0);
  Ldtk_Doc_EndCells(doc.doc);
  ASSERT_EQ(doc->undo.size(), 1u);
  EXPECT_EQ(doc->undo[0].kind, Ldtk_UndoKind::Cells);
  EXPECT_EQ(doc->undo[0].label, "Paint");
  EXPECT_EQ(doc->levels[0].layers[0].autoTiles.size(), 2u);
  const std::string after = Ldtk_Doc_LevelText(doc.doc, 0);
  ASSERT_TRUE(Ldtk_Doc_Undo(doc.doc));
  EXPECT_EQ(Ldtk_Doc_GetIntGrid(&doc->levels[0].layers[0], 2, 0), 0);
  // Undo restores the cell and then runs the rules again, which removes the auto tile that cell 2
  // produced.
  EXPECT_EQ(doc->levels[0].layers[0].autoTiles.size(), 1u);  // the rules ran again
  EXPECT_EQ(Ldtk_Doc_LevelText(doc.doc, 0), before);
  ASSERT_TRUE(Ldtk_Doc_Redo(doc.doc));
  EXPECT_EQ(Ldtk_Doc_LevelText(doc.doc, 0), after);
}

// A recorded stroke keeps the earlier values of the changed cells only, in
// runs of one value, and the tiles only when they changed; undo and redo
// bring back every cell either way.
TEST(LdtkDocUndo, CellStepsKeepOnlyTheChangedCells) {
  // A 64 x 64 grid whose left half holds 0 and right half holds 2, so every row changes value
  // once.
  std::string csv;
  for (int i = 0; i < 64 * 64; ++i) csv += std::string(i ? "," : "") + (i % 64 < 32 ? "0" : "2");
  LdtkTestDoc doc(R"({"defs": {"layers": [{"uid": 1, "type": "IntGrid"}]},
    "levels": [{"layerInstances": [{"layerDefUid": 1, "__cWid": 64, "__cHei": 64, "intGridCsv": [)" + csv + "]}]}]}");
  Ldtk_DocLayer& layer = doc->levels[0].layers[0];
  const std::vector<int32_t> start(layer.intGrid.begin(), layer.intGrid.end());
  struct Case {
    const char* name;
    int64_t x0, y0, x1, y1;
    size_t runs;
  };
  // Runs split where the old value changes. A whole-layer paint gives 2 runs in each of 64 rows,
  // so 128. One row across both halves gives 2, and one cell gives 1.
  for (const Case& c : {Case{"one cell", 5, 7, 5, 7, 1}, Case{"whole layer", 0, 0, 63, 63, 128},
                        Case{"one row across both halves", 0, 3, 63, 3, 2}}) {
    SCOPED_TRACE(c.name);
    Ldtk_Doc_BeginCells(doc.doc, 0, 0, "Paint");
    Ldtk_Doc_SetIntGridArea(doc.doc, 0, 0, c.x0, c.y0, c.x1, c.y1, 1);
    Ldtk_Doc_EndCells(doc.doc);
    ASSERT_FALSE(doc->undo.empty());
    const Ldtk_UndoEntry& step = doc->undo.back();
    EXPECT_TRUE(step.compact);
    EXPECT_FALSE(step.hasTiles);
    EXPECT_EQ(step.cellRuns.size(), c.runs);
    // An IntGrid layer has no tiles to keep, so the step's size is exactly its runs.
    EXPECT_EQ(ldtk_undo_cells_bytes(step), c.runs * sizeof(Ldtk_CellRun));
    const std::vector<int32_t> painted(layer.intGrid.begin(), layer.intGrid.end());
    ASSERT_TRUE(Ldtk_Doc_Undo(doc.doc));
    EXPECT_EQ(std::vector<int32_t>(layer.intGrid.begin(), layer.intGrid.end()), start);
    ASSERT_TRUE(Ldtk_Doc_Redo(doc.doc));
    EXPECT_EQ(std::vector<int32_t>(layer.intGrid.begin(), layer.intGrid.end()), painted);
    // Undoing at the end of each case restores the starting grid for the next one.
    ASSERT_TRUE(Ldtk_Doc_Undo(doc.doc));
  }
  // A checkerboard of changes would take more room as runs: kept whole.
  Ldtk_Doc_BeginCells(doc.doc, 0, 0, "Paint");
  // A checkerboard changes 2048 isolated cells, each a run of its own, which costs more than a
  // copy of the layer.
  for (int64_t y = 0; y < 64; ++y)
    for (int64_t x = 0; x < 64; ++x)
      if ((x + y) % 2) Ldtk_Doc_SetIntGrid(doc.doc, 0, 0, x, y, 1);
  Ldtk_Doc_EndCells(doc.doc);
  EXPECT_FALSE(doc->undo.back().compact);
  ASSERT_TRUE(Ldtk_Doc_Undo(doc.doc));
  EXPECT_EQ(std::vector<int32_t>(layer.intGrid.begin(), layer.intGrid.end()), start);
}

// A stroke on a 1024 x 1024 layer keeps nothing when it begins and then
// the rows it writes: its start does not copy the layer.
TEST(LdtkDocUndo, AStrokeKeepsOnlyTheRowsItWrites) {
  std::string csv;
  // A 1024 x 1024 layer of ones, large enough that copying it at the start of a stroke would show
  // in the byte count.
  for (int i = 0; i < 1024 * 1024; ++i) csv += i ? ",1" : "1";
  LdtkTestDoc doc(R"({"defs": {"layers": [{"uid": 1, "type": "IntGrid"}]},
    "levels": [{"layerInstances": [{"layerDefUid": 1, "__cWid": 1024, "__cHei": 1024, "intGridCsv": [)" + csv + "]}]}]}");
  ASSERT_NE(doc.doc, nullptr);
  Ldtk_Doc_BeginCells(doc.doc, 0, 0, "Paint");
  ASSERT_TRUE(doc->pendingCells.has_value());
  // Beginning a stroke captures nothing yet.
  EXPECT_EQ(ldtk_undo_cells_bytes(*doc->pendingCells) + doc->cellCapture.rows.size() * sizeof(int32_t), 0u);
  Ldtk_Doc_SetIntGrid(doc.doc, 0, 0, 5, 7, 2);
  Ldtk_Doc_SetIntGrid(doc.doc, 0, 0, 6, 7, 2);
  Ldtk_Doc_SetIntGrid(doc.doc, 0, 0, 6, 8, 2);
  // Three edits touch rows 7 and 8, so the open stroke holds exactly those two rows of 1024 cells.
  EXPECT_EQ(ldtk_undo_cells_bytes(*doc->pendingCells) + doc->cellCapture.rows.size() * sizeof(int32_t),
            2 * 1024 * sizeof(int32_t));
  Ldtk_Doc_EndCells(doc.doc);
  ASSERT_EQ(doc->undo.size(), 1u);
  EXPECT_TRUE(doc->undo[0].compact);
  // Cells (5, 7) and (6, 7) are adjacent with the old value 1, so they form one run; (6, 8) forms
  // the second.
  EXPECT_EQ(doc->undo[0].cellRuns.size(), 2u);
  ASSERT_TRUE(Ldtk_Doc_Undo(doc.doc));
  EXPECT_EQ(Ldtk_Doc_GetIntGrid(&doc->levels[0].layers[0], 6, 8), 1);
  EXPECT_EQ(Ldtk_Doc_GetIntGrid(&doc->levels[0].layers[0], 5, 7), 1);
}

// A stroke on a Tiles layer of 256 x 256 tiles keeps nothing when it
// begins, then the tiles of the rows it changes: its step holds those rows
// only, and undo and redo bring them back.
TEST(LdtkDocUndo, AStrokeOfTilesKeepsTheRowsItChanged) {
  LdtkTestDoc doc(R"({"defs": {"tilesets": [{"uid": 1, "relPath": "t.png", "pxWid": 64, "pxHei": 64, "tileGridSize": 16}],
    "layers": [{"uid": 1, "type": "Tiles", "gridSize": 16, "tilesetDefUid": 1}]},
    "levels": [{"layerInstances": [{"layerDefUid": 1, "__cWid": 256, "__cHei": 256, "gridTiles": []}]}]})");
  ASSERT_NE(doc.doc, nullptr);
  // Fills every cell with a tile, so each captured row holds 256 tiles.
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) ASSERT_TRUE(Ldtk_Doc_SetTile(doc.doc, 0, 0, x, y, (x + y) % 16, 0, false));
  const Ldtk_DocLayer& layer = doc->levels[0].layers[0];
  const std::vector<Ldtk_DocTile> start(layer.gridTiles.begin(), layer.gridTiles.end());
  Ldtk_Doc_BeginCells(doc.doc, 0, 0, "Paint");
  // A Tiles stroke likewise holds no tiles when it begins.
  EXPECT_TRUE(doc->cellCapture.tiles.empty());
  ASSERT_TRUE(Ldtk_Doc_SetTile(doc.doc, 0, 0, 10, 20, 15, 1, false));
  ASSERT_TRUE(Ldtk_Doc_SetTile(doc.doc, 0, 0, 11, 20, 14, 0, true));  // stacked: the row grows
  ASSERT_TRUE(Ldtk_Doc_SetTile(doc.doc, 0, 0, 200, 3, -1, 0, false));  // emptied: the row shrinks
  // Edits on rows 20 and 3 capture those two full rows of tiles, whether a row grows or shrinks.
  EXPECT_EQ(doc->cellCapture.tiles.size(), 2u * 256);
  const std::vector<Ldtk_DocTile> painted(layer.gridTiles.begin(), layer.gridTiles.end());
  Ldtk_Doc_EndCells(doc.doc);
  ASSERT_EQ(doc->undo.size(), 1u);
  const Ldtk_UndoEntry& step = doc->undo[0];
  EXPECT_TRUE(step.compact);
  EXPECT_TRUE(step.tilesByRow);
  // The captured rows are kept sorted by y, not in edit order.
  EXPECT_EQ(step.tileRowY, (std::pmr::vector<int32_t>{3, 20}));
  // Allows two rows of tiles plus a small fixed overhead.
  EXPECT_LT(ldtk_undo_cells_bytes(step), 2 * 256 * sizeof(Ldtk_DocTile) + 64);
  // Compares tiles by id, coordinate, flip and x position, since the layer's container type
  // differs from std::vector.
  auto same = [](const auto& a, const std::vector<Ldtk_DocTile>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < b.size(); ++i)
      if (a[i].t != b[i].t || a[i].coord != b[i].coord || a[i].f != b[i].f || a[i].px[0] != b[i].px[0]) return false;
    return true;
  };
  ASSERT_TRUE(Ldtk_Doc_Undo(doc.doc));
  EXPECT_TRUE(same(layer.gridTiles, start));
  ASSERT_TRUE(Ldtk_Doc_Redo(doc.doc));
  EXPECT_TRUE(same(layer.gridTiles, painted));
  ASSERT_TRUE(Ldtk_Doc_Undo(doc.doc));
  EXPECT_TRUE(same(layer.gridTiles, start));
}

// Seeded strokes of cell and tile edits on a layer, some with a checkpoint
// or an undo between their edits, against the layer as it was when each
// stroke began: the stroke's step brings back exactly that (undo), and
// redo what the stroke left, as a copy of the whole layer at the start did;
// the runs it keeps are those of the cells that differ.
TEST(LdtkDocUndo, StrokeStepsRestoreTheLayerAsItWasWhenTheyBegan) {
  std::string csv;
  // Cell values cycle through 0 to 3, so a random paint sometimes leaves a cell unchanged.
  for (int i = 0; i < 40 * 30; ++i) csv += std::string(i ? "," : "") + std::to_string(i % 7 == 0 ? 0 : 1 + i % 3);
  const std::string text = R"({"defs": {"tilesets": [{"uid": 1, "relPath": "t.png", "pxWid": 64, "pxHei": 64, "tileGridSize": 16}],
    "layers": [{"uid": 1, "type": "IntGrid", "gridSize": 16}, {"uid": 2, "type": "Tiles", "gridSize": 16, "tilesetDefUid": 1}]},
    "levels": [{"layerInstances": [{"layerDefUid": 1, "__cWid": 40, "__cHei": 30, "intGridCsv": [)" + csv + R"(]},
                                   {"layerDefUid": 2, "__cWid": 40, "__cHei": 30, "gridTiles": []}]}]})";
  for (uint32_t seed = 1; seed <= 8; ++seed) {
    LdtkTestDoc doc(text);
    ASSERT_NE(doc.doc, nullptr);
    std::mt19937 random(seed);
    // Draws from a per-seed generator, so each seed replays the same strokes.
    auto pick = [&](int n) { return (int64_t)(random() % (uint32_t)n); };
    // Serializes the raw IntGrid bytes followed by each tile's coordinate, id and flip, so any
    // change to either shows as a different string.
    auto state = [&](int64_t layer) {
      const Ldtk_DocLayer& l = doc->levels[0].layers[(size_t)layer];
      std::string out(reinterpret_cast<const char*>(l.intGrid.data()), l.intGrid.size() * sizeof(int32_t));
      for (const Ldtk_DocTile& t : l.gridTiles) out += "|" + std::to_string(t.coord) + ":" + std::to_string(t.t) + ":" + std::to_string(t.f);
      return out;
    };
    for (int stroke = 0; stroke < 12; ++stroke) {
      SCOPED_TRACE("seed " + std::to_string(seed) + " stroke " + std::to_string(stroke));
      const int64_t layer = pick(2);
      const std::string before = state(layer);
      const std::vector<int32_t> cellsBefore(doc->levels[0].layers[(size_t)layer].intGrid.begin(),
                                             doc->levels[0].layers[(size_t)layer].intGrid.end());
      const size_t steps = doc->undo.size();
      Ldtk_Doc_BeginCells(doc.doc, 0, layer, "Paint");
      const int edits = 1 + (int)pick(30);
      // One stroke in four has a checkpoint or an undo halfway through, to check that the stroke
      // still restores the layer as it was at its start.
      const bool between = pick(4) == 0;  // a checkpoint or an undo in the middle
      for (int e = 0; e < edits; ++e) {
        if (between && e == edits / 2) {
          // Undo needs a step to undo, so an empty stack always takes the checkpoint.
          if (pick(2) == 0 || doc->undo.empty()) Ldtk_Doc_Checkpoint(doc.doc, 0, "Other");
          else Ldtk_Doc_Undo(doc.doc);
        }
        // Coordinates range one cell past each edge, -1 to 40 and -1 to 30, so out-of-bounds edits
        // are exercised too.
        const int64_t x = pick(42) - 1, y = pick(32) - 1;
        if (layer == 0) {
          if (pick(5) == 0) {
            Ldtk_Doc_SetIntGridArea(doc.doc, 0, 0, x, y, x + pick(8), y + pick(5), pick(4));
          } else if (pick(8) == 0) {
            // A random mask sized to the whole layer, with about a third of its entries set.
            std::vector<uint8_t> mask(40 * 30, 0);
            for (uint8_t& m : mask) m = pick(3) == 0;
            Ldtk_Doc_SetIntGridArea(doc.doc, 0, 0, x, y, x + pick(20), y + pick(10), pick(4), mask.data());
          } else {
            Ldtk_Doc_SetIntGrid(doc.doc, 0, 0, x, y, pick(4));
          }
        } else if (pick(6) == 0) {
          std::vector<std::array<int64_t, 2>> cells;
          for (int k = 0; k < 8; ++k) cells.push_back({x + pick(5), y + pick(3)});
          Ldtk_Doc_ClearTiles(doc.doc, 0, 1, cells);
        } else if (pick(4) == 0) {
          Ldtk_Doc_RemoveTopTile(doc.doc, 0, 1, x, y);
        } else {
          Ldtk_Doc_AddGridTile(doc.doc, 0, 1, x, y, pick(16), (uint8_t)pick(4), pick(2) == 0);
        }
      }
      const std::string after = state(layer);
      Ldtk_Doc_EndCells(doc.doc);
      EXPECT_FALSE(doc->pendingCells.has_value());
      if (before == after) {
        // A stroke that changed nothing adds no step of its own; only the checkpoint in the middle
        // may have added one.
        EXPECT_LE(doc->undo.size(), steps + (between ? 1 : 0));
        continue;
      }
      ASSERT_FALSE(doc->undo.empty());
      const Ldtk_UndoEntry& step = doc->undo.back();
      ASSERT_EQ(step.kind, Ldtk_UndoKind::Cells);
      // An undo or checkpoint in the middle can change the grid outside the stroke, so the exact
      // run check is limited to plain IntGrid strokes.
      if (!between && step.compact && layer == 0) {
        // The runs of the cells that differ, in cell order.
        const auto& now = doc->levels[0].layers[0].intGrid;
        std::vector<Ldtk_CellRun> want;
        for (size_t i = 0; i < now.size(); ++i) {
          if (cellsBefore[i] == now[i]) continue;
          // Expected runs merge across the flat cell index, even across row ends, whenever the
          // next changed cell is adjacent and had the same old value.
          if (!want.empty() && size_t(want.back().start) + size_t(want.back().count) == i && want.back().value == cellsBefore[i])
            ++want.back().count;
          else
            want.push_back({(int32_t)i, 1, cellsBefore[i]});
        }
        ASSERT_EQ(step.cellRuns.size(), want.size());
        for (size_t i = 0; i < want.size(); ++i)
          EXPECT_TRUE(step.cellRuns[i].start == want[i].start && step.cellRuns[i].count == want[i].count &&
                      step.cellRuns[i].value == want[i].value);
      }
      ASSERT_TRUE(Ldtk_Doc_Undo(doc.doc));
      EXPECT_EQ(state(layer), before);
      ASSERT_TRUE(Ldtk_Doc_Redo(doc.doc));
      EXPECT_EQ(state(layer), after);
    }
  }
}

TEST(LdtkDocUndo, LevelAndProjectStepsRestoreTheirJson) {
  LdtkTestDoc doc(UNDO_PROJECT);
  // A level index gives a Level step holding that level's JSON.
  Ldtk_Doc_Checkpoint(doc.doc, 1, "Rename Level");
  EXPECT_EQ(doc->undo.back().kind, Ldtk_UndoKind::Level);
  LdtkJson_SetStr(doc->levels[1].level, "identifier", "Renamed", doc.allocator());
  // Index 2 is past the two levels, so the step covers the whole project.
  Ldtk_Doc_Checkpoint(doc.doc, 2, "Layer Grid");  // past the last level: the project
  EXPECT_EQ(doc->undo.back().kind, Ldtk_UndoKind::Project);
  LdtkJson_SetInt(doc.At({"defs", "layers"})->items[0], "gridSize", 8, doc.allocator());
  Ldtk_Doc_RefreshDefs(doc.doc);
  ASSERT_TRUE(Ldtk_Doc_Undo(doc.doc));
  // Undoing the project step restores the layer's grid size and marks the level and its grid for
  // rebuilding.
  EXPECT_EQ(doc->layerDefs[0].gridSize, 16);
  EXPECT_TRUE(doc->levels[0].dirty);
  EXPECT_TRUE(doc->levels[0].layers[0].gridDirty);
  ASSERT_TRUE(Ldtk_Doc_Undo(doc.doc));
  EXPECT_EQ(Ldtk_Doc_LevelName(doc.doc, 1), "B");
  // The restored level object is the one the world's level list points at, not a detached copy.
  EXPECT_EQ(doc->worlds[0].levels->items[1], doc->levels[1].level);
  ASSERT_TRUE(Ldtk_Doc_Redo(doc.doc));
  EXPECT_EQ(Ldtk_Doc_LevelName(doc.doc, 1), "Renamed");
}

TEST(LdtkDocUndo, AStepThatCannotBeReadChangesNothingAndIsReported) {
  LdtkTestDoc doc(UNDO_PROJECT);
  Ldtk_Doc_Checkpoint(doc.doc, -1, "Broken");
  // Corrupts the project step's saved text so that it cannot be parsed.
  doc->undo.back().texts[0] = "{\"bad\": ";
  Ldtk_Doc_Checkpoint(doc.doc, 0, "Broken Level");
  // Parses as JSON, but is an array rather than a level object.
  doc->undo.back().texts[0] = "[1]";
  const std::string before = Project(doc);
  for (int i = 0; i < 2; ++i) {
    std::string error;
    // A failed undo names the step's label in the error and leaves both stacks and the project as
    // they were, so repeating it fails the same way.
    EXPECT_FALSE(Ldtk_Doc_Undo(doc.doc, &error));
    EXPECT_NE(error.find("Broken Level"), std::string::npos) << error;
    EXPECT_EQ(doc->undo.size(), 2u);
    EXPECT_TRUE(doc->redo.empty());
    EXPECT_EQ(Project(doc), before);
  }
  doc->undo.pop_back();
  std::string error;
  EXPECT_FALSE(Ldtk_Doc_Undo(doc.doc, &error));
  // The project step's label appears in quotes in its error.
  EXPECT_NE(error.find("\"Broken\""), std::string::npos) << error;
  EXPECT_EQ(Project(doc), before);
}

TEST(LdtkDocUndo, ProjectStepsDoNotPileUpTreesInTheArena) {
  // Loads a real sample project through the heap allocator so that arena growth can be measured.
  LdtkTestDoc doc(Ldtk_Doc_Load(Ldtk_SamplePath("Entities.ldtk"), std::pmr::new_delete_resource()));
  ASSERT_NE(doc.doc, nullptr);
  Ldtk_Doc_Checkpoint(doc.doc, -1, "Step");
  ASSERT_TRUE(Ldtk_Doc_Undo(doc.doc));
  // Arena use after one project restore, the baseline for the loop.
  const size_t oneTree = Arena_Used(&doc->arena);
  for (int i = 0; i < 10; ++i) {
    ASSERT_TRUE(Ldtk_Doc_Redo(doc.doc));
    ASSERT_TRUE(Ldtk_Doc_Undo(doc.doc));
  }
  // Ten more restores stay under twice the baseline, so earlier trees do not pile up in the arena.
  EXPECT_LT(Arena_Used(&doc->arena), oneTree * 2);
  // The restored root matches a fresh parse of the project text.
  EXPECT_EQ(ldtk_text(doc->root, "iid"), ldtk_text(LdtkJson_Parse(ldtk_project_texts(doc.doc)[0], doc.allocator()), "iid"));
}

TEST(LdtkDocUndo, EditedMultiLineTextsSurviveUndo) {
  LdtkTestDoc doc(UNDO_PROJECT);
  // Newlines and tabs must survive the round trip through the step's stored text.
  LdtkJson_SetStr(doc->levels[0].level, "note", "line one\nline\ttwo", doc.allocator());
  Ldtk_Doc_Checkpoint(doc.doc, 0, "Note");
  LdtkJson_SetStr(doc->levels[0].level, "note", "changed", doc.allocator());
  ASSERT_TRUE(Ldtk_Doc_Undo(doc.doc));
  EXPECT_EQ(ldtk_text(doc->levels[0].level, "note"), "line one\nline\ttwo");
}

}  // namespace
