/*
 * Tests Ldtk_LoadProjectFromFile and its helpers against the fixture project, small inline texts
 * and files on disk. Most tests load through LdtkFiles, an in-memory reader that records every
 * requested path, so they can check which joined paths the loader asked for and what it printed to
 * stderr. Each loaded project is released with Ldtk_DestroyProject, either by LoadedLdtk's
 * destructor or at the end of the test. The helper tests cover hex colours, enum names in field
 * type texts, cell counts and indices, and tile animation text.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cfloat>
#include <memory_resource>
#include <string>

#include "engine/base/arena.h"
#include "engine/ldtk/ldtk_project.h"
#include "tests/engine/ldtk/ldtk_fixtures.h"
#include "tests/engine/project_test_support.h"

namespace {

// Compares all four channels, so colours are matched channel by channel, alpha included.
bool SameColor(Color a, Color b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

// Loads the fixture through an in-memory reader; the project goes with the object.
struct LoadedLdtk {
  // Each instance gets its own copy of the fixture files, so the asked counts start at zero.
  LdtkFiles files = LdtkFixtureFiles();
  std::string stderrText;
  LdtkProject* project = nullptr;
  explicit LoadedLdtk(std::string path = "game/world.ldtk") {
    // Stderr is captured around the load alone, so the loader's messages can be compared whole.
    testing::internal::CaptureStderr();
    project = Ldtk_LoadProjectFromFile(path, std::pmr::new_delete_resource(), &LdtkFiles::Read, &files);
    stderrText = testing::internal::GetCapturedStderr();
  }
  ~LoadedLdtk() {
    if (project) Ldtk_DestroyProject(project);
  }
};

// Loads text stored as p.ldtk; the caller must pass the result to Ldtk_DestroyProject. The
// LdtkFiles here is gone once this returns, while the project is still used afterwards.
LdtkProject* LoadText(const std::string& text, std::string* error = nullptr) {
  LdtkFiles files;
  files.files["p.ldtk"] = text;
  return Ldtk_LoadProjectFromFile("p.ldtk", std::pmr::new_delete_resource(), &LdtkFiles::Read, &files, error);
}

TEST(LdtkLoad, WorldsLevelsAndExternalLevelFiles) {
  LoadedLdtk loaded;
  LdtkProject* p = loaded.project;
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->filePath, "game/world.ldtk");
  EXPECT_EQ(p->basePath, "game");
  EXPECT_EQ(p->iid, "proj-iid");
  EXPECT_EQ(p->jsonVersion, "1.5.3");
  EXPECT_EQ(p->worldLayout, "Free");  // null takes the default
  EXPECT_TRUE(SameColor(p->bgColor, Color{0x10, 0x20, 0x30, 255}));
  EXPECT_TRUE(p->externalLevels);
  // Two worlds in the file set multiWorlds; a project with root levels only leaves it false, as
  // RootLevelsMakeOneWorld shows.
  EXPECT_TRUE(p->multiWorlds);
  ASSERT_EQ(p->worlds.size(), 2u);
  EXPECT_EQ(p->worlds[0].identifier, "Overworld");
  EXPECT_EQ(p->worlds[0].layout, "GridVania");
  EXPECT_EQ(p->worlds[0].gridSize.x, 512);
  EXPECT_EQ(p->worlds[0].gridSize.y, 128);
  // The second world has no identifier and gets World_1 from its index; it also takes layout Free
  // and grid width 256.
  EXPECT_EQ(p->worlds[1].identifier, "World_1");
  EXPECT_EQ(p->worlds[1].layout, "Free");
  EXPECT_EQ(p->worlds[1].gridSize.x, 256);
  // The entry 5 of the second world is skipped: three levels.
  ASSERT_EQ(p->levels.size(), 3u);
  // Each world lists indices into p->levels, and each level keeps the index of its world.
  EXPECT_EQ(p->worlds[0].levels, (std::pmr::vector<int64_t>{0, 1}));
  EXPECT_EQ(p->worlds[1].levels, (std::pmr::vector<int64_t>{2}));
  EXPECT_EQ(p->levels[2].world, 1);
  // The level's own keys come from the project file, its layers from its file.
  const LdtkLevel& start = p->levels[0];
  EXPECT_EQ(start.identifier, "Start");
  EXPECT_EQ(start.worldX, 100);
  EXPECT_EQ(start.externalRelPath, "proj/Start.ldtkl");
  EXPECT_EQ(start.layers.size(), 5u);
  // The Start level's file is requested once, at the project folder joined with its
  // externalRelPath.
  EXPECT_EQ(loaded.files.asked["game/proj/Start.ldtkl"], 1);
  // The missing level keeps its keys, has no layers and is named once.
  const LdtkLevel& cave = p->levels[1];
  EXPECT_EQ(cave.identifier, "Cave");
  // Cave has no pxWid; 256 is the same as the project's defaultLevelWidth.
  EXPECT_EQ(cave.pxWid, 256);
  EXPECT_TRUE(cave.layers.empty());
  EXPECT_EQ(loaded.stderrText, "[LDtk] External level not found: proj/Cave.ldtkl\n");
  // Everything the model keeps is in the project's arena, not in the reader's bytes.
  EXPECT_GT(Arena_Used(&p->memory.arena), 0u);
  const std::string& bytes = loaded.files.files["game/world.ldtk"];
  // The identifier's bytes lie outside the reader's buffer.
  EXPECT_FALSE(start.identifier.data() >= bytes.data() && start.identifier.data() < bytes.data() + bytes.size());
}

TEST(LdtkLoad, Definitions) {
  LoadedLdtk loaded;
  LdtkProject* p = loaded.project;
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(p->tilesets.size(), 1u);
  const LdtkTilesetDef& ts = p->tilesets[0];
  EXPECT_EQ(ts.uid, 20);
  EXPECT_EQ(ts.relPath, "tiles.png");
  EXPECT_EQ(ts.spacing, 1);
  EXPECT_EQ(ts.padding, 2);
  EXPECT_EQ(ts.tagsSourceEnumUid, 40);
  EXPECT_FALSE(ts.textureLoaded);
  EXPECT_EQ(ts.customData.at(2), "solid");
  // Tile 6 has two entries, so customData holds three tiles: 5, 2 and 6.
  EXPECT_EQ(ts.customData.at(6), "note only");  // the later text wins
  EXPECT_EQ(ts.customData.size(), 3u);
  ASSERT_EQ(ts.anims.size(), 2u);
  EXPECT_EQ(std::vector<int32_t>(ts.anims.at(5).frames.begin(), ts.anims.at(5).frames.end()),
            (std::vector<int32_t>{5, 6, 7}));
  EXPECT_EQ(ts.anims.at(5).fps, 12);
  // The later entry for tile 6 has no anim line, so the animation from "anim=1 2" stays with its
  // two frames.
  EXPECT_EQ(ts.anims.at(6).frames.size(), 2u);  // the earlier animation stays
  // enumTags maps a tile id to the enum values tagging it, in file order: tile 3 is listed under
  // Water and, as 3.9, under Lava.
  EXPECT_EQ(ts.enumTags.at(1), (std::pmr::vector<std::string_view>{"Water"}));
  EXPECT_EQ(ts.enumTags.at(3), (std::pmr::vector<std::string_view>{"Water", "Lava"}));  // 3.9 counts as 3

  ASSERT_EQ(p->layerDefs.size(), 4u);
  EXPECT_EQ(p->layerDefs[0].type, LdtkLayerType::Entities);
  // With no "parallaxScaling" key the definition reads true.
  EXPECT_TRUE(p->layerDefs[0].parallaxScaling);
  const LdtkLayerDef& col = p->layerDefs[1];
  EXPECT_EQ(col.opacity, 0.5f);
  EXPECT_EQ(col.parallax.x, 0.25f);
  EXPECT_EQ(col.parallax.y, -0.5f);
  EXPECT_FALSE(col.parallaxScaling);
  EXPECT_EQ(col.tilesetUid, 20);
  ASSERT_EQ(col.intGridValues.size(), 3u);
  EXPECT_EQ(col.intGridValues[0].identifier, "walls");
  // An eight-digit colour carries its alpha, here AA.
  EXPECT_TRUE(SameColor(col.intGridValues[1].color, Color{255, 0, 0, 0xAA}));
  EXPECT_TRUE(col.intGridValues[1].tile.has);
  EXPECT_EQ(col.intGridValues[1].groupUid, 1);
  EXPECT_TRUE(SameColor(col.intGridValues[2].color, WHITE));  // unreadable colour
  EXPECT_FALSE(col.intGridValues[0].tile.has);
  EXPECT_EQ(p->layerDefs[2].type, LdtkLayerType::AutoLayer);  // "__type" before "type"
  // With no "displayOpacity" the opacity is 1.
  EXPECT_EQ(p->layerDefs[2].opacity, 1.0f);
  EXPECT_EQ(p->layerDefs[3].type, LdtkLayerType::Tiles);

  ASSERT_EQ(p->entityDefs.size(), 2u);
  const LdtkEntityDef& player = p->entityDefs[0];
  // The non-string tag 5 is dropped.
  EXPECT_EQ(player.tags, (std::pmr::vector<std::string_view>{"hero"}));
  EXPECT_EQ(player.size.y, 24);
  EXPECT_EQ(player.tile.rect.x, 32);  // null "uiTileRect": "tileRect"
  ASSERT_EQ(player.fields.size(), 3u);
  EXPECT_FALSE(player.fields[0].isArray);
  // This field has no isArray key; its Array< type text makes it an array. The next field is an
  // array through its explicit flag alone.
  EXPECT_TRUE(player.fields[1].isArray);
  EXPECT_EQ(player.fields[1].enumName, "Item");
  EXPECT_TRUE(player.fields[2].isArray);
  EXPECT_EQ(p->entityDefs[1].tile.rect.x, 48);  // "uiTileRect" first
  EXPECT_EQ(p->entityDefs[1].size.x, 16);

  ASSERT_EQ(p->enums.size(), 2u);
  EXPECT_FALSE(p->enums[0].external);
  // Integer colours read as 0xRRGGBB: 16711680 is 0xFF0000, opaque red, and 255 below is opaque
  // blue.
  EXPECT_TRUE(SameColor(p->enums[0].values[0].color, Color{255, 0, 0, 255}));
  // A value without a colour gets white.
  EXPECT_TRUE(SameColor(p->enums[0].values[1].color, WHITE));
  EXPECT_EQ(p->enums[1].identifier, "Mood");
  EXPECT_TRUE(p->enums[1].external);
  EXPECT_EQ(p->enums[1].externalPath, "moods.cdb");
  EXPECT_TRUE(SameColor(p->enums[1].values[0].color, Color{0, 0, 255, 255}));
  ASSERT_EQ(p->levelFieldDefs.size(), 1u);
  EXPECT_EQ(p->levelFieldDefs[0].identifier, "music");
}

TEST(LdtkLoad, LevelsLayersTilesAndEntities) {
  LoadedLdtk loaded;
  LdtkProject* p = loaded.project;
  ASSERT_NE(p, nullptr);
  const LdtkLevel& start = p->levels[0];
  EXPECT_TRUE(SameColor(start.bgColor, Color{255, 0, 0, 255}));  // empty "__bgColor": "bgColor"
  // Cave has no colour keys and the third level's "#zz" is unreadable; both get #405060, which is
  // the project's defaultLevelBgColor.
  EXPECT_TRUE(SameColor(p->levels[1].bgColor, Color{0x40, 0x50, 0x60, 255}));
  EXPECT_TRUE(SameColor(p->levels[2].bgColor, Color{0x40, 0x50, 0x60, 255}));  // unreadable
  EXPECT_EQ(start.bgRelPath, "bg.png");
  EXPECT_TRUE(start.bgPos.has);
  EXPECT_EQ(start.bgPos.topLeft.y, 2);
  EXPECT_EQ(start.bgPos.scale.x, 0.5f);
  EXPECT_EQ(start.bgPos.crop.height, 16.5f);
  EXPECT_FALSE(p->levels[1].bgPos.has);
  ASSERT_EQ(start.neighbours.size(), 2u);
  EXPECT_EQ(start.neighbours[0].dir, "e");
  // The bare 7 among the neighbours stays as an empty entry, whereas a bare entry among a world's
  // levels is skipped.
  EXPECT_TRUE(start.neighbours[1].levelIid.empty());
  ASSERT_EQ(start.fields.size(), 1u);
  EXPECT_EQ(start.fields[0].valueString, "theme.ogg");

  const LdtkLayerInstance& col = start.layers[1];
  EXPECT_EQ(col.identifier, "Collisions");
  EXPECT_EQ(col.type, LdtkLayerType::IntGrid);
  // Ground, with no "visible" key, reads as visible (checked below).
  EXPECT_FALSE(col.visible);
  EXPECT_EQ(col.opacity, 0.75f);
  EXPECT_EQ(col.parallax.x, 0.25f);  // from its definition
  // Cells read as integers: 2.7 becomes 2 and the text "x" becomes 0, keeping all 12 = 4 x 3
  // cells.
  EXPECT_EQ(col.intGrid, (std::pmr::vector<int64_t>{0, 1, 1, 0, 2, 0, 3, 0, 0, 0, 0, 1}));
  const LdtkLayerInstance& ground = start.layers[2];
  EXPECT_EQ(ground.type, LdtkLayerType::Tiles);
  EXPECT_TRUE(ground.visible);
  EXPECT_EQ(ground.parallax.x, 0);  // no definition 99
  // With no definition parallaxScaling is false, unlike the definition default of true.
  EXPECT_FALSE(ground.parallaxScaling);
  ASSERT_EQ(ground.gridTiles.size(), 2u);
  // "f" 3 sets both flips; "f" 2 on the auto tile below sets only flipY.
  EXPECT_TRUE(ground.gridTiles[0].flipX && ground.gridTiles[0].flipY);
  // No "a" key gives alpha 1, while "a": 0.5 is kept.
  EXPECT_EQ(ground.gridTiles[0].alpha, 1);
  EXPECT_EQ(ground.autoLayerTiles[0].alpha, 0.5f);
  EXPECT_TRUE(!ground.autoLayerTiles[1].flipX && ground.autoLayerTiles[1].flipY);
  EXPECT_EQ(start.layers[3].type, LdtkLayerType::AutoLayer);
  // A null layerDefUid reads as -1.
  EXPECT_EQ(start.layers[3].layerDefUid, -1);

  const LdtkLayerInstance& ents = start.layers[0];
  ASSERT_EQ(ents.entities.size(), 2u);
  const LdtkEntityInstance& player = ents.entities[0];
  EXPECT_EQ(player.layerIid, "layer-ent");
  // "__grid" 1.9 is truncated to 1.
  EXPECT_EQ(player.grid.x, 1);
  EXPECT_EQ(player.size.y, 24);
  EXPECT_EQ(player.pivot.y, 1);
  EXPECT_EQ(player.worldPos.x, 120);  // level at 100 plus px 20
  // Level worldY 50 plus px 32.
  EXPECT_EQ(player.worldPos.y, 82);
  EXPECT_TRUE(player.tile.has);
  // A given "__worldX" is used as it is.
  EXPECT_EQ(ents.entities[1].worldPos.x, 500);
  // With no "__smartColor" the colour is white.
  EXPECT_TRUE(SameColor(ents.entities[1].smartColor, WHITE));

  ASSERT_EQ(player.fields.size(), 16u);  // the element 7 is skipped
  const LdtkFieldInstance* f = player.fields.data();
  EXPECT_EQ(f[0].valueInt, 5);
  // An Int field also fills valueFloat, and a Float fills valueInt truncated: 2.5 gives 2.
  EXPECT_EQ(f[0].valueFloat, 5);
  EXPECT_EQ(f[1].valueFloat, 2.5f);
  EXPECT_EQ(f[1].valueInt, 2);
  EXPECT_TRUE(f[2].isArray);
  ASSERT_EQ(f[2].values.size(), 2u);
  EXPECT_EQ(f[2].values[0].valueString, "Sword");
  // Array elements carry the parent's identifier, type text and enum name; a null element is kept
  // and flagged isNull.
  EXPECT_EQ(f[2].values[0].enumName, "Item");
  EXPECT_EQ(f[2].values[0].identifier, "items");
  EXPECT_TRUE(f[2].values[1].isNull);
  // An EntityRef fills entityRef with the entity iid and ref with all four iids.
  EXPECT_EQ(f[3].entityRef, "ent-door");
  EXPECT_EQ(f[3].ref.worldIid, "w-one");
  EXPECT_EQ(f[5].valuePoint.y, 7);
  EXPECT_EQ(f[6].values[1].valuePoint.x, 3.5f);
  EXPECT_EQ(f[6].values[1].typeName, "Array<Point>");
  EXPECT_EQ(f[7].valueString, "#nothex");
  // A String that is not a colour leaves valueColor black, unlike the white fallback of definition
  // colours.
  EXPECT_TRUE(SameColor(f[7].valueColor, BLACK));
  EXPECT_TRUE(SameColor(f[8].valueColor, Color{0x33, 0x66, 0x99, 255}));
  EXPECT_TRUE(f[9].tile.has);
  EXPECT_EQ(f[9].tile.rect.x, 16);  // fractions dropped
  EXPECT_TRUE(f[10].valueBool);
  // An absent "__value" and an explicit null both read as isNull.
  EXPECT_TRUE(f[11].isNull);
  EXPECT_TRUE(f[12].isNull);
  // A Float field has no enum name; ExternEnum.Mood gives Mood.
  EXPECT_EQ(f[14].enumName, "");
  EXPECT_EQ(f[15].enumName, "Mood");
}

TEST(LdtkLoad, RootLevelsMakeOneWorld) {
  // With an empty worlds array the root levels form one world named World, taking dummyWorldIid as
  // its iid and worldGridWidth 64, with height 256 since worldGridHeight is absent.
  LdtkProject* p = LoadText(R"({"worlds": [], "dummyWorldIid": "dw", "worldGridWidth": 64,
    "levels": [{"identifier": "A", "layerInstances": [{"__identifier": "L", "__gridSize": 8,
       "autoLayerTiles": [{"px": [0, 0]}, 3]}]}, {"identifier": "B"}]})");
  ASSERT_NE(p, nullptr);
  EXPECT_FALSE(p->multiWorlds);
  ASSERT_EQ(p->worlds.size(), 1u);
  EXPECT_EQ(p->worlds[0].identifier, "World");
  EXPECT_EQ(p->worlds[0].iid, "dw");
  EXPECT_EQ(p->worlds[0].gridSize.x, 64);
  EXPECT_EQ(p->worlds[0].gridSize.y, 256);
  ASSERT_EQ(p->levels.size(), 2u);
  EXPECT_EQ(p->levels[1].world, 0);
  const LdtkLayerInstance& layer = p->levels[0].layers[0];
  ASSERT_EQ(layer.autoLayerTiles.size(), 2u);  // a tile that is not an object keeps its defaults
  // The bare 3 keeps default values: the size comes from the layer's 8 px grid, and alpha is 1.
  EXPECT_EQ(layer.autoLayerTiles[1].size.x, 8);
  EXPECT_EQ(layer.autoLayerTiles[1].alpha, 1);
  Ldtk_DestroyProject(p);
}

TEST(LdtkLoad, RefusesOnlyUnreadableOrNonObjectFiles) {
  struct Case {
    const char* name;
    const char* text;  // nullptr: no such file
    bool loads;
    const char* error;
  };
  // Only a missing file, a syntax error or a non-object root fail, each with an error containing
  // the listed text; keys of the wrong kind are ignored.
  const Case cases[] = {
      {"missing file", nullptr, false, "cannot read"},
      {"syntax error", "{\"levels\": [1, }", false, "line 1, column"},
      {"root array", "[1, 2]", false, "not an object"},
      {"empty object", "{}", true, ""},
      {"keys of other kinds", R"({"worlds": 3, "levels": "x", "defs": [], "bgColor": null})", true, ""},
      {"empty levels", R"({"levels": []})", true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LdtkFiles files;
    if (c.text) files.files["p.ldtk"] = c.text;
    std::string error;
    LdtkProject* p =
        Ldtk_LoadProjectFromFile("p.ldtk", std::pmr::new_delete_resource(), &LdtkFiles::Read, &files, &error);
    EXPECT_EQ(p != nullptr, c.loads);
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    if (!p) continue;
    // An object with no usable levels loads with no worlds, not even the single root world, and
    // the background falls back to #40465B.
    EXPECT_TRUE(p->worlds.empty());
    EXPECT_TRUE(p->levels.empty());
    EXPECT_TRUE(SameColor(p->bgColor, Color{0x40, 0x46, 0x5B, 255}));
    Ldtk_DestroyProject(p);
  }
}

TEST(LdtkLoad, EveryLoadHasANewerLoadId) {
  LdtkProject* a = LoadText("{}");
  LdtkProject* b = LoadText("{}");
  ASSERT_TRUE(a && b);
  // Load ids are positive and grow with each load.
  EXPECT_GT(a->loadId, 0);
  EXPECT_GT(b->loadId, a->loadId);
  Ldtk_DestroyProject(a);
  Ldtk_DestroyProject(b);
}

TEST(LdtkLoad, DiskFilesResolveAgainstTheProjectFolder) {
  TempDir dir;
  // Project B's path is absolute inside the project file.
  dir.Write("world.ldtk", R"({"levels": [{"identifier": "A", "externalRelPath": "levels/A.ldtkl"},
                                         {"identifier": "B", "externalRelPath": ")" + dir / "abs/B.ldtkl" +
                              R"("}]})");
  dir.Write("levels/A.ldtkl", R"({"layerInstances": [{"__identifier": "One"}]})");
  dir.Write("abs/B.ldtkl", R"({"layerInstances": [{"__identifier": "Two"}]})");
  {
    ScopedChdir here(dir.path());  // a bare file name resolves against "."
    // Without a reader the loader reads the disk: a relative externalRelPath joins the project's
    // folder, and an absolute one is used as it is.
    LdtkProject* p = Ldtk_LoadProjectFromFile("world.ldtk", std::pmr::new_delete_resource());
    ASSERT_NE(p, nullptr);
    // A bare file name gets "." as its folder.
    EXPECT_EQ(p->basePath, ".");
    ASSERT_EQ(p->levels.size(), 2u);
    ASSERT_EQ(p->levels[0].layers.size(), 1u);
    EXPECT_EQ(p->levels[0].layers[0].identifier, "One");
    ASSERT_EQ(p->levels[1].layers.size(), 1u);
    EXPECT_EQ(p->levels[1].layers[0].identifier, "Two");
    Ldtk_DestroyProject(p);
  }
  // The same project through a reader: the absolute path reaches it unchanged.
  LdtkFiles files;
  files.files["/x/world.ldtk"] = ReadText(dir / "world.ldtk");
  testing::internal::CaptureStderr();
  // Through a reader the same joins apply to the requested path: levels/A.ldtkl is asked at
  // /x/levels/A.ldtkl, which the reader lacks, and the absolute B path is asked unchanged.
  LdtkProject* p = Ldtk_LoadProjectFromFile("/x/world.ldtk", std::pmr::new_delete_resource(), &LdtkFiles::Read, &files);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("not found: levels/A.ldtkl"), std::string::npos);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(files.asked["/x/levels/A.ldtkl"], 1);
  EXPECT_EQ(files.asked[dir / "abs/B.ldtkl"], 1);
  Ldtk_DestroyProject(p);
}

TEST(LdtkLoad, ExternalLevelFilesThatAreNotLevels) {
  LdtkFiles files;
  files.files["p.ldtk"] = R"({"levels": [
      {"identifier": "Bad", "externalRelPath": "bad.ldtkl", "layerInstances": [{"__identifier": "Inline"}]},
      {"identifier": "Array", "externalRelPath": "array.ldtkl", "layerInstances": [{"__identifier": "Inline"}]}]})";
  files.files["bad.ldtkl"] = "{\"layerInstances\": [";
  files.files["array.ldtkl"] = "[]";
  testing::internal::CaptureStderr();
  // An external file that fails to parse leaves the level's inline layers; one whose root is not
  // an object leaves it with none. Neither prints anything.
  LdtkProject* p = Ldtk_LoadProjectFromFile("p.ldtk", std::pmr::new_delete_resource(), &LdtkFiles::Read, &files);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(p->levels[0].layers.size(), 1u);  // an unparsable file: the entry alone
  EXPECT_TRUE(p->levels[1].layers.empty());   // a root that is not an object: no layers
  Ldtk_DestroyProject(p);
}

// Sizes and numbers from the file are outside input: a huge layer size costs
// nothing, products are checked and conversions saturate.
TEST(LdtkLoad, HugeSizesAndNumbersStayBounded) {
  LdtkProject* p = LoadText(R"({"levels": [{"identifier": "L", "uid": 1e300, "pxWid": -1e300, "layerInstances": [
      {"__identifier": "Big", "__cWid": 1e9, "__cHei": 1e9, "__gridSize": 16, "intGridCsv": [1, 2, 1e20, -1e20, NaN],
       "gridTiles": [{"t": 1e30, "f": 1e30}],
       "entityInstances": [{"__grid": [1e12, -1e12], "fieldInstances": [{"__identifier": "n", "__value": 1e300}]}]},
      {"__identifier": "Wide", "__cWid": 9e18, "__cHei": 9e18}]}]})");
  ASSERT_NE(p, nullptr);
  const LdtkLevel& level = p->levels[0];
  // uid 1e300 saturates to INT64_MAX and pxWid -1e300 to INT64_MIN.
  EXPECT_EQ(level.uid, INT64_MAX);
  EXPECT_EQ(level.pxWid, INT64_MIN);
  const LdtkLayerInstance& big = level.layers[0];
  // The layer keeps its claimed 1e9 by 1e9 size while intGrid holds only the five values in the
  // file; cell values saturate to the int32 range, and NaN becomes 0.
  EXPECT_EQ(big.cWid, 1000000000);
  EXPECT_EQ(big.intGrid, (std::pmr::vector<int64_t>{1, 2, INT32_MAX, INT32_MIN, 0}));  // only the cells stored
  // 1e9 times 1e9 is 1e18, which fits in int64; 9e18 squared does not, so CellCount returns -1.
  EXPECT_EQ(Ldtk_CellCount(&big), 1000000000000000000);
  EXPECT_EQ(Ldtk_CellCount(&level.layers[1]), -1);  // overflows
  size_t index = 99;
  // CellIndex gives a row-major index and refuses anything outside the stored cells: (1, 0) is 1,
  // (5, 0) is past the five stored values, and (0, 1) lands a full row of 1e9 away.
  EXPECT_TRUE(Ldtk_CellIndex(&big, 1, 0, &index));
  EXPECT_EQ(index, 1u);
  EXPECT_FALSE(Ldtk_CellIndex(&big, 5, 0, &index));  // inside the claimed size, beyond the stored cells
  EXPECT_FALSE(Ldtk_CellIndex(&big, 0, 1, &index));
  EXPECT_FALSE(Ldtk_CellIndex(&big, -1, 0, &index));
  EXPECT_FALSE(Ldtk_CellIndex(&level.layers[1], 8e18, 8e18, &index));  // the index product overflows
  // "t" 1e30 saturates to INT64_MAX; entity grid values saturate to the int32 range.
  EXPECT_EQ(big.gridTiles[0].tileId, INT64_MAX);
  EXPECT_EQ(big.entities[0].grid.x, INT32_MAX);
  EXPECT_EQ(big.entities[0].grid.y, INT32_MIN);
  EXPECT_EQ(big.entities[0].fields[0].valueInt, INT64_MAX);
  EXPECT_EQ(big.entities[0].fields[0].valueFloat, FLT_MAX);  // narrowed, not infinite
  Ldtk_DestroyProject(p);
}

TEST(LdtkLoad, HexColors) {
  const Color fallback{1, 2, 3, 4};
  struct Case {
    const char* text;
    Color want;
  };
  // Six or eight hex digits in either case are accepted, after at most one '#' and with
  // surrounding spaces trimmed; six digits give alpha 255, and anything else returns the fallback.
  const Case cases[] = {
      {"#11223344", Color{0x11, 0x22, 0x33, 0x44}},
      {"  aAbBcC ", Color{0xAA, 0xBB, 0xCC, 255}},
      {"#FFF", fallback},
      {"", fallback},
      {"#GG0000", fallback},
      {"#1122334", fallback},
      {"##112233", fallback},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_TRUE(SameColor(Ldtk_ParseHexColor(c.text, fallback), c.want));
  }
}

TEST(LdtkLoad, EnumNamesOfTypeTexts) {
  // The name after LocalEnum. or ExternEnum. is taken, inside Array<...> when present; an unclosed
  // Array<, an empty name or a non-enum type gives an empty name.
  const std::pair<const char*, const char*> cases[] = {
      {"Array<ExternEnum.Weather>", "Weather"}, {"LocalEnum.Item", "Item"}, {"LocalEnum.", ""},
      {"Array<LocalEnum.Item", ""},             {"Int", ""},                {"Array<Int>", ""},
  };
  for (auto [type, name] : cases) EXPECT_EQ(Ldtk_EnumNameOf(type), name) << type;
}

TEST(LdtkTileAnim, ParsesTheAnimAndFpsLines) {
  struct Case {
    const char* text;
    bool found;
    std::vector<int32_t> frames;
    float fps;
  };
  // The anim line takes '=' or ':' and splits frames on commas or spaces, and later anim lines
  // append; fewer than two frames means no animation. fps is 8 when missing, zero or unreadable.
  // In the fifth case fps=x is ignored, 0x10 and 3 are read, the blank and zz are skipped and
  // anim=4 appends 4, giving 16, 3, 4 at 8 fps. The key must be exactly anim.
  const Case cases[] = {
      {"anim=1,2,3", true, {1, 2, 3}, 8},
      {"anim: 4 5\nfps: 12", true, {4, 5}, 12},
      {"anim=7", false, {}, 0},
      {"anim=1,2\nfps=0", true, {1, 2}, 8},
      {"fps=x\r\nanim = 0x10, ,zz,3\nanim=4\nnote: kept", true, {16, 3, 4}, 8},
      {"frames 1,2", false, {}, 0},
      {"animation", false, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Ldtk_TileAnim anim;
    ASSERT_EQ(Ldtk_ParseTileAnim(c.text, std::pmr::new_delete_resource(), &anim), c.found);
    if (!c.found) continue;
    EXPECT_EQ(std::vector<int32_t>(anim.frames.begin(), anim.frames.end()), c.frames);
    EXPECT_EQ(anim.fps, c.fps);
    // The frames were allocated from the resource passed in and go back to it with the same size
    // and alignment.
    std::pmr::new_delete_resource()->deallocate(const_cast<int32_t*>(anim.frames.data()),
                                                anim.frames.size() * sizeof(int32_t), alignof(int32_t));
  }
}

}  // namespace
