// Entities and the selection on the canvas: placing with the Brush (grid
// snap, Shift, the count limit), deleting, resizing by a handle, moving a
// selection by a drag, the paste position, the keys, the link shapes and
// the field labels.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "editor/level/level_canvas.h"
#include "editor/level/level_canvas_entities.h"
#include "editor/level/level_editor.h"
#include "editor/level/level_entities.h"
#include "editor/level/level_fields.h"
#include "editor/level/level_history.h"
#include "editor/level/level_keys.h"
#include "editor/level/level_labels.h"
#include "editor/level/level_new_project.h"
#include "editor/level/level_project.h"
#include "editor/level/level_selection.h"
#include "editor/level/level_state.h"
#include "editor/level/level_sync.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/status_bar.h"
#include "engine/ldtk_doc/ldtk_doc.h"
#include "engine/ldtk_doc/ldtk_doc_cells.h"
#include "engine/ldtk_doc/ldtk_doc_entities.h"
#include "engine/ldtk_doc/ldtk_doc_entity_defs.h"
#include "engine/ldtk_doc/ldtk_doc_field_defs.h"
#include "engine/ldtk_doc/ldtk_doc_fields.h"
#include "engine/ldtk_doc/ldtk_doc_level_add.h"
#include "engine/ldtk_doc/ldtk_doc_select.h"
#include "engine/ldtk_doc/ldtk_field_values.h"
#include "tests/editor/gui_headless.h"
#include "tests/editor/level/level_test_support.h"
#include "tests/test_dirs.h"

namespace fs = std::filesystem;

namespace {

class LevelEntities : public LevelTabTest {
 protected:
  LevelEntities() : LevelTabTest("tovek_level_entities_") {}
  void SetUp() override {
    LevelTabTest::SetUp();
    open_new_world();
    GlobalLevel.canvasHovered = true;
    doc = GlobalLevel.doc;
  }
  int64_t layer_named(std::string_view name) {
    const Ldtk_DocLevel& level = doc->levels[0];
    for (size_t i = 0; i < level.layers.size(); ++i)
      if (ldtk_text(level.layers[i].instance, "__identifier") == name) return int64_t(i);
    return -1;
  }
  // An entity definition with a size and pivot, made active for the Brush.
  int64_t entity_def(int64_t w, int64_t h, double px, double py) {
    const int64_t uid = Ldtk_Doc_AddEntityDef(doc);
    LdtkJson* def = const_cast<LdtkJson*>(Ldtk_Doc_EntityDef(doc, uid)->json);
    LdtkJson_SetInt(def, "width", w, &doc->allocator);
    LdtkJson_SetInt(def, "height", h, &doc->allocator);
    LdtkJson_SetFloat(def, "pivotX", px, &doc->allocator);
    LdtkJson_SetFloat(def, "pivotY", py, &doc->allocator);
    Ldtk_Doc_RefreshDefs(doc);
    GlobalLevel.entityDefUid = uid;
    GlobalLevel.layer = layer_named("Entities");
    return uid;
  }
  LdtkJson* def_json(int64_t uid) { return const_cast<LdtkJson*>(Ldtk_Doc_EntityDef(doc, uid)->json); }
  // One frame of canvas input routed as the canvas routes it, with the
  // mouse at world (x, y).
  void at(Gui_Headless& gui, float x, float y, int button = -1, bool down = false) {
    ImGuiIO& io = ImGui::GetIO();
    io.AddMousePosEvent(x, y);
    if (button >= 0) io.AddMouseButtonEvent(button, down);
    gui.frame([&] {
      GlobalLevel.canvasHovered = true;
      const bool left = ImGui::IsMouseClicked(ImGuiMouseButton_Left);
      const bool right = ImGui::IsMouseClicked(ImGuiMouseButton_Right);
      const std::array<float, 2> point = level_mouse_world();
      if (selection_input(&state, left, point)) return;
      Ldtk_DocLayer* layer = nullptr;
      const Ldtk_LayerDefCache* def = level_active_layer(&layer);
      if (layer && def && def->type == LdtkLayerType::Entities && GlobalLevel.tool != Level_Tool::Select)
        entities_input(&state, layer, def, left, right, point);
    });
  }
  void click(Gui_Headless& gui, float x, float y, int button = 0) {
    at(gui, x, y, button, true);
    at(gui, x, y, button, false);
    at(gui, x, y);
  }
  void drag(Gui_Headless& gui, float x0, float y0, float x1, float y1) {
    at(gui, x0, y0, 0, true);
    at(gui, (x0 + x1) / 2, (y0 + y1) / 2);
    at(gui, x1, y1);
    at(gui, x1, y1, 0, false);
    at(gui, x1, y1);
  }
  void shift(bool down) { ImGui::GetIO().AddKeyEvent(ImGuiMod_Shift, down); }
  bool logged(std::string_view text) {
    for (const LogEntry& entry : state.log)
      if (entry.message.find(text) != std::string::npos) return true;
    return false;
  }
  Ldtk_Doc* doc = nullptr;
};

}  // namespace

