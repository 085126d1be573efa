// Enum and field definition edits through the index of field instances give
// the same files, undo and redo as the full walk with every value stored and
// rebuilt in general, also after the lists the index saw have changed.

#include <functional>
#include <string>
#include <vector>

#include "engine/ldtk_doc/ldtk_doc_entity_defs.h"
#include "engine/ldtk_doc/ldtk_doc_enums.h"
#include "engine/ldtk_doc/ldtk_doc_field_defs.h"
#include "engine/ldtk_doc/ldtk_doc_field_index.h"
#include "engine/ldtk_doc/ldtk_doc_fields.h"
#include "engine/ldtk_doc/ldtk_doc_save.h"
#include "engine/ldtk_doc/ldtk_doc_settings.h"
#include "engine/ldtk_doc/ldtk_doc_undo.h"
#include "engine/ldtk_doc/ldtk_field_values.h"
#include "tests/engine/ldtk_doc/ldtk_doc_test_support.h"

namespace {

// Enum Kind (3) in entity fields (single, array, smart colour and tile),
// level fields, defaults, tileset tags and biome values; number, text, bool
// and path fields with plain, null, V_Null, missing and unusual entries.
constexpr std::string_view FIELD_INDEX_PROJECT = R"J({"jsonVersion": "1.5.3", "nextUid": 100, "defs": {
  "layers": [{"__type": "Entities", "identifier": "E", "type": "Entities", "uid": 1, "gridSize": 16},
    {"__type": "IntGrid", "identifier": "Ground", "type": "IntGrid", "uid": 2, "gridSize": 16, "biomeFieldUid": 20,
     "autoRuleGroups": [{"uid": 50, "name": "g", "rules": [], "requiredBiomeValues": ["A", "C", "B"]}]}],
  "tilesets": [{"identifier": "T", "uid": 40, "relPath": null, "pxWid": 64, "pxHei": 64, "tileGridSize": 16,
    "tagsSourceEnumUid": 3, "enumTags": [{"enumValueId": "A", "tileIds": [1]}, {"enumValueId": "B", "tileIds": [2]}]}],
  "enums": [{"identifier": "Kind", "uid": 3, "iconTilesetUid": 40, "values": [
      {"id": "A", "tileRect": {"tilesetUid": 40, "x": 0, "y": 0, "w": 16, "h": 16}, "color": 16711680},
      {"id": "B", "tileRect": null, "color": 65280}, {"id": "C", "tileRect": null, "color": 255}],
    "externalRelPath": null, "externalFileChecksum": null, "tags": []}],
  "externalEnums": [],
  "levelFields": [
    {"identifier": "lk", "__type": "LocalEnum.Kind", "uid": 20, "type": "F_Enum(3)", "isArray": false, "canBeNull": true,
     "defaultOverride": {"id": "V_String", "params": ["B"]}},
    {"identifier": "lint", "__type": "Int", "uid": 21, "type": "F_Int", "isArray": false, "canBeNull": false,
     "defaultOverride": {"id": "V_Int", "params": [3]}, "min": null, "max": null}],
  "entities": [{"identifier": "Mob", "uid": 7, "width": 16, "height": 16, "color": "#BE4A2F", "tileRect": null,
    "pivotX": 0, "pivotY": 0, "maxCount": 0, "limitScope": "PerLevel", "limitBehavior": "MoveLastOne", "tags": [],
    "fieldDefs": [
    {"identifier": "hp", "__type": "Float", "uid": 8, "type": "F_Float", "isArray": false, "canBeNull": false,
     "defaultOverride": {"id": "V_Float", "params": [1.5]}, "min": 0.5, "max": 9.5},
    {"identifier": "kind", "__type": "LocalEnum.Kind", "uid": 9, "type": "F_Enum(3)", "isArray": false, "canBeNull": true,
     "defaultOverride": {"id": "V_String", "params": ["A"]}},
    {"identifier": "kinds", "__type": "Array<LocalEnum.Kind>", "uid": 10, "type": "F_Enum(3)", "isArray": true,
     "canBeNull": false, "defaultOverride": null},
    {"identifier": "n", "__type": "Int", "uid": 11, "type": "F_Int", "isArray": false, "canBeNull": true,
     "defaultOverride": null, "min": null, "max": null},
    {"identifier": "txt", "__type": "Multilines", "uid": 12, "type": "F_Text", "isArray": false, "canBeNull": false,
     "defaultOverride": {"id": "V_String", "params": ["x\ny"]}},
    {"identifier": "flag", "__type": "Bool", "uid": 13, "type": "F_Bool", "isArray": false, "canBeNull": false,
     "defaultOverride": null},
    {"identifier": "path", "__type": "FilePath", "uid": 14, "type": "F_Path", "isArray": false, "canBeNull": true,
     "defaultOverride": null},
    {"identifier": "col", "__type": "Color", "uid": 15, "type": "F_Color", "isArray": false, "canBeNull": false,
     "useForSmartColor": true, "defaultOverride": null},
    {"identifier": "sk", "__type": "LocalEnum.Kind", "uid": 16, "type": "F_Enum(3)", "isArray": false,
     "canBeNull": true, "useForSmartColor": true, "editorDisplayMode": "EntityTile", "defaultOverride": null},
    {"identifier": "str", "__type": "String", "uid": 17, "type": "F_String", "isArray": false, "canBeNull": false,
     "defaultOverride": null},
    {"identifier": "ns", "__type": "Array<Int>", "uid": 18, "type": "F_Int", "isArray": true, "canBeNull": false,
     "defaultOverride": null}]}]},
  "levels": [
  {"identifier": "L0", "iid": "l0", "uid": 30, "worldX": 0, "worldY": 0, "pxWid": 256, "pxHei": 256,
   "fieldInstances": [
     {"__identifier": "lk", "__type": "LocalEnum.Kind", "__value": "A", "__tile": null, "defUid": 20, "realEditorValues": [{"id": "V_String", "params": ["A"]}]},
     {"__identifier": "lint", "__type": "Int", "__value": 4, "__tile": null, "defUid": 21, "realEditorValues": [{"id": "V_Int", "params": [4]}]}],
   "layerInstances": [{"__identifier": "E", "__type": "Entities", "__cWid": 16, "__cHei": 16, "__gridSize": 16,
     "layerDefUid": 1, "iid": "li0", "levelId": 30, "intGridCsv": [], "gridTiles": [], "autoLayerTiles": [],
     "entityInstances": [
     {"__identifier": "Mob", "iid": "e1", "defUid": 7, "px": [16, 16], "width": 16, "height": 16, "__smartColor": "#BE4A2F", "__tile": null,
      "fieldInstances": [
       {"__identifier": "hp", "__type": "Float", "__value": 2.5, "__tile": null, "defUid": 8, "realEditorValues": [{"id": "V_Float", "params": [2.5]}]},
       {"__identifier": "kind", "__type": "LocalEnum.Kind", "__value": "A", "__tile": null, "defUid": 9, "realEditorValues": [{"id": "V_String", "params": ["A"]}]},
       {"__identifier": "kinds", "__type": "Array<LocalEnum.Kind>", "__value": ["A", "B", "A"], "__tile": null, "defUid": 10, "realEditorValues": [{"id": "V_String", "params": ["A"]}, {"id": "V_String", "params": ["B"]}, {"id": "V_String", "params": ["A"]}]},
       {"__identifier": "n", "__type": "Int", "__value": 3, "__tile": null, "defUid": 11, "realEditorValues": [{"id": "V_Int", "params": [3]}]},
       {"__identifier": "txt", "__type": "Multilines", "__value": "a\nb\r\nc", "__tile": null, "defUid": 12, "realEditorValues": [{"id": "V_String", "params": ["a\nb\r\nc"]}]},
       {"__identifier": "flag", "__type": "Bool", "__value": true, "__tile": null, "defUid": 13, "realEditorValues": [{"id": "V_Bool", "params": [true]}]},
       {"__identifier": "path", "__type": "FilePath", "__value": "x/y.png", "__tile": null, "defUid": 14, "realEditorValues": [{"id": "V_String", "params": ["x/y.png"]}]},
       {"__identifier": "col", "__type": "Color", "__value": "#00FF00", "__tile": null, "defUid": 15, "realEditorValues": [{"id": "V_Int", "params": [65280]}]},
       {"__identifier": "sk", "__type": "LocalEnum.Kind", "__value": "A", "__tile": null, "defUid": 16, "realEditorValues": [{"id": "V_String", "params": ["A"]}]},
       {"__identifier": "str", "__type": "String", "__value": "s", "__tile": null, "defUid": 17, "realEditorValues": [{"id": "V_String", "params": ["s"]}]},
       {"__identifier": "ns", "__type": "Array<Int>", "__value": [1, 0, 2], "__tile": null, "defUid": 18, "realEditorValues": [{"id": "V_Int", "params": [1]}, {"id": "V_Int", "params": [0]}, null]}]},
     {"__identifier": "Mob", "iid": "e2", "defUid": 7, "px": [32, 16], "width": 16, "height": 16, "__smartColor": "#000000", "__tile": null,
      "fieldInstances": [
       {"__identifier": "hp", "__type": "Float", "__value": -2.5, "__tile": null, "defUid": 8, "realEditorValues": [{"id": "V_Float", "params": [-2.5]}]},
       {"__identifier": "kind", "__type": "LocalEnum.Kind", "__value": null, "__tile": null, "defUid": 9, "realEditorValues": [{"id": "V_Null"}]},
       {"__identifier": "kinds", "__type": "Array<LocalEnum.Kind>", "__value": [], "__tile": null, "defUid": 10, "realEditorValues": []},
       {"__identifier": "n", "__type": "Int", "__value": null, "__tile": null, "defUid": 11, "realEditorValues": [{"id": "V_Null"}]},
       {"__identifier": "txt", "__type": "Multilines", "__value": "", "__tile": null, "defUid": 12, "realEditorValues": [null]},
       {"__identifier": "flag", "__type": "Bool", "__value": false, "__tile": null, "defUid": 13, "realEditorValues": [{"id": "V_Bool", "params": [false]}]},
       {"__identifier": "path", "__type": "FilePath", "__value": null, "__tile": null, "defUid": 14, "realEditorValues": [null]},
       {"__identifier": "sk", "__type": "LocalEnum.Kind", "__value": "C", "__tile": null, "defUid": 16, "realEditorValues": [{"id": "V_String", "params": ["C"]}]}]},
     {"__identifier": "Mob", "iid": "e3", "defUid": 7, "px": [48, 16], "width": 16, "height": 16, "__smartColor": "#BE4A2F", "__tile": null,
      "fieldInstances": [
       {"__identifier": "hp", "__type": "Float", "__value": 1.5, "__tile": null, "defUid": 8, "realEditorValues": []},
       {"__identifier": "kind", "__type": "LocalEnum.Kind", "__value": "A", "__tile": null, "defUid": 9, "realEditorValues": []},
       {"__identifier": "n", "__type": "Int", "__value": null, "__tile": null, "defUid": 11, "realEditorValues": []},
       {"__identifier": "str", "__type": "String", "__value": "", "__tile": null, "defUid": 17, "realEditorValues": [{"id": "V_String", "params": [7]}]}]},
     {"__identifier": "Mob", "iid": "e4", "defUid": 7, "px": [64, 16], "width": 16, "height": 16, "__smartColor": "#BE4A2F", "__tile": null,
      "fieldInstances": [
       {"__identifier": "hp", "__type": "Float", "__value": 7.5, "__tile": null, "defUid": 8, "realEditorValues": [{"params": [7.5], "id": "V_Float"}]},
       {"__identifier": "kind", "__type": "LocalEnum.Kind", "__value": "B", "__tile": null, "defUid": 9, "realEditorValues": [{"id": "V_String", "params": ["B"], "note": 1}]},
       {"__identifier": "n", "__type": "Int", "__value": 2, "__tile": null, "defUid": 11, "realEditorValues": [{"id": "V_Int", "params": [2, 9]}]}]},
     {"__identifier": "Mob", "iid": "e5", "defUid": 7, "px": [80, 16], "width": 16, "height": 16, "__smartColor": "#BE4A2F", "__tile": null,
      "fieldInstances": [
       {"__identifier": "hp", "__type": "Float", "__value": 0, "__tile": null, "defUid": 8, "realEditorValues": [{"id": "V_Float", "params": [-0]}]},
       {"__identifier": "kind", "__type": "LocalEnum.Kind", "__value": "C", "__tile": null, "defUid": 9, "realEditorValues": [{"id": "V_String", "params": ["C"]}]},
       {"__identifier": "n", "__type": "Int", "__value": 0, "__tile": null, "defUid": 11, "realEditorValues": [{"id": "V_Int", "params": [0.5]}]}]}]}]},
  {"identifier": "L1", "iid": "l1", "uid": 31, "worldX": 256, "worldY": 0, "pxWid": 256, "pxHei": 256,
   "fieldInstances": [
     {"__identifier": "lk", "__type": "LocalEnum.Kind", "__value": "B", "__tile": null, "defUid": 20, "realEditorValues": []},
     {"__identifier": "lint", "__type": "Int", "__value": null, "__tile": null, "defUid": 21, "realEditorValues": [{"id": "V_Null"}]}],
   "layerInstances": [{"__identifier": "E", "__type": "Entities", "__cWid": 16, "__cHei": 16, "__gridSize": 16,
     "layerDefUid": 1, "iid": "li1", "levelId": 31, "intGridCsv": [], "gridTiles": [], "autoLayerTiles": [],
     "entityInstances": [
     {"__identifier": "Mob", "iid": "e6", "defUid": 7, "px": [16, 16], "width": 16, "height": 16, "__smartColor": "#BE4A2F", "__tile": null,
      "fieldInstances": [
       {"__identifier": "kind", "__type": "LocalEnum.Kind", "__value": "B", "__tile": null, "defUid": 9, "realEditorValues": [{"id": "V_String", "params": ["B"]}]},
       {"__identifier": "kind", "__type": "LocalEnum.Kind", "__value": "A", "__tile": null, "defUid": 9, "realEditorValues": [{"id": "V_String", "params": ["A"]}]}]}]}]}]})J";

