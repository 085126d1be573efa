/*
 * Tests field-definition edits on a small project with one entity definition (uid 7). That
 * definition holds a Float field "speed" (uid 8), and one placed entity carries a value for it.
 * Each edit is checked against both the definition list and that entity's field instances, which
 * are expected to keep the same count and order. Conversions are checked on the rewritten
 * definition limits, the stored editor values and the instance's type text, and also on single
 * values through ldtk_convert_value.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/ldtk_doc/ldtk_doc.h"
#include "engine/ldtk_doc/ldtk_doc_field_defs.h"
#include "tests/engine/ldtk_doc/ldtk_doc_test_support.h"

namespace {

// Entity definition 7 with a Float field "speed" (uid 8, value 2.5) on one
// entity, and one level.
const char* FIELD_DEFS_PROJECT = R"({"nextUid": 100, "defs": {"levelFields": [],
  "entities": [{"identifier": "Mob", "uid": 7, "fieldDefs": [
    {"identifier": "speed", "__type": "Float", "uid": 8, "type": "F_Float", "isArray": false, "canBeNull": false,
     "min": 0.5, "max": 9.5, "defaultOverride": null}]}]},
  "levels": [{"identifier": "L", "uid": 10, "pxWid": 64, "pxHei": 64, "fieldInstances": [], "layerInstances": [
    {"__identifier": "E", "layerDefUid": 1, "entityInstances": [{"defUid": 7, "iid": "m", "fieldInstances": [
      {"__identifier": "speed", "__type": "Float", "__value": 2.5, "defUid": 8,
       "realEditorValues": [{"id": "V_Float", "params": [2.5]}]}]}]}]}]})";

// Looks up, on each call, the field instance list of the only entity, which sits in level 0's
// first layer.
const LdtkJson* Fields(const LdtkTestDoc& doc) {
  return LdtkJson_Get(LdtkJson_Arr(doc->levels[0].layers[0].instance, "entityInstances")[0], "fieldInstances");
}

TEST(LdtkDocFieldDefs, AddNamesAndInstances) {
  LdtkTestDoc doc(FIELD_DEFS_PROJECT);
  // The project's nextUid is 100, so the first added definition takes uid 100.
  EXPECT_EQ(Ldtk_Doc_AddFieldDef(doc.doc, 7, "F_Int", "int"), 100);
  // The same identifier again is not rejected; the new definition is stored as "int2", as checked
  // below.
  Ldtk_Doc_AddFieldDef(doc.doc, 7, "F_Int", "int");
  const int64_t tile = Ldtk_Doc_AddFieldDef(doc.doc, 7, "F_Tile", "tile");
  const LdtkJson* defs = LdtkJson_Get(doc.At({"defs", "entities"})->items[0], "fieldDefs");
  EXPECT_EQ(ldtk_text(defs->items[1], "identifier"), "int");
  EXPECT_EQ(ldtk_text(defs->items[2], "identifier"), "int2");
  // A new Int definition starts hidden and not nullable, while the F_Tile one at index 3 is
  // created nullable.
  EXPECT_EQ(ldtk_text(defs->items[1], "editorDisplayMode"), "Hidden");
  EXPECT_FALSE(ldtk_bool(defs->items[1], "canBeNull", true));
  EXPECT_TRUE(ldtk_bool(defs->items[3], "canBeNull", false));
  EXPECT_EQ(ldtk_int(defs->items[3], "uid", 0), tile);
  // Every key a new definition gets is counted, so adding or dropping a default key changes this
  // 35.
  EXPECT_EQ(defs->items[1]->keys.size(), 35u);
  // The entity gains one instance per added definition: the original speed plus three new ones
  // gives 4.
  EXPECT_EQ(Fields(doc)->items.size(), 4u);
  // Entity definition 99 does not exist, so nothing is added and -1 comes back.
  EXPECT_EQ(Ldtk_Doc_AddFieldDef(doc.doc, 99, "F_Int", "x"), -1);
  // Owner -1 adds to the level fields instead, so the only level gains one field instance.
  Ldtk_Doc_AddFieldDef(doc.doc, -1, "F_Bool", "flag");
  EXPECT_EQ(LdtkJson_Arr(doc->levels[0].level, "fieldInstances").size(), 1u);
}

TEST(LdtkDocFieldDefs, DuplicateMoveRenameRemove) {
  LdtkTestDoc doc(FIELD_DEFS_PROJECT);
  // The copy is inserted right after its source and named "speed2"; the entity's instance list
  // gets the matching instance at the same index.
  const int64_t copy = Ldtk_Doc_DuplicateFieldDef(doc.doc, 8);
  const LdtkJson* defs = LdtkJson_Get(doc.At({"defs", "entities"})->items[0], "fieldDefs");
  EXPECT_EQ(ldtk_text(defs->items[1], "identifier"), "speed2");
  EXPECT_EQ(ldtk_int(Fields(doc)->items[1], "defUid", 0), copy);
  // Duplicating "speed2" appends to the whole name, giving "speed22" at index 2. The order is now
  // speed, speed2, speed22.
  Ldtk_Doc_DuplicateFieldDef(doc.doc, copy);
  EXPECT_EQ(ldtk_text(defs->items[2], "identifier"), "speed22");
  // Moving uid 8 to index 1 gives speed2, speed, speed22, and the instance list is reordered the
  // same way.
  Ldtk_Doc_MoveFieldDef(doc.doc, 8, 1);
  EXPECT_EQ(ldtk_int(defs->items[1], "uid", 0), 8);
  EXPECT_EQ(ldtk_int(Fields(doc)->items[1], "defUid", 0), 8);
  // "speed2" is already taken, so the rename is refused.
  EXPECT_FALSE(Ldtk_Doc_RenameFieldDef(doc.doc, 8, "speed2"));
  // The space is stored as an underscore, and the instance's __identifier follows the new name.
  EXPECT_TRUE(Ldtk_Doc_RenameFieldDef(doc.doc, 8, "my Field"));
  EXPECT_EQ(ldtk_text(Fields(doc)->items[1], "__identifier"), "my_Field");
  // Of the three definitions one is removed, leaving two definitions and two instances.
  Ldtk_Doc_RemoveFieldDef(doc.doc, 8);
  EXPECT_EQ(defs->items.size(), 2u);
  EXPECT_EQ(Fields(doc)->items.size(), 2u);
}

TEST(LdtkDocFieldDefs, ConversionsRewriteValuesLimitsAndTypes) {
  // Each case is a conversion k from the Float field, the expected Int parameter text, and the
  // expected limits after rewriting 0.5 and 9.5.
  const struct {
    int64_t k;
    const char* value;
    int64_t min, max;
  } cases[] = {{8, "3", 1, 10}, {7, "2", 0, 9}};
  for (const auto& c : cases) {
    LdtkTestDoc doc(FIELD_DEFS_PROJECT);
    // Each case starts from a fresh document, so the second conversion never sees the first one's
    // result. Worked: with k 8, 2.5 becomes 3 and the limits become 1 and 10; with k 7 they become
    // 2, 0 and 9.
    ASSERT_TRUE(Ldtk_Doc_ConvertFieldDef(doc.doc, 8, c.k));
    const LdtkJson* def = LdtkJson_Arr(doc.At({"defs", "entities"})->items[0], "fieldDefs")[0];
    EXPECT_EQ(ldtk_int(def, "min", -1), c.min);
    EXPECT_EQ(ldtk_int(def, "max", -1), c.max);
    EXPECT_EQ(Ldtk_Minified(LdtkJson_Get(Fields(doc)->items[0], "realEditorValues")),
              std::string(R"([{"id":"V_Int","params":[)") + c.value + "]}]");
    EXPECT_EQ(ldtk_text(Fields(doc)->items[0], "__type"), "Int");
    // Once converted the field is Int, so a Float-only conversion is refused.
    EXPECT_FALSE(Ldtk_Doc_ConvertFieldDef(doc.doc, 8, 7));  // no longer a Float
  }
  LdtkTestDoc doc(FIELD_DEFS_PROJECT);
  // A single Float definition offers exactly three targets: 0, 7 and 8.
  EXPECT_EQ(Ldtk_Doc_FieldConversions(LdtkJson_Arr(doc.At({"defs", "entities"})->items[0], "fieldDefs")[0]),
            (std::vector<int64_t>{0, 7, 8}));
  // Target 0 wraps the single value into an array: the type text gains Array<> and 2.5 becomes
  // [2.5].
  ASSERT_TRUE(Ldtk_Doc_ConvertFieldDef(doc.doc, 8, 0));
  EXPECT_EQ(ldtk_text(Fields(doc)->items[0], "__type"), "Array<Float>");
  EXPECT_EQ(Ldtk_Minified(LdtkJson_Get(Fields(doc)->items[0], "__value")), "[2.5]");
  LdtkTestArena arena;
  LdtkJson* text = arena.Parse(R"({"id": "V_String", "params": ["a\nb"]})");
  // Converting a V_String with target 2 turns the newline into a space.
  EXPECT_EQ(Ldtk_Minified(ldtk_convert_value(text, 2, arena.get())), R"({"id":"V_String","params":["a b"]})");
  LdtkJson* none = arena.Parse(R"({"id": "V_Null"})");
  // V_Null comes back as the same object, unchanged.
  EXPECT_EQ(ldtk_convert_value(none, 8, arena.get()), none);
  // A null value gives null, with nothing allocated.
  EXPECT_EQ(ldtk_convert_value(nullptr, 8, arena.get()), nullptr);
}

}  // namespace
