/*
 * Checks adding, duplicating, placing and removing levels, and that these edits survive save,
 * reload and undo. Most tests build an in-memory LdtkTestDoc from ADD_DEFS or a small inline
 * project. They compare the level JSON with the Ldtk_DocLevel records in doc->levels and
 * doc->worlds. Two tests work on files in a temporary folder through Ldtk_Doc_Load, Ldtk_Doc_Save
 * and Ldtk_Doc_Destroy, where levels live in external files and staleFiles lists the old paths the
 * save handles. Keys exposes key order, which new level and layer objects must match.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "engine/ldtk_doc/ldtk_doc.h"
#include "engine/ldtk_doc/ldtk_doc_cells.h"
#include "engine/ldtk_doc/ldtk_doc_level_add.h"
#include "engine/ldtk_doc/ldtk_doc_levels.h"
#include "engine/ldtk_doc/ldtk_doc_save.h"
#include "engine/ldtk_doc/ldtk_doc_undo.h"
#include "tests/engine/ldtk_doc/ldtk_doc_test_support.h"
#include "tests/test_dirs.h"

namespace {

// Joins the object's keys in stored order, each followed by a space, so a test can assert the
// exact key order.
std::string Keys(const LdtkJson* object) {
  std::string keys;
  for (std::string_view key : object->keys) keys += std::string(key) + " ";
  return keys;
}

// Layer definitions: IntGrid 1 (16 px, offset 8), Tiles 2 with tileset 3,
// Entities 4; one level field.
const char* ADD_DEFS = R"j("defs": {
    "tilesets": [{"uid": 3, "relPath": "t.png", "pxWid": 32, "pxHei": 32}],
    "layers": [{"uid": 1, "identifier": "Walls", "__type": "IntGrid", "type": "IntGrid", "gridSize": 16, "pxOffsetX": 8},
               {"uid": 2, "identifier": "Art", "type": "Tiles", "gridSize": 16, "tilesetDefUid": 3, "displayOpacity": 0.7},
               {"uid": 4, "identifier": "Things", "type": "Entities", "gridSize": 16}],
    "levelFields": [{"uid": 9, "identifier": "mood", "__type": "String", "type": "F_String"}]})j";

TEST(LdtkDocLevelAdd, NewLevelsHaveLdtksKeysAndEveryLayer) {
  LdtkTestDoc doc(std::string(R"j({"nextUid": 40, )j") + ADD_DEFS + R"j(, "levels": []})j");
  // After the world index come x 10, y 20, width 100 and height 0; the height 0 becomes 256, and
  // the uid is taken from nextUid 40.
  const int64_t at = Ldtk_Doc_AddLevel(doc.doc, 0, 10, 20, 100, 0);
  ASSERT_EQ(at, 0);
  const LdtkJson* level = doc->levels[0].level;
  EXPECT_EQ(Keys(level),
            "identifier iid uid worldX worldY worldDepth pxWid pxHei __bgColor bgColor useAutoIdentifier bgRelPath bgPos "
            "bgPivotX bgPivotY __smartColor __bgPos externalRelPath fieldInstances layerInstances __neighbours ");
  EXPECT_EQ(ldtk_text(level, "identifier"), "Level_0");
  EXPECT_EQ(ldtk_int(level, "uid", 0), 40);
  EXPECT_EQ(ldtk_int(level, "pxHei", 0), 256);
  EXPECT_EQ(ldtk_text(level, "__bgColor"), "#696A79");
  // There is one field instance per level field definition.
  EXPECT_EQ(LdtkJson_Arr(level, "fieldInstances").size(), 1u);
  const std::span<LdtkJson* const> layers = LdtkJson_Arr(level, "layerInstances");
  ASSERT_EQ(layers.size(), 3u);
  EXPECT_EQ(Keys(layers[0]),
            "__identifier __type __cWid __cHei __gridSize __opacity __pxTotalOffsetX __pxTotalOffsetY __tilesetDefUid "
            "__tilesetRelPath iid levelId layerDefUid pxOffsetX pxOffsetY visible optionalRules intGridCsv autoLayerTiles "
            "seed overrideTilesetUid gridTiles entityInstances ");
  EXPECT_EQ(ldtk_int(layers[0], "__cWid", 0), 6);  // ceil((100 - 8) / 16)
  EXPECT_EQ(LdtkJson_Arr(layers[0], "intGridCsv").size(), 6u * 16u);
  EXPECT_EQ(ldtk_text(layers[1], "__type"), "Tiles");
  EXPECT_EQ(ldtk_text(layers[1], "__tilesetRelPath"), "t.png");
  // __opacity equals 0.7 rounded to float, so the opacity passes through a float on the way.
  EXPECT_EQ(LdtkJson_Get(layers[1], "__opacity")->number, (double)0.7f);
  // Only IntGrid layers get cells; the Tiles layer has an empty intGridCsv.
  EXPECT_TRUE(LdtkJson_Arr(layers[1], "intGridCsv").empty());
  EXPECT_EQ(doc->levels[0].layers.size(), 3u);
  EXPECT_TRUE(doc->levels[0].dirty && doc->modified);
  // Narrower than the offset: no cells.
  Ldtk_Doc_AddLevel(doc.doc, 0, 0, 0, 4, 4);
  EXPECT_EQ(ldtk_int(LdtkJson_Arr(doc->levels[1].level, "layerInstances")[0], "__cWid", -1), 0);
}

TEST(LdtkDocLevelAdd, LayerSeedsDependOnlyOnUidsAndSize) {
  // ldtk_layer_seed depends only on its four arguments, and the loop checks that it stays between
  // 0 and 8388607 for a spread of inputs.
  EXPECT_EQ(ldtk_layer_seed(1, 1, 16, 16), 2240185);
  EXPECT_EQ(ldtk_layer_seed(0, 0, 0, 0), 0);
  for (int64_t uid = 0; uid < 200; ++uid) {
    const int64_t seed = ldtk_layer_seed(uid, uid * 7 + 3, uid % 40, uid % 13);
    EXPECT_GE(seed, 0);
    EXPECT_LE(seed, 8388607);
  }
}

TEST(LdtkDocLevelAdd, ExternalLevelsGetTheirOwnObject) {
  // Runs with and without a __header__ in the project; the external object copies the header first
  // when the project has one.
  for (bool header : {true, false}) {
    const std::string project = std::string("{") + (header ? R"j("__header__": {"app": "LDtk"}, )j" : "") +
                                R"j("externalLevels": true, "defs": {"layers": [{"uid": 1, "type": "Entities"}]}, "levels": []})j";
    // The project file is game/world.ldtk, so the level file is placed in a world folder beside it
    // as world/Level_0.ldtkl.
    LdtkTestDoc doc(project, "game/world.ldtk");
    Ldtk_Doc_AddLevel(doc.doc, 0, 0, 0, 0, 0);
    const Ldtk_DocLevel& level = doc->levels[0];
    // In the project the level keeps a null layerInstances and the path to its file, while
    // level.data points at the separate external object that holds its content.
    EXPECT_EQ(LdtkJson_Get(level.level, "layerInstances")->kind, LdtkJson_Kind::Null);
    EXPECT_EQ(ldtk_text(level.level, "externalRelPath"), "world/Level_0.ldtkl");
    ASSERT_NE(level.external, nullptr);
    EXPECT_EQ(level.data, level.external);
    EXPECT_EQ(level.external->keys[0], header ? "__header__" : "identifier");
    // The external object's own externalRelPath is null.
    EXPECT_EQ(LdtkJson_Get(level.external, "externalRelPath")->kind, LdtkJson_Kind::Null);
    EXPECT_EQ(level.layers.size(), 1u);
  }
}

TEST(LdtkDocLevelAdd, NewLevelsJoinTheirWorldInTheList) {
  LdtkTestDoc doc(R"j({"worlds": [{"levels": [{"identifier": "a"}]}, {"levels": [{"identifier": "b"}]},
                                  {"levels": [{"identifier": "c"}]}]})j");
  // The new level for world 1 is inserted right after b, at flat index 2, so c moves to 3 and
  // world 1's own list grows to two.
  EXPECT_EQ(Ldtk_Doc_AddLevel(doc.doc, 1, 0, 0, 0, 0), 2);
  EXPECT_EQ(doc->levels[2].world, 1);
  EXPECT_EQ(Ldtk_Doc_LevelName(doc.doc, 3), "c");
  EXPECT_EQ(doc->worlds[1].levels->items.size(), 2u);
}

TEST(LdtkDocLevelAdd, DuplicatesGoRightWithNewIidsAndUnsavedCells) {
  const char* project = R"j({"nextUid": 50, "worldLayout": "%s", "worldGridWidth": 256, "defs": {
      "layers": [{"uid": 1, "type": "IntGrid", "gridSize": 16}, {"uid": 2, "type": "Entities", "gridSize": 16}]},
    "levels": [
      {"identifier": "A", "iid": "la", "uid": 5, "worldX": 0, "worldY": 0, "pxWid": 32, "pxHei": 32, "layerInstances": [
        {"iid": "y1", "levelId": 5, "layerDefUid": 1, "__cWid": 2, "__cHei": 2, "intGridCsv": [0, 0, 0, 0]},
        {"iid": "y2", "levelId": 5, "layerDefUid": 2, "entityInstances": [{"iid": "e1", "px": [4, 4], "__worldX": 4,
          "fieldInstances": [{"__value": {"entityIid": "e1"}}]}]}]},
      {"identifier": "B", "iid": "lb", "worldX": 32, "worldY": 0, "pxWid": 40, "pxHei": 32, "layerInstances": []}]})j";
  // The project text is a printf format, so the same levels run under both layouts.
  for (const char* layout : {"Free", "GridVania"}) {
    char text[2048];
    std::snprintf(text, sizeof(text), project, layout);
    LdtkTestDoc doc(text);
    // Sets cell (1,1) to 3 as an unsaved edit that the copy must still carry.
    ASSERT_TRUE(Ldtk_Doc_SetIntGrid(doc.doc, 0, 0, 1, 1, 3));
    ASSERT_EQ(Ldtk_Doc_DuplicateLevel(doc.doc, 0), 1);
    const Ldtk_DocLevel& copy = doc->levels[1];
    // In Free layout the copy sits at the right edge of B (x 32 plus width 40 gives 72); in
    // GridVania it lands on the 256 world grid.
    EXPECT_EQ(ldtk_int(copy.level, "worldX", 0), std::string(layout) == "Free" ? 72 : 256);
    // The copy gets the default name Level_0 and the uid 50 from nextUid, not A's name or uid.
    EXPECT_EQ(ldtk_text(copy.level, "identifier"), "Level_0");
    EXPECT_EQ(ldtk_int(copy.level, "uid", 0), 50);
    EXPECT_EQ(Ldtk_Doc_GetIntGrid(&copy.layers[0], 1, 1), 3);
    // The copy reads 3 at cell (1,1) while its gridDirty is false.
    EXPECT_FALSE(copy.layers[0].gridDirty);
    EXPECT_EQ(doc->worlds[0].levels->items[1], copy.level);
    // Collects the copy's level, layer and entity iids; there must be four, all new and none equal
    // to an original.
    std::set<std::string> iids;
    for (const LdtkJson* layer : LdtkJson_Arr(copy.level, "layerInstances")) {
      EXPECT_EQ(ldtk_int(layer, "levelId", 0), 50);
      iids.insert(std::string(ldtk_text(layer, "iid")));
    }
    const LdtkJson* entity = LdtkJson_Arr(copy.layers[1].instance, "entityInstances")[0];
    iids.insert(std::string(ldtk_text(entity, "iid")));
    iids.insert(std::string(ldtk_text(copy.level, "iid")));
    for (const char* old : {"la", "y1", "y2", "e1"}) EXPECT_EQ(iids.count(old), 0u) << old;
    EXPECT_EQ(iids.size(), 4u);
    // The entity's __worldX moves with the level, while its reference field still points at e1.
    EXPECT_EQ(ldtk_int(entity, "__worldX", 0), ldtk_int(copy.level, "worldX", 0) + 4);
    EXPECT_EQ(Ldtk_Minified(LdtkJson_Get(LdtkJson_Arr(entity, "fieldInstances")[0], "__value")), R"j({"entityIid":"e1"})j");
  }
}

TEST(LdtkDocLevelAdd, RemovingAnExternalLevelMarksItsFile) {
  LdtkTestDoc doc(R"j({"levels": [{"identifier": "a", "externalRelPath": "w/a.ldtkl"}, {"identifier": "b"}, {"identifier": "c"}]})j");
  // Removing a level without externalRelPath records no stale file, while removing the external
  // one records its path.
  Ldtk_Doc_RemoveLevel(doc.doc, 1);
  EXPECT_TRUE(doc->staleFiles.empty());
  Ldtk_Doc_RemoveLevel(doc.doc, 0);
  ASSERT_EQ(doc->staleFiles.size(), 1u);
  EXPECT_EQ(doc->staleFiles[0], "w/a.ldtkl");
  EXPECT_EQ(doc->levels.size(), 1u);
  EXPECT_EQ(Ldtk_Doc_LevelName(doc.doc, 0), "c");
  EXPECT_EQ(doc->worlds[0].levels->items.size(), 1u);
  // An index past the end is ignored.
  Ldtk_Doc_RemoveLevel(doc.doc, 5);
  EXPECT_EQ(doc->levels.size(), 1u);
}

TEST(LdtkDocLevelAdd, SpotsInFreeAndGridVaniaWorlds) {
  LdtkTestDoc doc(R"j({"worldLayout": "Free", "levels": [{"worldX": 0, "worldY": 0, "pxWid": 256, "pxHei": 256}]})j");
  // After the world index come grid 16, x 300 and y 128. A point right of the 256-wide level gives
  // a free spot starting at its edge, x 256 and y 0, with index -1.
  Ldtk_LevelSpot spot = Ldtk_Doc_LevelSpot(doc.doc, 0, 16, 300, 128);
  EXPECT_EQ(spot.x, 256);
  EXPECT_EQ(spot.y, 0);
  EXPECT_FALSE(spot.blocked);
  EXPECT_EQ(spot.index, -1);
  // A point over the existing level gives a blocked spot, and adding at a blocked spot returns -1
  // without adding a level.
  spot = Ldtk_Doc_LevelSpot(doc.doc, 0, 0, 100, 100);
  EXPECT_TRUE(spot.blocked);
  EXPECT_EQ(spot.x, -28);
  EXPECT_EQ(Ldtk_Doc_AddLevelAtSpot(doc.doc, 0, spot, 0), -1);
  EXPECT_EQ(doc->levels.size(), 1u);
  LdtkTestDoc grid(R"j({"worldLayout": "GridVania", "worldGridWidth": 256, "worldGridHeight": 1, "levels": []})j");
  spot = Ldtk_Doc_LevelSpot(grid.doc, 0, 16, 1000, 77.5);
  EXPECT_EQ(spot.x, 768);
  EXPECT_EQ(spot.y, -51);  // a grid below 2 counts as 1; halves round away from zero
  // The level is placed at the spot's x, and the last argument becomes its worldDepth.
  const int64_t added = Ldtk_Doc_AddLevelAtSpot(grid.doc, 0, spot, 2);
  EXPECT_EQ(ldtk_int(grid->levels[(size_t)added].level, "worldX", 0), 768);
  EXPECT_EQ(ldtk_int(grid->levels[(size_t)added].level, "worldDepth", 0), 2);
}

TEST(LdtkDocLevelAdd, SpotsInLinearWorldsAreInsertionPlaces) {
  LdtkTestDoc row(R"j({"worldLayout": "LinearHorizontal", "levels": [
      {"identifier": "a", "pxWid": 100, "pxHei": 50}, {"identifier": "b", "pxWid": 200, "pxHei": 50}]})j");
  // Each case gives the pointer x, the expected insertion index and the spot's centre x. Levels a
  // (100 wide) and b (200 wide) form the row, so x 340 past both gives index 2, and x 60 or 74
  // gives 0.
  struct Case {
    double x;
    int64_t index;
    double centre;
  } cases[] = {{340, 2, 348}, {60, 0, 0}, {74, 0, 0}, {120, 1, 148}};
  for (const Case& c : cases) {
    const Ldtk_LevelSpot spot = Ldtk_Doc_LevelSpot(row.doc, 0, 16, c.x, 10);
    EXPECT_TRUE(spot.ok);
    EXPECT_EQ(spot.index, c.index) << c.x;
    EXPECT_EQ(spot.x + spot.w / 2, c.centre) << c.x;
    // Every spot sits above the row at y -0.1 * 256.
    EXPECT_EQ(spot.y, -0.1 * 256);
  }
  LdtkTestDoc column(R"j({"worldLayout": "LinearVertical", "levels": [{"identifier": "a"}, {"identifier": "b"}]})j");
  // In a column, a point above the first level inserts at index 0. The new level goes in front of
  // a, and its worldDepth is 0 although 5 was passed.
  const Ldtk_LevelSpot first = Ldtk_Doc_LevelSpot(column.doc, 0, 16, 0, -30);
  EXPECT_EQ(first.index, 0);
  EXPECT_EQ(Ldtk_Doc_AddLevelAtSpot(column.doc, 0, first, 5), 0);
  EXPECT_EQ(Ldtk_Doc_LevelName(column.doc, 1), "a");
  EXPECT_EQ(ldtk_int(column->levels[0].level, "worldDepth", 0), 0);
  LdtkTestDoc empty(R"j({"worldLayout": "LinearVertical", "levels": []})j");
  // With no levels there is no spot, and adding at it returns -1.
  const Ldtk_LevelSpot none = Ldtk_Doc_LevelSpot(empty.doc, 0, 16, 0, 0);
  EXPECT_FALSE(none.ok);
  EXPECT_EQ(Ldtk_Doc_AddLevelAtSpot(empty.doc, 0, none, 0), -1);
  EXPECT_TRUE(empty->levels.empty());
}

TEST(LdtkDocLevelAdd, AddedCopiedAndRemovedLevelsSaveAndReadBack) {
  const std::filesystem::path dir = Test_TempDir("ldtk_add_");
  const std::string path = (dir / "world.ldtk").string();
  WriteText(path, std::string(R"j({"__header__": {"app": "LDtk"}, "externalLevels": true, )j") + ADD_DEFS +
                      R"j(, "levels": []})j");
  // Loads with the global new/delete resource, so the document must be freed with
  // Ldtk_Doc_Destroy.
  Ldtk_Doc* doc = Ldtk_Doc_Load(path, std::pmr::new_delete_resource());
  ASSERT_NE(doc, nullptr);
  // Width and height 0 take the default size.
  Ldtk_Doc_AddLevel(doc, 0, 0, 0, 64, 32);
  ASSERT_TRUE(Ldtk_Doc_SetIntGrid(doc, 0, 0, 2, 1, 5));
  ASSERT_EQ(Ldtk_Doc_DuplicateLevel(doc, 0), 1);
  Ldtk_Doc_AddLevel(doc, 0, 0, 100, 0, 0);
  // The third level is removed right after being added, so only Level_0 and its copy Level_1 get
  // saved.
  Ldtk_Doc_RemoveLevel(doc, 2);
  std::string error;
  // An empty path saves back to the path the document was loaded from.
  ASSERT_TRUE(Ldtk_Doc_Save(doc, "", &error)) << error;
  const std::string project = ReadText(path);
  Ldtk_Doc_Destroy(doc);
  EXPECT_TRUE(std::filesystem::exists(dir / "world/Level_0.ldtkl"));
  EXPECT_TRUE(std::filesystem::exists(dir / "world/Level_1.ldtkl"));
  Ldtk_Doc* back = Ldtk_Doc_Load(path, std::pmr::new_delete_resource());
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(back->levels.size(), 2u);
  EXPECT_EQ(back->levels[1].layers.size(), 3u);
  EXPECT_EQ(Ldtk_Doc_GetIntGrid(&back->levels[1].layers[0], 2, 1), 5);  // the copy kept the unsaved cell
  // Setting modified forces the reloaded document to save, and its project text must match the
  // first save exactly.
  back->modified = true;
  ASSERT_TRUE(Ldtk_Doc_Save(back, "", &error)) << error;
  EXPECT_EQ(ReadText(path), project);
  Ldtk_Doc_Destroy(back);
  std::filesystem::remove_all(dir);
}

TEST(LdtkDocLevelAdd, RemovedLevelsDeleteOnlyTheirOwnFiles) {
  const std::filesystem::path dir = Test_TempDir("ldtk_remove_");
  const std::string path = (dir / "game/world.ldtk").string();
  // One file lies outside the game folder and one inside its world folder; levels B to E reach the
  // outside file through different relative paths.
  const std::string outside = WriteText((dir / "outside.ldtkl").string(), "{}");
  const std::string inside = WriteText((dir / "game/world/A.ldtkl").string(), R"j({"identifier": "A"})j");
  WriteText(path, R"j({"externalLevels": true, "levels": [
      {"identifier": "A", "externalRelPath": "world/A.ldtkl", "layerInstances": null},
      {"identifier": "B", "externalRelPath": "../outside.ldtkl", "layerInstances": null},
      {"identifier": "C", "externalRelPath": "world/../../outside.ldtkl", "layerInstances": null},
      {"identifier": "D", "externalRelPath": "../outside.ldtkl", "layerInstances": null},
      {"identifier": "E", "useAutoIdentifier": true, "externalRelPath": "./../outside.ldtkl", "layerInstances": null}]})j");
  Ldtk_Doc* doc = Ldtk_Doc_Load(path, std::pmr::new_delete_resource());
  ASSERT_NE(doc, nullptr);
  // Removed, renamed and automatically named levels all leave their old paths
  // to the save, which deletes only files of the level folder.
  for (int i = 0; i < 3; ++i) Ldtk_Doc_RemoveLevel(doc, 0);
  // Renaming D and auto-naming E add their old paths as well, which gives five stale entries in
  // all.
  ASSERT_TRUE(Ldtk_Doc_RenameLevel(doc, 0, "Renamed"));
  Ldtk_Doc_ApplyAutoLevelIdentifiers(doc, 0);
  EXPECT_EQ(doc->staleFiles.size(), 5u);
  std::string error;
  EXPECT_TRUE(Ldtk_Doc_Save(doc, "", &error)) << error;
  Ldtk_Doc_Destroy(doc);
  // Only world/A.ldtkl inside the level folder is deleted, though several stale paths lead to the
  // outside file; the renamed levels are written under their new names.
  EXPECT_FALSE(std::filesystem::exists(inside));
  EXPECT_TRUE(std::filesystem::exists(outside));
  EXPECT_TRUE(std::filesystem::exists(dir / "game/world/Renamed.ldtkl"));
  EXPECT_TRUE(std::filesystem::exists(dir / "game/world/Level_1.ldtkl"));
  std::filesystem::remove_all(dir);
}

TEST(LdtkDocLevelAdd, AddingACopyUndoesAsOneProjectStep) {
  LdtkTestDoc doc(std::string(R"j({"nextUid": 40, )j") + ADD_DEFS + R"j(, "levels": []})j");
  Ldtk_Doc_AddLevel(doc.doc, 0, 0, 0, 64, 32);
  ASSERT_TRUE(Ldtk_Doc_SetIntGrid(doc.doc, 0, 0, 1, 1, 4));
  // Entry 0 of ldtk_project_texts is the project text, compared before and after the duplicate.
  const std::string before = ldtk_project_texts(doc.doc)[0];
  // The checkpoint taken just before the duplicate is where Undo returns, so the copy undoes as
  // one step.
  Ldtk_Doc_Checkpoint(doc.doc, -1, "Duplicate Level");
  ASSERT_EQ(Ldtk_Doc_DuplicateLevel(doc.doc, 0), 1);
  const std::string after = ldtk_project_texts(doc.doc)[0];
  ASSERT_TRUE(Ldtk_Doc_Undo(doc.doc));
  EXPECT_EQ(doc->levels.size(), 1u);
  EXPECT_EQ(ldtk_project_texts(doc.doc)[0], before);
  ASSERT_TRUE(Ldtk_Doc_Redo(doc.doc));
  ASSERT_EQ(doc->levels.size(), 2u);
  EXPECT_EQ(ldtk_project_texts(doc.doc)[0], after);
  // Redo brings back the copy together with its unsaved cell value 4.
  EXPECT_EQ(Ldtk_Doc_GetIntGrid(&doc->levels[1].layers[0], 1, 1), 4);
}

}  // namespace
