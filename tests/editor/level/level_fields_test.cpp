// Field values of entities and levels: why a value is invalid, writing
// values, picks, the Level page and the entity inspector.

#include "editor/level/level_fields.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory_resource>
#include <span>
#include <string>

#include "editor/level/level_entity_inspector.h"
#include "editor/level/level_level_page.h"
#include "editor/level/level_selection.h"
#include "editor/level/level_state.h"
#include "editor/level/level_topics.h"
#include "editor/services/system_run.h"
#include "editor/shell/editor_state.h"
#include "engine/base/text_case.h"
#include "engine/ldtk_doc/ldtk_doc_entities.h"
#include "engine/ldtk_doc/ldtk_doc_fields.h"
#include "engine/ldtk_doc/ldtk_doc_level_add.h"
#include "engine/ldtk_doc/ldtk_doc_levels.h"
#include "engine/ldtk_doc/ldtk_doc_undo.h"
#include "tests/editor/gui_headless.h"
#include "engine/ldtk_doc/ldtk_doc.h"
#include "engine/ldtk_doc/ldtk_field_values.h"
#include "engine/ldtk_doc/ldtk_json.h"

namespace {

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

TEST(LevelFieldError, GivesTheReasonByKind) {
  struct Case {
    int uid;
    const char* values;
    bool owned;  // checked as the field of entity "a"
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
    LdtkJson* entity = LdtkJson_Arr(doc.doc->levels[0].layers[0].instance, "entityInstances")[0];
    LdtkJson* field = LdtkJson_Arr(entity, "fieldInstances")[0];
    EXPECT_EQ(field_error(doc.doc, Ldtk_Doc_FieldDef(doc.doc, c.uid), field, 0, c.owned ? entity : nullptr), c.error)
        << c.uid << " " << c.values;
  }
}

TEST(LevelFieldError, NothingToCheckGivesNoReason) {
  EXPECT_EQ(field_error(nullptr, nullptr, nullptr, 0, nullptr), "");
}

// --- The field editor, the Level page and the entity inspector on a project
// with fields of every kind (tests/editor/level/fixtures/fields.ldtk): level
// "Start" with level fields difficulty (Int), title (String), spawn (Point);
// entity Hero (hero-1, layer Objects) with hp (Int 0..10), speed, name
// (String, regex), alive, tint, mood (Enum), target (Point), friend
// (EntityRef to door-1), scores (Int array), notes (Text), portrait (Path);
// entity Door (door-1, not resizable).

namespace {

std::string ReadFixture() {
  std::ifstream in(std::string(TOVEK_SOURCE_DIR) + "/tests/editor/level/fixtures/fields.ldtk", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class LevelFields : public ::testing::Test {
 protected:
  void SetUp() override {
    GlobalLevel = Level_State{};
    GlobalLevel.doc = Ldtk_Doc_LoadFromMemory(ReadFixture(), "game/levels/fields.ldtk", std::pmr::new_delete_resource());
    ASSERT_NE(GlobalLevel.doc, nullptr);
    GlobalLevel.path = "levels/fields.ldtk";
    GlobalLevel.panelTab = Level_Panel_Tab::Level;
  }
  void TearDown() override {
    Ldtk_Doc_Destroy(GlobalLevel.doc);
    GlobalLevel = Level_State{};
    levelPick = Level_Pick{};
    lref = Level_Ref_State{};
    GlobalEditor.log.clear();
  }
  Ldtk_Doc* doc() const { return GlobalLevel.doc; }
  LdtkJson* Entity(size_t n) const { return LdtkJson_Arr(doc()->levels[0].layers[0].instance, "entityInstances")[n]; }
  std::span<LdtkJson* const> Fields(const LdtkJson* owner) const { return LdtkJson_Arr(owner, "fieldInstances"); }
  LdtkJson* Field(const LdtkJson* owner, std::string_view name) const {
    for (LdtkJson* field : Fields(owner))
      if (ldtk_text(field, "__identifier") == name) return field;
    return nullptr;
  }
  int64_t Position(const LdtkJson* owner, std::string_view name) const {
    const std::span<LdtkJson* const> all = Fields(owner);
    for (size_t i = 0; i < all.size(); ++i)
      if (ldtk_text(all[i], "__identifier") == name) return int64_t(i);
    return -1;
  }
  std::string Query(const std::string& key) const {
    std::string answer;
    EXPECT_TRUE(LevelFields_Query(key, &answer)) << key;
    return answer;
  }
  std::string LastLog() const { return GlobalEditor.log.empty() ? "" : GlobalEditor.log.back().message; }
};

// One frame of the Level page (or inspector) in a window.
void Page(EditorState* state) {
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImVec2(1200, 800));
  ImGui::Begin("page");
  level_tab_level(state);
  ImGui::End();
}

}  // namespace

// Text a field refuses is logged and leaves neither a value nor an undo
// step; accepted text records one "Edit Field" step; text edits that merge
// stay one step.
TEST_F(LevelFields, RefusedTextRecordsNoStep) {
  LdtkJson* hero = Entity(0);
  const Field_Rows rows{Fields(hero), {}, hero, 0};
  const int64_t hp = Position(hero, "hp"), notes = Position(hero, "notes");
  level_select_entity(0, hero);
  field_set(&GlobalEditor, rows, hp, 0, "lots", false);
  EXPECT_EQ(doc()->undo.size(), 0u);
  EXPECT_EQ(LastLog(), "\"lots\" doesn't fit field hp");
  EXPECT_EQ(Query("level.fieldvalue:hp"), "7");
  field_set(&GlobalEditor, rows, hp, 0, "42", false);
  EXPECT_EQ(doc()->undo.size(), 1u);
  EXPECT_EQ(doc()->undo.back().label, "Edit Field");
  EXPECT_EQ(Query("level.fieldvalue:hp"), "10");  // clamped to the maximum
  field_set(&GlobalEditor, rows, notes, 0, "a", true);
  field_set(&GlobalEditor, rows, notes, 0, "ab", true);
  EXPECT_EQ(doc()->undo.size(), 2u);
  EXPECT_EQ(Query("level.fieldvalue:notes"), "ab");
  EXPECT_TRUE(doc()->levels[0].dirty);
}

// The copy text of a value by kind.
TEST_F(LevelFields, CopyTextByKind) {
  LdtkJson* hero = Entity(0);
  const struct {
    const char* field;
    const char* text;
  } cases[] = {{"hp", "7"}, {"target", "3,4"}, {"scores", "[1,2,0]"}, {"alive", "true"}, {"friend", "door-1"},
               {"portrait", ""}};
  for (LdtkJson* field : Fields(hero)) Ldtk_Doc_FieldRebuild(doc(), field);  // the file keeps no "__value"
  for (const auto& c : cases) EXPECT_EQ(field_copy_text(Field(hero, c.field)), c.text) << c.field;
}

// A point pick snaps to the owning entity's layer grid; a reference pick
// refused by the field says why and changes nothing; Shift keeps adding to
// an array; a pick whose entity left the document ends.
TEST_F(LevelFields, PicksSetPointsAndReferences) {
  LdtkJson* hero = Entity(0);
  const Field_Rows rows{Fields(hero), {}, hero, 0};
  level_pick_start(rows, Position(hero, "target"), 0, Ldtk_FieldKind::Point);
  EXPECT_EQ(Query("level.picking"), "true");
  EXPECT_NE(level_pick_status().find("click a cell"), std::string::npos);
  EXPECT_TRUE(level_pick_input(&GlobalEditor, true, false, 40.5f, 33.0f));
  EXPECT_EQ(Query("level.picking"), "false");
  level_select_entity(0, hero);
  EXPECT_EQ(Query("level.fieldvalue:target"), "2,2");
  EXPECT_EQ(doc()->undo.back().label, "Pick Point");

  level_pick_start(rows, Position(hero, "friend"), 0, Ldtk_FieldKind::EntityRef);
  EXPECT_TRUE(level_pick_input(&GlobalEditor, true, false, 33, 33));  // itself
  EXPECT_EQ(LastLog(), "This reference allows an entity can't point at itself");
  EXPECT_EQ(Query("level.fieldvalue:friend"), "Door");
  EXPECT_TRUE(levelPick.active);
  EXPECT_TRUE(level_pick_input(&GlobalEditor, true, false, 200, 150));  // nothing there
  EXPECT_EQ(LastLog(), "Click an entity (Esc cancels)");
  EXPECT_TRUE(level_pick_input(&GlobalEditor, false, true, 0, 0));  // right click
  EXPECT_FALSE(levelPick.active);

  levelPick = Level_Pick{true, Field(hero, "scores"), 0, hero, 0, 0, Ldtk_FieldKind::Point};
  level_pick_sync();
  EXPECT_TRUE(levelPick.active);
  Ldtk_Doc_RemoveEntity(doc(), 0, 0, hero);
  level_pick_sync();
  EXPECT_FALSE(levelPick.active);
}

// A level field edited in a project with external level files: both copies
// change alike.
TEST_F(LevelFields, LevelFieldMirrorsFollow) {
  Ldtk_DocLevel& level = doc()->levels[0];
  LdtkJson* mirrorRoot = LdtkJson_Clone(level.level, &doc()->allocator);
  const std::span<LdtkJson* const> mirrors = Fields(mirrorRoot);
  const Field_Rows rows{Fields(level.level), mirrors, nullptr, -1};
  field_set(&GlobalEditor, rows, Position(level.level, "difficulty"), 0, "5", false);
  const std::string own = LdtkJson_ToString(Field(level.level, "difficulty"), LdtkJson_Style::Minified);
  EXPECT_EQ(LdtkJson_ToString(Field(mirrorRoot, "difficulty"), LdtkJson_Style::Minified), own);
  EXPECT_NE(own.find("\"__value\":5"), std::string::npos) << own;
}

// Typed sizes keep the definition's aspect ratio and limits.
TEST(LevelEntitySize, AspectAndLimits) {
  FieldDoc holder(R"j({"levels": []})j");
  const struct {
    const char* def;
    int64_t w, h;  // typed
    int64_t outW, outH;
  } cases[] = {
      {R"j({"keepAspectRatio": true})j", 20, 32, 20, 40},
      {R"j({"keepAspectRatio": true})j", 16, 48, 24, 48},
      {R"j({"maxWidth": 0})j", 20, 20, 1, 20},
      {R"j({"minWidth": 30, "maxHeight": 10})j", 20, 20, 30, 10},
  };
  for (const auto& c : cases) {
    LdtkJson* def = LdtkJson_Parse(c.def, &holder.doc->allocator);
    int64_t w = c.w, h = c.h;
    entity_sized(def, 16, 32, Ldtk_EntityRect{0, 0, 16, 32}, &w, &h);
    EXPECT_EQ(w, c.outW) << c.def;
    EXPECT_EQ(h, c.outH) << c.def;
  }
}

// The inspector: moving the entity to its own layer is refused and leaves
// no undo step; to a layer whose tags don't match it moves; delete ends the
// inspector and empties the selection.
TEST_F(LevelFields, InspectorLayerAndDelete) {
  Gui_Headless gui(1200, 800);
  LdtkJson* hero = Entity(0);
  level_select_entity(0, hero);
  auto draw = [] { Page(&GlobalEditor); };
  gui.frame(draw);
  ASSERT_TRUE(gui.click("level.entity.layer", draw));
  ASSERT_TRUE(gui.click("pick:Objects", draw));
  EXPECT_EQ(doc()->undo.size(), 0u);
  ASSERT_TRUE(gui.click("level.entity.layer", draw));
  ASSERT_TRUE(gui.click("pick:Items (tags don't match)", draw));
  EXPECT_EQ(doc()->undo.size(), 1u);
  EXPECT_EQ(GlobalLevel.inspectedEntityLayer, 1);
  EXPECT_EQ(LdtkJson_Arr(doc()->levels[0].layers[1].instance, "entityInstances").size(), 1u);
  ASSERT_TRUE(gui.click("level.entity.remove", draw));
  EXPECT_EQ(GlobalLevel.inspectedEntity, nullptr);
  EXPECT_TRUE(GlobalLevel.selection.entities.empty());
  EXPECT_EQ(LdtkJson_Arr(doc()->levels[0].layers[1].instance, "entityInstances").size(), 0u);
  EXPECT_EQ(doc()->undo.back().label, "Delete Entity");
}

// A 2000-byte text of multi-byte characters survives an edit whole: the
// box's text is the stored one plus what was typed.
TEST_F(LevelFields, LongTextSurvivesAnEdit) {
  Gui_Headless gui(1200, 800);
  std::string longText;
  while (longText.size() < 2000) longText += "\xC3\xA9t\xC3\xA9 ";
  LdtkJson* level = doc()->levels[0].level;
  ASSERT_TRUE(Ldtk_Doc_SetFieldRaw(doc(), Field(level, "title"), 0, longText, false));
  auto draw = [] { Page(&GlobalEditor); };
  gui.frame(draw);
  ASSERT_TRUE(gui.click("level.field:title", draw));
  ImGuiIO& io = ImGui::GetIO();
  io.AddKeyEvent(ImGuiKey_End, true);
  gui.frame(draw);
  io.AddKeyEvent(ImGuiKey_End, false);
  io.AddInputCharactersUTF8("!");
  gui.frame(draw);
  io.AddKeyEvent(ImGuiKey_Enter, true);
  gui.frame(draw);
  io.AddKeyEvent(ImGuiKey_Enter, false);
  gui.frame(draw);
  EXPECT_EQ(Query("level.fieldvalue:title"), std::string(Text_Trim(longText)) + "!");
}

// The Level page's resize is one project-wide step (other levels'
// neighbours change with it).
TEST_F(LevelFields, ResizeIsAProjectStep) {
  Gui_Headless gui(1200, 800);
  auto draw = [] { Page(&GlobalEditor); };
  gui.frame(draw);
  // The width box: the left end of the row.
  const Drive_Rect* row = Drive_Find("level.size");
  ASSERT_NE(row, nullptr);
  ImGuiIO& io = ImGui::GetIO();
  io.AddMousePosEvent(row->min.x + 8, (row->min.y + row->max.y) / 2);
  gui.frame(draw);
  io.AddMouseButtonEvent(0, true);
  gui.frame(draw);
  io.AddMouseButtonEvent(0, false);
  gui.frame(draw);
  io.AddKeyEvent(ImGuiMod_Ctrl, true);
  io.AddKeyEvent(ImGuiKey_A, true);
  gui.frame(draw);
  io.AddKeyEvent(ImGuiKey_A, false);
  io.AddKeyEvent(ImGuiMod_Ctrl, false);
  io.AddInputCharactersUTF8("320");
  gui.frame(draw);
  io.AddKeyEvent(ImGuiKey_Enter, true);
  gui.frame(draw);
  io.AddKeyEvent(ImGuiKey_Enter, false);
  gui.frame(draw);
  ASSERT_EQ(doc()->undo.size(), 1u);
  EXPECT_EQ(doc()->undo.back().label, "Resize Level");
  EXPECT_EQ(doc()->undo.back().kind, Ldtk_UndoKind::Project);
  EXPECT_EQ(Ldtk_Doc_LevelSize(doc(), 0).x, 320);
}

// Renaming a level to another level's identifier is refused with a warning
// and leaves no undo step.
TEST_F(LevelFields, RefusedRenameRecordsNoStep) {
  const int64_t other = Ldtk_Doc_AddLevel(doc(), 0, 300, 0, 0, 0);
  ASSERT_GT(other, 0);
  const std::string taken(Ldtk_Doc_LevelName(doc(), other));
  Gui_Headless gui(1200, 800);
  auto draw = [] { Page(&GlobalEditor); };
  gui.frame(draw);
  ASSERT_TRUE(gui.click("level.name", draw));
  ImGuiIO& io = ImGui::GetIO();
  io.AddKeyEvent(ImGuiMod_Ctrl, true);
  io.AddKeyEvent(ImGuiKey_A, true);
  gui.frame(draw);
  io.AddKeyEvent(ImGuiKey_A, false);
  io.AddKeyEvent(ImGuiMod_Ctrl, false);
  io.AddInputCharactersUTF8(taken.c_str());
  gui.frame(draw);
  io.AddKeyEvent(ImGuiKey_Enter, true);
  gui.frame(draw);
  io.AddKeyEvent(ImGuiKey_Enter, false);
  gui.frame(draw);
  EXPECT_EQ(doc()->undo.size(), 0u);
  EXPECT_EQ(Ldtk_Doc_LevelName(doc(), 0), "Start");
  EXPECT_EQ(LastLog(), "A level is already called " + taken);
}

// "+" on a full array warns and records no step; removing an element and
// moving one down each record their step.
TEST_F(LevelFields, ArrayButtons) {
  LdtkJson* hero = Entity(0);
  LdtkJson* def = Ldtk_Doc_FieldDef(doc(), 9);
  LdtkJson_Set(def, "arrayMaxLength", LdtkJson_NewInt(3, &doc()->allocator), &doc()->allocator);
  level_select_entity(0, hero);
  Gui_Headless gui(1200, 2000);
  auto draw = [] {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(1200, 2000));
    ImGui::Begin("page");
    level_tab_level(&GlobalEditor);
    ImGui::End();
  };
  gui.frame(draw);
  ASSERT_TRUE(gui.click("level.field.add:scores", draw));
  EXPECT_EQ(doc()->undo.size(), 0u);
  EXPECT_EQ(LastLog(), "scores can't have more values");
  ASSERT_TRUE(gui.click("level.field.down:scores:0", draw));
  EXPECT_EQ(Query("level.fieldvalue:scores"), "2;1;0");
  ASSERT_TRUE(gui.click("level.field.remove:scores:2", draw));
  EXPECT_EQ(Query("level.fieldvalue:scores"), "2;1");
  ASSERT_EQ(doc()->undo.size(), 2u);
  EXPECT_EQ(doc()->undo[0].label, "Reorder Values");
  EXPECT_EQ(doc()->undo[1].label, "Remove Value");
}

namespace {
std::vector<std::string> openedFiles;
bool fake_open(const std::string& target, std::string*) {
  openedFiles.push_back(target);
  return true;
}
}  // namespace

// "Open in LDtk" opens the project file; "Close" asks first when there are
// unsaved changes.
TEST_F(LevelFields, ProjectButtons) {
  struct Restore {
    System_OpenProc open = systemOpenProc;
    std::string dir = GlobalEditor.projectDir;
    ~Restore() {
      systemOpenProc = open;
      GlobalEditor.projectDir = dir;
    }
  } restore;
  systemOpenProc = fake_open;
  openedFiles.clear();
  GlobalEditor.projectDir = "/game";
  Gui_Headless gui(1200, 800);
  auto draw = [] { Page(&GlobalEditor); };
  gui.frame(draw);
  ASSERT_TRUE(gui.click("section:Project", draw));
  ASSERT_TRUE(gui.click("level.open_ldtk", draw));
  ASSERT_EQ(openedFiles.size(), 1u);
  EXPECT_EQ(openedFiles[0], "/game/levels/fields.ldtk");
  doc()->modified = true;
  ASSERT_TRUE(gui.click("level.close", draw));
  EXPECT_TRUE(GlobalLevel.closePrompt);
  EXPECT_NE(GlobalLevel.doc, nullptr);
}
