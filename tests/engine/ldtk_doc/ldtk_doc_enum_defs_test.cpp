/*
 * Checks edits to enum definitions and how they follow every use: new enums and values, renaming a
 * value, removing values and whole enums, pasting, and refreshing type names. ENUM_DEFS_PROJECT
 * ties enum 5 to the value and default of level field 8, tileset 3's tags and layer 1's biome
 * requirements. Each edit can then be checked in all of those places at once.
 */
#include <gtest/gtest.h>

#include "engine/ldtk_doc/ldtk_doc.h"
#include "engine/ldtk_doc/ldtk_doc_enums.h"
#include "engine/ldtk_doc/ldtk_doc_fields.h"
#include "tests/engine/ldtk_doc/ldtk_doc_test_support.h"

namespace {

// Enum 5 "Item" (Sword, Bow) used by the level field 8 (default Bow) with
// value Sword, by tileset tags and by a layer's biome requirements; an
// external enum 6 "Extern".
const char* ENUM_DEFS_PROJECT = R"J({"nextUid": 100, "defs": {
  "enums": [{"identifier": "Item", "uid": 5, "values": [{"id": "Sword", "tileRect": null, "color": 14985842},
                                                        {"id": "Bow", "tileRect": null, "color": 0}],
             "iconTilesetUid": null, "externalRelPath": null, "externalFileChecksum": null, "tags": []}],
  "externalEnums": [{"identifier": "Enum", "uid": 6, "values": [], "externalRelPath": "e.txt"}],
  "levelFields": [{"identifier": "item", "__type": "LocalEnum.Item", "uid": 8, "type": "F_Enum(5)", "isArray": false,
                   "canBeNull": true, "defaultOverride": {"id": "V_String", "params": ["Bow"]}}],
  "tilesets": [{"identifier": "T", "uid": 3, "tagsSourceEnumUid": 5,
                "enumTags": [{"enumValueId": "Sword", "tileIds": [1]}, {"enumValueId": "Bow", "tileIds": [2]}]}],
  "layers": [{"identifier": "G", "type": "IntGrid", "uid": 1, "biomeFieldUid": 8,
              "autoRuleGroups": [{"uid": 2, "requiredBiomeValues": ["Sword", "Bow"]}]}]},
  "levels": [{"identifier": "L", "uid": 10, "pxWid": 16, "pxHei": 16, "layerInstances": [], "fieldInstances": [
    {"__identifier": "item", "__type": "LocalEnum.Item", "__value": "Sword", "__tile": null, "defUid": 8,
     "realEditorValues": [{"id": "V_String", "params": ["Sword"]}]}]}]})J";

TEST(LdtkDocEnumDefs, NewEnumsAreUniqueAmongExternalOnesToo) {
  LdtkTestDoc doc(ENUM_DEFS_PROJECT);
  const int64_t uid = Ldtk_Doc_AddEnum(doc.doc);
  // Enum is taken by external enum 6, so the new enum is numbered Enum2.
  EXPECT_EQ(ldtk_text(Ldtk_Doc_EnumDef(doc.doc, uid), "identifier"), "Enum2");
  // The value "a b" is stored as A_b, and a second add of the same name is refused.
  EXPECT_TRUE(Ldtk_Doc_AddEnumValue(doc.doc, uid, "a b"));
  EXPECT_FALSE(Ldtk_Doc_AddEnumValue(doc.doc, uid, "a b"));
  EXPECT_TRUE(Ldtk_Doc_AddEnumValue(doc.doc, uid, "c"));
  EXPECT_EQ(Ldtk_Minified(LdtkJson_Get(Ldtk_Doc_EnumDef(doc.doc, uid), "values")),
            R"([{"id":"A_b","tileRect":null,"color":14984818},{"id":"C","tileRect":null,"color":12087120}])");
}

