#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <memory_resource>
#include <random>
#include <string>
#include <vector>

#include "engine/ldtk_doc/ldtk_doc.h"
#include "engine/ldtk_doc/ldtk_doc_cells.h"
#include "engine/ldtk_doc/ldtk_doc_save.h"
#include "engine/ldtk_doc/ldtk_rules.h"
#include "tests/engine/ldtk_doc/ldtk_doc_test_support.h"

namespace {

// An IntGrid layer with a tileset of 4 columns (seed 42) and the given rules
// in one group; cells of `w` x `h`.
std::string RuleProject(const std::string& rules, int w, int h, const std::string& csv, const std::string& defExtra = "",
                        const std::string& instanceExtra = "") {
  return R"({"defs": {"tilesets": [{"uid": 1, "relPath": "t.png", "pxWid": 64, "pxHei": 64, "tileGridSize": 16}],
      "layers": [{"uid": 1, "type": "IntGrid", "gridSize": 16, "tilesetDefUid": 1,
                  "intGridValues": [{"value": 1, "groupUid": 0}, {"value": 2, "groupUid": 1}, {"value": 3, "groupUid": 1}])" +
         defExtra + R"(, "autoRuleGroups": [{"uid": 10, "active": true, "rules": [)" + rules + R"(]}]}]},
      "levels": [{"layerInstances": [{"layerDefUid": 1, "seed": 42, "__cWid": )" + std::to_string(w) +
         R"(, "__cHei": )" + std::to_string(h) + R"(, "intGridCsv": [)" + csv + "]" + instanceExtra + "}]}]}";
}

std::string AutoTiles(const LdtkTestDoc& doc) {
  LdtkTestArena a;
  return Ldtk_Minified(ldtk_tiles_json(doc->levels[0].layers[0].autoTiles.to_vector(), true, a.get()));
}

TEST(LdtkRules, GradientTableIsLibnoises) {
  EXPECT_EQ(LDTK_PERLIN_GRADIENTS[0][0], -0.763874);
  EXPECT_EQ(LDTK_PERLIN_GRADIENTS[0][1], -0.596439);
  EXPECT_EQ(LDTK_PERLIN_GRADIENTS[0][2], -0.246489);
  EXPECT_EQ(LDTK_PERLIN_GRADIENTS[255][0], 0.0337884);
  EXPECT_EQ(LDTK_PERLIN_GRADIENTS[255][1], -0.979891);
  EXPECT_EQ(LDTK_PERLIN_GRADIENTS[255][2], -0.196654);
}

TEST(LdtkRules, ChancePerlinFlipAndBreakOnMatchGiveTheComputedTiles) {
  // R100: chance 0.5, stops the cell. R101: a left-right pattern with flipX.
  // R102: perlin filter. Expected list computed by hand from the formulas.
  const std::string rules =
      R"({"uid": 100, "size": 1, "pattern": [1], "chance": 0.5, "breakOnMatch": true, "tileIds": [1]},
         {"uid": 101, "size": 3, "pattern": [0,0,0, -1,1,1, 0,0,0], "flipX": true, "tileIds": [2]},
         {"uid": 102, "size": 1, "pattern": [1], "perlinActive": true, "perlinSeed": 7, "perlinScale": 0.3,
          "perlinOctaves": 2, "tileIds": [3]})";
  LdtkTestDoc doc(RuleProject(rules, 6, 4, "0,1,1,0,0,0, 1,1,1,1,0,1, 0,0,1,0,0,0, 1,1,1,1,1,1"));
  const std::string expected =
      R"([{"px":[32,0],"src":[48,0],"f":0,"t":3,"d":[102,2],"a":1},{"px":[0,16],"src":[48,0],"f":0,"t":3,"d":[102,6],"a":1},)"
      R"({"px":[16,16],"src":[48,0],"f":0,"t":3,"d":[102,7],"a":1},{"px":[16,48],"src":[48,0],"f":0,"t":3,"d":[102,19],"a":1},)"
      R"({"px":[48,48],"src":[48,0],"f":0,"t":3,"d":[102,21],"a":1},{"px":[32,0],"src":[32,0],"f":1,"t":2,"d":[101,2],"a":1},)"
      R"({"px":[16,0],"src":[16,0],"f":0,"t":1,"d":[100,1],"a":1},{"px":[32,16],"src":[16,0],"f":0,"t":1,"d":[100,8],"a":1},)"
      R"({"px":[48,16],"src":[16,0],"f":0,"t":1,"d":[100,9],"a":1},{"px":[80,16],"src":[16,0],"f":0,"t":1,"d":[100,11],"a":1},)"
      R"({"px":[0,48],"src":[16,0],"f":0,"t":1,"d":[100,18],"a":1},{"px":[80,48],"src":[16,0],"f":0,"t":1,"d":[100,23],"a":1}])";
  for (int run = 0; run < 2; ++run) {
    Ldtk_Doc_ApplyRulesFull(doc.doc, 0);
    EXPECT_EQ(AutoTiles(doc), expected) << "run " << run;
  }
  EXPECT_TRUE(doc->levels[0].layers[0].autoDirty);
  EXPECT_NEAR(ldtk_rule_perlin(&doc->layerDefs[0].ruleGroups[0].rules[2], 42, 4, 0), -0.0346, 1e-4);
}

TEST(LdtkRules, PatternValuesAndOutOfBounds) {
  const struct {
    int32_t p;
    int64_t v;
    bool pass;
  } cases[] = {
      {1, 1, true},          {1, 2, false},        {-1, 2, true},       {-1, 1, false},
      {1000001, 3, true},    {1000001, 0, false},  {-1000001, 0, true}, {-1000001, 1, false},
      {2000, 2, true},       {2000, 3, true},      {2000, 1, false},    {2000, 9, false},
      {-2000, 2, false},     {-2000, 1, true},     {-2000, 9, true},
  };
  for (const auto& c : cases) {
    LdtkTestDoc doc(RuleProject(R"({"uid": 1, "size": 1, "pattern": [)" + std::to_string(c.p) + R"(], "tileIds": [0]})", 1, 1,
                                std::to_string(c.v)));
    Ldtk_DocLevel* level = &doc->levels[0];
    std::pmr::monotonic_buffer_resource memory;  // frees the context's block counters
    Ldtk_RuleCtx ctx(&memory);
    rule_ctx_init(&ctx, doc.doc, level, &level->layers[0], &level->layers[0]);
    EXPECT_EQ(rule_matches(&ctx, ctx.rules[0], 0, 0, 1, 1), c.pass) << c.p << " on " << c.v;
  }
  // A pattern cell beyond the edge fails unless an out-of-bounds value is set.
  for (const char* oob : {"", R"(, "outOfBoundsValue": 1)"}) {
    LdtkTestDoc doc(RuleProject(std::string(R"({"uid": 1, "size": 3, "pattern": [0,0,0,1,0,0,0,0,0], "tileIds": [0])") + oob + "}",
                                2, 1, "1,1"));
    Ldtk_Doc_ApplyRulesFull(doc.doc, 0);
    EXPECT_EQ(doc->levels[0].layers[0].autoTiles.size(), *oob ? 2u : 1u) << oob;
  }
}

TEST(LdtkRules, GroupsApplyByActivityOptionAndBiome) {
  const std::string groups = R"("biomeFieldUid": 50, "autoRuleGroups": [
      {"uid": 10, "active": true, "rules": [{"uid": 1, "size": 1, "pattern": [1], "tileIds": [0]}]},
      {"uid": 11, "active": true, "isOptional": true, "rules": [{"uid": 2, "size": 1, "pattern": [1], "tileIds": [0]}]},
      {"uid": 12, "active": false, "rules": [{"uid": 3, "size": 1, "pattern": [1], "tileIds": [0]}]},
      {"uid": 13, "active": true, "requiredBiomeValues": ["Snow", "Ice"], "biomeRequirementMode": 1,
       "rules": [{"uid": 4, "size": 1, "pattern": [1], "tileIds": [0]}]}])";
  auto ruleUids = [&](const std::string& optional, const std::string& biomes) {
    std::string project = R"({"defs": {"tilesets": [{"uid": 1, "relPath": "t.png", "pxWid": 64, "pxHei": 64}],
        "layers": [{"uid": 1, "type": "IntGrid", "tilesetDefUid": 1, )" + groups + R"(}]},
        "levels": [{"fieldInstances": [{"defUid": 50, "realEditorValues": [)" + biomes + R"(]}],
                    "layerInstances": [{"layerDefUid": 1, "__cWid": 1, "__cHei": 1, "intGridCsv": [1], "optionalRules": [)" +
                          optional + "]}]}]}";
    LdtkTestDoc doc(project);
    Ldtk_DocLevel* level = &doc->levels[0];
    std::pmr::monotonic_buffer_resource memory;  // frees the context's block counters
    Ldtk_RuleCtx ctx(&memory);
    rule_ctx_init(&ctx, doc.doc, level, &level->layers[0], &level->layers[0]);
    std::string out;
    for (size_t i = 0; i < ctx.rules.size(); ++i) out += std::to_string(ctx.rules[i]->uid) + ":" + std::to_string(ctx.ranks[i]) + " ";
    return out;
  };
  const std::string snowIce = R"({"params": ["Snow"]}, {"params": ["Ice"]})";
  EXPECT_EQ(ruleUids("", snowIce), "1:1 4:0 ");
  EXPECT_EQ(ruleUids("11, 12", R"({"params": ["Snow"]})"), "1:2 2:1 3:0 ");
}

TEST(LdtkRules, PaintingOneCellRecomputesOnlyItsNeighbourhood) {
  std::string csv;
  for (int i = 0; i < 100 * 100; ++i) csv += i ? ",1" : "1";
  // Tiles on cells whose left neighbour is empty or beyond the edge.
  LdtkTestDoc doc(RuleProject(R"({"uid": 1, "size": 3, "pattern": [0,0,0,-1,1,0,0,0,0], "outOfBoundsValue": 0, "tileIds": [0]},
                                 {"uid": 2, "size": 1, "pattern": [1], "tileIds": [1]})",
                              100, 100, csv));
  Ldtk_Doc_ApplyRulesFull(doc.doc, 0);
  Ldtk_DocLayer& layer = doc->levels[0].layers[0];
  std::vector<Ldtk_DocTile> before(layer.autoTiles.begin(), layer.autoTiles.end());
  // Tiles outside the area are marked so a rebuild there would show.
  for (Ldtk_DocTile& t : layer.autoTiles) t.a = 0.5;
  ASSERT_TRUE(Ldtk_Doc_SetIntGrid(doc.doc, 0, 0, 10, 10, 0));
  Ldtk_Doc_ApplyRules(doc.doc, 0, 0, 10, 10, 10, 10);
  for (const Ldtk_DocTile& t : layer.autoTiles) {
    const int x = t.coord % 100, y = t.coord / 100;
    const bool inside = x >= 6 && x <= 14 && y >= 6 && y <= 14;
    EXPECT_EQ(t.a, inside ? 1.0 : 0.5) << x << "," << y;
  }
  // Cell (10, 10) lost its tile, (11, 10) gained one.
  auto count = [&](int coord) {
    return std::count_if(layer.autoTiles.begin(), layer.autoTiles.end(), [&](const Ldtk_DocTile& t) { return t.coord == coord; });
  };
  EXPECT_EQ(count(1010), 0);
  EXPECT_EQ(count(1011), 2);
  EXPECT_EQ(layer.autoTiles.size(), before.size() - 1 + 1);
  EXPECT_TRUE(doc->levels[0].dirty);
}

// A pattern wider than 9 cells reads cells more than 4 away: painting one
// of them re-runs the cells that see it.
TEST(LdtkRules, PaintingReRunsAsFarAsTheWidestPatternReads) {
  std::string pattern;
  for (int i = 0; i < 11 * 11; ++i) pattern += std::string(i ? "," : "") + (i == 0 ? "1" : "0");
  std::string csv;
  for (int i = 0; i < 20 * 20; ++i) csv += i ? ",0" : "0";
  LdtkTestDoc doc(RuleProject(R"({"uid": 1, "size": 11, "pattern": [)" + pattern + R"(], "tileIds": [0]})", 20, 20, csv));
  ASSERT_NE(doc.doc, nullptr);
  Ldtk_Doc_ApplyRulesFull(doc.doc, 0);
  Ldtk_DocLayer& layer = doc->levels[0].layers[0];
  EXPECT_TRUE(layer.autoTiles.empty());
  // The rule puts a tile 5 cells right of and below a 1.
  ASSERT_TRUE(Ldtk_Doc_SetIntGrid(doc.doc, 0, 0, 3, 4, 1));
  Ldtk_Doc_ApplyRules(doc.doc, 0, 0, 3, 4, 3, 4);
  ASSERT_EQ(layer.autoTiles.size(), 1u);
  EXPECT_EQ(layer.autoTiles[0].coord, 8 + 9 * 20);
  ASSERT_TRUE(Ldtk_Doc_SetIntGrid(doc.doc, 0, 0, 3, 4, 0));
  Ldtk_Doc_ApplyRules(doc.doc, 0, 0, 3, 4, 3, 4);
  EXPECT_TRUE(layer.autoTiles.empty());
}

TEST(LdtkRules, StampsRandomOffsetsAndTheKillerLayer) {
  // Tiles 0, 1, 4, 5 form a 2 x 2 stamp; pivot 0.5 centres it on the cell.
  LdtkTestDoc stamp(RuleProject(R"({"uid": 1, "size": 1, "pattern": [1], "tileIds": [0, 1, 4, 5], "tileMode": "Stamp",
                                   "pivotX": 0.5, "pivotY": 0.5})",
                                2, 2, "0,0,0,1"));
  Ldtk_Doc_ApplyRulesFull(stamp.doc, 0);
  std::string px;
  for (const Ldtk_DocTile& t : stamp->levels[0].layers[0].autoTiles) px += std::to_string(t.px[0]) + "," + std::to_string(t.px[1]) + " ";
  EXPECT_EQ(px, "8,8 24,8 8,24 24,24 ");
  // Random offsets stay within their range and mirror for X-flipped tiles.
  LdtkTestDoc offsets(RuleProject(R"({"uid": 1, "size": 3, "pattern": [0,0,0,0,1,1,0,0,0], "flipX": true,
                                     "tileRandomXMin": -4, "tileRandomXMax": 4, "tileIds": [0]})",
                                  9, 1, "1,1,1,1,1,1,1,1,1"));
  Ldtk_Doc_ApplyRulesFull(offsets.doc, 0);
  for (const Ldtk_DocTile& t : offsets->levels[0].layers[0].autoTiles) {
    const int dx = (t.px[0] - (t.coord % 9) * 16) * (t.f & 1 ? -1 : 1);
    EXPECT_GE(dx, -4);
    EXPECT_LE(dx, 4);
  }
  // A cell with a tile on the killer layer gets no tiles, and its suppressed
  // breakOnMatch rule does not stop the next rule... which is suppressed too.
  LdtkTestDoc killed(R"({"defs": {"tilesets": [{"uid": 1, "relPath": "t.png", "pxWid": 64, "pxHei": 64}],
      "layers": [{"uid": 1, "type": "IntGrid", "tilesetDefUid": 1, "autoTilesKilledByOtherLayerUid": 2,
                  "autoRuleGroups": [{"uid": 10, "rules": [{"uid": 1, "size": 1, "pattern": [1], "tileIds": [0], "breakOnMatch": true}]}]},
                 {"uid": 2, "type": "Tiles", "tilesetDefUid": 1}]},
      "levels": [{"layerInstances": [{"layerDefUid": 1, "__cWid": 2, "__cHei": 1, "intGridCsv": [1, 1]},
                                     {"layerDefUid": 2, "__cWid": 2, "__cHei": 1}]}]})");
  ASSERT_TRUE(Ldtk_Doc_SetTile(killed.doc, 0, 1, 0, 0, 3, 0, false));
  Ldtk_Doc_ApplyRules(killed.doc, 0, 1, 0, 0, 0, 0);
  ASSERT_EQ(killed->levels[0].layers[0].autoTiles.size(), 1u);
  EXPECT_EQ(killed->levels[0].layers[0].autoTiles[0].coord, 1);
}