// Every file the document saves, one after the other.
std::string FieldIndexTexts(const Ldtk_Doc* doc) {
  // A separator follows every saved text, so two file lists that split the same characters
  // differently still compare unequal.
  std::string out;
  for (const std::string& text : ldtk_project_texts(doc)) out += text + "\n----\n";
  return out;
}

// Edits that add, remove and move field instances after the index was
// built: a placed entity with a value set, a removed entity, a new field on
// every entity and every level's fields moved into level files.
void FieldIndexReshape(Ldtk_Doc* doc) {
  // The placed entity stays null if placement fails; the assertion below then stops the reshape.
  LdtkJson* placed = nullptr;
  // A Mob (definition 7) is added to level 0's first layer. The index built before this does not
  // include the new entity's field instances.
  Ldtk_Doc_PlaceEntity(doc, 0, 0, 7, 128, 128, &placed);
  ASSERT_NE(placed, nullptr);
  LdtkJson_SetStr(placed, "iid", "placed", &doc->allocator);  // the same in every run
  // The placed entity's kind, hp and n get values, so renaming value A and converting fields 8 and
  // 11 also reach instances the index never saw.
  ASSERT_TRUE(Ldtk_Doc_SetFieldRaw(doc, ldtk_field_of(placed, 9), 0, "A", false));
  ASSERT_TRUE(Ldtk_Doc_SetFieldRaw(doc, ldtk_field_of(placed, 8), 0, "6.5", false));
  ASSERT_TRUE(Ldtk_Doc_SetFieldRaw(doc, ldtk_field_of(placed, 11), 0, "8", false));
  // Whichever entity sits second in level 0's first layer is removed, so the index still lists
  // instances that are gone.
  Ldtk_Doc_RemoveEntity(doc, 0, 0, LdtkJson_Arr(doc->levels[0].layers[0].instance, "entityInstances")[1]);
  // A new enum field on definition 7 gives every Mob an instance that is not in the index.
  ASSERT_GE(Ldtk_Doc_AddFieldDef(doc, 7, "F_Enum(3)", "extra"), 0);
  // Level data moves into separate level files, so the saved texts and the lists that hold field
  // instances both change shape.
  Ldtk_Doc_SetExternalLevels(doc, true);
}