TEST(LdtkDocEnumDefs, RenamingAValueFollowsEveryUse) {
  LdtkTestDoc doc(ENUM_DEFS_PROJECT);
  // Only the level field's value counts as a use. Bow appears as the default, a tileset tag and a
  // biome value, yet reads as unused.
  EXPECT_TRUE(Ldtk_Doc_EnumValueUsed(doc.doc, 5, "Sword"));
  EXPECT_FALSE(Ldtk_Doc_EnumValueUsed(doc.doc, 5, "Bow"));
  Ldtk_Doc_RenameEnumValue(doc.doc, 5, "Sword", "Bow");  // taken: numbered on
  const LdtkJson* field = LdtkJson_Arr(doc->levels[0].level, "fieldInstances")[0];
  // The rename reaches the field's realEditorValues and __value, the tileset's enumTags and the
  // first biome value. The existing Bow is left untouched.
  EXPECT_EQ(Ldtk_Minified(LdtkJson_Get(field, "realEditorValues")), R"([{"id":"V_String","params":["Bow2"]}])");
  EXPECT_EQ(ldtk_text(field, "__value"), "Bow2");
  EXPECT_EQ(ldtk_text(LdtkJson_Arr(doc.At({"defs", "tilesets"})->items[0], "enumTags")[0], "enumValueId"), "Bow2");
  EXPECT_EQ(Ldtk_Minified(LdtkJson_Get(LdtkJson_Arr(doc.At({"defs", "layers"})->items[0], "autoRuleGroups")[0],
                                       "requiredBiomeValues")),
            R"(["Bow2","Bow"])");
  // Removing Bow clears the default that named it.
  Ldtk_Doc_RemoveEnumValue(doc.doc, 5, "Bow");
  EXPECT_EQ(LdtkJson_Get(doc.At({"defs", "levelFields"})->items[0], "defaultOverride")->kind, LdtkJson_Kind::Null);
  // Removing Bow2 turns the instance value into V_Null. The tags of both removed values are now
  // gone.
  Ldtk_Doc_RemoveEnumValue(doc.doc, 5, "Bow2");
  EXPECT_EQ(Ldtk_Minified(LdtkJson_Get(field, "realEditorValues")), R"([{"id":"V_Null"}])");
  EXPECT_EQ(LdtkJson_Arr(doc.At({"defs", "tilesets"})->items[0], "enumTags").size(), 0u);
}