TEST(LdtkRules, RemovingTheTilesetEmptiesGeneratedTiles) {
  LdtkTestDoc doc(RuleProject(R"({"uid": 1, "size": 1, "pattern": [1], "tileIds": [0]})", 2, 1, "1,1"));
  Ldtk_Doc_ApplyRulesFull(doc.doc, 0);
  EXPECT_EQ(doc->levels[0].layers[0].autoTiles.size(), 2u);
  LdtkJson_SetInt(doc.At({"defs", "layers"})->items[0], "tilesetDefUid", -1, doc.allocator());
  Ldtk_Doc_RulesChanged(doc.doc, 1);
  EXPECT_TRUE(doc->levels[0].layers[0].autoTiles.empty());
}

TEST(LdtkRules, ReproduceTheTilesLdtkSaved) {
  int compared = 0;
  for (const char* name : {"AutoLayers_1_basic.ldtk", "AutoLayers_2_stamps.ldtk", "AutoLayers_4_Assistant.ldtk", "Entities.ldtk"}) {
    LdtkTestDoc doc(Ldtk_Doc_Load(Ldtk_SamplePath(name), std::pmr::new_delete_resource()));
    ASSERT_NE(doc.doc, nullptr);
    for (size_t l = 0; l < doc->levels.size(); ++l) {
      for (Ldtk_DocLayer& layer : doc->levels[l].layers) {
        if (layer.autoTiles.empty()) continue;
        LdtkTestArena a;
        const std::string saved = Ldtk_Minified(ldtk_tiles_json(layer.autoTiles.to_vector(), true, a.get()));
        ldtk_rules_run(doc.doc, &doc->levels[l], &layer, true, 0, 0, 0, 0);
        ++compared;
        EXPECT_EQ(Ldtk_Minified(ldtk_tiles_json(layer.autoTiles.to_vector(), true, a.get())), saved)
            << name << " level " << l << " layer " << ldtk_text(layer.instance, "__identifier");
      }
    }
  }
  EXPECT_GE(compared, 2);
}

}  // namespace

