#include <gtest/gtest.h>

#include <string>

#include "engine/ldtk_doc/ldtk_doc.h"
#include "engine/ldtk_doc/ldtk_doc_project.h"
#include "tests/engine/ldtk_doc/ldtk_doc_test_support.h"

namespace {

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
  LdtkTestDoc none(R"({"flags": null, "x": 1})");
  Ldtk_Doc_SetFlag(none.doc, "A", false);
  EXPECT_EQ(Ldtk_Minified(none->root), R"({"flags":[],"x":1,"levels":[]})");
  EXPECT_FALSE(none->modified);
}

TEST(LdtkDocProject, MultiWorldsMovesSettingsAndLevelsIntoOneWorldAndBack) {
  LdtkTestDoc doc(R"({"dummyWorldIid": "d-1", "worldLayout": "Free", "defaultLevelWidth": 256, "worldGridWidth": 64,
      "worldGridHeight": null, "levels": [{"identifier": "L0"}], "worlds": []})");
  const LdtkJson* levels = doc->worlds[0].levels;
  Ldtk_Doc_SetMultiWorlds(doc.doc, true);
  EXPECT_TRUE(doc->multiWorlds);
  EXPECT_TRUE(doc->modified);
  EXPECT_TRUE(doc->levels[0].dirty);
  EXPECT_EQ(Ldtk_Minified(doc->root),
            R"({"dummyWorldIid":"d-1","worldLayout":null,"defaultLevelWidth":null,"worldGridWidth":null,"worldGridHeight":null,)"
            R"("levels":[],"worlds":[{"iid":"d-1","identifier":"World","defaultLevelWidth":256,"defaultLevelHeight":null,)"
            R"("worldGridWidth":64,"worldGridHeight":null,"worldLayout":"Free","levels":[{"identifier":"L0"}]}],)"
            R"("defaultLevelHeight":null,"flags":["MultiWorlds"],"toc":[]})");
  EXPECT_EQ(LdtkJson_Get(doc.At({"worlds"})->items[0], "levels"), levels);
  EXPECT_EQ(doc->worlds[0].owner, doc.At({"worlds"})->items[0]);
  Ldtk_Doc_SetMultiWorlds(doc.doc, true);  // already on: only the flag
  EXPECT_EQ(LdtkJson_Arr(doc->root, "flags").size(), 1u);
  LdtkJson_SetStr(doc.At({"worlds"})->items[0], "iid", "w-2", doc.allocator());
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

TEST(LdtkDocProject, MultilinesFlagRetypesTextFieldsAndTheirInstances) {
  const std::string project = R"({"defs": {"levelFields": [{"uid": 1, "type": "F_Text", "isArray": true},
                                                          {"uid": 2, "type": "F_Int"}],
      "entities": [{"fieldDefs": [{"uid": 3, "type": "F_Text"}]}]},
      "levels": [{"fieldInstances": [{"defUid": 1, "__type": "Array<String>"}, {"defUid": 2, "__type": "Int"}],
                  "layerInstances": [{"entityInstances": [{"fieldInstances": [{"defUid": 3, "__type": "String"}]}]}]}]})";
  LdtkTestDoc doc(project);
  Ldtk_Doc_SetProjectFlag(doc.doc, "UseMultilinesType", true);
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
  EXPECT_EQ(ldtk_text(LdtkJson_Arr(entity, "fieldInstances")[0], "__type"), "String");
}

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
  EXPECT_EQ(Ldtk_Doc_UniqueWorldName(doc.doc, "World", -1, doc.allocator()), "World3");
  EXPECT_EQ(Ldtk_Doc_UniqueWorldName(doc.doc, "World", 0, doc.allocator()), "World");
  EXPECT_EQ(Ldtk_Doc_UniqueWorldName(doc.doc, "!", -1, doc.allocator()), "Unnamed");
  EXPECT_FALSE(ldtk_world_name_used(doc.doc, "Other", -1));
  LdtkJson* world = doc->worlds[1].owner;
  LdtkJson_SetInt(world, "worldGridWidth", 16, doc.allocator());
  const LdtkJson* node = LdtkJson_Get(world, "worldGridWidth");
  Ldtk_Doc_SetWorldInt(doc.doc, 1, "worldGridWidth", 16);
  EXPECT_EQ(LdtkJson_Get(world, "worldGridWidth"), node);
  EXPECT_TRUE(doc->modified);
  Ldtk_Doc_SetWorldInt(doc.doc, 1, "worldGridWidth", 32);
  EXPECT_EQ(ldtk_int(world, "worldGridWidth", 0), 32);
  Ldtk_Doc_SetWorldInt(doc.doc, 9, "worldGridWidth", 32);  // ignored
  const LdtkJson* instance = doc->levels[0].layers[0].instance;
  const LdtkJson* visible = LdtkJson_Get(instance, "visible");
  Ldtk_Doc_SetLayerVisible(doc.doc, 0, 0, true);
  EXPECT_EQ(LdtkJson_Get(instance, "visible"), visible);
  EXPECT_TRUE(doc->levels[0].dirty);
  Ldtk_Doc_SetLayerVisible(doc.doc, 0, 0, false);
  EXPECT_FALSE(ldtk_bool(instance, "visible", true));
}

}  // namespace