// Equal texts, or where they first differ.
testing::AssertionResult FieldIndexSame(const std::string& indexed, const std::string& walk) {
  // Equal texts pass without the scan.
  if (indexed == walk) return testing::AssertionSuccess();
  size_t at = 0;
  while (at < indexed.size() && at < walk.size() && indexed[at] == walk[at]) ++at;
  // The window starts up to 120 characters before the difference and shows 240. Worked: a
  // difference at 500 shows characters 380 to 619; one at 50 shows characters 0 to 239.
  const size_t from = at > 120 ? at - 120 : 0;
  return testing::AssertionFailure() << "first difference at " << at << "\nindexed: " << indexed.substr(from, 240)
                                     << "\nwalk:    " << walk.substr(from, 240);
}

// Holds the op's returned text (two calls joined by "|") and the saved files after the op, after
// undo, after redo, and after undoing and running the op once more.
struct FieldIndexOutcome {
  std::string result, after, undone, redone, again;
};

// The operation from a freshly loaded document (the index built by a first
// look-up, then optionally made stale by a reshape), its undo and redo, and
// the same operation once more after undoing it.
FieldIndexOutcome FieldIndexRun(const std::function<std::string(Ldtk_Doc*)>& op, bool reference, bool reshape) {
  // The flag is global and picks the full walk when true. It is reset to false at the end so later
  // runs use the index.
  ldtk_field_index_set_reference(reference);
  FieldIndexOutcome out;
  LdtkTestDoc doc(FIELD_INDEX_PROJECT);
  EXPECT_NE(doc.doc, nullptr);
  // A document that failed to load gives an empty outcome; the expectation above has already
  // failed.
  if (!doc.doc) return out;
  // This query is the first look-up, so it builds the index. It also checks that enum 3 is in use
  // before any edit.
  EXPECT_TRUE(Ldtk_Doc_EnumUsed(doc.doc, 3));
  if (reshape) FieldIndexReshape(doc.doc);
  // The checkpoint comes after the reshape, so undo returns to the reshaped document and not to
  // the loaded one.
  Ldtk_Doc_Checkpoint(doc.doc, -1, "Edit");
  out.result = op(doc.doc);
  out.after = FieldIndexTexts(doc.doc);
  std::string error;
  EXPECT_TRUE(Ldtk_Doc_Undo(doc.doc, &error)) << error;
  out.undone = FieldIndexTexts(doc.doc);
  EXPECT_TRUE(Ldtk_Doc_Redo(doc.doc, &error)) << error;
  out.redone = FieldIndexTexts(doc.doc);
  // Undoing again and rerunning the op checks that an edit applied to a restored document gives
  // the same files in both modes.
  EXPECT_TRUE(Ldtk_Doc_Undo(doc.doc, &error)) << error;
  out.result += "|" + op(doc.doc);
  out.again = FieldIndexTexts(doc.doc);
  // Resets the flag, since an early return above would skip this reset.
  ldtk_field_index_set_reference(false);
  return out;
}

