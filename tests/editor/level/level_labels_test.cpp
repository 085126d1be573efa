// The canvas labels of entity fields: which fields show, their texts
// (prefix, suffix, arrays, references, the 40-byte cut) and the kept lists
// that follow document changes.

#include <gtest/gtest.h>

#include <memory_resource>
#include <string>

#include "editor/level/level_entities.h"
#include "editor/level/level_labels.h"
#include "editor/level/level_state.h"
#include "engine/ldtk_doc/ldtk_doc.h"
#include "engine/ldtk_doc/ldtk_doc_fields.h"

namespace {

// One entity "Hero" whose fields are given as (definition, instance) JSON
// pairs, and a "Door" to point at.
std::string project(const std::string& defs, const std::string& fields) {
  // Builds one level "L" with a single Entities layer holding two entities: "Hero" at (0,0), which
  // carries the given field definitions and instances, and "Door" with iid "door-1" at (32,32).
  // The reference cases point at that Door.
  return R"({"defs": {"layers": [{"uid": 1, "identifier": "Objects", "type": "Entities", "gridSize": 16}],
    "entities": [{"uid": 10, "identifier": "Hero", "fieldDefs": [)" + defs + R"(]},
                 {"uid": 11, "identifier": "Door", "fieldDefs": []}], "levelFields": []},
  "levels": [{"identifier": "L", "iid": "lv", "worldX": 0, "worldY": 0, "pxWid": 64, "pxHei": 64, "fieldInstances": [],
    "layerInstances": [{"iid": "ly", "__identifier": "Objects", "__type": "Entities", "layerDefUid": 1, "__gridSize": 16,
      "__cWid": 4, "__cHei": 4, "entityInstances": [
        {"__identifier": "Hero", "iid": "hero", "defUid": 10, "px": [0, 0], "fieldInstances": [)" + fields + R"(]},
        {"__identifier": "Door", "iid": "door-1", "defUid": 11, "px": [32, 32], "fieldInstances": []}]}]}]})";
}

// The extra text is pasted in raw before the closing brace, so it must begin with a comma. Every
// definition built here has canBeNull set to true.
std::string def(int uid, const char* name, const char* type, bool array, const std::string& extra) {
  return "{\"uid\": " + std::to_string(uid) + ", \"identifier\": \"" + name + "\", \"type\": \"" + type +
         "\", \"isArray\": " + (array ? "true" : "false") + ", \"canBeNull\": true" + extra + "}";
}

// The values are already-joined JSON objects; an empty string gives an empty realEditorValues
// array.
std::string field(int uid, const char* name, const std::string& values) {
  return "{\"__identifier\": \"" + std::string(name) + "\", \"defUid\": " + std::to_string(uid) +
         ", \"realEditorValues\": [" + values + "]}";
}

// The text goes into the JSON as is, with no escaping.
std::string str(const std::string& text) { return "{\"id\": \"V_String\", \"params\": [\"" + text + "\"]}"; }

class LevelLabels : public ::testing::Test {
 protected:
  // Kept labels are forgotten before the document is destroyed, then the whole state is reset so
  // the next test starts empty.
  void TearDown() override {
    level_labels_forget();
    Ldtk_Doc_Destroy(GlobalLevel.doc);
    GlobalLevel = Level_State{};
  }
  // The label texts of the Hero entity.
  std::vector<std::string> lines(const std::string& defs, const std::string& fields) {
    // Each call loads a fresh document, so labels kept from the previous case are dropped first.
    level_labels_forget();
    Ldtk_Doc_Destroy(GlobalLevel.doc);
    GlobalLevel.doc = Ldtk_Doc_LoadFromMemory(project(defs, fields), "/tmp/labels.ldtk", std::pmr::new_delete_resource());
    EXPECT_NE(GlobalLevel.doc, nullptr);
    // A failed load is already recorded by EXPECT_NE; the empty result then also fails the
    // comparison.
    if (!GlobalLevel.doc) return {};
    std::vector<std::string> out;
    for (const Label_Line& line : level_field_labels(hero(), true).lines) out.push_back(line.text);
    return out;
  }
  // Hero is the first entity instance of the first layer of the first level.
  LdtkJson* hero() { return LdtkJson_Arr(GlobalLevel.doc->levels[0].layers[0].instance, "entityInstances")[0]; }
};

}  // namespace

