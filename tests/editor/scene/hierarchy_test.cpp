// The Scene panel's tree: its filter, where dropped rows go, moving between
// siblings, drop payloads across an undo, and only visible rows drawn.

#include <gtest/gtest.h>

#include <imgui.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "editor/scene/hierarchy.h"
#include "editor/scene/scene_edit_ops.h"
#include "engine/core/node_manager.h"
#include "engine/physics/dynamic_body_node.h"
#include "engine/physics/static_body_node.h"
#include "tests/editor/gui_headless.h"
#include "tests/editor/scene/scene_state_fixture.h"

namespace {

class HierarchyTest : public SceneStateTest {
 protected:
  // Enemies { BigEnemy #boss, SmallEnemy #minion }, Boss #boss, Player,
  // Crate (dynamic body), Floor (static body).
  void Tree() {
    enemies = Add("Enemies");
    Tag(Add("BigEnemy", enemies), "Boss");
    Tag(Add("SmallEnemy", enemies), "minion");
    Tag(Add("Boss"), "boss");
    player = Add("Player");
    Node* crate = CreateNode<DynamicBodyNode>(scene.manager);
    Node_SetName(crate, "Crate");
    SceneAddNode(&scene, crate, nullptr);
    Node* floor = CreateNode<StaticBodyNode>(scene.manager);
    Node_SetName(floor, "Floor");
    SceneAddNode(&scene, floor, nullptr);
    Flush();
    Editor_UpdateTransforms(&state);
  }
  static void Tag(Node* node, const char* tag) { node->tags.push_back(Node_CopyString(node, tag)); }
  // The names the filter shows, sorted.
  std::string Shown(const char* text) {
    Hier_Filter filter;
    Hier_FilterSet(&filter, text);
    Hier_FilterCollect(&filter, scene.rootNode);
    std::vector<std::string> names;
    for (const Node* node : filter.shown) names.emplace_back(node->name);
    std::sort(names.begin(), names.end());
    std::string joined;
    for (const std::string& name : names) joined += (joined.empty() ? "" : ",") + name;
    return joined;
  }
  std::string Children(const Node* parent) {
    std::string joined;
    for (const Node* child : parent->children) joined += (joined.empty() ? "" : ",") + std::string(child->name);
    return joined;
  }

  // Two frames of the Scene window in a 400 x 600 panel.
  void DrawPanel(Gui_Headless* gui) {
    auto draw = [&] {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(400, 600));
      ImGui::Begin("Scene");
      SceneWindow_Draw(&state);
      ImGui::End();
    };
    gui->frame(draw);
    gui->frame(draw);
  }

  Node* enemies = nullptr;
  Node* player = nullptr;
};

}  // namespace

TEST_F(HierarchyTest, FilterTermsAllMustHoldAndAncestorsOfMatchesShow) {
  Tree();
  struct Case {
    const char* filter;
    const char* shown;
  } cases[] = {
      {"enemy #boss", "BigEnemy,Enemies"},
      {"ENEMY", "BigEnemy,Enemies,SmallEnemy"},
      {"#", "BigEnemy,Boss,Enemies,SmallEnemy"},
      {"#BOSS", "BigEnemy,Boss,Enemies"},
      {"t:body", "Crate,Floor"},
      {"type:static", "Floor"},
      {"t:empty", "BigEnemy,Boss,Enemies,Player,SmallEnemy"},  // the catalogue's label "Empty Node"
      {"t:camera 2d", ""},
      {"t", "Crate"},
      {"nobody", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Shown(c.filter), c.shown) << c.filter;
  EXPECT_TRUE(subtree_matches(enemies, "#boss"));
  EXPECT_FALSE(subtree_matches(player, "#boss"));
  EXPECT_TRUE(subtree_matches(player, ""));
}

TEST_F(HierarchyTest, DropZonesByTheMouseHeightInTheRow) {
  struct Case {
    float y;
    bool hasParent, openWithChildren;
    Hier_Drop zone;
  } cases[] = {
      {102, true, false, Hier_Drop::Before}, {102, false, false, Hier_Drop::Into},
      {110, true, false, Hier_Drop::Into},   {118, true, false, Hier_Drop::After},
      {118, true, true, Hier_Drop::Into},    {127.9f, false, false, Hier_Drop::After},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Hier_DropZone(c.y, 100, 20, c.hasParent, c.openWithChildren), c.zone) << c.y;
  }
}

