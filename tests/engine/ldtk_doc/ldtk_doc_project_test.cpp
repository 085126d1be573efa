/*
 * Tests for project-level edits of an LDtk document: the flag list, the single and multiple worlds
 * switch, project flags that retype text fields or mark grid layers, world names and settings,
 * layer visibility, world layouts, and adding and removing worlds. Each test builds an LdtkTestDoc
 * from JSON text, calls the Ldtk_Doc_* functions, and checks both the minified tree and the cached
 * state on the document (levels, worlds, dirty and modified marks, the change counter). Several
 * checks compare node pointers instead of text, which shows when an edit keeps or moves an
 * existing tree node rather than building a new one.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/ldtk_doc/ldtk_doc.h"
#include "engine/ldtk_doc/ldtk_doc_levels.h"
#include "engine/ldtk_doc/ldtk_doc_project.h"
#include "tests/engine/ldtk_doc/ldtk_doc_test_support.h"

namespace {

// The flags array may hold non-strings and duplicates. Setting a flag that is already there, or
// clearing one that is absent, leaves the array as it was. Clearing removes only the first "A", so
// the later "A" keeps HasFlag true. A new flag is appended at the end.
TEST(LdtkDocProject, FlagsAreAddedOnceAndRemovedFirstFirst) {
  LdtkTestDoc doc(R"({"flags": ["A", 3, "B", "A"]})");
  Ldtk_Doc_SetFlag(doc.doc, "B", true);
  Ldtk_Doc_SetFlag(doc.doc, "C", false);
  EXPECT_EQ(Ldtk_Minified(doc.At({"flags"})), R"(["A",3,"B","A"])");
  Ldtk_Doc_SetFlag(doc.doc, "A", false);
  EXPECT_EQ(Ldtk_Minified(doc.At({"flags"})), R"([3,"B","A"])");
  EXPECT_TRUE(Ldtk_Doc_HasFlag(doc.doc, "A"));
  Ldtk_Doc_SetFlag(doc.doc, "D", true);
  EXPECT_EQ(Ldtk_Minified(doc.At({"flags"})), R"([3,"B","A","D"])");
  // A null "flags" comes out as an empty array and the root gains "levels":[], yet clearing an
  // absent flag still leaves modified false.
  LdtkTestDoc none(R"({"flags": null, "x": 1})");
  Ldtk_Doc_SetFlag(none.doc, "A", false);
  EXPECT_EQ(Ldtk_Minified(none->root), R"({"flags":[],"x":1,"levels":[]})");
  EXPECT_FALSE(none->modified);
}

TEST(LdtkDocProject, MultiWorldsMovesSettingsAndLevelsIntoOneWorldAndBack) {
  // The root holds world settings and levels while "worlds" is empty, so world 0's owner is the
  // root itself.
  LdtkTestDoc doc(R"({"dummyWorldIid": "d-1", "worldLayout": "Free", "defaultLevelWidth": 256, "worldGridWidth": 64,
      "worldGridHeight": null, "levels": [{"identifier": "L0"}], "worlds": []})");
  // The levels array node is kept so the test can check that the same node is moved into the
  // world, not rebuilt.
  const LdtkJson* levels = doc->worlds[0].levels;
  Ldtk_Doc_SetMultiWorlds(doc.doc, true);
  EXPECT_TRUE(doc->multiWorlds);
  EXPECT_TRUE(doc->modified);
  // The level is marked dirty because the object that owns it changes from the root to the new
  // world.
  EXPECT_TRUE(doc->levels[0].dirty);
  // The new world takes its iid from dummyWorldIid, takes the root's settings, and gets the root's
  // levels. The root keeps those keys but sets them to null and holds an empty levels array.
  EXPECT_EQ(Ldtk_Minified(doc->root),
            R"({"dummyWorldIid":"d-1","worldLayout":null,"defaultLevelWidth":null,"worldGridWidth":null,"worldGridHeight":null,)"
            R"("levels":[],"worlds":[{"iid":"d-1","identifier":"World","defaultLevelWidth":256,"defaultLevelHeight":null,)"
            R"("worldGridWidth":64,"worldGridHeight":null,"worldLayout":"Free","levels":[{"identifier":"L0"}]}],)"
            R"("defaultLevelHeight":null,"flags":["MultiWorlds"],"toc":[]})");
  EXPECT_EQ(LdtkJson_Get(doc.At({"worlds"})->items[0], "levels"), levels);
  EXPECT_EQ(doc->worlds[0].owner, doc.At({"worlds"})->items[0]);
  Ldtk_Doc_SetMultiWorlds(doc.doc, true);  // already on: only the flag
  EXPECT_EQ(LdtkJson_Arr(doc->root, "flags").size(), 1u);
  // The world's iid is changed first so that turning the switch off shows dummyWorldIid being read
  // back from the world.
  LdtkJson_SetStr(doc.At({"worlds"})->items[0], "iid", "w-2", doc.allocator());
  // With one world, turning off moves the settings and the same levels node back to the root,
  // empties "worlds", drops the flag, and makes the root the owner again.
  Ldtk_Doc_SetMultiWorlds(doc.doc, false);
  EXPECT_FALSE(doc->multiWorlds);
  EXPECT_EQ(doc.At({"levels"}), levels);
  EXPECT_EQ(ldtk_text(doc->root, "worldLayout"), "Free");
  EXPECT_EQ(ldtk_text(doc->root, "dummyWorldIid"), "w-2");
  EXPECT_EQ(Ldtk_Minified(doc.At({"worlds"})), "[]");
  EXPECT_EQ(Ldtk_Minified(doc.At({"flags"})), "[]");
  EXPECT_EQ(doc->worlds[0].owner, doc->root);
  // Off with two worlds does nothing.
  LdtkTestDoc two(R"({"worlds": [{"levels": []}, {"levels": []}], "flags": ["MultiWorlds"]})");
  const std::string before = Ldtk_Minified(two->root);
  Ldtk_Doc_SetMultiWorlds(two.doc, false);
  EXPECT_EQ(Ldtk_Minified(two->root), before);
}

// The flag changes the "__type" of F_Text definitions and of their instances in level fields and
// entity fields. Array definitions get "Array<Multilines>". The F_Int definition gets no "__type"
// at all, and its instance stays "Int".
TEST(LdtkDocProject, MultilinesFlagRetypesTextFieldsAndTheirInstances) {
  const std::string project = R"({"defs": {"levelFields": [{"uid": 1, "type": "F_Text", "isArray": true},
                                                          {"uid": 2, "type": "F_Int"}],
      "entities": [{"fieldDefs": [{"uid": 3, "type": "F_Text"}]}]},
      "levels": [{"fieldInstances": [{"defUid": 1, "__type": "Array<String>"}, {"defUid": 2, "__type": "Int"}],
                  "layerInstances": [{"entityInstances": [{"fieldInstances": [{"defUid": 3, "__type": "String"}]}]}]}]})";
  LdtkTestDoc doc(project);
  Ldtk_Doc_SetProjectFlag(doc.doc, "UseMultilinesType", true);
  // The first item under "defs" is "levelFields", and its first item is the uid 1 definition.
  EXPECT_EQ(ldtk_text(doc.At({"defs"})->items[0]->items[0], "__type"), "Array<Multilines>");
  EXPECT_EQ(LdtkJson_Get(doc.At({"defs"})->items[0]->items[1], "__type"), nullptr);
  const LdtkJson* level = doc->levels[0].level;
  EXPECT_EQ(ldtk_text(LdtkJson_Arr(level, "fieldInstances")[0], "__type"), "Array<Multilines>");
  EXPECT_EQ(ldtk_text(LdtkJson_Arr(level, "fieldInstances")[1], "__type"), "Int");
  const LdtkJson* entity = LdtkJson_Arr(doc->levels[0].layers[0].instance, "entityInstances")[0];
  EXPECT_EQ(ldtk_text(LdtkJson_Arr(entity, "fieldInstances")[0], "__type"), "Multilines");
  EXPECT_TRUE(Ldtk_Doc_HasFlag(doc.doc, "UseMultilinesType"));
  EXPECT_TRUE(doc->modified);
  Ldtk_Doc_SetProjectFlag(doc.doc, "UseMultilinesType", false);
  // Turning the flag off gives text instances back their "String" type.
  EXPECT_EQ(ldtk_text(LdtkJson_Arr(entity, "fieldInstances")[0], "__type"), "String");
}

// Turning ExportPreCsvIntGridFormat on marks each layer's grid and its level dirty, so the next
// save writes them again. Turning it off removes the old "intGrid" array from the instance.
TEST(LdtkDocProject, PreCsvFlagMarksLayersOrDropsTheOldArrays) {
  LdtkTestDoc doc(R"({"levels": [{"layerInstances": [{"__cWid": 1, "__cHei": 1, "intGridCsv": [1], "intGrid": []}]}]})");
  Ldtk_Doc_SetProjectFlag(doc.doc, "ExportPreCsvIntGridFormat", true);
  EXPECT_TRUE(doc->levels[0].layers[0].gridDirty);
  EXPECT_TRUE(doc->levels[0].dirty);
  Ldtk_Doc_SetProjectFlag(doc.doc, "ExportPreCsvIntGridFormat", false);
  EXPECT_EQ(LdtkJson_Get(doc->levels[0].layers[0].instance, "intGrid"), nullptr);
}

TEST(LdtkDocProject, WorldNamesSettingsAndLayerVisibility) {
  LdtkTestDoc doc(R"({"worlds": [{"identifier": "World", "levels": [{"layerInstances": [{"visible": true}]}]},
                                 {"identifier": "World2", "levels": []}, {"levels": []}]})");
  // The index -1 excludes no world. "World" and "World2" are both taken, so the first free
  // numbered name is "World3".
  EXPECT_EQ(Ldtk_Doc_UniqueWorldName(doc.doc, "World", -1, doc.allocator()), "World3");
  // Excluding world 0 frees its own name, so "World" is returned unchanged.
  EXPECT_EQ(Ldtk_Doc_UniqueWorldName(doc.doc, "World", 0, doc.allocator()), "World");
  // A name made only of "!" comes out as "Unnamed".
  EXPECT_EQ(Ldtk_Doc_UniqueWorldName(doc.doc, "!", -1, doc.allocator()), "Unnamed");
  EXPECT_FALSE(ldtk_world_name_used(doc.doc, "Other", -1));
  LdtkJson* world = doc->worlds[1].owner;
  LdtkJson_SetInt(world, "worldGridWidth", 16, doc.allocator());
  // The node is kept so the test can check that writing an equal value leaves the same node in
  // place.
  const LdtkJson* node = LdtkJson_Get(world, "worldGridWidth");
  Ldtk_Doc_SetWorldInt(doc.doc, 1, "worldGridWidth", 16);
  EXPECT_EQ(LdtkJson_Get(world, "worldGridWidth"), node);
  EXPECT_TRUE(doc->modified);
  Ldtk_Doc_SetWorldInt(doc.doc, 1, "worldGridWidth", 32);
  EXPECT_EQ(ldtk_int(world, "worldGridWidth", 0), 32);
  // Index 9 is past the three worlds, so the call does nothing.
  Ldtk_Doc_SetWorldInt(doc.doc, 9, "worldGridWidth", 32);  // ignored
  const LdtkJson* instance = doc->levels[0].layers[0].instance;
  const LdtkJson* visible = LdtkJson_Get(instance, "visible");
  // Setting the value that is already there keeps the node, but the level is still marked dirty.
  Ldtk_Doc_SetLayerVisible(doc.doc, 0, 0, true);
  EXPECT_EQ(LdtkJson_Get(instance, "visible"), visible);
  EXPECT_TRUE(doc->levels[0].dirty);
  Ldtk_Doc_SetLayerVisible(doc.doc, 0, 0, false);
  EXPECT_FALSE(ldtk_bool(instance, "visible", true));
}

}  // namespace

namespace {

// A Free layout on a 256 grid with two levels, at (300, -10) and (0, 600). Level A holds an entity
// with a world position. "worlds" is empty, so world 0 is the root.
constexpr const char* WORLD_DOC = R"({"worldLayout": "Free", "worldGridWidth": 256, "worldGridHeight": 256,
    "defaultLevelWidth": 128, "defaultLevelHeight": 64, "defs": {"layers": [], "entities": []},
    "levels": [{"identifier": "A", "uid": 1, "worldX": 300, "worldY": -10, "pxWid": 100, "pxHei": 50,
                "layerInstances": [{"__identifier": "E", "__type": "Entities", "__gridSize": 16, "layerDefUid": 9,
                                    "entityInstances": [{"px": [4, 8], "__worldX": 304, "__worldY": -2}]}]},
               {"identifier": "B", "uid": 2, "worldX": 0, "worldY": 600, "pxWid": 100, "pxHei": 50}],
    "worlds": []})";

}  // namespace

// GridVania snaps each level down to the grid (toward zero for negative
// positions); a linear layout stores -1 and drops the entities' world
// positions; back to Free the levels stay where the row showed them.
TEST(LdtkDocProject, WorldLayoutMovesLevelsAndEntities) {
  LdtkTestDoc doc(WORLD_DOC);
  ASSERT_NE(doc.doc, nullptr);
  Ldtk_Doc_SetWorldLayout(doc.doc, 0, "GridVania");
  EXPECT_EQ(ldtk_text(doc->root, "worldLayout"), "GridVania");
  // On GridVania, 300 snaps down to 256, -10 goes toward zero to 0, and 600 snaps to 512.
  EXPECT_EQ(ldtk_int(doc->levels[0].level, "worldX", 0), 256);
  EXPECT_EQ(ldtk_int(doc->levels[0].level, "worldY", 1), 0);
  EXPECT_EQ(ldtk_int(doc->levels[1].level, "worldY", 0), 512);
  EXPECT_TRUE(doc->levels[0].dirty);
  EXPECT_TRUE(doc->modified);
  // The change counter is kept to show that asking for the current layout records no change.
  const int64_t changes = doc->changes;
  Ldtk_Doc_SetWorldLayout(doc.doc, 0, "GridVania");  // the same layout: nothing
  EXPECT_EQ(doc->changes, changes);
  Ldtk_Doc_SetWorldLayout(doc.doc, 0, "LinearHorizontal");
  for (const Ldtk_DocLevel& level : doc->levels) {
    EXPECT_EQ(ldtk_int(level.level, "worldX", 0), -1);
    EXPECT_EQ(ldtk_int(level.level, "worldY", 0), -1);
  }
  LdtkJson* entity = LdtkJson_Arr(doc->levels[0].layers[0].instance, "entityInstances")[0];
  EXPECT_EQ(LdtkJson_Get(entity, "__worldX"), nullptr);
  // The position shown for level B in the linear row is read before switching back to Free, which
  // stores it as worldX.
  const Ldtk_LevelXY second = Ldtk_Doc_LevelPos(doc.doc, 1);
  Ldtk_Doc_SetWorldLayout(doc.doc, 0, "Free");
  EXPECT_EQ(ldtk_int(doc->levels[1].level, "worldX", -5), second.x);
  // Level A is first in the row and lands at (0, 0). Its entity's world position is then rebuilt
  // as the level position plus px, giving 0 + 4 and 0 + 8.
  EXPECT_EQ(ldtk_int(doc->levels[0].level, "worldX", -5), 0);
  EXPECT_EQ(ldtk_int(entity, "__worldX", -5), 4);
  EXPECT_EQ(ldtk_int(entity, "__worldY", -5), 8);
}

// Adding a world turns multiple worlds on, copies the last world's sizes,
// and gives it one level at (0, 0); removing it takes its levels along.
TEST(LdtkDocProject, AddAndRemoveWorlds) {
  LdtkTestDoc doc(WORLD_DOC);
  ASSERT_NE(doc.doc, nullptr);
  // The new world takes index 1 after the root world and turns on multiple worlds.
  const int64_t index = Ldtk_Doc_AddWorld(doc.doc);
  EXPECT_EQ(index, 1);
  EXPECT_TRUE(doc->multiWorlds);
  ASSERT_EQ(doc->worlds.size(), 2u);
  const LdtkJson* world = doc->worlds[1].owner;
  EXPECT_EQ(ldtk_text(world, "identifier"), "World2");
  EXPECT_EQ(ldtk_int(world, "defaultLevelWidth", 0), 128);
  EXPECT_EQ(ldtk_int(world, "defaultLevelHeight", 0), 64);
  EXPECT_EQ(ldtk_text(world, "worldLayout"), "Free");
  ASSERT_EQ(doc->levels.size(), 3u);
  EXPECT_EQ(doc->levels[2].world, 1);
  EXPECT_EQ(ldtk_int(doc->levels[2].level, "worldX", -1), 0);
  EXPECT_EQ(LdtkJson_Arr(world, "levels").size(), 1u);
  // Removing world 0 takes levels A and B with it. The added world moves to index 0 with the same
  // owner node, and its level's world index is renumbered to match.
  EXPECT_TRUE(Ldtk_Doc_RemoveWorld(doc.doc, 0));
  ASSERT_EQ(doc->worlds.size(), 1u);
  EXPECT_EQ(doc->worlds[0].owner, world);
  ASSERT_EQ(doc->levels.size(), 1u);
  EXPECT_EQ(doc->levels[0].world, 0);
  EXPECT_EQ(doc.At({"worlds"})->items.size(), 1u);
  EXPECT_FALSE(Ldtk_Doc_RemoveWorld(doc.doc, 0));  // the last world stays
}