TEST_F(LevelLabels, TextsOfShownFields) {
  using Lines = std::vector<std::string>;
  // n41 is one byte over the 40-byte cut and n40 is exactly at it.
  const std::string n41(41, 'a'), n40(40, 'b');
  // Each case gives the Hero field definitions, its field instances and the label texts expected
  // in order. In the first case, prefix "x" and suffix "!" wrap each array element, the elements
  // are joined with ", ", and NameAndValue puts "hp = " in front. In the second, a cut 41-byte
  // value keeps 37 bytes plus "..." for 40 in all, while editorCutLongValues false keeps all 41.
  // In the last, "Hidden" shows nothing even with a value, a null string with editorAlwaysShow
  // shows "-", and an empty array shows its count.
  struct Case {
    std::string defs, fields;
    Lines expected;
  } cases[] = {
      {def(1, "hp", "F_Int", true, R"(, "editorDisplayMode": "NameAndValue", "editorTextPrefix": "x", "editorTextSuffix": "!")"),
       field(1, "hp", R"({"id": "V_Int", "params": [1]}, {"id": "V_Int", "params": [2]}, {"id": "V_Int", "params": [3]})"),
       {"hp = x1!, x2!, x3!"}},
      {def(1, "a", "F_String", false, R"(, "editorDisplayMode": "ValueOnly")") + "," +
           def(2, "b", "F_String", false, R"(, "editorDisplayMode": "ValueOnly")") + "," +
           def(3, "c", "F_String", false, R"(, "editorDisplayMode": "ValueOnly", "editorCutLongValues": false)"),
       field(1, "a", str(n41)) + "," + field(2, "b", str(n40)) + "," + field(3, "c", str(n41)),
       {std::string(37, 'a') + "...", n40, n41}},
      // The cut falls before a whole character: "\u00e9" takes bytes 36 and 37.
      {def(1, "a", "F_String", false, R"(, "editorDisplayMode": "ValueOnly")"),
       field(1, "a", str(std::string(36, 'c') + "\u00e9\u00e9\u00e9")),
       {std::string(36, 'c') + "..."}},
      // A reference shows its target's name; a refused or lost one shows why.
      {def(1, "to", "F_EntityRef", false, R"(, "editorDisplayMode": "ValueOnly", "allowedRefs": "Any")") + "," +
           def(2, "same", "F_EntityRef", false, R"(, "editorDisplayMode": "ValueOnly")") + "," +
           def(3, "lost", "F_EntityRef", false, R"(, "editorDisplayMode": "ValueOnly", "allowedRefs": "Any")"),
       field(1, "to", str("door-1")) + "," + field(2, "same", str("door-1")) + "," + field(3, "lost", str("gone-7")),
       {"Door", "same <only Hero entities>", "lost <lost reference>"}},
      // Empty values show only with editorAlwaysShow.
      {def(1, "hidden", "F_String", false, R"(, "editorDisplayMode": "ValueOnly")") + "," +
           def(2, "shown", "F_String", false, R"(, "editorDisplayMode": "ValueOnly", "editorAlwaysShow": true)") + "," +
           def(3, "count", "F_Int", true, R"(, "editorDisplayMode": "ArrayCountNoLabel", "editorAlwaysShow": true)") + "," +
           def(4, "off", "F_String", false, R"(, "editorDisplayMode": "Hidden")"),
       field(1, "hidden", R"({"id": "V_Null"})") + "," + field(2, "shown", R"({"id": "V_Null"})") + "," +
           field(3, "count", "") + "," +
           field(4, "off", str("x")),
       {"-", "0 value(s)"}},
  };
  // Streaming the definitions names the failing case.
  for (const Case& c : cases) EXPECT_EQ(lines(c.defs, c.fields), c.expected) << c.defs;
}