// The accepted or refused outcome becomes part of the compared result, so the two modes must also
// agree on whether a conversion is allowed.
std::string FieldIndexConvert(Ldtk_Doc* doc, int64_t uid, int64_t k) {
  return Ldtk_Doc_ConvertFieldDef(doc, uid, k) ? "converted" : "refused";
}

// A readable name for the scoped trace and an op that edits the document and may return text to
// compare.
struct FieldIndexCase {
  const char* name;
  std::function<std::string(Ldtk_Doc*)> op;
};

// The list is built once and shared by all three tests below, so a case added here is compared
// against the walk and also required to change the files.
const std::vector<FieldIndexCase>& FieldIndexCases() {
  static const std::vector<FieldIndexCase> cases = {
      {"rename a value used in entity, array and level fields",
       [](Ldtk_Doc* d) { Ldtk_Doc_RenameEnumValue(d, 3, "A", "Zed"); return std::string(); }},
      {"rename a value to a taken id",
       [](Ldtk_Doc* d) { Ldtk_Doc_RenameEnumValue(d, 3, "B", "A"); return std::string(); }},
      {"rename a value used once", [](Ldtk_Doc* d) { Ldtk_Doc_RenameEnumValue(d, 3, "C", "c value"); return std::string(); }},
      {"remove a value used in fields and defaults",
       [](Ldtk_Doc* d) { Ldtk_Doc_RemoveEnumValue(d, 3, "A"); return std::string(); }},
      {"remove a value used as a level default",
       [](Ldtk_Doc* d) { Ldtk_Doc_RemoveEnumValue(d, 3, "B"); return std::string(); }},
      {"remove the enum", [](Ldtk_Doc* d) { Ldtk_Doc_RemoveEnum(d, 3); return std::string(); }},
      {"value use queries",
       [](Ldtk_Doc* d) {
         // Use counts for a value used in many places, for a value used in few places, and for id
         // Q, which is not in the enum, as one string.
         return std::to_string(Ldtk_Doc_EnumValueUsed(d, 3, "A")) + std::to_string(Ldtk_Doc_EnumValueUsed(d, 3, "C")) +
                std::to_string(Ldtk_Doc_EnumValueUsed(d, 3, "Q"));
       }},
      {"enum renamed",
       [](Ldtk_Doc* d) {
         // The identifier is written directly on the enum definition, without going through an
         // edit function of the document.
         LdtkJson_SetStr(Ldtk_Doc_EnumDef(d, 3), "identifier", "Sort", &d->allocator);
         // Reports the change for enum 3 after the raw write, so dependent data is updated the
         // same way in both modes.
         ldtk_enum_types_changed(d, 3);
         return std::string();
       }},
      {"value icon changed", [](Ldtk_Doc* d) { Ldtk_Doc_SetEnumValueTile(d, 3, "B", 40, 16, 0, 16, 16); return std::string(); }},
      {"float to int, truncated", [](Ldtk_Doc* d) { return FieldIndexConvert(d, 8, 7); }},
      {"float to int, rounded", [](Ldtk_Doc* d) { return FieldIndexConvert(d, 8, 8); }},
      {"int to float", [](Ldtk_Doc* d) { return FieldIndexConvert(d, 11, 5); }},
      {"level int to float", [](Ldtk_Doc* d) { return FieldIndexConvert(d, 21, 5); }},
      {"bool to int", [](Ldtk_Doc* d) { return FieldIndexConvert(d, 13, 6); }},
      {"text to string", [](Ldtk_Doc* d) { return FieldIndexConvert(d, 12, 2); }},
      {"string to text", [](Ldtk_Doc* d) { return FieldIndexConvert(d, 17, 1); }},
      {"string to path", [](Ldtk_Doc* d) { return FieldIndexConvert(d, 17, 4); }},
      {"path to string", [](Ldtk_Doc* d) { return FieldIndexConvert(d, 14, 3); }},
      {"enum to an array", [](Ldtk_Doc* d) { return FieldIndexConvert(d, 9, 0); }},
      {"smart enum to an array", [](Ldtk_Doc* d) { return FieldIndexConvert(d, 16, 0); }},
      {"level int to an array", [](Ldtk_Doc* d) { return FieldIndexConvert(d, 21, 0); }},
      {"int array to float", [](Ldtk_Doc* d) { return FieldIndexConvert(d, 18, 5); }},
      {"enum array stays an array", [](Ldtk_Doc* d) { return FieldIndexConvert(d, 10, 0); }},
      {"wrong from type", [](Ldtk_Doc* d) { return FieldIndexConvert(d, 11, 8); }},
  };
  return cases;
}