// Grid 16, pivot (0.5, 1): a click at (37, 21) snaps to the cell's pivot
// point (40, 32); with Shift it stays at (37, 21). A right click deletes.
// A count limit that prevents adding logs and records no undo step.
TEST_F(LevelEntities, BrushPlacesSnappedOrFreeAndTheLimitRefuses) {
  Gui_Headless gui(800, 600);
  const int64_t uid = entity_def(16, 16, 0.5, 1);
  click(gui, 37, 21);
  EXPECT_EQ(ask("level.selected.px"), "40,32");
  EXPECT_EQ(ask("level.entities"), "1");
  EXPECT_EQ(ask("level.undo"), "1");
  click(gui, 37, 21, 1);  // the right button deletes it
  EXPECT_EQ(ask("level.entities"), "0");
  EXPECT_EQ(ask("level.selected"), "");
  EXPECT_EQ(ask("level.undo"), "2");
  shift(true);
  click(gui, 37, 21);
  shift(false);
  EXPECT_EQ(ask("level.selected.px"), "37,21");
  EXPECT_EQ(ask("level.undo"), "3");
  click(gui, -3, 5);  // left of the layer: nothing
  EXPECT_EQ(ask("level.entities"), "1");
  LdtkJson_SetInt(def_json(uid), "maxCount", 1, &doc->allocator);
  LdtkJson_SetStr(def_json(uid), "limitBehavior", "PreventAdding", &doc->allocator);
  Ldtk_Doc_RefreshDefs(doc);
  const std::string identifier(Ldtk_Doc_EntityDef(doc, uid)->identifier);
  click(gui, 120, 120);
  EXPECT_EQ(ask("level.entities"), "1");
  EXPECT_TRUE(logged(identifier + ": its limit is reached (Entities tab > Max count)"));
  // The refusal stays in the canvas's status line too.
  EXPECT_EQ(GlobalLevel.notice, identifier + ": its limit is reached (Entities tab > Max count)");
  EXPECT_EQ(ask("level.undo"), "3");  // a refused placement is no step
  EXPECT_EQ(ask("level.selected.px"), "37,21");
  LdtkJson_SetStr(def_json(uid), "limitBehavior", "MoveLastOne", &doc->allocator);
  Ldtk_Doc_RefreshDefs(doc);
  click(gui, 120, 120);
  EXPECT_TRUE(logged(identifier + ": its limit is reached - the last one moved here"));
  EXPECT_EQ(GlobalLevel.notice, identifier + ": its limit is reached - the last one moved here");
  EXPECT_EQ(ask("level.entities"), "1");
  EXPECT_EQ(ask("level.selected.px"), "120,128");
}

// A limit per world that takes the last instance from another level makes
// the placement a project step: undo brings that instance back where it was.
TEST_F(LevelEntities, MovingTheLastOneFromAnotherLevelUndoes) {
  Gui_Headless gui(800, 600);
  const int64_t uid = entity_def(16, 16, 0, 0);
  const int64_t other = Ldtk_Doc_AddLevel(doc, 0, 1024, 0, 256, 256);
  ASSERT_GT(other, 0);
  const int64_t layer = GlobalLevel.layer;
  ASSERT_NE(Ldtk_Doc_AddEntity(doc, other, layer, Ldtk_Doc_EntityDef(doc, uid), 32, 32), nullptr);
  LdtkJson_SetInt(def_json(uid), "maxCount", 1, &doc->allocator);
  LdtkJson_SetStr(def_json(uid), "limitScope", "PerWorld", &doc->allocator);
  LdtkJson_SetStr(def_json(uid), "limitBehavior", "MoveLastOne", &doc->allocator);
  Ldtk_Doc_RefreshDefs(doc);
  auto count = [&](int64_t level) {
    return LdtkJson_Arr(doc->levels[size_t(level)].layers[size_t(layer)].instance, "entityInstances").size();
  };
  ASSERT_EQ(count(0), 0u);
  click(gui, 40, 40);
  EXPECT_EQ(count(0), 1u);
  EXPECT_EQ(count(other), 0u);
  level_undo(&state);
  EXPECT_EQ(count(0), 0u);
  EXPECT_EQ(count(other), 1u);
}

