/*
 * Tests that loading an LDtk project into an Ldtk_Doc builds its worlds, levels, layer definitions
 * and per-layer caches (int grid cells, grid tiles and auto tiles) from the JSON tree. Bad input
 * is refused, and missing or wrongly typed level arrays are written back as empty arrays. External
 * level files are read from disk or from texts passed to ldtk_doc_build, and reindexing keeps each
 * cache with its instance node. Most projects are built inline, often through OneLayerProject, and
 * wrapped in LdtkTestDoc so each document is destroyed when its scope ends. Tile parsing is also
 * checked directly through ldtk_read_tiles, including the case where a cache is read from held
 * arrays rather than from trees.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/ldtk_doc/ldtk_doc.h"
#include "tests/engine/ldtk_doc/ldtk_doc_test_support.h"
#include "tests/test_dirs.h"

namespace {

// A project of one level with one IntGrid layer of `cWid` x `cHei` cells.
std::string OneLayerProject(int cWid, int cHei, const std::string& csv, const std::string& layerExtra = "") {
  // The definition uid 7 matches layerDefUid, so the layer's defIndex resolves to 0. The seed 42
  // is checked later. `layerExtra` is spliced inside the layer instance object, so it must begin
  // with a comma.
  return R"({"defs": {"layers": [{"uid": 7, "identifier": "Ground", "type": "IntGrid"}]},
    "levels": [{"identifier": "L0", "layerInstances": [{"__identifier": "Ground", "layerDefUid": 7, "__cWid": )" +
         std::to_string(cWid) + R"(, "__cHei": )" + std::to_string(cHei) + R"(, "seed": 42, "intGridCsv": [)" + csv +
         "]" + layerExtra + "}]}]}";
}

TEST(LdtkDoc, LoadsSamplesWithLevelsLayersAndDefinitions) {
  // The document's dir is the directory part of the loaded path, here TOVEK_LDTK_SAMPLES.
  LdtkTestDoc doc(Ldtk_Doc_Load(Ldtk_SamplePath("AutoLayers_1_basic.ldtk"), std::pmr::new_delete_resource()));
  ASSERT_NE(doc.doc, nullptr);
  EXPECT_FALSE(doc->multiWorlds);
  EXPECT_FALSE(doc->externalLevels);
  EXPECT_EQ(doc->dir, TOVEK_LDTK_SAMPLES);
  ASSERT_EQ(doc->worlds.size(), 1u);
  // In a single-world project the one world is the root itself, because the levels sit on the
  // root.
  EXPECT_EQ(doc->worlds[0].owner, doc->root);
  ASSERT_EQ(doc->levels.size(), LdtkJson_Arr(doc->root, "levels").size());
  ASSERT_FALSE(doc->levels.empty());
  const Ldtk_DocLevel& level = doc->levels[0];
  ASSERT_EQ(level.layers.size(), LdtkJson_Arr(level.data, "layerInstances").size());
  for (const Ldtk_DocLayer& layer : level.layers) {
    ASSERT_GE(layer.defIndex, 0);
    // The default -2 is passed so that a missing layerDefUid cannot match the looked-up uid.
    EXPECT_EQ(doc->layerDefs[(size_t)layer.defIndex].uid, ldtk_int(layer.instance, "layerDefUid", -2));
    EXPECT_EQ(layer.autoTiles.size(), LdtkJson_Arr(layer.instance, "autoLayerTiles").size());
    EXPECT_EQ(layer.intGrid.size(), LdtkJson_Arr(layer.instance, "intGridCsv").size());
  }
  EXPECT_EQ(doc->defsVersion, 1);
  // A file that cannot be read yields nullptr, not an empty document.
  EXPECT_EQ(Ldtk_Doc_Load("/nonexistent/x.ldtk", std::pmr::new_delete_resource()), nullptr);
}

TEST(LdtkDoc, RefusesTextThatIsNotAJsonObject) {
  // The cases are an array, truncated JSON, empty text and a bare string; none parses to an
  // object.
  for (const char* text : {"[1, 2]", "{\"a\": ", "", "\"text\""}) {
    EXPECT_EQ(Ldtk_Doc_LoadFromMemory(text, "p.ldtk", std::pmr::new_delete_resource()), nullptr) << text;
  }
}

TEST(LdtkDoc, MissingOrWrongLevelArraysAreMadeEmpty) {
  {
    LdtkTestDoc doc(R"({"a": 1})");
    // A missing "levels" key is appended after the existing keys as an empty array. dir is "game"
    // because LdtkTestDoc's default path is "game/world.ldtk".
    EXPECT_EQ(doc->root->keys.back(), "levels");
    EXPECT_TRUE(doc->levels.empty());
    EXPECT_EQ(doc->dir, "game");
  }
  {
    // An empty "worlds" array does not make the project multi-world, so the root's own levels are
    // used.
    LdtkTestDoc doc(R"({"worlds": [], "levels": [{"identifier": "A"}]})");
    EXPECT_FALSE(doc->multiWorlds);
    EXPECT_EQ(doc->levels.size(), 1u);
  }
  {
    // W1 has no "levels" and gets `[]` appended at its end; W2's string "levels" is replaced in
    // place, keeping its key first, as the minified text shows.
    LdtkTestDoc doc(R"({"worlds": [{"identifier": "W1"}, {"levels": "x", "identifier": "W2"}], "levels": []})");
    EXPECT_TRUE(doc->multiWorlds);
    ASSERT_EQ(doc->worlds.size(), 2u);
    EXPECT_EQ(Ldtk_Minified(doc->root),
              R"({"worlds":[{"identifier":"W1","levels":[]},{"levels":[],"identifier":"W2"}],"levels":[]})");
  }
}

TEST(LdtkDoc, CellsComeFromTheCsvCutOrPaddedToTheLayerSize) {
  // A 2x2 layer needs 4 cells, so the six CSV values are cut to the first four and a single value
  // 9 is padded to {9,0,0,0}. A width of 0 gives no cells at all.
  LdtkTestDoc longer(OneLayerProject(2, 2, "1,2,3,4,5,6"));
  EXPECT_EQ(std::vector<int32_t>(longer->levels[0].layers[0].intGrid.begin(), longer->levels[0].layers[0].intGrid.end()),
            (std::vector<int32_t>{1, 2, 3, 4}));
  LdtkTestDoc shorter(OneLayerProject(2, 2, "9"));
  const Ldtk_DocLayer& layer = shorter->levels[0].layers[0];
  EXPECT_EQ(std::vector<int32_t>(layer.intGrid.begin(), layer.intGrid.end()), (std::vector<int32_t>{9, 0, 0, 0}));
  EXPECT_EQ(layer.seed, 42);
  EXPECT_EQ(layer.defIndex, 0);
  LdtkTestDoc empty(OneLayerProject(0, 3, ""));
  EXPECT_TRUE(empty->levels[0].layers[0].intGrid.empty());
}

TEST(LdtkDoc, TilesReadWithTheirDefaults) {
  // The second grid tile has a one-element px, which is ignored (px[0] stays 0); its alpha
  // defaults to 1.0 and its seq is its index 1. Grid tiles take coord from d[0] and keep rule -1.
  // Auto tiles read d as [rule, coord], so a one-element d gives coord 5 and rule -1.
  LdtkTestDoc doc(OneLayerProject(4, 4, "", R"(,
      "gridTiles": [{"px": [16, 32], "src": [8, 0], "f": 1, "t": 3, "d": [3, 9], "a": 0.5}, {"px": [4], "d": []}],
      "autoLayerTiles": [{"px": [0, 0], "src": [0, 0], "f": 0, "t": 1, "d": [12, 5]}, {"t": 2, "d": [5]}])"));
  const Ldtk_DocLayer& layer = doc->levels[0].layers[0];
  ASSERT_EQ(layer.gridTiles.size(), 2u);
  const Ldtk_DocTile& hand = layer.gridTiles[0];
  EXPECT_EQ(hand.px[0], 16);
  EXPECT_EQ(hand.px[1], 32);
  EXPECT_EQ(hand.src[0], 8);
  EXPECT_EQ(hand.f, 1);
  EXPECT_EQ(hand.t, 3);
  EXPECT_EQ(hand.coord, 3);
  EXPECT_EQ(hand.rule, -1);
  EXPECT_EQ(hand.a, 0.5);
  EXPECT_EQ(layer.gridTiles[1].px[0], 0);
  EXPECT_EQ(layer.gridTiles[1].a, 1.0);
  EXPECT_EQ(layer.gridTiles[1].seq, 1);
  ASSERT_EQ(layer.autoTiles.size(), 2u);
  EXPECT_EQ(layer.autoTiles[0].rule, 12);
  EXPECT_EQ(layer.autoTiles[0].coord, 5);
  EXPECT_EQ(layer.autoTiles[1].rule, -1);
  EXPECT_EQ(layer.autoTiles[1].coord, 5);
}

TEST(LdtkDoc, ExternalLevelsLoadFromFilesOrGivenTexts) {
  // L0.ldtkl is a valid level, Bad.ldtkl holds an array, Missing.ldtkl is never written, and
  // Inline has a null path.
  const std::filesystem::path dir = Test_TempDir("ldtk_doc_");
  WriteText((dir / "world/L0.ldtkl").string(),
            R"({"identifier": "L0", "layerInstances": [{"layerDefUid": 1, "__cWid": 1, "__cHei": 1, "intGridCsv": [5]}]})");
  WriteText((dir / "world/Bad.ldtkl").string(), "[1]");
  const std::string project = R"({"externalLevels": true, "levels": [
      {"identifier": "L0", "externalRelPath": "world/L0.ldtkl", "layerInstances": null},
      {"identifier": "Missing", "externalRelPath": "world/Missing.ldtkl"},
      {"identifier": "Bad", "externalRelPath": "world/Bad.ldtkl"},
      {"identifier": "Inline", "externalRelPath": null}]})";
  const std::string path = WriteText((dir / "world.ldtk").string(), project);
  // Only L0 gets an external tree, and its data points there. The others keep data on their
  // project object whether the file is missing, not an object, or the path is null.
  LdtkTestDoc doc(Ldtk_Doc_Load(path, std::pmr::new_delete_resource()));
  ASSERT_NE(doc.doc, nullptr);
  EXPECT_TRUE(doc->externalLevels);
  ASSERT_EQ(doc->levels.size(), 4u);
  EXPECT_NE(doc->levels[0].external, nullptr);
  EXPECT_EQ(doc->levels[0].data, doc->levels[0].external);
  ASSERT_EQ(doc->levels[0].layers.size(), 1u);
  EXPECT_EQ(doc->levels[0].layers[0].intGrid[0], 5);
  for (size_t i = 1; i < 4; ++i) {
    EXPECT_EQ(doc->levels[i].external, nullptr) << i;
    EXPECT_EQ(doc->levels[i].data, doc->levels[i].level) << i;
  }
  // Given texts pair with the levels that name an external file, in order;
  // an empty text leaves the level on its project object.
  const std::vector<std::string> texts = {"", R"({"layerInstances": [{"__cWid": 1, "__cHei": 1, "intGridCsv": [8]}]})"};
  // The two texts pair with L0 and Missing. The empty one drops L0's external tree, and Missing is
  // built from the given text. Bad gets no text and stays on its project object.
  ldtk_doc_build(doc.doc, &texts);
  EXPECT_EQ(doc->levels[0].external, nullptr);
  ASSERT_NE(doc->levels[1].external, nullptr);
  EXPECT_EQ(doc->levels[1].layers[0].intGrid[0], 8);
  EXPECT_EQ(doc->levels[2].external, nullptr);
  std::filesystem::remove_all(dir);
}

TEST(LdtkDoc, ReindexingKeepsTheCachesOfTheSameInstances) {
  LdtkTestDoc doc(R"({"levels": [{"layerInstances": [
      {"__identifier": "A", "__cWid": 1, "__cHei": 1, "intGridCsv": [1]},
      {"__identifier": "B", "__cWid": 1, "__cHei": 1, "intGridCsv": [2]}]}]})");
  Ldtk_DocLevel& level = doc->levels[0];
  // The cache is edited and marked dirty before the nodes are swapped, to show that it travels
  // with its node and not with its index.
  level.layers[0].intGrid[0] = 11;
  level.layers[0].gridDirty = true;
  LdtkJson* instances = LdtkJson_Get(level.data, "layerInstances");
  std::swap(instances->items[0], instances->items[1]);
  // Caches are matched to instance nodes by identity. A's edited cache (11, dirty) therefore
  // follows A's node to index 1, and B's cache to index 0.
  ldtk_level_index_layers(doc.doc, &level);
  ASSERT_EQ(level.layers.size(), 2u);
  EXPECT_EQ(level.layers[0].intGrid[0], 2);
  EXPECT_EQ(level.layers[1].intGrid[0], 11);
  EXPECT_TRUE(level.layers[1].gridDirty);
  // A replaced instance node is read again from its JSON.
  instances->items[1] = LdtkJson_Clone(instances->items[1], doc.allocator());
  ldtk_level_index_layers(doc.doc, &level);
  EXPECT_EQ(level.layers[1].intGrid[0], 1);
  EXPECT_FALSE(level.layers[1].gridDirty);
}

}  // namespace

namespace {

TEST(LdtkDocTiles, ReadTakesTheFirstOfRepeatedKeysAndDefaultsTheRest) {
  LdtkTestArena a;
  // The first item repeats "t" and has an unknown key. The second has wrongly typed values, the
  // third is not an object, and the fourth has fractional and out-of-range numbers and an object
  // for "d".
  LdtkJson* json = a.Parse(R"([
    {"px": [16, 32], "src": [8, 0], "f": 2, "t": 5, "d": [9, 70], "a": 0.5, "t": 6, "x": 1},
    {"t": "7", "px": [1], "src": [1, "2"], "d": [3], "a": null},
    5,
    {"f": 3.9, "t": 1e12, "d": {"0": 1}, "px": [-4.5, 2e10]}
  ])");
  ASSERT_NE(json, nullptr);
  std::pmr::vector<Ldtk_DocTile> autoTiles(std::pmr::new_delete_resource());
  std::pmr::vector<Ldtk_DocTile> gridTiles(std::pmr::new_delete_resource());
  // The same items are read once as auto tiles (d is [rule, coord]) and once as grid tiles (d is
  // [coord]).
  ldtk_read_tiles(&autoTiles, {json->items.data(), json->items.size()}, true);
  ldtk_read_tiles(&gridTiles, {json->items.data(), json->items.size()}, false);
  ASSERT_EQ(autoTiles.size(), 4u);
  // Row 1 takes t=5, the first of the repeated keys. In row 2, src [1,"2"] defaults each element
  // separately, giving 1 and 0. Row 3, the non-object, is all defaults. In row 4, 3.9 and -4.5
  // truncate to 3 and -4, and 1e12 and 2e10 clamp to INT32_MAX.
  const struct {
    int32_t px0, px1, src0, src1, t, f, autoRule, autoCoord, gridCoord;
    double a;
  } expected[] = {
      {16, 32, 8, 0, 5, 2, 9, 70, 9, 0.5},
      {0, 0, 1, 0, 0, 0, -1, 3, 3, 1},
      {0, 0, 0, 0, 0, 0, -1, 0, 0, 1},
      {-4, INT32_MAX, 0, 0, INT32_MAX, 3, -1, 0, 0, 1},
  };
  for (size_t i = 0; i < 4; ++i) {
    const Ldtk_DocTile& t = autoTiles[i];
    const auto& e = expected[i];
    EXPECT_EQ(t.px[0], e.px0) << i;
    EXPECT_EQ(t.px[1], e.px1) << i;
    EXPECT_EQ(t.src[0], e.src0) << i;
    EXPECT_EQ(t.src[1], e.src1) << i;
    EXPECT_EQ(t.t, e.t) << i;
    EXPECT_EQ(t.f, e.f) << i;
    EXPECT_EQ(t.rule, e.autoRule) << i;
    EXPECT_EQ(t.coord, e.autoCoord) << i;
    EXPECT_EQ(t.a, e.a) << i;
    // seq is the position in the input array and counts the non-object item too.
    EXPECT_EQ(t.seq, (int32_t)i);
    EXPECT_EQ(gridTiles[i].rule, -1) << i;
    EXPECT_EQ(gridTiles[i].coord, e.gridCoord) << i;
  }
}

// Layer caches read from held arrays hold what they read from the same
// arrays as trees (one value written as 1.0 keeps each array a tree).
TEST(LdtkDoc, CachesFromHeldArraysMatchCachesFromTrees) {
  // `one` is spliced in as the second cell and as the alpha of the second auto tile and the first
  // grid tile. "1" lets each array be held, while "1.0" forces a tree.
  auto project = [](const char* one) {
    const std::string tile = std::string(R"({"px":[16,32],"src":[48,0],"f":2,"t":7,"d":[)");
    return OneLayerProject(2, 2, std::string("0,") + one + ",3,-2",
                           R"(, "autoLayerTiles": [)" + tile + R"(9,3],"a":0.5},)" + tile + R"(9,1],"a":)" + one +
                               R"(}], "gridTiles": [)" + tile + R"(2],"a":)" + one + "}," + tile + R"(0],"a":1}])");
  };
  LdtkTestDoc held(project("1"));
  LdtkTestDoc tree(project("1.0"));
  ASSERT_NE(held.doc, nullptr);
  ASSERT_NE(tree.doc, nullptr);
  const Ldtk_DocLayer& a = held->levels[0].layers[0];
  const Ldtk_DocLayer& b = tree->levels[0].layers[0];
  for (const char* key : {"intGridCsv", "autoLayerTiles", "gridTiles"}) {
    // This confirms that the two documents really take different reading paths before their caches
    // are compared.
    EXPECT_NE(LdtkJson_HeldOf(LdtkJson_Get(a.instance, key)), nullptr) << key;
    EXPECT_EQ(LdtkJson_HeldOf(LdtkJson_Get(b.instance, key)), nullptr) << key;
  }
  EXPECT_EQ(std::vector<int32_t>(a.intGrid.begin(), a.intGrid.end()), (std::vector<int32_t>{0, 1, 3, -2}));
  EXPECT_EQ(std::vector<int32_t>(a.intGrid.begin(), a.intGrid.end()), std::vector<int32_t>(b.intGrid.begin(), b.intGrid.end()));
  for (const bool autoList : {true, false}) {
    const Ldtk_TilesView list = autoList ? Ldtk_TilesView(a.autoTiles) : Ldtk_TilesView(a.gridTiles);
    const Ldtk_TilesView other = autoList ? Ldtk_TilesView(b.autoTiles) : Ldtk_TilesView(b.gridTiles);
    ASSERT_EQ(list.size(), 2u);
    ASSERT_EQ(other.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
      const Ldtk_DocTile& x = list[i];
      const Ldtk_DocTile& y = other[i];
      EXPECT_TRUE(x.px[0] == y.px[0] && x.px[1] == y.px[1] && x.src[0] == y.src[0] && x.src[1] == y.src[1] &&
                  x.t == y.t && x.coord == y.coord && x.rule == y.rule && x.rank == y.rank && x.seq == y.seq &&
                  x.f == y.f && x.a == y.a)
          << i;
    }
  }
  // The second auto tile's d [9,1] gives rule 9 and coord 1. The first grid tile's d [2] gives
  // coord 2 with rule -1.
  EXPECT_EQ(a.autoTiles[1].rule, 9);
  EXPECT_EQ(a.autoTiles[1].coord, 1);
  EXPECT_EQ(a.gridTiles[0].coord, 2);
  EXPECT_EQ(a.gridTiles[0].rule, -1);
  EXPECT_EQ(a.gridTiles[1].seq, 1);
}

}  // namespace