namespace {

// The index of a layer record in its level.
int64_t LayerIndex(const Ldtk_DocLevel& level, const Ldtk_DocLayer* layer) {
  for (size_t i = 0; i < level.layers.size(); ++i)
    if (&level.layers[i] == layer) return (int64_t)i;
  return -1;
}

std::string TilesText(const Ldtk_DocLayer& layer) {
  LdtkTestArena a;
  return Ldtk_Minified(ldtk_tiles_json(layer.autoTiles.to_vector(), true, a.get()));
}

// Paints cells of a level's rule source layers one at a time and checks
// after each that the auto tiles are those of a whole run, and that the
// run told where it changed the list (no whole edit, so views re-index only
// what it touched), from the first paint after loading on.
void ExpectPaintsMatchWholeRuns(Ldtk_Doc* doc, const std::string& what) {
  int painted = 0;
  for (size_t l = 0; l < doc->levels.size(); ++l) {
    Ldtk_DocLevel& level = doc->levels[l];
    for (size_t i = 0; i < level.layers.size(); ++i) {
      if (level.layers[i].autoTiles.empty()) continue;
      const Ldtk_DocLayer* source = Ldtk_RuleSource(doc, &level, &level.layers[i]);
      const int64_t s = LayerIndex(level, source);
      if (s < 0 || source->cWid < 3 || source->cHei < 3) continue;
      const int64_t w = source->cWid, h = source->cHei;
      // Corners, the middle and a short stroke, erased or filled in turn.
      const int64_t cells[][2] = {{0, 0}, {w - 1, h - 1}, {w / 2, h / 2}, {w / 2 + 1, h / 2}, {w / 2 + 2, h / 2 + 1},
                                  {1, h - 2}, {w / 2, h / 2}};
      for (const auto& cell : cells) {
        const int64_t now = Ldtk_Doc_GetIntGrid(&level.layers[(size_t)s], cell[0], cell[1]);
        ASSERT_TRUE(Ldtk_Doc_SetIntGrid(doc, (int64_t)l, s, cell[0], cell[1], now == 0 ? 1 : 0));
        const uint64_t version = level.layers[i].autoLog.version;
        Ldtk_Doc_ApplyRules(doc, (int64_t)l, s, cell[0], cell[1], cell[0], cell[1]);
        Ldtk_DocLayer& layer = level.layers[i];
        if (layer.autoLog.version != version) {
          EXPECT_FALSE(layer.autoLog.edits.back().whole) << what << " level " << l << " layer " << i << " cell "
                                                         << cell[0] << "," << cell[1];
        }
        const std::string merged = TilesText(layer);
        ldtk_rules_run(doc, &level, &layer, true, 0, 0, 0, 0);
        EXPECT_EQ(merged, TilesText(layer)) << what << " level " << l << " layer " << i << " cell " << cell[0] << ","
                                            << cell[1];
        ++painted;
      }
    }
  }
  EXPECT_GT(painted, 0) << what;
}

TEST(LdtkRules, PaintsAfterLoadingChangeOnlyTheirAreaAndMatchWholeRuns) {
  for (const char* name : {"AutoLayers_1_basic.ldtk", "AutoLayers_2_stamps.ldtk", "AutoLayers_4_Assistant.ldtk"}) {
    LdtkTestDoc doc(Ldtk_Doc_Load(Ldtk_SamplePath(name), std::pmr::new_delete_resource()));
    ASSERT_NE(doc.doc, nullptr) << name;
    ExpectPaintsMatchWholeRuns(doc.doc, name);
  }
}

// Rules of both sizes, flips, chance, break-on-match and a group value,
// rule 4 as given, over a level of mixed values (40 x 30 unless given).
std::string ManyRulesProject(const std::string& rule4, int w = 40, int h = 30) {
  std::string csv;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) csv += std::string(x || y ? "," : "") + std::to_string((x * 7 + y * 3) % 5 == 0 ? 0 : 1 + (x / 6 + y / 5) % 3);
  return RuleProject(
      R"({"uid": 1, "size": 3, "pattern": [0,0,0,-1,1,0,0,0,0], "flipX": true, "tileIds": [0]},
         {"uid": 2, "size": 3, "pattern": [0,1,0,0,1000002,0,0,-1,0], "flipY": true, "breakOnMatch": true, "tileIds": [2, 3]},
         {"uid": 3, "size": 1, "pattern": [2], "chance": 0.5, "tileIds": [5]},
         )" + rule4 + R"(,
         {"uid": 5, "size": 5, "pattern": [0,0,0,0,0, 0,0,0,0,0, 0,0,3,0,0, 0,0,0,0,0, 1,0,0,0,0], "tileIds": [7]})",
      w, h, csv);
}