// Every case runs in full-walk mode and in index mode, with and without a reshape. All five
// outcomes must match between the two modes.
TEST(LdtkDocFieldIndex, EditsMatchTheFullWalk) {
  const std::string loaded = [] {
    LdtkTestDoc doc(FIELD_INDEX_PROJECT);
    return doc.doc ? FieldIndexTexts(doc.doc) : std::string();
  }();
  // An empty snapshot means the project failed to load, and every comparison below would then be
  // meaningless.
  ASSERT_FALSE(loaded.empty());
  for (const FieldIndexCase& c : FieldIndexCases()) {
    for (bool reshape : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (reshape ? " after a reshape" : ""));
      // Reference mode is the full walk; its outcome is the expected one.
      const FieldIndexOutcome walk = FieldIndexRun(c.op, true, reshape);
      const FieldIndexOutcome indexed = FieldIndexRun(c.op, false, reshape);
      EXPECT_EQ(indexed.result, walk.result);
      EXPECT_TRUE(FieldIndexSame(indexed.after, walk.after));
      EXPECT_TRUE(FieldIndexSame(indexed.undone, walk.undone));
      EXPECT_TRUE(FieldIndexSame(indexed.redone, walk.redone));
      EXPECT_TRUE(FieldIndexSame(indexed.again, walk.again));
      // Redo must rebuild exactly the files the op produced, not only match the walk.
      EXPECT_TRUE(FieldIndexSame(indexed.redone, indexed.after));
    }
  }
}