// The kept lines follow an edit of the document.
TEST_F(LevelLabels, KeptLinesFollowEdits) {
  // With NameAndValue the line is "name = value".
  EXPECT_EQ(lines(def(1, "name", "F_String", false, R"(, "editorDisplayMode": "NameAndValue")"),
                  field(1, "name", str("first"))),
            (std::vector<std::string>{"name = first"}));
  LdtkJson* name = LdtkJson_Arr(hero(), "fieldInstances")[0];
  // Replaces value 0 of the field with the raw text "second".
  ASSERT_TRUE(Ldtk_Doc_SetFieldRaw(GlobalLevel.doc, name, 0, "second", false));
  // After the mark, the kept lines must give the new text rather than the one built before the
  // edit.
  Ldtk_Doc_Mark(GlobalLevel.doc);
  // Two calls in a row must agree: still one line, now with the edited value.
  ASSERT_EQ(level_field_labels(hero(), true).lines.size(), 1u);
  EXPECT_EQ(level_field_labels(hero(), true).lines[0].text, "name = second");
}

// The inspected entity's top resize handle stands just above its top edge:
// its name goes above the handle; other entities keep theirs at the edge.
TEST(LevelLabelPlaces, TheTopHandleNeverCoversTheName) {
  // This plain TEST has no fixture, so it sets up and resets the global state itself.
  GlobalLevel = Level_State{};
  // Door is resizable and 16 x 16 at (16,16) with pivot (0,0); Key is not resizable.
  GlobalLevel.doc = Ldtk_Doc_LoadFromMemory(
      R"({"defs": {"layers": [{"uid": 1, "identifier": "Objects", "type": "Entities", "gridSize": 16}],
        "entities": [{"uid": 10, "identifier": "Door", "resizableX": true, "resizableY": true, "fieldDefs": []},
                     {"uid": 11, "identifier": "Key", "fieldDefs": []}], "levelFields": []},
        "levels": [{"identifier": "L", "worldX": 0, "worldY": 0, "pxWid": 64, "pxHei": 64, "fieldInstances": [],
          "layerInstances": [{"layerDefUid": 1, "__cWid": 4, "__cHei": 4, "entityInstances": [
            {"__identifier": "Door", "iid": "d", "defUid": 10, "px": [16, 16], "width": 16, "height": 16,
             "__pivot": [0, 0], "fieldInstances": []},
            {"__identifier": "Key", "iid": "k", "defUid": 11, "px": [32, 32], "width": 16, "height": 16,
             "__pivot": [0, 0], "fieldInstances": []}]}]}]})",
      "/tmp/label_places.ldtk", std::pmr::new_delete_resource());
  ASSERT_NE(GlobalLevel.doc, nullptr);
  // Zoom 1 keeps screen offsets equal to level pixels.
  GlobalLevel.zoom = 1;
  const auto entities = LdtkJson_Arr(GlobalLevel.doc->levels[0].layers[0].instance, "entityInstances");
  LdtkJson* door = entities[0];
  // Inspecting Door in layer 0 is what places resize handles on it.
  GlobalLevel.inspectedEntity = door;
  GlobalLevel.inspectedEntityLayer = 0;
  std::array<float, 2> handleMin{};
  // Writes the Top handle's minimum corner into handleMin.
  ent_handle_rect(Level_Handle::Top, &handleMin);
  // The test takes the entity's top edge to lie 10 px below the handle's top.
  const float top = handleMin[1] + 10;  // the entity's top edge on screen
  // The name must sit at least 2 px above the handle.
  EXPECT_LE(level_labels_above(door, top), handleMin[1] - 2);
  // Key is not the inspected entity, so the given y of 40 comes back unchanged.
  EXPECT_EQ(level_labels_above(entities[1], 40.0f), 40.0f);
  GlobalLevel.inspectedEntity = nullptr;
  // Once nothing is inspected, Door too keeps its name at the edge.
  EXPECT_EQ(level_labels_above(door, top), top);
  // The same cleanup as the fixture's TearDown: labels first, then the document, then the state.
  level_labels_forget();
  Ldtk_Doc_Destroy(GlobalLevel.doc);
  GlobalLevel = Level_State{};
}