// Renamed values are written where they stand; the instances then read as a
// full rebuild of each writes them, for single and array fields, with icon
// tiles kept and values of other names untouched.
TEST(LdtkDocEnumDefs, RenamedValuesMatchARebuiltInstance) {
  const char* project = R"J({"nextUid": 100, "defs": {
    "enums": [{"identifier": "Item", "uid": 5, "iconTilesetUid": 3, "values": [
      {"id": "Sword", "tileRect": {"tilesetUid": 3, "x": 16, "y": 0, "w": 16, "h": 16}, "color": 0},
      {"id": "Bow", "tileRect": null, "color": 0}]}],
    "levelFields": [
      {"identifier": "one", "__type": "LocalEnum.Item", "uid": 8, "type": "F_Enum(5)", "isArray": false,
       "canBeNull": true, "editorDisplayMode": "EntityTile"},
      {"identifier": "many", "__type": "Array<LocalEnum.Item>", "uid": 9, "type": "F_Enum(5)", "isArray": true,
       "canBeNull": true}],
    "tilesets": [{"identifier": "T", "uid": 3, "tileGridSize": 16, "pxWid": 64, "pxHei": 16}], "layers": []},
    "levels": [{"identifier": "L", "uid": 10, "pxWid": 16, "pxHei": 16, "layerInstances": [], "fieldInstances": [
      {"__identifier": "one", "__type": "LocalEnum.Item", "__value": "Sword", "__tile": null, "defUid": 8,
       "realEditorValues": [{"id": "V_String", "params": ["Sword"]}]},
      {"__identifier": "many", "__type": "Array<LocalEnum.Item>", "__value": ["Bow", "Sword", null], "__tile": null,
       "defUid": 9, "realEditorValues": [{"id": "V_String", "params": ["Bow"]},
                                         {"id": "V_String", "params": ["Sword"]}, {"id": "V_Null"}]}]}]})J";
  LdtkTestDoc doc(project);
  // Rebuilding first puts the instances in rebuilt form, so the later comparison tests only what
  // the rename wrote.
  for (LdtkJson* field : LdtkJson_Arr(doc->levels[0].level, "fieldInstances")) Ldtk_Doc_FieldRebuild(doc.doc, field);
  Ldtk_Doc_RenameEnumValue(doc.doc, 5, "Sword", "Blade");
  const std::string renamed = Ldtk_Minified(LdtkJson_Get(doc->levels[0].level, "fieldInstances"));
  // Only Sword changes, in the array as well as in the single field; Bow and the null stay in
  // place.
  EXPECT_NE(renamed.find(R"("__value":["Bow","Blade",null])"), std::string::npos) << renamed;
  EXPECT_NE(renamed.find(R"("__value":"Blade")"), std::string::npos) << renamed;
  for (LdtkJson* field : LdtkJson_Arr(doc->levels[0].level, "fieldInstances")) Ldtk_Doc_FieldRebuild(doc.doc, field);
  // A second rebuild changes nothing, so the rename wrote exactly what a rebuild writes.
  EXPECT_EQ(renamed, Ldtk_Minified(LdtkJson_Get(doc->levels[0].level, "fieldInstances")));
}

TEST(LdtkDocEnumDefs, PasteTypesAndRemove) {
  LdtkTestDoc doc(ENUM_DEFS_PROJECT);
  // External enum 6 is pasted as a new local enum. Its identifier Enum is taken, so it becomes
  // Enum2, and externalRelPath is cleared.
  const int64_t pasted = Ldtk_Doc_PasteEnum(
      doc.doc, LdtkJson_ToString(Ldtk_Doc_EnumDef(doc.doc, 6), LdtkJson_Style::Minified), -1);
  const LdtkJson* copy = Ldtk_Doc_EnumDef(doc.doc, pasted);
  EXPECT_EQ(ldtk_text(copy, "identifier"), "Enum2");
  EXPECT_EQ(LdtkJson_Get(copy, "externalRelPath")->kind, LdtkJson_Kind::Null);
  // Text that is not an enum object pastes nothing and gives -1.
  EXPECT_EQ(Ldtk_Doc_PasteEnum(doc.doc, "[]", -1), -1);
  LdtkJson_SetStr(Ldtk_Doc_EnumDef(doc.doc, 5), "identifier", "Gear", doc.allocator());
  // Renaming the enum in its JSON does not touch the instances. ldtk_enum_types_changed rewrites
  // their __type.
  ldtk_enum_types_changed(doc.doc, 5);
  EXPECT_EQ(ldtk_text(LdtkJson_Arr(doc->levels[0].level, "fieldInstances")[0], "__type"), "LocalEnum.Gear");
  // Removing the enum also removes the level field defined with it and that field's instance. It
  // clears the layer's biome field and the tileset's tag source.
  Ldtk_Doc_RemoveEnum(doc.doc, 5);
  EXPECT_EQ(doc.At({"defs", "levelFields"})->items.size(), 0u);
  EXPECT_EQ(LdtkJson_Arr(doc->levels[0].level, "fieldInstances").size(), 0u);
  EXPECT_EQ(LdtkJson_Get(doc.At({"defs", "layers"})->items[0], "biomeFieldUid")->kind, LdtkJson_Kind::Null);
  EXPECT_EQ(LdtkJson_Get(doc.At({"defs", "tilesets"})->items[0], "tagsSourceEnumUid")->kind, LdtkJson_Kind::Null);
}

}  // namespace