TEST(LdtkDocFieldIndex, EditsChangeTheFiles) {
  // The table above compares real changes: each edit but the queries and the
  // refused conversions writes something.
  for (const FieldIndexCase& c : FieldIndexCases()) {
    const std::string name = c.name;
    // The queries only read, and the two refused conversions write nothing: field 10 is already an
    // array, and field 11 is an Int, not the Float that k 8 needs.
    if (name == "value use queries" || name == "enum array stays an array" || name == "wrong from type") continue;
    SCOPED_TRACE(name);
    LdtkTestDoc doc(FIELD_INDEX_PROJECT);
    // The edit must change something in the saved files, or the matching files in the test above
    // would prove nothing.
    const std::string before = FieldIndexTexts(doc.doc);
    c.op(doc.doc);
    EXPECT_NE(FieldIndexTexts(doc.doc), before);
  }
}

TEST(LdtkDocFieldIndex, ValueEditsKeepTheIndexAndOtherEditsDropIt) {
  LdtkTestDoc doc(FIELD_INDEX_PROJECT);
  // Field 9 has one instance on each of e1 to e5, plus two on e6 in level L1, giving 7.
  EXPECT_EQ(ldtk_field_sites(doc.doc, 9).size(), 7u);
  // The query has just built the index, so it is current.
  EXPECT_TRUE(ldtk_field_index_current(doc.doc));
  Ldtk_Doc_RenameEnumValue(doc.doc, 3, "A", "Zed");
  // Renaming an enum value only rewrites values, so the index stays current.
  EXPECT_TRUE(ldtk_field_index_current(doc.doc));
  EXPECT_TRUE(Ldtk_Doc_ConvertFieldDef(doc.doc, 8, 8));
  // Converting field 8 only rewrites values and its definition, so the index stays current.
  EXPECT_TRUE(ldtk_field_index_current(doc.doc));
  LdtkJson* placed = nullptr;
  Ldtk_Doc_PlaceEntity(doc.doc, 0, 0, 7, 160, 160, &placed);
  ASSERT_NE(placed, nullptr);
  // Placing an entity adds instances, so the index is no longer current.
  EXPECT_FALSE(ldtk_field_index_current(doc.doc));
  // The next query rebuilds the index and now counts the placed entity's instance: 7 + 1 = 8.
  EXPECT_EQ(ldtk_field_sites(doc.doc, 9).size(), 8u);
  Ldtk_Doc_RemoveEnum(doc.doc, 3);
  // A list holding two instances of a removed field keeps its second one.
  EXPECT_EQ(ldtk_field_sites(doc.doc, 9).size(), 1u);
  // Field 8 is a Float and is not touched by removing the enum. It keeps e1 to e5 plus the placed
  // entity, giving 6.
  EXPECT_EQ(ldtk_field_sites(doc.doc, 8).size(), 6u);
}

}  // namespace