TEST_F(HierarchyTest, InsertingBeforeAndAfterARowReordersAndMovesUnderItsParent) {
  Tree();
  Node* boss = Scene_FindNodeByName(&scene, "Boss");
  // Before the first child of a parent: first among its children, moved
  // there from the root with its world position kept.
  enemies->position = {50, 0};
  boss->position = {10, 10};
  Editor_UpdateTransforms(&state);
  ASSERT_TRUE(Editor_InsertNodeAt(&state, boss, enemies->children[0], false));
  EXPECT_EQ(Children(enemies), "Boss,BigEnemy,SmallEnemy");
  EXPECT_EQ(boss->globalPosition.x, 10);
  EXPECT_EQ(boss->position.x, -40);
  EXPECT_EQ(state.history.undoStack.size(), 1u);
  EXPECT_EQ(state.history.undoStack.back().label, "Move Boss");
  // After the last sibling, within one parent.
  ASSERT_TRUE(Editor_InsertNodeAt(&state, boss, enemies->children[2], true));
  EXPECT_EQ(Children(enemies), "BigEnemy,SmallEnemy,Boss");
  // Onto itself, or a parent before its own child: refused, nothing recorded.
  EXPECT_FALSE(Editor_InsertNodeAt(&state, boss, boss, false));
  EXPECT_FALSE(Editor_InsertNodeAt(&state, enemies, enemies->children[0], false));
  EXPECT_EQ(state.history.undoStack.size(), 2u);
}

TEST_F(HierarchyTest, NodesInsideAComponentKeepTheirPlace) {
  Tree();
  enemies->componentPath = Node_CopyString(enemies, "components/enemies.component.json");
  EXPECT_FALSE(Editor_InsertNodeAt(&state, enemies->children[1], enemies->children[0], false));
  EXPECT_EQ(LastLog(), "Nodes inside a component keep their place: move them in the component");
  EXPECT_FALSE(Editor_InsertNodeAt(&state, player, enemies->children[0], false));
  EXPECT_EQ(Children(enemies), "BigEnemy,SmallEnemy");
  EXPECT_TRUE(state.history.undoStack.empty());
}

// A drag carries a handle: after an undo rebuilt the scene, the dragged
// node it named is gone and the drop does nothing.
TEST_F(HierarchyTest, ADropAfterAnUndoFindsNoNodeAndChangesNothing) {
  Tree();
  NodeRef dragged = NodeRef_Make(player);
  Editor_RecordUndo(&state, "Nudge");
  player->position.x += 5;
  Editor_Undo(&state);
  Node* stale = NodeRef_Resolve(&dragged);
  EXPECT_EQ(stale, nullptr);
  const std::string before = Children(scene.rootNode);
  Hier_DropNode(&state, stale, Scene_FindNodeByName(&scene, "Enemies"), Hier_Drop::Into);
  EXPECT_EQ(Children(scene.rootNode), before);
  EXPECT_TRUE(state.history.redoStack.size() == 1 && state.history.undoStack.empty());
}

TEST_F(HierarchyTest, DroppingIntoARowReparentsAndLogs) {
  Tree();
  // A node of another tree (a drag begun in another scene) is not taken.
  Node* other = CreateNode<Node>(scene.manager);
  Node_SetName(other, "Elsewhere");
  Hier_DropNode(&state, other, enemies, Hier_Drop::Into);
  EXPECT_EQ(other->parent, nullptr);
  EXPECT_TRUE(state.history.undoStack.empty());
  Hier_DropNode(&state, player, enemies, Hier_Drop::Into);
  EXPECT_EQ(player->parent, enemies);
  EXPECT_EQ(LastLog(), "Moved Player under Enemies");
}

