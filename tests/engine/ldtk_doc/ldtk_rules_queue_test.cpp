// Rule runs queued by row (deferral on): whatever edits come between the
// steps, the layer ends with exactly the tiles of the same edits run at once.

#include <gtest/gtest.h>

#include <functional>
#include <memory_resource>
#include <string>
#include <vector>

#include "engine/ldtk_doc/ldtk_doc.h"
#include "engine/ldtk_doc/ldtk_doc_cells.h"
#include "engine/ldtk_doc/ldtk_doc_save.h"
#include "engine/ldtk_doc/ldtk_doc_undo.h"
#include "engine/ldtk_doc/ldtk_rules.h"
#include "tests/engine/ldtk_doc/ldtk_doc_test_support.h"

namespace {

constexpr int QUEUE_W = 120, QUEUE_H = 90;

// An IntGrid layer with a tileset and rules of sizes 1 to 5, flips, chance
// and breakOnMatch, its cells in bands of values 0 to 2.
std::string queue_project() {
  std::string csv;
  for (int y = 0; y < QUEUE_H; ++y)
    for (int x = 0; x < QUEUE_W; ++x) csv += (csv.empty() ? "" : ",") + std::to_string((x / 7 + y / 5) % 3);
  return R"({"defs": {"tilesets": [{"uid": 1, "relPath": "t.png", "pxWid": 64, "pxHei": 64, "tileGridSize": 16}],
      "layers": [{"uid": 1, "type": "IntGrid", "gridSize": 16, "tilesetDefUid": 1,
                  "intGridValues": [{"value": 1}, {"value": 2}],
                  "autoRuleGroups": [{"uid": 10, "active": true, "rules": [
        {"uid": 100, "size": 3, "pattern": [0,0,0, -1,1,1, 0,0,0], "flipX": true, "breakOnMatch": true, "tileIds": [2]},
        {"uid": 101, "size": 5, "pattern": [0,0,1,0,0, 0,0,0,0,0, 0,0,2,0,0, 0,0,0,0,0, 0,0,1,0,0], "tileIds": [5, 6]},
        {"uid": 102, "size": 1, "pattern": [1], "chance": 0.6, "tileIds": [1]},
        {"uid": 103, "size": 1, "pattern": [2], "tileIds": [3]},
        {"uid": 104, "size": 1, "pattern": [-1000001], "flipY": true, "tileIds": [7]}]}]}]},
      "levels": [{"layerInstances": [{"layerDefUid": 1, "seed": 9, "__cWid": )" +
         std::to_string(QUEUE_W) + R"(, "__cHei": )" + std::to_string(QUEUE_H) + R"(, "intGridCsv": [)" + csv +
         "]}]}]}";
}

// Every field of the layer's auto tiles, in order.
std::vector<std::string> queue_tiles(const LdtkTestDoc& doc) {
  std::vector<std::string> out;
  for (const Ldtk_DocTile& t : doc->levels[0].layers[0].autoTiles)
    out.push_back(std::to_string(t.px[0]) + "," + std::to_string(t.px[1]) + " " + std::to_string(t.src[0]) + "," +
                  std::to_string(t.src[1]) + " t" + std::to_string(t.t) + " c" + std::to_string(t.coord) + " r" +
                  std::to_string(t.rule) + " k" + std::to_string(t.rank) + " s" + std::to_string(t.seq) + " f" +
                  std::to_string(t.f) + " a" + std::to_string(t.a));
  return out;
}

std::vector<std::string> queue_texts(const LdtkTestDoc& doc) {
  std::vector<std::string> texts = ldtk_project_texts(doc.doc);
  return texts;
}

void queue_paint(Ldtk_Doc* doc, int64_t x0, int64_t y0, int64_t x1, int64_t y1, int64_t value) {
  Ldtk_Doc_SetIntGridArea(doc, 0, 0, x0, y0, x1, y1, value);
  Ldtk_Doc_ApplyRules(doc, 0, 0, x0, y0, x1, y1);
}

}  // namespace

TEST(LdtkRulesQueue, QueuedRunsEndWithTheTilesOfRunsAtOnce) {
  using Edit = std::function<void(Ldtk_Doc*)>;
  struct Case {
    const char* name;
    std::vector<Edit> edits;  // a few rows are made between two edits
    int steps = 7;            // slices after each edit
  };
  const Edit fillAll = [](Ldtk_Doc* d) { queue_paint(d, 0, 0, QUEUE_W - 1, QUEUE_H - 1, 1); };
  const Edit fillPart = [](Ldtk_Doc* d) { queue_paint(d, 10, 20, 100, 70, 2); };
  const std::vector<Case> cases = {
      {"a fill of the whole layer", {fillAll}},
      {"a cell painted inside the queued area", {fillAll, [](Ldtk_Doc* d) { queue_paint(d, 3, 2, 3, 2, 2); }}},
      {"cells painted at the end of the queued rows", {fillAll, [](Ldtk_Doc* d) { queue_paint(d, 50, 80, 52, 89, 0); }}},
      {"a cell far outside a queued part", {fillPart, [](Ldtk_Doc* d) { queue_paint(d, 115, 2, 115, 2, 2); }}},
      {"a rectangle across the edge of a queued part", {fillPart, [](Ldtk_Doc* d) { queue_paint(d, 95, 60, 110, 80, 0); }}},
      {"two fills", {fillPart, fillAll}},
      {"an undone fill",
       {[](Ldtk_Doc* d) {
          Ldtk_Doc_BeginCells(d, 0, 0, "Fill");
          queue_paint(d, 0, 0, QUEUE_W - 1, QUEUE_H - 1, 2);
          Ldtk_Doc_EndCells(d);
        },
        [](Ldtk_Doc* d) { Ldtk_Doc_Undo(d); }}},
      {"the rules of the whole level re-run", {fillPart, [](Ldtk_Doc* d) { Ldtk_Doc_ApplyRulesFull(d, 0); }}},
      // Every row made and the merge begun, then the list changes under it.
      {"a cell painted outside while the rows are merged",
       {fillPart,
        [](Ldtk_Doc* d) {
          while (Ldtk_Doc_RulesPending(d) && Ldtk_Doc_RulesProgress(d) < 1) Ldtk_Doc_StepRules(d, 0);
        },
        [](Ldtk_Doc* d) { queue_paint(d, 115, 2, 115, 2, 2); },
        [](Ldtk_Doc* d) { queue_paint(d, 40, 40, 40, 40, 0); }},
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LdtkTestDoc queued(queue_project()), once(queue_project());
    ASSERT_NE(queued.doc, nullptr);
    Ldtk_Doc_ApplyRulesFull(queued.doc, 0);
    Ldtk_Doc_ApplyRulesFull(once.doc, 0);
    Ldtk_Doc_DeferRules(queued.doc, 1000);
    for (const Edit& edit : c.edits) {
      edit(queued.doc);
      edit(once.doc);
      EXPECT_TRUE(Ldtk_Doc_RulesPending(queued.doc));
      // A step makes a row (or the context, or merges a few thousand tiles)
      // and returns with the run still queued.
      for (int i = 0; i < c.steps; ++i) EXPECT_TRUE(Ldtk_Doc_StepRules(queued.doc, 0));
      EXPECT_GT(Ldtk_Doc_RulesProgress(queued.doc), 0.0);
      if (c.steps > 2) EXPECT_LT(Ldtk_Doc_RulesProgress(queued.doc), 1.0);
    }
    int steps = 0;
    while (Ldtk_Doc_StepRules(queued.doc, 0)) ++steps;
    EXPECT_GT(steps, c.steps > 2 ? 10 : 1);
    EXPECT_FALSE(Ldtk_Doc_RulesPending(queued.doc));
    EXPECT_EQ(queue_tiles(queued), queue_tiles(once));
    EXPECT_EQ(queue_texts(queued), queue_texts(once));
  }
}

// What a snapshot or a copy of the document holds is the finished run: an
// undo step taken while a run is queued, and the texts after finishing.
TEST(LdtkRulesQueue, SnapshotsAndFinishingWriteTheWholeRun) {
  LdtkTestDoc queued(queue_project()), once(queue_project());
  Ldtk_Doc_ApplyRulesFull(queued.doc, 0);
  Ldtk_Doc_ApplyRulesFull(once.doc, 0);
  Ldtk_Doc_DeferRules(queued.doc, 1000);
  queue_paint(queued.doc, 0, 0, QUEUE_W - 1, QUEUE_H - 1, 2);
  queue_paint(once.doc, 0, 0, QUEUE_W - 1, QUEUE_H - 1, 2);
  Ldtk_Doc_StepRules(queued.doc, 0);
  ASSERT_TRUE(Ldtk_Doc_RulesPending(queued.doc));
  Ldtk_Doc_Checkpoint(queued.doc, 0, "Rename");
  EXPECT_FALSE(Ldtk_Doc_RulesPending(queued.doc));
  EXPECT_EQ(queue_texts(queued), queue_texts(once));

  queue_paint(queued.doc, 0, 0, QUEUE_W - 1, QUEUE_H - 1, 1);
  queue_paint(once.doc, 0, 0, QUEUE_W - 1, QUEUE_H - 1, 1);
  ASSERT_TRUE(Ldtk_Doc_RulesPending(queued.doc));
  Ldtk_Doc_FinishRules(queued.doc);
  EXPECT_EQ(queue_texts(queued), queue_texts(once));
}

// A queued run whose layer went away is dropped; a document closed with a
// run queued frees it.
TEST(LdtkRulesQueue, RunsOfLayersThatWentAreDropped) {
  LdtkTestDoc queued(queue_project());
  Ldtk_Doc_DeferRules(queued.doc, 1000);
  queue_paint(queued.doc, 0, 0, QUEUE_W - 1, QUEUE_H - 1, 1);
  ASSERT_TRUE(Ldtk_Doc_RulesPending(queued.doc));
  queued->levels[0].layers.clear();
  EXPECT_FALSE(Ldtk_Doc_StepRules(queued.doc, 0));
  EXPECT_FALSE(Ldtk_Doc_RulesPending(queued.doc));

  LdtkTestDoc closed(queue_project());
  Ldtk_Doc_DeferRules(closed.doc, 1000);
  queue_paint(closed.doc, 0, 0, QUEUE_W - 1, QUEUE_H - 1, 1);
  EXPECT_TRUE(Ldtk_Doc_RulesPending(closed.doc));
}