// The tiles of every layer of a document, with their drawing keys.
std::string AllTiles(Ldtk_Doc* doc) {
  std::string out;
  for (const Ldtk_DocLevel& level : doc->levels)
    for (const Ldtk_DocLayer& layer : level.layers) {
      out += TilesText(layer) + "\n";
      for (const Ldtk_DocTile& t : layer.autoTiles)
        out += std::to_string(t.rank) + "/" + std::to_string(t.coord) + "/" + std::to_string(t.seq) + " ";
      out += "\n";
    }
  return out;
}

// Seeded strokes over a level's rule source layers: each frame's cells (a
// line between two random cells, some beyond the layer, values painted or
// erased) are painted on two copies of the document; one re-runs the rules
// after every cell, the other once after all of them (Ldtk_Doc_ApplyRulesBoxes).
// Both give the same tiles, in the same order. Cells changed without a rule
// run beforehand (tiles out of step with their cells, as in a file another
// program wrote) keep their tiles in both, so the single run remakes no
// cell that the runs one by one do not.
void ExpectStrokesMatchRunsByCell(const std::string& text, const std::string& what, uint32_t seed) {
  LdtkTestDoc byCell(Ldtk_Doc_LoadFromMemory(text, "/tmp/ldtk_rules_test/a.ldtk", std::pmr::new_delete_resource()));
  LdtkTestDoc once(Ldtk_Doc_LoadFromMemory(text, "/tmp/ldtk_rules_test/b.ldtk", std::pmr::new_delete_resource()));
  ASSERT_NE(byCell.doc, nullptr) << what;
  ASSERT_NE(once.doc, nullptr) << what;
  std::mt19937 random(seed);
  int frames = 0;
  for (size_t l = 0; l < byCell->levels.size(); ++l) {
    const Ldtk_DocLevel& level = byCell->levels[l];
    std::vector<int64_t> sources;
    for (const Ldtk_DocLayer& layer : level.layers) {
      const int64_t s = LayerIndex(level, Ldtk_RuleSource(byCell.doc, &level, &layer));
      if (s >= 0 && std::find(sources.begin(), sources.end(), s) == sources.end()) sources.push_back(s);
    }
    for (int64_t s : sources) {
      const int64_t w = level.layers[(size_t)s].cWid, h = level.layers[(size_t)s].cHei;
      if (w < 2 || h < 2) continue;
      // A few cells out of step with their tiles, the same in both.
      for (int k = 0; k < 6; ++k) {
        const int64_t x = (int64_t)(random() % (uint32_t)w), y = (int64_t)(random() % (uint32_t)h);
        const int64_t v = (int64_t)(random() % 3);
        Ldtk_Doc_SetIntGrid(byCell.doc, (int64_t)l, s, x, y, v);
        Ldtk_Doc_SetIntGrid(once.doc, (int64_t)l, s, x, y, v);
      }
      for (int frame = 0; frame < 12; ++frame, ++frames) {
        auto coord = [&](int64_t n) { return (int64_t)(random() % (uint32_t)(n + 4)) - 2; };
        const int64_t x0 = coord(w), y0 = coord(h);
        const int64_t x1 = std::clamp<int64_t>(x0 + (int64_t)(random() % 15) - 7, -2, w + 1);
        const int64_t y1 = std::clamp<int64_t>(y0 + (int64_t)(random() % 15) - 7, -2, h + 1);
        const int64_t value = frame % 3 == 0 ? 0 : 1 + (int64_t)(random() % 3);
        std::vector<Ldtk_CellBox> boxes;
        // The cells of the line, as a stroke paints them.
        const int64_t n = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
        for (int64_t i = 0; i <= n; ++i) {
          const int64_t x = n ? x0 + (x1 - x0) * i / n : x0, y = n ? y0 + (y1 - y0) * i / n : y0;
          if (Ldtk_Doc_SetIntGrid(byCell.doc, (int64_t)l, s, x, y, value))
            Ldtk_Doc_ApplyRules(byCell.doc, (int64_t)l, s, x, y, x, y);
          if (Ldtk_Doc_SetIntGrid(once.doc, (int64_t)l, s, x, y, value)) boxes.push_back({x, y, x, y});
        }
        Ldtk_Doc_ApplyRulesBoxes(once.doc, (int64_t)l, s, boxes);
        ASSERT_EQ(AllTiles(byCell.doc), AllTiles(once.doc))
            << what << " seed " << seed << " level " << l << " layer " << s << " frame " << frame;
      }
    }
  }
  EXPECT_GT(frames, 0) << what;
}