// With 10,000 childless nodes under the root only the rows in view are drawn;
// with a filter every shown row is.
TEST_F(HierarchyTest, OnlyVisibleRowsOfALargeFlatSceneAreDrawn) {
  for (int i = 0; i < 10000; ++i) Add(("Node" + std::to_string(i)).c_str());
  Add("Wanted");
  Flush();
  Gui_Headless gui(800, 600);
  GlobalDrive.active = false;
  DrawPanel(&gui);
  EXPECT_GT(hierRowsDrawn, 10);
  EXPECT_LT(hierRowsDrawn, 60);
}

// Rows with children out of view are not drawn either, and their subtrees
// still name their rows' places for a running script.
TEST_F(HierarchyTest, OnlyVisibleRowsOfADeepSceneAreDrawn) {
  for (int chain = 0; chain < 100; ++chain) {
    Node* parent = nullptr;
    for (int level = 0; level < 100; ++level) {
      parent = Add(("C" + std::to_string(chain) + "_" + std::to_string(level)).c_str(), parent);
      Flush();
    }
  }
  Gui_Headless gui(800, 600);
  DrawPanel(&gui);
  EXPECT_GT(hierRowsDrawn, 10);
  EXPECT_LT(hierRowsDrawn, 60);
  const Drive_Rect* deep = Drive_Find("hier:C50_0/C50_1/C50_2");
  ASSERT_NE(deep, nullptr);
  const Drive_Rect* first = Drive_Find("hier:C0_0");
  ASSERT_NE(first, nullptr);
  // Chain 50 starts 50 chains of 100 open rows down, its third row two more.
  const float rowHeight = ImGui::GetFrameHeight() + ImGui::GetStyle().ItemSpacing.y;
  EXPECT_NEAR(deep->min.y - first->min.y, (50 * 100 + 2) * rowHeight, 1.0f);
}

namespace {

// Drags an asset path (the Assets panel's payload) from a source button to
// the centre of a row and releases it there.
void DragAsset(Gui_Headless* gui, EditorState* state, const std::string& path, const char* row) {
  char payload[520] = {};
  std::memcpy(payload, path.data(), path.size());
  const int64_t length = int64_t(path.size());
  std::memcpy(payload + 512, &length, sizeof length);
  auto draw = [&] {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(400, 600));
    ImGui::Begin("Scene");
    ImGui::Button("asset##src");
    if (ImGui::BeginDragDropSource()) {
      ImGui::SetDragDropPayload("TOVEK_ASSET", payload, sizeof payload);
      ImGui::EndDragDropSource();
    }
    Drive_Item("src");
    SceneWindow_Draw(state);
    ImGui::End();
  };
  gui->frame(draw);
  gui->frame(draw);
  const Drive_Rect* src = Drive_Find("src");
  const Drive_Rect* target = Drive_Find(row);
  ASSERT_TRUE(src && target);
  ImGuiIO& io = ImGui::GetIO();
  const ImVec2 from((src->min.x + src->max.x) / 2, (src->min.y + src->max.y) / 2);
  const ImVec2 to((target->min.x + target->max.x) / 2, (target->min.y + target->max.y) / 2);
  io.AddMousePosEvent(from.x, from.y);
  gui->frame(draw);
  io.AddMouseButtonEvent(0, true);
  gui->frame(draw);
  for (int k = 1; k <= 8; ++k) {
    io.AddMousePosEvent(from.x + (to.x - from.x) * float(k) / 8, from.y + (to.y - from.y) * float(k) / 8);
    gui->frame(draw);
  }
  io.AddMouseButtonEvent(0, false);
  gui->frame(draw);
  gui->frame(draw);
}

}  // namespace

// A script dropped on a row is attached to that row's node; other assets
// are not taken.
TEST_F(HierarchyTest, AScriptDroppedOnARowIsAttachedToItsNode) {
  Tree();
  Gui_Headless gui(800, 600);
  DragAsset(&gui, &state, "images/ship.png", "hier:Player");
  EXPECT_TRUE(state.history.undoStack.empty());
  DragAsset(&gui, &state, "scripts/ship.lua", "hier:Player");
  ASSERT_FALSE(state.history.undoStack.empty());
  EXPECT_EQ(state.history.undoStack.back().label, "Attach script");
  EXPECT_EQ(LastLog(), "Could not attach scripts/ship.lua to Player (see errors above)");
}
