/*
 * Tests the editor's node clipboard. Copying writes the selection as a prefixed JSON array into
 * the system text. Pasting reads that text back: in the same scene the copies sit offset beside
 * the originals, and in another scene they keep the originals' world positions. Each test builds
 * nodes with At, settles them so world transforms exist, selects them, then copies, cuts or pastes
 * and checks the log, the undo stack and the new nodes. The scene path set in SetUp stands as the
 * copy's origin until a test changes it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/scene/clipboard.h"
#include "editor/scene/scene_edit_ops.h"
#include "editor/scene/scene_selection.h"
#include "engine/core/node_manager.h"
#include "engine/core/scene.h"
#include "tests/editor/scene/scene_state_fixture.h"

namespace {

// Clears the clipboard on both sides of each test so no test sees another's copy.
class ClipboardTest : public SceneStateTest {
 protected:
  void SetUp() override {
    SceneStateTest::SetUp();
    Editor_ClearNodeClipboard();
    state.scenePath = "scenes/a.scene.json";
  }
  void TearDown() override {
    Editor_ClearNodeClipboard();
    SceneStateTest::TearDown();
  }
  Node* At(const char* name, Vector2 position, Node* parent = nullptr) {
    Node* node = Add(name, parent);
    node->position = position;
    return node;
  }
  // The node queues flushed and the world transforms set.
  void Settle() {
    Flush();
    // Transforms are computed after the flush so nodes just added by At are included.
    Editor_UpdateTransforms(&state);
  }
  // The last node given becomes the primary selection.
  void Select(std::vector<Node*> nodes) {
    state.selection = nodes;
    state.selected = nodes.back();
  }
};

}  // namespace

TEST_F(ClipboardTest, CopyingThreeRootsWritesThePrefixedArrayOneNodePerLine) {
  Node* a = At("A", {1, 2});
  Node* child = At("Child", {5, 5}, a);
  Node* b = At("B", {3, 4});
  Node* c = At("C", {6, 7});
  Settle();
  // Four nodes are selected but three are copied, since A's child goes with A.
  Select({a, child, b, c});  // the selected child goes with its parent
  Editor_CopySelection(&state);

  EXPECT_EQ(LastLog(), "Copied 3 node(s)");
  const std::string text = NodeClipboard_SystemText();
  ASSERT_TRUE(text.starts_with("tovek-nodes:[")) << text;
  const std::string_view array = std::string_view(text).substr(NODE_CLIPBOARD_PREFIX.size());
  const std::vector<std::string_view> nodes = split_json_array(array);
  ASSERT_EQ(nodes.size(), 3u) << text;
  // "[" node LF "," node LF "," node LF "]"
  std::string expected = "[";
  // For nodes n0, n1 and n2 this builds "[n0\n,n1\n,n2\n", and the closing bracket is added below.
  for (size_t i = 0; i < nodes.size(); ++i) expected += std::string(i ? "," : "") + std::string(nodes[i]) + "\n";
  EXPECT_EQ(array, expected + "]");
  EXPECT_TRUE(Editor_NodeClipboardFull());
}

TEST_F(ClipboardTest, CopyWithoutSelectionDoesNothing) {
  At("A", {0, 0});
  Settle();
  Editor_CopySelection(&state);
  EXPECT_TRUE(state.log.empty());
  EXPECT_FALSE(Editor_NodeClipboardFull());
  EXPECT_EQ(NodeClipboard_SystemText(), "");
}

TEST_F(ClipboardTest, PasteIntoTheSameSceneMovesByTheGrid) {
  // With grid 0 the step is 16, and with grid 32 it is 32, so A at (10, 20) is pasted at (26, 36)
  // or (42, 52).
  struct Case {
    float grid;
    float step;
  } cases[] = {{0, 16}, {32, 32}};
  for (const Case& k : cases) {
    Node* a = At("A", {10, 20});
    Node* b = At("B", {30, 40});
    Settle();
    Select({a, b});
    state.gridSize = k.grid;
    Editor_CopySelection(&state);
    Editor_PasteNodes(&state);
    EXPECT_EQ(LastLog(), "Pasted 2 node(s)");
    EXPECT_EQ(state.history.undoStack.back().label, "Paste");
    ASSERT_EQ(state.selection.size(), 2u);
    // Each copy sits beside its original (the selection follows the node list).
    for (const Node* copy : state.selection) {
      const Node* original = copy->name == "A2" ? a : b;
      EXPECT_EQ(copy->name, original == a ? "A2" : "B2");
      EXPECT_EQ(copy->position.x, original->position.x + k.step) << copy->name;
      EXPECT_EQ(copy->position.y, original->position.y + k.step) << copy->name;
    }
    // The primary selection is the last pasted copy, B2.
    EXPECT_EQ(state.selected, state.selection[1]);
    // The children are copied into a vector first because remove_tree changes the list being
    // walked; the scene and the selection are then cleared for the next case.
    for (Node* n : std::vector<Node*>(scene.rootNode->children.begin(), scene.rootNode->children.end()))
      remove_tree(scene.manager, n);
    Settle();
    state.selection.clear();
    state.selected = nullptr;
  }
}

// A copy keeps A's world position (110, 20), not its local (10, 20), although it lands under a
// rotated and scaled parent.
TEST_F(ClipboardTest, PasteIntoAnotherSceneKeepsWorldPositions) {
  Node* holder = At("Holder", {100, 0});
  Node* a = At("A", {10, 20}, holder);  // world (110, 20)
  Node* b = At("B", {-5, 7});
  Settle();
  Select({a, b});
  Editor_CopySelection(&state);

  Scene other;
  InitializeScene(&other);
  Scene_Load(&other, &ctx);
  state.scene = &other;
  state.scenePath = "scenes/b.scene.json";
  // Parent is rotated 90 degrees and scaled (2, 0.5), so keeping local positions would move the
  // copies; selecting its child Sibling makes the paste go under Parent.
  Node* parent = CreateNode<Node>(other.manager);
  Node_SetName(parent, "Parent");
  SceneAddNode(&other, parent, nullptr);
  parent->position = {200, 50};
  parent->rotation = 90;
  parent->scale = {2, 0.5f};
  Node* sibling = CreateNode<Node>(other.manager);
  Node_SetName(sibling, "Sibling");
  SceneAddNode(&other, sibling, parent);
  ProcessNodeQueues(other.manager, &ctx);
  Editor_UpdateTransforms(&state);
  state.selection = {sibling};
  state.selected = sibling;

  Editor_PasteNodes(&state);
  ASSERT_EQ(state.selection.size(), 2u);
  EXPECT_EQ(state.selection[0]->parent, parent);
  const Vector2 expected[] = {{110, 20}, {-5, 7}};
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_NEAR(state.selection[i]->globalPosition.x, expected[i].x, 1e-3) << i;
    EXPECT_NEAR(state.selection[i]->globalPosition.y, expected[i].y, 1e-3) << i;
  }
  // The other scene's paste step is freed and the state is pointed back at the fixture scene
  // before that scene is terminated.
  HistoryTest_Free(&state.history);
  state.selection.clear();
  state.selected = nullptr;
  state.scene = &scene;
  TerminateScene(&sceneManager, &other);
}

TEST_F(ClipboardTest, TextFromElsewherePastesWithTheOffsetAndForgetsTheOrigin) {
  Node* a = At("A", {10, 20});
  Settle();
  Select({a});
  Editor_CopySelection(&state);
  NodeClipboard_SetSystemText(R"(tovek-nodes:[{"type": "Node", "name": "Far", "position": [500, 600]}
])");
  state.scenePath = "scenes/b.scene.json";  // another scene: its origin would keep world positions
  // The text set after the copy replaces its origin, so despite the new scene path the paste is
  // offset and (500, 600) becomes (516, 616).
  Editor_PasteNodes(&state);
  ASSERT_EQ(state.selection.size(), 1u);
  EXPECT_EQ(state.selection[0]->name, "Far");
  EXPECT_EQ(state.selection[0]->position.x, 516);
  EXPECT_EQ(state.selection[0]->position.y, 616);
}

TEST_F(ClipboardTest, ElementsThatDoNotInstantiateAreSkippedAndCounted) {
  // 7 and "x" are not objects or arrays, so they are dropped; the broken object fails to
  // instantiate. Only Good is pasted, under one undo step.
  NodeClipboard_SetSystemText(R"(tovek-nodes:[{"type": "Node", "name": "Good"}, {"name": }, 7, "x"])");
  Editor_PasteNodes(&state);
  EXPECT_EQ(LastLog(), "Pasted 1 node(s)");
  EXPECT_EQ(state.history.undoStack.size(), 1u);
}

TEST_F(ClipboardTest, NothingToPasteRecordsNothing) {
  // Text without the prefix, and the prefix alone, both paste nothing.
  NodeClipboard_SetSystemText("just text");
  Editor_PasteNodes(&state);
  NodeClipboard_SetSystemText("tovek-nodes:");
  Editor_PasteNodes(&state);
  EXPECT_TRUE(state.history.undoStack.empty());
  EXPECT_TRUE(state.log.empty());
  EXPECT_FALSE(Editor_CanPaste(&state));
}

// The cut logs like a copy but records just one undo step, the delete's.
TEST_F(ClipboardTest, CutCopiesThenDeletesUnderOneStep) {
  Node* a = At("A", {0, 0});
  Settle();
  Select({a});
  Editor_CutSelection(&state);
  EXPECT_TRUE(Editor_NodeClipboardFull());
  EXPECT_EQ(LastLog(), "Copied 1 node(s)");
  EXPECT_TRUE(scene.rootNode->children.len == 0);
  ASSERT_EQ(state.history.undoStack.size(), 1u);
  EXPECT_EQ(state.history.undoStack.back().label, "Delete A");
}

TEST_F(ClipboardTest, PasteAsChildPlacesEveryNodeAtTheParentsOrigin) {
  Node* a = At("A", {10, 20});
  Node* b = At("B", {30, 40});
  Node* target = At("Target", {500, 500});
  Settle();
  Select({a, b});
  Editor_CopySelection(&state);
  Editor_PasteNodesInto(&state, target);
  EXPECT_EQ(state.history.undoStack.back().label, "Paste as child");
  ASSERT_EQ(target->children.len, 2);
  for (const Node* child : target->children) {
    EXPECT_EQ(child->position.x, 0);
    EXPECT_EQ(child->position.y, 0);
    EXPECT_EQ(child->globalPosition.x, 500);
  }
}

// Hinge lies inside the Door instance, so the pasted node goes to the scene root, not into the
// instance.
TEST_F(ClipboardTest, PastedNodesGoBesideAComponentInstanceNotIntoIt) {
  Node* instance = At("Door", {0, 0});
  instance->componentPath = "components/door.component.json";
  Node* hinge = At("Hinge", {4, 0}, instance);
  Node* a = At("A", {1, 1});
  Settle();
  Select({a});
  Editor_CopySelection(&state);
  Select({hinge});
  Editor_PasteNodes(&state);
  ASSERT_EQ(state.selection.size(), 1u);
  EXPECT_EQ(state.selection[0]->parent, scene.rootNode);
}

// Only top-level objects and arrays are kept. Brackets and escaped quotes inside strings do not
// end an element. Input that is not a closed array, such as "[", a bare object or "", gives no
// elements.
TEST(SplitJsonArray, KeepsTopLevelObjectsAndArraysOnly) {
  struct Case {
    const char* text;
    std::vector<std::string_view> elements;
  } cases[] = {
      {R"([1, "s", {"a": 1}, [2, 3]])", {R"({"a": 1})", "[2, 3]"}},
      {R"(  [{"name": "a}\"b"}, {"x": "]"}]  )", {R"({"name": "a}\"b"})", R"({"x": "]"})"}},
      {R"([{"a": {"b": [1, {}]}}])", {R"({"a": {"b": [1, {}]}})"}},
      {"[]", {}},
      {"[", {}},
      {R"({"a": 1})", {}},
      {"", {}},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(split_json_array(k.text), k.elements) << k.text;
  }
}
