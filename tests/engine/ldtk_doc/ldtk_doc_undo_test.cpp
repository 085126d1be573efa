#include <gtest/gtest.h>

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

std::string Project(const LdtkTestDoc& doc) { return ldtk_project_texts(doc.doc)[0]; }

TEST(LdtkDocUndo, KeepsAHundredStepsAndUndoRedoRestoresTheText) {
  LdtkTestDoc doc(UNDO_PROJECT);
  const std::string start = Project(doc);
  std::vector<std::string> states;
  for (int i = 0; i < 101; ++i) {
    states.push_back(Project(doc));
    Ldtk_Doc_Checkpoint(doc.doc, -1, "Step");
    LdtkJson_SetInt(doc->root, "nextUid", 6 + i, doc.allocator());
  }
  EXPECT_EQ(doc->undo.size(), 100u);
  const std::string end = Project(doc);
  int undos = 0;
  while (Ldtk_Doc_Undo(doc.doc)) ++undos;
  EXPECT_EQ(undos, 100);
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
  Ldtk_Doc_Checkpoint(doc.doc, 0, "Other");
  EXPECT_TRUE(doc->redo.empty());
  EXPECT_FALSE(Ldtk_Doc_Redo(doc.doc));
}

TEST(LdtkDocUndo, StrokesLeaveAStepOnlyWhenTheyChangeSomething) {
  LdtkTestDoc doc(UNDO_PROJECT);
  Ldtk_Doc_BeginCells(doc.doc, 0, 0, "Paint");
  Ldtk_Doc_SetIntGrid(doc.doc, 0, 0, 0, 0, 1);
  Ldtk_Doc_SetIntGrid(doc.doc, 0, 0, 0, 0, 0);
  Ldtk_Doc_EndCells(doc.doc);
  EXPECT_TRUE(doc->undo.empty());
  EXPECT_FALSE(doc->pendingCells.has_value());
  Ldtk_Doc_ApplyRulesFull(doc.doc, 0);
  const std::string before = Ldtk_Doc_LevelText(doc.doc, 0);
  Ldtk_Doc_BeginCells(doc.doc, 0, 0, "Paint");
  Ldtk_Doc_SetIntGrid(doc.doc, 0, 0, 2, 0, 1);
  Ldtk_Doc_ApplyRules(doc.doc, 0, 0, 2, 0, 2, 0);
  Ldtk_Doc_EndCells(doc.doc);
  ASSERT_EQ(doc->undo.size(), 1u);
  EXPECT_EQ(doc->undo[0].kind, Ldtk_UndoKind::Cells);
  EXPECT_EQ(doc->undo[0].label, "Paint");
  EXPECT_EQ(doc->levels[0].layers[0].autoTiles.size(), 2u);
  const std::string after = Ldtk_Doc_LevelText(doc.doc, 0);
  ASSERT_TRUE(Ldtk_Doc_Undo(doc.doc));
  EXPECT_EQ(Ldtk_Doc_GetIntGrid(&doc->levels[0].layers[0], 2, 0), 0);
  EXPECT_EQ(doc->levels[0].layers[0].autoTiles.size(), 1u);  // the rules ran again
  EXPECT_EQ(Ldtk_Doc_LevelText(doc.doc, 0), before);
  ASSERT_TRUE(Ldtk_Doc_Redo(doc.doc));
  EXPECT_EQ(Ldtk_Doc_LevelText(doc.doc, 0), after);
}

// A recorded stroke keeps the earlier values of the changed cells only, in
// runs of one value, and the tiles only when they changed; undo and redo
// bring back every cell either way.
TEST(LdtkDocUndo, CellStepsKeepOnlyTheChangedCells) {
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
    EXPECT_EQ(ldtk_undo_cells_bytes(step), c.runs * sizeof(Ldtk_CellRun));
    const std::vector<int32_t> painted(layer.intGrid.begin(), layer.intGrid.end());
    ASSERT_TRUE(Ldtk_Doc_Undo(doc.doc));
    EXPECT_EQ(std::vector<int32_t>(layer.intGrid.begin(), layer.intGrid.end()), start);
    ASSERT_TRUE(Ldtk_Doc_Redo(doc.doc));
    EXPECT_EQ(std::vector<int32_t>(layer.intGrid.begin(), layer.intGrid.end()), painted);
    ASSERT_TRUE(Ldtk_Doc_Undo(doc.doc));
  }
  // A checkerboard of changes would take more room as runs: kept whole.
  Ldtk_Doc_BeginCells(doc.doc, 0, 0, "Paint");
  for (int64_t y = 0; y < 64; ++y)
    for (int64_t x = 0; x < 64; ++x)
      if ((x + y) % 2) Ldtk_Doc_SetIntGrid(doc.doc, 0, 0, x, y, 1);
  Ldtk_Doc_EndCells(doc.doc);
  EXPECT_FALSE(doc->undo.back().compact);
  ASSERT_TRUE(Ldtk_Doc_Undo(doc.doc));
  EXPECT_EQ(std::vector<int32_t>(layer.intGrid.begin(), layer.intGrid.end()), start);
}