TEST(LdtkRules, StrokesRunOnceOverTheirCellsGiveTheTilesOfRunsByCell) {
  auto read = [](const char* name) {
    std::ifstream in(Ldtk_SamplePath(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  for (const char* name : {"AutoLayers_1_basic.ldtk", "AutoLayers_2_stamps.ldtk", "AutoLayers_4_Assistant.ldtk"}) {
    const std::string text = read(name);
    ASSERT_FALSE(text.empty()) << name;
    for (uint32_t seed : {1u, 2u, 3u}) ExpectStrokesMatchRunsByCell(text, name, seed);
  }
  // Patterns up to 11 cells wide (a run reaching 5 cells), flips, chance,
  // break-on-match and a group value.
  std::string pattern;
  for (int i = 0; i < 11 * 11; ++i) pattern += std::string(i ? "," : "") + (i == 0 ? "1" : i == 60 ? "-1" : "0");
  LdtkTestDoc doc(ManyRulesProject(R"({"uid": 4, "size": 11, "pattern": [)" + pattern + R"(], "tileIds": [6]})"));
  ASSERT_NE(doc.doc, nullptr);
  Ldtk_Doc_ApplyRulesFull(doc.doc, 0);
  const std::string text = ldtk_project_texts(doc.doc)[0];
  for (uint32_t seed : {4u, 5u, 6u, 7u}) ExpectStrokesMatchRunsByCell(text, "many rules", seed);
}

TEST(LdtkRules, PaintsOverManyRulesMatchWholeRuns) {
  // Rules of both sizes, flips, chance, break-on-match and a group value,
  // over a 40 x 30 level of mixed values.
  LdtkTestDoc doc(ManyRulesProject(R"({"uid": 4, "size": 1, "pattern": [1], "breakOnMatch": false, "tileIds": [6]})"));
  ASSERT_NE(doc.doc, nullptr);
  Ldtk_Doc_ApplyRulesFull(doc.doc, 0);
  // Saved and loaded again, as a user's file is.
  const std::string text = ldtk_project_texts(doc.doc)[0];
  LdtkTestDoc loaded(Ldtk_Doc_LoadFromMemory(text, "/tmp/ldtk_rules_test/many.ldtk", std::pmr::new_delete_resource()));
  ASSERT_NE(loaded.doc, nullptr);
  ExpectPaintsMatchWholeRuns(loaded.doc, "many rules");
}

bool SameTile(const Ldtk_DocTile& a, const Ldtk_DocTile& b) {
  return a.px[0] == b.px[0] && a.px[1] == b.px[1] && a.src[0] == b.src[0] && a.src[1] == b.src[1] && a.t == b.t &&
         a.coord == b.coord && a.rule == b.rule && a.rank == b.rank && a.seq == b.seq && a.f == b.f && a.a == b.a;
}

bool SameTiles(const std::vector<Ldtk_DocTile>& a, const std::vector<Ldtk_DocTile>& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), SameTile);
}

// The list a run over an area gives by the plain merge: the tiles of the
// list before it whose cells lie outside the area, in their order, with the
// tiles a run over the whole layer makes inside the area, all sorted by
// tile_less.
std::vector<Ldtk_DocTile> MergeByHand(const std::vector<Ldtk_DocTile>& before, const std::vector<Ldtk_DocTile>& whole,
                                      const std::vector<uint8_t>& inside) {
  std::vector<Ldtk_DocTile> out;
  for (const Ldtk_DocTile& tile : before)
    if (!inside[(size_t)tile.coord]) out.push_back(tile);
  for (const Ldtk_DocTile& tile : whole)
    if (inside[(size_t)tile.coord]) out.push_back(tile);
  std::sort(out.begin(), out.end(), tile_less);
  return out;
}

// Seeded edits of a level whose auto tiles fill many pages (cells set,
// then the rules run over the edit's rectangle or over a stroke's cells at
// once): after each the layer's list is the plain merge's, and the run's
// logged edit leads from the list before to it (the removed runs' tiles
// gone, the inserted runs' tiles new, the rest kept in order, every changed
// tile within the edit's box).
TEST(LdtkRules, RunsOverAreasGiveThePlainMergeAndLogIt) {
  constexpr int W = 160, H = 120, GROW = 4;
  const std::string text = ManyRulesProject(R"({"uid": 4, "size": 1, "pattern": [1], "tileIds": [6]})", W, H);
  for (uint32_t seed : {21u, 22u, 23u}) {
    SCOPED_TRACE(seed);
    LdtkTestDoc doc(text), whole(text);
    ASSERT_NE(doc.doc, nullptr);
    ASSERT_NE(whole.doc, nullptr);
    Ldtk_Doc_ApplyRulesFull(doc.doc, 0);
    Ldtk_DocLayer& layer = doc->levels[0].layers[0];
    ASSERT_GT(layer.autoTiles.page_count(), 8u);
    std::mt19937 random(seed);
    for (int step = 0; step < 40; ++step) {
      SCOPED_TRACE(step);
      const std::vector<Ldtk_DocTile> before = layer.autoTiles.to_vector();
      const uint64_t version = layer.autoLog.version;
      // A rectangle (some at the edges, some past them) or a stroke's cells.
      std::vector<Ldtk_CellBox> boxes;
      const int64_t x0 = (int64_t)(random() % (W + 6)) - 3, y0 = (int64_t)(random() % (H + 6)) - 3;
      if (step % 2 == 0) {
        boxes.push_back({x0, y0, x0 + (int64_t)(random() % 12), y0 + (int64_t)(random() % 12)});
      } else {
        const int64_t dx = (int64_t)(random() % 3) - 1, dy = (int64_t)(random() % 3) - 1;
        for (int64_t i = 0, n = 3 + (int64_t)(random() % 20); i < n; ++i)
          boxes.push_back({x0 + dx * i, y0 + dy * i, x0 + dx * i, y0 + dy * i});
      }
      const int64_t value = (int64_t)(random() % 4);
      std::vector<uint8_t> inside((size_t)(W * H), 0);
      for (const Ldtk_CellBox& box : boxes) {
        for (int64_t y = box.y0; y <= box.y1; ++y)
          for (int64_t x = box.x0; x <= box.x1; ++x) {
            Ldtk_Doc_SetIntGrid(doc.doc, 0, 0, x, y, value);
            Ldtk_Doc_SetIntGrid(whole.doc, 0, 0, x, y, value);
          }
        for (int64_t y = std::max<int64_t>(box.y0 - GROW, 0); y <= std::min<int64_t>(box.y1 + GROW, H - 1); ++y)
          for (int64_t x = std::max<int64_t>(box.x0 - GROW, 0); x <= std::min<int64_t>(box.x1 + GROW, W - 1); ++x)
            inside[(size_t)(x + W * y)] = 1;
      }
      Ldtk_Doc_ApplyRulesBoxes(doc.doc, 0, 0, boxes);
      Ldtk_Doc_ApplyRulesFull(whole.doc, 0);
      const std::vector<Ldtk_DocTile> after = layer.autoTiles.to_vector();
      ASSERT_TRUE(SameTiles(after, MergeByHand(before, whole->levels[0].layers[0].autoTiles.to_vector(), inside)));
      if (layer.autoLog.version == version) {
        EXPECT_TRUE(SameTiles(after, before));
        continue;
      }
      ASSERT_EQ(layer.autoLog.version, version + 1);
      const Ldtk_TileEdit& edit = layer.autoLog.edits.back();
      ASSERT_FALSE(edit.whole);
      auto in_runs = [](const std::vector<std::array<uint32_t, 2>>& runs, size_t i) {
        return std::any_of(runs.begin(), runs.end(), [i](const std::array<uint32_t, 2>& run) {
          return i >= run[0] && i < size_t(run[0]) + run[1];
        });
      };
      auto in_box = [&edit](const Ldtk_DocTile& t) {
        return t.px[0] >= edit.box[0] && t.px[1] >= edit.box[1] && t.px[0] <= edit.box[2] && t.px[1] <= edit.box[3];
      };
      std::vector<Ldtk_DocTile> keptBefore, keptAfter;
      for (size_t i = 0; i < before.size(); ++i) {
        if (!in_runs(edit.removed, i)) {
          keptBefore.push_back(before[i]);
        } else {
          EXPECT_TRUE(in_box(before[i])) << "removed " << i;
        }
      }
      for (size_t i = 0; i < after.size(); ++i) {
        if (!in_runs(edit.inserted, i)) {
          keptAfter.push_back(after[i]);
        } else {
          EXPECT_TRUE(in_box(after[i])) << "inserted " << i;
        }
      }
      ASSERT_TRUE(SameTiles(keptBefore, keptAfter));
    }
    // The edits left the list in pages that still read as the whole run's.
    EXPECT_TRUE(SameTiles(layer.autoTiles.to_vector(), whole->levels[0].layers[0].autoTiles.to_vector()));
  }
}

// A paint near the start of a long list of auto tiles that adds tiles
// there leaves the tiles far from it where they were in memory: the list is
// made again around the change, not from it to its end.
TEST(LdtkRules, APaintMovesNoTileFarFromIt) {
  constexpr int W = 200, H = 200;
  std::string csv;
  for (int i = 0; i < W * H; ++i) csv += std::string(i ? "," : "") + "1";
  const std::string text = RuleProject(R"({"uid": 1, "size": 1, "pattern": [1000001], "tileIds": [0]},
                                          {"uid": 2, "size": 1, "pattern": [2], "tileIds": [1]})",
                                       W, H, csv);
  LdtkTestDoc made(text);
  ASSERT_NE(made.doc, nullptr);
  Ldtk_Doc_ApplyRulesFull(made.doc, 0);
  // Read from its file, as a level is opened.
  LdtkTestDoc doc(Ldtk_Doc_LoadFromMemory(ldtk_project_texts(made.doc)[0], "/tmp/ldtk_rules_test/far.ldtk",
                                          std::pmr::new_delete_resource()));
  ASSERT_NE(doc.doc, nullptr);
  Ldtk_DocLayer& layer = doc->levels[0].layers[0];
  ASSERT_EQ(layer.autoTiles.size(), size_t(W * H));
  const size_t last = layer.autoTiles.size() - 1;
  const Ldtk_DocTile* far = &layer.autoTiles[last];
  const int32_t farCoord = far->coord;
  for (int64_t x = 2; x < 8; ++x) ASSERT_TRUE(Ldtk_Doc_SetIntGrid(doc.doc, 0, 0, x, 2, 2));
  Ldtk_Doc_ApplyRules(doc.doc, 0, 0, 2, 2, 7, 2);
  ASSERT_EQ(layer.autoTiles.size(), size_t(W * H) + 6);
  EXPECT_EQ(layer.autoTiles[last + 6].coord, farCoord);
  EXPECT_EQ(&layer.autoTiles[last + 6], far);
}

