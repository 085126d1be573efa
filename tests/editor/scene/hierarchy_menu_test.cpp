// The Scene panel's menus: what opening one does to the selection, the
// sibling moves, Select Children, the enabled and visible switches, camera
// follow, the Rename entry's condition, and sending nodes to another scene.

#include <gtest/gtest.h>

#include <imgui.h>

#include <string>
#include <vector>

#include "editor/scene/clipboard.h"
#include "editor/scene/hierarchy.h"
#include "editor/scene/hierarchy_menu.h"
#include "editor/scene/scene_edit_ops.h"
#include "editor/scene/scene_selection.h"
#include "engine/core/node_manager.h"
#include "engine/render/camera_node.h"
#include "tests/editor/gui_headless.h"
#include "tests/editor/scene/open_scenes_fixture.h"
#include "tests/editor/scene/scene_state_fixture.h"

namespace {

// Three root nodes A, B and C, in that order, flushed into the scene.
class HierMenuTest : public SceneStateTest {
 protected:
  void SetUp() override {
    SceneStateTest::SetUp();
    a = Add("A");
    b = Add("B");
    c = Add("C");
    Flush();
  }
  // The children's names joined by commas, such as "A,B,C".
  std::string Children(const Node* parent) {
    std::string joined;
    for (const Node* child : parent->children) joined += (joined.empty() ? "" : ",") + std::string(child->name);
    return joined;
  }
  Node *a = nullptr, *b = nullptr, *c = nullptr;
};

}  // namespace

// A menu opened on a row outside the selection replaces the selection with that row alone.
TEST_F(HierMenuTest, OpeningOnAnUnselectedRowSelectsItAlone) {
  Node* d = Add("D");
  Flush();
  for (Node* node : {a, b, c}) Editor_SelectNode(&state, node, true);
  Hier_OpenNodeMenu(&state, d);
  EXPECT_EQ(state.selection, std::vector<Node*>{d});
  EXPECT_EQ(state.selected, d);
  // On a selected row the selection stays.
  for (Node* node : {a, b}) Editor_SelectNode(&state, node, true);
  // a is selected along with b and d, so all three stay selected.
  Hier_OpenNodeMenu(&state, a);
  EXPECT_EQ(state.selection.size(), 3u);
}

TEST_F(HierMenuTest, MoveUpAndDownStopAtTheEnds) {
  // A cannot move above the first place nor C below the last, and a refused move records nothing.
  EXPECT_FALSE(Hier_MoveSibling(&state, a, -1));
  EXPECT_FALSE(Hier_MoveSibling(&state, c, +1));
  EXPECT_TRUE(state.history.undoStack.empty());
  // Moving B up swaps it with A and moving it down brings it back, each move its own undo step.
  EXPECT_TRUE(Hier_MoveSibling(&state, b, -1));
  EXPECT_EQ(Children(scene.rootNode), "B,A,C");
  EXPECT_EQ(state.history.undoStack.back().label, "Move up");
  EXPECT_TRUE(Hier_MoveSibling(&state, b, +1));
  EXPECT_EQ(Children(scene.rootNode), "A,B,C");
  EXPECT_EQ(state.history.undoStack.back().label, "Move down");
}

// Transient children are left out; when every child is transient, the selection and the primary
// are both cleared.
TEST_F(HierMenuTest, SelectChildrenSkipsTransientOnes) {
  Node* kid = Add("Kid", a);
  Node* temp = Add("Temp", a);
  temp->transient = true;
  Node* only = Add("Only", b);
  only->transient = true;
  Flush();
  Hier_SelectChildren(&state, a);
  EXPECT_EQ(state.selection, std::vector<Node*>{kid});
  Hier_SelectChildren(&state, b);
  EXPECT_TRUE(state.selection.empty());
  EXPECT_EQ(state.selected, nullptr);
}

// The clicked node's flipped value goes to every selected node: a was enabled, so both become
// disabled, even b, which already was.
TEST_F(HierMenuTest, EnabledAndVisibleOfEverySelectionRootFollowTheClickedNode) {
  a->enabled = true;
  b->enabled = false;
  a->renderable = b->renderable = true;
  Editor_SelectNode(&state, a, false);
  Editor_SelectNode(&state, b, true);
  Hier_ToggleEnabled(&state, a);
  EXPECT_FALSE(a->enabled);
  EXPECT_FALSE(b->enabled);
  EXPECT_EQ(state.history.undoStack.back().label, "Toggle enabled");
  // Visibility follows b's flip: b was shown, so both are hidden.
  Hier_ToggleVisible(&state, b);
  EXPECT_FALSE(a->renderable);
  EXPECT_FALSE(b->renderable);
  EXPECT_EQ(state.history.undoStack.back().label, "Toggle visible");
}

TEST_F(HierMenuTest, CameraFollowsTheNodeAndStopsOnTheSecondChoice) {
  auto* camera = CreateNode<CameraNode>(scene.manager);
  Node_SetName(camera, "Cam");
  SceneAddNode(&scene, camera, nullptr);
  Flush();
  // Cam is found as the scene's camera, and the same choice turns following b on and then off.
  ASSERT_EQ(Hier_SceneCamera(&scene), camera);
  Hier_ToggleCameraFollow(&state, b);
  EXPECT_TRUE(Hier_CameraFollows(&scene, camera, b));
  EXPECT_EQ(state.history.undoStack.back().label, "Camera follow target");
  Hier_ToggleCameraFollow(&state, b);
  EXPECT_FALSE(Hier_CameraFollows(&scene, camera, b));
}

