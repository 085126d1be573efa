/*
 * Checks how field instances of a project document are created, edited and exported. Each test
 * parses FIELD_PROJECT into a fresh LdtkTestDoc, makes or looks up a field instance, and edits its
 * realEditorValues through the Ldtk_Doc_* setters. It then compares minified JSON, mostly the
 * computed "__value". Field builds an instance from a definition uid and Value reads its export,
 * so the tests rely on Ldtk_Doc_NewFieldInstance and Ldtk_Doc_FieldRebuild to keep "__value" in
 * step with realEditorValues. Later tests cover tile display, symmetric entity references, and
 * refreshing every instance of one definition, which also touches the document's modified and
 * per-level dirty flags.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/ldtk_doc/ldtk_doc.h"
#include "engine/ldtk_doc/ldtk_doc_entities.h"
#include "engine/ldtk_doc/ldtk_doc_fields.h"
#include "engine/ldtk_doc/ldtk_field_values.h"
#include "tests/engine/ldtk_doc/ldtk_doc_test_support.h"

namespace {

// Entity definition 10 with fields: 1 Int (min 5), 2 Int array of at most 2,
// 3 String, 4 Point, 5 Tile of tileset 7 shown as the entity's tile, 6
// symmetric EntityRef, 7 symmetric EntityRef array, 8 nullable Color; level
// field 9 (Int). Entities a, b, c each hold fields 6 and 7.
const char* FIELD_PROJECT = R"j({"dummyWorldIid": "w0", "defs": {
    "layers": [{"uid": 1, "type": "Entities", "gridSize": 16}],
    "entities": [{"uid": 10, "identifier": "Thing", "fieldDefs": [
      {"uid": 1, "identifier": "hp", "__type": "Int", "type": "F_Int", "min": 5},
      {"uid": 2, "identifier": "list", "__type": "Array<Int>", "type": "F_Int", "isArray": true, "arrayMaxLength": 2},
      {"uid": 3, "identifier": "name", "type": "F_String"},
      {"uid": 4, "identifier": "spot", "type": "F_Point"},
      {"uid": 5, "identifier": "icon", "type": "F_Tile", "tilesetUid": 7, "editorDisplayMode": "EntityTile"},
      {"uid": 6, "identifier": "pal", "type": "F_EntityRef", "symmetricalRef": true},
      {"uid": 7, "identifier": "pals", "type": "F_EntityRef", "isArray": true, "symmetricalRef": true},
      {"uid": 8, "identifier": "tint", "type": "F_Color", "canBeNull": true}]}],
    "levelFields": [{"uid": 9, "identifier": "depth", "type": "F_Int"}]},
  "levels": [{"iid": "lv", "fieldInstances": [{"defUid": 9, "realEditorValues": [{"id": "V_Int", "params": [4]}], "__value": 0}],
    "layerInstances": [{"iid": "ly", "layerDefUid": 1, "entityInstances": [
      {"iid": "a", "defUid": 10, "px": [0, 0], "fieldInstances": [{"defUid": 6, "realEditorValues": []}, {"defUid": 7, "realEditorValues": []}]},
      {"iid": "b", "defUid": 10, "px": [0, 0], "fieldInstances": [{"defUid": 6, "realEditorValues": []}, {"defUid": 7, "realEditorValues": []}]},
      {"iid": "c", "defUid": 10, "px": [0, 0], "fieldInstances": [{"defUid": 6, "realEditorValues": []}, {"defUid": 7, "realEditorValues": []}]}]}]}]})j";

// Looks up the definition by uid and builds a new instance with the test document's allocator, so
// the result lives as long as that document.
LdtkJson* Field(const LdtkTestDoc& doc, int64_t uid) {
  return Ldtk_Doc_NewFieldInstance(doc.doc, Ldtk_Doc_FieldDef(doc.doc, uid), doc.allocator());
}

// Minifies only the "__value" key, so a test can compare the exported value without the other
// keys.
std::string Value(const LdtkJson* field) { return Ldtk_Minified(LdtkJson_Get(field, "__value")); }

TEST(LdtkDocFields, NewInstancesHaveLdtkKeysAndFirstValues) {
  LdtkTestDoc doc(FIELD_PROJECT);
  // A new Int instance takes the definition's min of 5 as its first value, has an empty
  // realEditorValues, and keeps its keys in the order shown.
  EXPECT_EQ(Ldtk_Minified(Field(doc, 1)),
            R"j({"__identifier":"hp","__type":"Int","__value":5,"__tile":null,"defUid":1,"realEditorValues":[]})j");
  EXPECT_EQ(Value(Field(doc, 2)), "[]");
  EXPECT_EQ(Value(Field(doc, 3)), R"j("")j");
  EXPECT_EQ(Value(Field(doc, 4)), "null");
  EXPECT_EQ(Value(Field(doc, 8)), R"j("#000000")j");  // a rebuild makes it null
  // The nullable Color first exports black, but a rebuild recomputes "__value" from the empty
  // realEditorValues and gives null.
  LdtkJson* tint = Field(doc, 8);
  Ldtk_Doc_FieldRebuild(doc.doc, tint);
  EXPECT_EQ(Value(tint), "null");
}

TEST(LdtkDocFields, ArraysGrowToTheirLimitAndPadToTheIndex) {
  LdtkTestDoc doc(FIELD_PROJECT);
  LdtkJson* list = Field(doc, 2);
  // FieldArrayAdd returns the index of the new slot; the slot is stored as null in
  // realEditorValues while the export shows the Int default 0.
  EXPECT_EQ(Ldtk_Doc_FieldArrayAdd(doc.doc, list), 0);
  EXPECT_EQ(Ldtk_Minified(LdtkJson_Get(list, "realEditorValues")), "[null]");
  EXPECT_EQ(Value(list), "[0]");
  EXPECT_EQ(Ldtk_Doc_FieldArrayAdd(doc.doc, list), 1);
  const std::string full = Ldtk_Minified(list);
  // A third add would pass arrayMaxLength 2, so it returns -1 and the instance's minified text
  // stays exactly as it was.
  EXPECT_EQ(Ldtk_Doc_FieldArrayAdd(doc.doc, list), -1);
  EXPECT_EQ(Ldtk_Minified(list), full);
  EXPECT_EQ(Ldtk_Doc_FieldArrayAdd(doc.doc, Field(doc, 1)), -1);  // not an array
  LdtkJson* padded = Field(doc, 2);
  // Setting index 3 of an empty array pads indices 0 to 2 with null editor values, which export as
  // 0.
  EXPECT_TRUE(Ldtk_Doc_SetFieldRaw(doc.doc, padded, 3, "7", false));
  EXPECT_EQ(Ldtk_Minified(LdtkJson_Get(padded, "realEditorValues")), R"j([null,null,null,{"id":"V_Int","params":[7]}])j");
  EXPECT_EQ(Value(padded), "[0,0,0,7]");
}

TEST(LdtkDocFields, SetValuesExportByKind) {
  // Each case gives the definition uid, the raw text, whether SetFieldRaw accepts it, and the
  // exported value afterwards. For example, Int "7.6" rounds to 8 and Point "3,4" becomes cx 3, cy
  // 4. An EntityRef to the unknown iid "nobody" keeps "?" for layer, level and world, while "b"
  // resolves to layer ly, level lv and world w0.
  struct Case {
    int64_t uid;
    const char* text;
    bool accepted;
    const char* value;
  } cases[] = {
      {1, "", false, "5"},           // a non-nullable Int cannot be emptied
      {1, "x", false, "5"},
      {1, "7.6", true, "8"},
      {3, "", true, R"j("")j"},
      {4, "", true, "null"},
      {4, "3,4", true, R"j({"cx":3,"cy":4})j"},
      {5, "16,32,16,16", true, R"j({"tilesetUid":7,"x":16,"y":32,"w":16,"h":16})j"},
      {6, "nobody", true, R"j({"entityIid":"nobody","layerIid":"?","levelIid":"?","worldIid":"?"})j"},
      {6, "b", true, R"j({"entityIid":"b","layerIid":"ly","levelIid":"lv","worldIid":"w0"})j"},
      {8, "#00ff00", true, R"j("#00FF00")j"},
  };
  // Each case gets its own document so that modified reflects only the one call; the rebuild puts
  // "__value" into its computed state first.
  for (const Case& c : cases) {
    LdtkTestDoc doc(FIELD_PROJECT);
    LdtkJson* field = Field(doc, c.uid);
    Ldtk_Doc_FieldRebuild(doc.doc, field);
    // With the last argument false the text is taken as given; a rejected text must leave both the
    // value and the modified flag untouched.
    EXPECT_EQ(Ldtk_Doc_SetFieldRaw(doc.doc, field, 0, c.text, false), c.accepted) << c.uid << c.text;
    EXPECT_EQ(Value(field), c.value) << c.uid << c.text;
    EXPECT_EQ(doc->modified, c.accepted);
  }
  LdtkTestDoc doc(FIELD_PROJECT);
  LdtkJson* point = Field(doc, 4);
  // Emptying a nullable Point stores an explicit V_Null editor value rather than an empty list.
  Ldtk_Doc_SetFieldRaw(doc.doc, point, 0, "", false);
  EXPECT_EQ(Ldtk_Minified(LdtkJson_Get(point, "realEditorValues")), R"j([{"id":"V_Null"}])j");
  // hp is set to 9 and then reset; with the flag true, the empty text restores the min of 5
  // instead of being rejected as in the first table case.
  LdtkJson* hp = Field(doc, 1);
  Ldtk_Doc_SetFieldRaw(doc.doc, hp, 0, "9", false);
  Ldtk_Doc_SetFieldRaw(doc.doc, hp, 0, "", true);  // back to the default
  EXPECT_EQ(Value(hp), "5");
}

TEST(LdtkDocFields, TileFieldsGiveTheEntityTileOnlyInEntityTileMode) {
  LdtkTestDoc doc(FIELD_PROJECT);
  // Field 5 is a Tile field whose definition uses EntityTile display mode, so its instance exports
  // the chosen rectangle as "__tile" with the definition's tilesetUid 7.
  LdtkJson* icon = Field(doc, 5);
  Ldtk_Doc_SetFieldRaw(doc.doc, icon, 0, "0,0,8,8", false);
  EXPECT_EQ(Ldtk_Minified(LdtkJson_Get(icon, "__tile")), R"j({"tilesetUid":7,"x":0,"y":0,"w":8,"h":8})j");
  // Editing the definition does not change the instance by itself; the rebuild re-reads
  // editorDisplayMode and sets "__tile" to null.
  LdtkJson_SetStr(Ldtk_Doc_FieldDef(doc.doc, 5), "editorDisplayMode", "ValueOnly", doc.allocator());
  Ldtk_Doc_FieldRebuild(doc.doc, icon);
  EXPECT_EQ(Ldtk_Minified(LdtkJson_Get(icon, "__tile")), "null");
}

TEST(LdtkDocFields, SymmetricReferencesFollowTheTarget) {
  LdtkTestDoc doc(FIELD_PROJECT);
  // Ldtk_TestEntity picks entities a, b and c by their order in the single layer.
  LdtkJson *a = Ldtk_TestEntity(doc, 0), *b = Ldtk_TestEntity(doc, 1), *c = Ldtk_TestEntity(doc, 2);
  // Reads the display text of one slot of an entity's field, looked up by definition uid, giving
  // "null" for an empty slot.
  auto text = [&](LdtkJson* entity, int64_t uid, int64_t i) {
    const Ldtk_FieldText t = Ldtk_Doc_FieldText(doc.doc, ldtk_field_of(entity, uid), i);
    return t.null ? std::string("null") : std::string(t.text);
  };
  // Pointing a's single reference at b writes the back-reference "a" into b's field 6; retargeting
  // it to c then clears b and sets c.
  Ldtk_Doc_SetFieldRef(doc.doc, ldtk_field_of(a, 6), 0, a, "b");
  EXPECT_EQ(text(b, 6, 0), "a");
  Ldtk_Doc_SetFieldRef(doc.doc, ldtk_field_of(a, 6), 0, a, "c");
  EXPECT_EQ(text(b, 6, 0), "null");
  EXPECT_EQ(text(c, 6, 0), "a");
  // Arrays append the back-reference once.
  Ldtk_Doc_SetFieldRef(doc.doc, ldtk_field_of(a, 7), 0, a, "b");
  // Setting slot 1 to the same target b leaves one back-reference in b's array, not two.
  Ldtk_Doc_SetFieldRef(doc.doc, ldtk_field_of(a, 7), 1, a, "b");
  EXPECT_EQ(Ldtk_Minified(LdtkJson_Get(ldtk_field_of(b, 7), "realEditorValues")), R"j([{"id":"V_String","params":["a"]}])j");
  // b's back-reference is removed only once both of a's slots point to c, and c still holds a
  // single entry.
  Ldtk_Doc_SetFieldRef(doc.doc, ldtk_field_of(a, 7), 1, a, "c");
  Ldtk_Doc_SetFieldRef(doc.doc, ldtk_field_of(a, 7), 0, a, "c");
  EXPECT_EQ(Ldtk_Minified(LdtkJson_Get(ldtk_field_of(b, 7), "realEditorValues")), "[]");
  EXPECT_EQ(Ldtk_Doc_FieldArrayLen(doc.doc, ldtk_field_of(c, 7)), 1);
}

TEST(LdtkDocFields, RefreshRebuildsOnlyTheDefinitionsInstances) {
  LdtkTestDoc doc(FIELD_PROJECT);
  LdtkJson* a = Ldtk_TestEntity(doc, 0);
  // Keeps the pointer to field 7's export so the test can show later that refreshing definition 6
  // leaves field 7 alone.
  const LdtkJson* other = LdtkJson_Get(ldtk_field_of(a, 7), "__value");
  // Refreshing level field 9 replaces the stored __value 0 with 4 from realEditorValues, yet
  // leaves the level's dirty flag unset.
  Ldtk_Doc_RefreshFieldInstances(doc.doc, 9);
  EXPECT_EQ(Value(ldtk_field_of(doc->levels[0].level, 9)), "4");
  EXPECT_FALSE(doc->levels[0].dirty);
  // Refreshing entity field 6 rebuilds only that instance, gives the entity a "__smartColor", and
  // marks the level dirty without setting modified.
  Ldtk_Doc_RefreshFieldInstances(doc.doc, 6);
  EXPECT_EQ(Value(ldtk_field_of(a, 6)), "null");
  EXPECT_EQ(LdtkJson_Get(ldtk_field_of(a, 7), "__value"), other);
  EXPECT_TRUE(LdtkJson_Get(a, "__smartColor"));
  EXPECT_TRUE(doc->levels[0].dirty);
  EXPECT_FALSE(doc->modified);
}

}  // namespace