// A file whose auto tiles stand in another order than the rules give (one
// rule, so every tile's rank is what it read as): the first run after
// loading puts the whole list in order, and later runs keep it so.
TEST(LdtkRules, TilesReadInAnotherOrderAreSortedByTheFirstRun) {
  std::string tiles;
  for (int x = 9; x >= 0; --x)
    tiles += std::string(x < 9 ? "," : "") + R"({"px": [)" + std::to_string(x * 16) + R"(, 0], "src": [0, 0], "f": 0, "t": 0, "d": [1, )" +
             std::to_string(x) + R"(], "a": 1})";
  LdtkTestDoc doc(RuleProject(R"({"uid": 1, "size": 1, "pattern": [1], "tileIds": [0]})", 10, 1, "1,1,1,1,1,1,1,1,1,1", "",
                              R"(, "autoLayerTiles": [)" + tiles + "]"));
  ASSERT_NE(doc.doc, nullptr);
  Ldtk_DocLayer& layer = doc->levels[0].layers[0];
  ASSERT_EQ(layer.autoTiles.size(), 10u);
  ASSERT_EQ(layer.autoTiles[0].coord, 9);
  for (int64_t x : {9, 0}) {
    ASSERT_TRUE(Ldtk_Doc_SetIntGrid(doc.doc, 0, 0, x, 0, 2));
    Ldtk_Doc_ApplyRules(doc.doc, 0, 0, x, 0, x, 0);
    const std::string merged = TilesText(layer);
    ldtk_rules_run(doc.doc, &doc->levels[0], &layer, true, 0, 0, 0, 0);
    EXPECT_EQ(merged, TilesText(layer)) << x;
  }
  EXPECT_EQ(layer.autoTiles.size(), 8u);
}

}  // namespace
