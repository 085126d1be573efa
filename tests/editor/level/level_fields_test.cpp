// Field values of entities and levels: why a value is invalid.

#include "editor/level/level_fields.h"

#include <gtest/gtest.h>

#include <memory_resource>
#include <string>

#include "editor/level/level_state.h"
#include "engine/ldtk_doc/ldtk_doc.h"
#include "engine/ldtk_doc/ldtk_field_values.h"
#include "engine/ldtk_doc/ldtk_json.h"

namespace {

// Owns one document parsed from JSON text and destroys it when the case ends; copying is deleted
// so each document is destroyed by exactly one owner, and `doc` may be null if the text fails to
// load, which the tests check before use.
struct FieldDoc {
  Ldtk_Doc* doc = nullptr;
  explicit FieldDoc(const std::string& text)
      : doc(Ldtk_Doc_LoadFromMemory(text, "game/world.ldtk", std::pmr::new_delete_resource())) {}
  FieldDoc(const FieldDoc&) = delete;
  FieldDoc& operator=(const FieldDoc&) = delete;
  ~FieldDoc() { Ldtk_Doc_Destroy(doc); }
};

// Entity "a" (a Hero) holds one field instance of definition `uid` with the
// given "realEditorValues"; "b" is another Hero, "d" a Door.
std::string ErrorProject(int uid, const char* values) {
  // The field instance's defUid and its raw "realEditorValues" JSON are spliced into the text, so
  // one template serves every case: uid 3 with ["Bad1"] gives entity "a" a "name" string that
  // fails its lowercase regex.
  return std::string(R"j({"defs": {
    "layers": [{"uid": 1, "identifier": "Objects", "type": "Entities", "gridSize": 16}],
    "entities": [{"uid": 10, "identifier": "Hero", "fieldDefs": [
      {"uid": 1, "identifier": "hp", "type": "F_Int"},
      {"uid": 2, "identifier": "nick", "type": "F_Int", "canBeNull": true},
      {"uid": 3, "identifier": "name", "type": "F_String", "regex": "/^[a-z]+$/"},
      {"uid": 4, "identifier": "file", "type": "F_Path", "acceptFileTypes": [".png"]},
      {"uid": 5, "identifier": "pal", "type": "F_EntityRef", "allowedRefs": "OnlySame"},
      {"uid": 6, "identifier": "spot", "type": "F_Point"},
      {"uid": 7, "identifier": "list", "type": "F_Int", "isArray": true},
      {"uid": 8, "identifier": "note", "type": "F_Text", "regex": "/^[a-z]+$/"}]},
      {"uid": 11, "identifier": "Door"}]},
  "levels": [{"identifier": "A", "iid": "lv", "pxWid": 64, "pxHei": 64, "layerInstances": [
    {"iid": "ly", "layerDefUid": 1, "entityInstances": [
      {"__identifier": "Hero", "iid": "a", "defUid": 10, "px": [0, 0], "fieldInstances": [
        {"__identifier": "f", "defUid": )j") +
         std::to_string(uid) + R"j(, "realEditorValues": )j" + values + R"j(}]},
      {"__identifier": "Hero", "iid": "b", "defUid": 10, "px": [0, 0], "fieldInstances": []},
      {"__identifier": "Door", "iid": "d", "defUid": 11, "px": [0, 0], "fieldInstances": []}]}]}]})j";
}

}  // namespace

// Each case loads a fresh document, so no edit or cached state carries from one case to the next.
TEST(LevelFieldError, GivesTheReasonByKind) {
  struct Case {
    int uid;
    const char* values;
    // When false the owner is passed as null, and the entity-reference checks that need it are
    // skipped: pointing field 5 at Door "d" gives "only Hero entities" when owned but no reason
    // when not.
    bool owned;  // checked as the field of entity "a"
    // The expected reason text; an empty string means the value is accepted.
    const char* error;
  } cases[] = {
      {1, R"j([{"id": "V_Null"}])j", true, "required"},
      {2, R"j([{"id": "V_Null"}])j", true, ""},
      {1, R"j([{"id": "V_Int", "params": [3]}])j", true, ""},
      {3, R"j([{"id": "V_String", "params": ["Bad1"]}])j", true, "doesn't match the regex"},
      {3, R"j([{"id": "V_String", "params": ["good"]}])j", true, ""},
      {8, R"j([{"id": "V_String", "params": ["Bad1"]}])j", true, ""},
      {4, R"j([{"id": "V_String", "params": ["notes.txt"]}])j", true, "not an accepted file type"},
      {4, R"j([{"id": "V_String", "params": ["art/hero.PNG"]}])j", true, ""},
      {5, R"j([{"id": "V_String", "params": ["gone"]}])j", true, "lost reference"},
      {5, R"j([{"id": "V_String", "params": ["b"]}])j", true, ""},
      {5, R"j([{"id": "V_String", "params": ["d"]}])j", true, "only Hero entities"},
      {5, R"j([{"id": "V_String", "params": ["a"]}])j", true, "an entity can't point at itself"},
      {5, R"j([{"id": "V_String", "params": ["d"]}])j", false, ""},
      {5, R"j([{"id": "V_Null"}])j", true, ""},
      {6, R"j([{"id": "V_Null"}])j", true, ""},
      {7, R"j([{"id": "V_Null"}])j", true, ""},
  };
  for (const Case& c : cases) {
    FieldDoc doc(ErrorProject(c.uid, c.values));
    ASSERT_NE(doc.doc, nullptr);
    // Entity "a" is first in the layer's "entityInstances" because ErrorProject writes it first,
    // and its only field instance is the one under test.
    LdtkJson* entity = LdtkJson_Arr(doc.doc->levels[0].layers[0].instance, "entityInstances")[0];
    LdtkJson* field = LdtkJson_Arr(entity, "fieldInstances")[0];
    // The 0 is the index of the checked value within the instance's values.
    EXPECT_EQ(field_error(doc.doc, Ldtk_Doc_FieldDef(doc.doc, c.uid), field, 0, c.owned ? entity : nullptr), c.error)
        << c.uid << " " << c.values;
  }
}

// With no document, definition, field or entity there is nothing to check, so the reason comes
// back empty.
TEST(LevelFieldError, NothingToCheckGivesNoReason) {
  EXPECT_EQ(field_error(nullptr, nullptr, nullptr, 0, nullptr), "");
}