// "Rename" opens the prompt for one node and is disabled with two selected.
TEST_F(HierMenuTest, RenameEntryNeedsASingleSelection) {
  Gui_Headless gui(800, 600);
  bool open = true;
  // Opens the popup in the first frame only, and each frame runs the deferred actions the menu
  // queues.
  auto draw = [&] {
    ImGui::Begin("Scene");
    if (open) ImGui::OpenPopup("menu");
    open = false;
    if (ImGui::BeginPopup("menu")) {
      Node_ContextMenu(&state, a);
      ImGui::EndPopup();
    }
    ImGui::End();
    Hier_RunDeferred();
  };
  Editor_SelectNode(&state, a, false);
  Editor_SelectNode(&state, b, true);
  gui.frame(draw);
  gui.frame(draw);  // a popup is sized in its first frame
  // With two nodes selected the entry is disabled, and the click leaves the prompt closed.
  ASSERT_TRUE(gui.click("ctx:rename", draw));
  EXPECT_FALSE(renamePrompt.openPending);
  // Selecting only a enables the entry; the click then queues the prompt for a.
  Editor_SelectNode(&state, a, false);
  open = true;
  gui.frame(draw);
  gui.frame(draw);  // a popup is sized in its first frame
  ASSERT_TRUE(gui.click("ctx:rename", draw));
  EXPECT_TRUE(renamePrompt.openPending);
  EXPECT_EQ(NodeRef_Resolve(&renamePrompt.target), a);
}

// --- Sending nodes to another scene ----------------------------------------------

namespace {

// Hosts scenes a and b from TEXT plus one that does not parse, then opens a and selects its Box;
// the clipboard is cleared before and after each test.
class SendToSceneTest : public HostedScenesTest {
 protected:
  static constexpr const char* TEXT =
      R"({"name": "s", "root": {"type": "Node", "name": "root", "children": [{"type": "Node", "name": "Box", "position": [30, 40]}, {"type": "Node", "name": "Keep"}]}})";
  void SetUp() override {
    HostScenes("tovek_send_", TEXT, {"a", "b"});
    std::ofstream(root / "scenes/broken.scene.json") << "{ not json";
    Editor_ClearNodeClipboard();
    source = Open("a");
    ASSERT_NE(source, nullptr);
    Editor_SelectNode(&state, Scene_FindNodeByName(source, "Box"), false);
  }
  void TearDown() override {
    Editor_ClearNodeClipboard();
    SceneTabs_Shutdown();
    // The target scene a send opened is added to `opened` so the base TearDown frees it.
    if (Scene* target = Game_FindSceneByFile(state.game, "scenes/b.scene.json")) opened.push_back(target);
    HostedScenesTest::TearDown();
  }
  Scene* source = nullptr;
};

}  // namespace

// b holds its own Box from the same TEXT, so the pasted node is named Box2; it keeps world (30,
// 40), and Box leaves a.
TEST_F(SendToSceneTest, MovePastesIntoTheTargetAtWorldPositionsThenDeletesFromTheSource) {
  ASSERT_TRUE(Editor_SendToScene(&state, "scenes/b.scene.json", true));
  Scene* target = state.scene;
  ASSERT_NE(target, source);
  EXPECT_EQ(target->filePath, "scenes/b.scene.json");
  Node* pasted = Scene_FindNodeByName(target, "Box2");
  ASSERT_NE(pasted, nullptr);
  EXPECT_EQ(pasted->globalPosition.x, 30);
  EXPECT_EQ(pasted->globalPosition.y, 40);
  EXPECT_EQ(Scene_FindNodeByName(source, "Box"), nullptr);
  // Undo in the source brings the node back there only.
  Editor_OpenScene(&state, "scenes/a.scene.json");
  // Undo in a restores Box there and leaves Box2 in b.
  Editor_Undo(&state);
  EXPECT_NE(Scene_FindNodeByName(state.scene, "Box"), nullptr);
  EXPECT_NE(Scene_FindNodeByName(target, "Box2"), nullptr);
}

// The target that cannot be opened loses the source nothing.
TEST_F(SendToSceneTest, MoveToATargetThatDoesNotOpenKeepsTheNodes) {
  // A target that fails to parse, or does not exist, makes the send return false, with a still
  // current and Box still in it.
  EXPECT_FALSE(Editor_SendToScene(&state, "scenes/broken.scene.json", true));
  EXPECT_EQ(state.scene, source);
  EXPECT_NE(Scene_FindNodeByName(source, "Box"), nullptr);
  EXPECT_FALSE(Editor_SendToScene(&state, "scenes/missing.scene.json", true));
  EXPECT_NE(Scene_FindNodeByName(source, "Box"), nullptr);
}

// A copy puts Box2 into b and keeps Box in a.
TEST_F(SendToSceneTest, CopyLeavesTheSourceAsItWas) {
  ASSERT_TRUE(Editor_SendToScene(&state, "scenes/b.scene.json", false));
  EXPECT_NE(Scene_FindNodeByName(state.scene, "Box2"), nullptr);
  EXPECT_NE(Scene_FindNodeByName(source, "Box"), nullptr);
}