TEST(LdtkDocUndo, LevelAndProjectStepsRestoreTheirJson) {
  LdtkTestDoc doc(UNDO_PROJECT);
  Ldtk_Doc_Checkpoint(doc.doc, 1, "Rename Level");
  EXPECT_EQ(doc->undo.back().kind, Ldtk_UndoKind::Level);
  LdtkJson_SetStr(doc->levels[1].level, "identifier", "Renamed", doc.allocator());
  Ldtk_Doc_Checkpoint(doc.doc, 2, "Layer Grid");  // past the last level: the project
  EXPECT_EQ(doc->undo.back().kind, Ldtk_UndoKind::Project);
  LdtkJson_SetInt(doc.At({"defs", "layers"})->items[0], "gridSize", 8, doc.allocator());
  Ldtk_Doc_RefreshDefs(doc.doc);
  ASSERT_TRUE(Ldtk_Doc_Undo(doc.doc));
  EXPECT_EQ(doc->layerDefs[0].gridSize, 16);
  EXPECT_TRUE(doc->levels[0].dirty);
  EXPECT_TRUE(doc->levels[0].layers[0].gridDirty);
  ASSERT_TRUE(Ldtk_Doc_Undo(doc.doc));
  EXPECT_EQ(Ldtk_Doc_LevelName(doc.doc, 1), "B");
  EXPECT_EQ(doc->worlds[0].levels->items[1], doc->levels[1].level);
  ASSERT_TRUE(Ldtk_Doc_Redo(doc.doc));
  EXPECT_EQ(Ldtk_Doc_LevelName(doc.doc, 1), "Renamed");
}

TEST(LdtkDocUndo, AStepThatCannotBeReadChangesNothingAndIsReported) {
  LdtkTestDoc doc(UNDO_PROJECT);
  Ldtk_Doc_Checkpoint(doc.doc, -1, "Broken");
  doc->undo.back().texts[0] = "{\"bad\": ";
  Ldtk_Doc_Checkpoint(doc.doc, 0, "Broken Level");
  doc->undo.back().texts[0] = "[1]";
  const std::string before = Project(doc);
  for (int i = 0; i < 2; ++i) {
    std::string error;
    EXPECT_FALSE(Ldtk_Doc_Undo(doc.doc, &error));
    EXPECT_NE(error.find("Broken Level"), std::string::npos) << error;
    EXPECT_EQ(doc->undo.size(), 2u);
    EXPECT_TRUE(doc->redo.empty());
    EXPECT_EQ(Project(doc), before);
  }
  doc->undo.pop_back();
  std::string error;
  EXPECT_FALSE(Ldtk_Doc_Undo(doc.doc, &error));
  EXPECT_NE(error.find("\"Broken\""), std::string::npos) << error;
  EXPECT_EQ(Project(doc), before);
}

TEST(LdtkDocUndo, ProjectStepsDoNotPileUpTreesInTheArena) {
  LdtkTestDoc doc(Ldtk_Doc_Load(Ldtk_SamplePath("Entities.ldtk"), std::pmr::new_delete_resource()));
  ASSERT_NE(doc.doc, nullptr);
  Ldtk_Doc_Checkpoint(doc.doc, -1, "Step");
  ASSERT_TRUE(Ldtk_Doc_Undo(doc.doc));
  const size_t oneTree = Arena_Used(&doc->arena);
  for (int i = 0; i < 10; ++i) {
    ASSERT_TRUE(Ldtk_Doc_Redo(doc.doc));
    ASSERT_TRUE(Ldtk_Doc_Undo(doc.doc));
  }
  EXPECT_LT(Arena_Used(&doc->arena), oneTree * 2);
  EXPECT_EQ(ldtk_text(doc->root, "iid"), ldtk_text(LdtkJson_Parse(ldtk_project_texts(doc.doc)[0], doc.allocator()), "iid"));
}

TEST(LdtkDocUndo, EditedMultiLineTextsSurviveUndo) {
  LdtkTestDoc doc(UNDO_PROJECT);
  LdtkJson_SetStr(doc->levels[0].level, "note", "line one\nline\ttwo", doc.allocator());
  Ldtk_Doc_Checkpoint(doc.doc, 0, "Note");
  LdtkJson_SetStr(doc->levels[0].level, "note", "changed", doc.allocator());
  ASSERT_TRUE(Ldtk_Doc_Undo(doc.doc));
  EXPECT_EQ(ldtk_text(doc->levels[0].level, "note"), "line one\nline\ttwo");
}

}  // namespace