// The Right handle of a 16 x 16 entity with pivot 0, dragged to 20 px past
// its right edge: width 32 after snapping, 36 with Shift; one undo step per
// drag, none for a drag that changes nothing. Only X handles exist.
TEST_F(LevelEntities, ResizeByTheRightHandle) {
  Gui_Headless gui(800, 600);
  const int64_t uid = entity_def(16, 16, 0, 0);
  LdtkJson_SetBool(def_json(uid), "resizableX", true, &doc->allocator);
  Ldtk_Doc_RefreshDefs(doc);
  click(gui, 0, 0);
  ASSERT_EQ(ask("level.selected.px"), "0,0");
  ASSERT_NE(GlobalLevel.inspectedEntity, nullptr);
  EXPECT_TRUE(ent_handle_active(GlobalLevel.inspectedEntity, Level_Handle::Right));
  EXPECT_FALSE(ent_handle_active(GlobalLevel.inspectedEntity, Level_Handle::Top));
  EXPECT_FALSE(ent_handle_active(GlobalLevel.inspectedEntity, Level_Handle::BottomRight));
  std::array<float, 2> min;
  const std::array<float, 2> max = ent_handle_rect(Level_Handle::Right, &min);
  EXPECT_EQ(min, (std::array<float, 2>{18, 4}));
  EXPECT_EQ(max, (std::array<float, 2>{26, 12}));
  const std::string before = ask("level.undo");
  drag(gui, 22, 8, 23, 8);  // still 16 wide: no step
  EXPECT_EQ(ask("level.selected.size"), "16,16");
  EXPECT_EQ(ask("level.undo"), before);
  drag(gui, 22, 8, 36, 8);
  EXPECT_EQ(ask("level.selected.size"), "32,16");
  EXPECT_EQ(ask("level.undo"), std::to_string(std::stoi(before) + 1));
  EXPECT_FALSE(GlobalLevel.entityResizing);
  shift(true);
  drag(gui, 38, 8, 36, 8);
  shift(false);
  EXPECT_EQ(ask("level.selected.size"), "36,16");
  EXPECT_EQ(ask("level.selected.px"), "0,0");
}

// A selected cell dragged 24 px on grid 16 moves 32 (1.5 rounds to 2); a
// 3 px drag moves nothing and records nothing.
TEST_F(LevelEntities, SelectionDragMovesByWholeSteps) {
  Gui_Headless gui(800, 600);
  Level_State& lv = GlobalLevel;
  lv.layer = layer_named("Collisions");
  Ldtk_Doc_SetIntGrid(doc, 0, lv.layer, 1, 1, 1);
  lv.tool = Level_Tool::Select;
  drag(gui, 24, 24, 48, 24);
  EXPECT_EQ(ask("level.cell:1,1"), "0");
  EXPECT_EQ(ask("level.cell:3,1"), "1");
  EXPECT_EQ(ask("level.undo"), "1");
  EXPECT_EQ(ask("level.selection"), "1 cells, 0 entities");
  drag(gui, 56, 24, 59, 24);
  EXPECT_EQ(ask("level.cell:3,1"), "1");
  EXPECT_EQ(ask("level.undo"), "1");
  // At zoom 2 (screen = 2 x world) a 3 px drag with the Brush on the
  // selected cell is still too short; a longer one moves it.
  lv.tool = Level_Tool::Brush;
  lv.zoom = 2;
  drag(gui, 112, 48, 115, 48);
  EXPECT_EQ(ask("level.undo"), "1");
  EXPECT_EQ(ask("level.cell:3,1"), "1");
  drag(gui, 112, 48, 112, 80);
  EXPECT_EQ(ask("level.cell:3,2"), "1");
  EXPECT_EQ(ask("level.undo"), "2");
}

// Cmd+V pastes at the cell under the mouse, or at the copy's origin when
// the mouse is off the canvas; Delete removes, the arrows move, and a run
// of arrow presses is one undo step.
TEST_F(LevelEntities, SelectionKeys) {
  Gui_Headless gui(800, 600);
  rootTabs.levelActive = true;
  Level_State& lv = GlobalLevel;
  lv.layer = layer_named("Collisions");
  Ldtk_Doc_SetIntGrid(doc, 0, lv.layer, 2, 3, 1);
  ImGuiIO& io = ImGui::GetIO();
  auto press = [&](ImGuiKey key, bool cmd = false) {
    bool matched = false;
    if (cmd) io.AddKeyEvent(ImGuiMod_Ctrl, true);
    io.AddKeyEvent(key, true);
    gui.frame([&] { matched = LevelKeys_Dispatch(&state); });
    io.AddKeyEvent(key, false);
    if (cmd) io.AddKeyEvent(ImGuiMod_Ctrl, false);
    gui.frame([] {});
    return matched;
  };
  EXPECT_FALSE(press(ImGuiKey_C, true));  // nothing selected
  EXPECT_TRUE(press(ImGuiKey_A, true));
  EXPECT_EQ(ask("level.selection"), "1 cells, 0 entities");
  EXPECT_TRUE(press(ImGuiKey_C, true));
  io.AddMousePosEvent(37, 21);
  gui.frame([] {});
  EXPECT_EQ(LevelCanvas_PasteAt(), (std::array<int64_t, 2>{32, 16}));
  lv.canvasHovered = false;
  EXPECT_EQ(LevelCanvas_PasteAt(), (std::array<int64_t, 2>{32, 48}));
  EXPECT_TRUE(press(ImGuiKey_V, true));
  EXPECT_EQ(ask("level.undo"), "1");
  EXPECT_TRUE(press(ImGuiKey_RightArrow));
  EXPECT_TRUE(press(ImGuiKey_RightArrow));
  EXPECT_TRUE(press(ImGuiKey_DownArrow));
  EXPECT_EQ(ask("level.cell:2,3"), "0");
  EXPECT_EQ(ask("level.cell:4,4"), "1");
  EXPECT_EQ(ask("level.undo"), "2");  // the three presses are one step
  EXPECT_TRUE(press(ImGuiKey_D, true));
  EXPECT_EQ(ask("level.cell:5,4"), "1");
  EXPECT_EQ(ask("level.undo"), "3");
  EXPECT_TRUE(press(ImGuiKey_Delete));
  EXPECT_EQ(ask("level.cell:5,4"), "0");
  EXPECT_EQ(ask("level.cell:4,4"), "1");
  EXPECT_EQ(ask("level.selection"), "0 cells, 0 entities");
  EXPECT_FALSE(press(ImGuiKey_Delete));
  EXPECT_TRUE(press(ImGuiKey_Z, true));
  EXPECT_EQ(ask("level.cell:5,4"), "1");
}

// After undoing the placing of the selected entity, the selection no
// longer holds it; a selection entry whose entity left the document goes.
TEST_F(LevelEntities, SyncDropsWhatIsGone) {
  Gui_Headless gui(800, 600);
  entity_def(16, 16, 0, 0);
  click(gui, 40, 40);
  ASSERT_NE(GlobalLevel.inspectedEntity, nullptr);
  level_undo(&state);
  EXPECT_EQ(GlobalLevel.inspectedEntity, nullptr);
  EXPECT_EQ(ask("level.selection"), "0 cells, 0 entities");
  click(gui, 40, 40);
  LdtkJson* entity = GlobalLevel.inspectedEntity;
  ASSERT_NE(entity, nullptr);
  Ldtk_Selection_AddCell(&GlobalLevel.selection, {0, 99, 99});  // outside the layer
  Ldtk_Doc_RemoveEntity(doc, 0, GlobalLevel.layer, entity);
  level_sync_selection();
  EXPECT_EQ(ask("level.selection"), "0 cells, 0 entities");
  EXPECT_EQ(GlobalLevel.inspectedEntity, nullptr);
}

// Deleting the entity whose field is being picked ends the pick.
TEST_F(LevelEntities, DeletingThePickedEntityEndsThePick) {
  Gui_Headless gui(800, 600);
  rootTabs.levelActive = true;
  const int64_t uid = entity_def(16, 16, 0, 0);
  ASSERT_GE(Ldtk_Doc_AddFieldDef(doc, uid, "F_Point", "goal"), 0);
  click(gui, 40, 40);
  LdtkJson* entity = GlobalLevel.inspectedEntity;
  ASSERT_NE(entity, nullptr);
  Field_Rows rows;
  rows.fields = LdtkJson_Arr(entity, "fieldInstances");
  rows.entity = entity;
  ASSERT_EQ(rows.fields.size(), 1u);
  level_pick_start(rows, 0, 0, Ldtk_FieldKind::Point);
  ASSERT_EQ(ask("level.picking"), "true");
  ImGuiIO& io = ImGui::GetIO();
  io.AddKeyEvent(ImGuiKey_Delete, true);
  gui.frame([&] { LevelKeys_Dispatch(&state); });
  io.AddKeyEvent(ImGuiKey_Delete, false);
  gui.frame([] {});
  EXPECT_EQ(ask("level.entities"), "0");
  EXPECT_EQ(ask("level.picking"), "false");
}

// Link shapes: dashes, zigzag segments, and arrowheads wound so that the
// renderer fills them whichever way the link points.
TEST(LevelLinks, ShapesAndArrowheadWinding) {
  Link_Shape shape;
  level_link_shape({0, 0}, {13, 0}, "DashedLine", &shape);
  ASSERT_EQ(shape.lines.size(), 2u);
  EXPECT_FLOAT_EQ(shape.lines[0][1].x, 6);
  EXPECT_FLOAT_EQ(shape.lines[1][0].x, 12);
  EXPECT_FLOAT_EQ(shape.lines[1][1].x, 13);
  EXPECT_TRUE(shape.triangles.empty());
  struct Case {
    float length;
    size_t segments;
  } zigzags[] = {{20, 2}, {100, 12}};
  for (const Case& c : zigzags) {
    level_link_shape({0, 0}, {c.length, 0}, "ZigZag", &shape);
    EXPECT_EQ(shape.lines.size(), c.segments) << c.length;
  }
  level_link_shape({0, 0}, {0.5f, 0}, "StraightArrow", &shape);
  EXPECT_TRUE(shape.lines.empty());
  auto area = [](const std::array<Vector2, 3>& t) {
    return (t[1].x - t[0].x) * (t[2].y - t[0].y) - (t[1].y - t[0].y) * (t[2].x - t[0].x);
  };
  for (const char* style : {"StraightArrow", "ArrowsLine", "CurvedArrow", "ZigZag", "Other"})
    for (const auto& [a, b] : {std::pair{Vector2{0, 0}, Vector2{50, 20}}, std::pair{Vector2{50, 20}, Vector2{0, 0}},
                               std::pair{Vector2{0, 0}, Vector2{0, -40}}, std::pair{Vector2{0, -40}, Vector2{0, 0}}}) {
      level_link_shape(a, b, style, &shape);
      ASSERT_EQ(shape.triangles.size(), 1u) << style;
      EXPECT_LT(area(shape.triangles[0]), 0) << style << " " << a.x << "," << a.y << " -> " << b.x << "," << b.y;
    }
}

// Cmd+V with a clipboard that no layer of the level takes pastes nothing,
// records no undo step, leaves the project unmodified and says why.
TEST_F(LevelEntities, PasteWithoutAMatchingLayerSaysSo) {
  Gui_Headless gui(800, 600);
  rootTabs.levelActive = true;
  doc->modified = false;
  Ldtk_ClipLayer copied;
  copied.layerDefUid = 9999;
  copied.w = copied.h = 1;
  copied.mask = {1};
  copied.intGrid = true;
  copied.values = {1};
  GlobalLevel.clipboard.layers.push_back(copied);
  ImGuiIO& io = ImGui::GetIO();
  bool matched = false;
  io.AddKeyEvent(ImGuiMod_Ctrl, true);
  io.AddKeyEvent(ImGuiKey_V, true);
  gui.frame([&] { matched = LevelKeys_Dispatch(&state); });
  io.AddKeyEvent(ImGuiKey_V, false);
  io.AddKeyEvent(ImGuiMod_Ctrl, false);
  gui.frame([] {});
  EXPECT_TRUE(matched);
  EXPECT_EQ(ask("level.undo"), "0");
  EXPECT_FALSE(doc->modified);
  ASSERT_FALSE(state.log.empty());
  EXPECT_EQ(state.log.back().message, "Nothing to paste: this level has no layer of the copied layers");
  EXPECT_EQ(state.log.back().level, Editor_LogLevel::Warn);
}
