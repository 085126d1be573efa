/*
 * These tests drive the selection functions on the fixture's editor state and check
 * `state.selection`, `state.selected` and the undo stack afterwards. Each test builds its scene
 * with `Add` and `Flush`. The cases cover clicking, select-all, selection roots, lock toggling,
 * the rename prompt, nudges that merge by time into one undo step, and which node action rows are
 * enabled. Some tests set `selection` and `selected` by hand, so the functions are shown to read
 * those two fields as given.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/scene/scene_selection.h"
#include "editor/shell/actions.h"
#include "editor/shell/editor_state.h"
#include "tests/editor/scene/history_test_support.h"
#include "tests/editor/scene/scene_state_fixture.h"

namespace {

using SelectionTest = SceneStateTest;
using Nodes = std::vector<Node*>;

}  // namespace

TEST_F(SelectionTest, ClicksSelectAloneOrToggleAdditively) {
  Node* a = Add("A");
  Node* b = Add("B");
  Flush();
  Editor_SelectNode(&state, a, false);
  EXPECT_EQ(state.selection, Nodes{a});
  Editor_SelectNode(&state, a, true);  // the only selected node
  EXPECT_TRUE(state.selection.empty());
  EXPECT_EQ(state.selected, nullptr);

  Editor_SelectNode(&state, a, false);
  Editor_SelectNode(&state, b, true);
  // An additive click on a second node adds it after the first and makes it the focused `selected`
  // node.
  EXPECT_EQ(state.selected, b);
  EXPECT_EQ(state.selection, (Nodes{a, b}));
  // Toggling the focused node off hands `selected` back to the node that remains: the selection
  // goes from {a, b} to {a}.
  Editor_SelectNode(&state, b, true);
  EXPECT_EQ(state.selected, a);
  EXPECT_EQ(state.selection, Nodes{a});
  // A plain click on nothing clears both the list and the focused node.
  Editor_SelectNode(&state, nullptr, false);
  EXPECT_TRUE(state.selection.empty());
  EXPECT_EQ(state.selected, nullptr);
}

TEST_F(SelectionTest, SelectAllTakesInstanceRootsButNothingInsideThem) {
  Node* a = Add("A");
  Node* runtime = Add("Runtime");
  // A transient node is left out of select-all even though it sits at the top level.
  runtime->transient = true;
  Node* instance = Add("Door");
  // Giving the node a `componentPath` makes it an instance root, so its own children count as
  // inside the component.
  instance->componentPath = Node_CopyString(instance, "components/door.component.json");
  Node* inside = Add("Hinge", instance);
  Node* b = Add("B");
  Flush();
  Editor_SelectAllNodes(&state);
  EXPECT_EQ(state.selection, (Nodes{a, instance, b}));
  // The focus lands on the last node taken in node-list order, here b.
  EXPECT_EQ(state.selected, b);
  EXPECT_TRUE(Editor_InsideComponent(inside));
  EXPECT_FALSE(Editor_InsideComponent(instance));
}

TEST_F(SelectionTest, RootsLeaveOutSelectedDescendantsAndTheRoot) {
  Node* parent = Add("Parent");
  Node* child = Add("Child", parent);
  Node* other = Add("Other");
  Flush();
  // The selection is listed as child, other, parent. `child` drops out because its parent is also
  // selected, and the result follows the node list, not this order.
  state.selection = {child, other, parent};
  state.selected = parent;
  EXPECT_EQ(Editor_SelectionRoots(&state), (Nodes{parent, other}));  // node-list order
  // A selection holding only the scene root has no roots, and with no roots `Editor_CanModify`
  // refuses.
  state.selection = {scene.rootNode};
  state.selected = scene.rootNode;
  EXPECT_TRUE(Editor_SelectionRoots(&state).empty());
  EXPECT_FALSE(Editor_CanModify(&state));
}

// The first root in node-list order decides the value every root gets.
TEST_F(SelectionTest, ToggleLockFollowsTheFirstRoot) {
  // If the first root starts locked, every root ends unlocked. If it starts unlocked, every root
  // ends locked, even though `second` always starts the opposite way.
  struct Case {
    bool firstLocked;
    bool expected;
  } cases[] = {{true, false}, {false, true}};
  for (const Case& k : cases) {
    // Fresh nodes are made for each case. `second` is listed first in the selection, so the result
    // shows the order comes from the node list.
    Node* first = Add("First");
    Node* second = Add("Second");
    Flush();
    first->editorLocked = k.firstLocked;
    second->editorLocked = !k.firstLocked;
    state.selection = {second, first};
    state.selected = second;
    const size_t steps = state.history.undoStack.size();
    Editor_ToggleViewLock(&state);
    EXPECT_EQ(first->editorLocked, k.expected);
    EXPECT_EQ(second->editorLocked, k.expected);
    // One toggle adds exactly one undo step, whatever the number of nodes it changes.
    EXPECT_EQ(state.history.undoStack.size(), steps + 1);
    EXPECT_EQ(state.history.undoStack.back().label, "Toggle lock");
  }
}

TEST_F(SelectionTest, RenamePrefillsAtMost127BytesAndNamesUniquely) {
  Node* a = Add("Enemy");
  // The name is 200 bytes, longer than the prompt prefills.
  Node* b = Add(std::string(200, 'x').c_str());
  Flush();
  state.selected = b;
  Editor_BeginRename(&state);
  EXPECT_TRUE(renamePrompt.openPending);
  // Only the first 127 bytes reach the prompt text.
  EXPECT_EQ(std::string(renamePrompt.text), std::string(127, 'x'));

  // The blanks around the name are trimmed. "Enemy" is already taken by `a`, so `b` gets "Enemy2"
  // and `a` keeps its name.
  std::snprintf(renamePrompt.text, sizeof renamePrompt.text, "  Enemy ");
  EXPECT_TRUE(Rename_Confirm(&state));
  EXPECT_EQ(b->name, "Enemy2");
  EXPECT_EQ(a->name, "Enemy");
  EXPECT_EQ(state.history.undoStack.back().label, "Rename");
  // The same name again, or nothing but blanks, changes nothing.
  const size_t steps = state.history.undoStack.size();
  // Renaming to the name the node already has, or to blanks only, returns false and records no
  // step.
  for (const char* text : {"Enemy2", "   "}) {
    std::snprintf(renamePrompt.text, sizeof renamePrompt.text, "%s", text);
    EXPECT_FALSE(Rename_Confirm(&state)) << text;
  }
  EXPECT_EQ(state.history.undoStack.size(), steps);
}

// The prompt holds a handle: after an undo rebuilds the scene its node is
// gone, and confirming renames nothing, even where a new node took its place.
TEST_F(SelectionTest, RenameAfterAnUndoTouchesNoNode) {
  Node* a = Add("A");
  Flush();
  state.selected = a;
  state.selection = {a};
  // The prompt is opened before the undo point, so it holds the node that the undo later replaces.
  Editor_BeginRename(&state);
  Editor_RecordUndo(&state, "Nudge");
  a->position.x = 5;
  // The undo rebuilds the scene, so the prompt's handle no longer finds a node.
  Editor_Undo(&state);
  std::snprintf(renamePrompt.text, sizeof renamePrompt.text, "Renamed");
  EXPECT_FALSE(Rename_Confirm(&state));
  EXPECT_EQ(Scene_FindNodeByName(&scene, "Renamed"), nullptr);
  // The rebuilt scene still has a node named "A", and it is left untouched.
  EXPECT_NE(Scene_FindNodeByName(&scene, "A"), nullptr);
}

TEST_F(SelectionTest, NudgesCloserThanSixTenthsOfASecondMakeOneStep) {
  Node* a = Add("A");
  Flush();
  state.selected = a;
  state.selection = {a};
  // Timestamps here are in units where one millisecond is 1'000'000.
  constexpr int64_t MS = 1'000'000;
  const int64_t start = int64_t(1) << 40;
  // Three nudges 200 ms apart each follow the last within 0.6 s, so they merge into one "Nudge"
  // step and move x by 3.
  for (int i = 0; i < 3; ++i) Editor_NudgeSelectionAt(&state, {1, 0}, false, start + i * 200 * MS);
  EXPECT_EQ(state.history.undoStack.size(), 1u);
  EXPECT_EQ(state.history.undoStack.back().label, "Nudge");
  EXPECT_EQ(a->position.x, 3);
  Editor_NudgeSelectionAt(&state, {0, 1}, false, start + 400 * MS + 600 * MS);  // exactly 0.6 s later: joins
  EXPECT_EQ(state.history.undoStack.size(), 1u);
  // The gap is 1700 − 1000 = 700 ms, over the limit, so a second step starts. With grid size 0,
  // Shift moves 16, so y goes from 1 to 17.
  Editor_NudgeSelectionAt(&state, {0, 1}, true, start + 1700 * MS);  // 0.7 s later, grid 0 with Shift: 16
  EXPECT_EQ(state.history.undoStack.size(), 2u);
  EXPECT_EQ(a->position.y, 17);
  state.gridSize = 32;
  // With a grid of 32, Shift moves one grid cell: x goes from 3 to 3 − 32 = −29.
  Editor_NudgeSelectionAt(&state, {-1, 0}, true, start + 1800 * MS);
  EXPECT_EQ(a->position.x, -29);
}

// The step is in world space: under a parent turned 90 degrees the local
// position turns the other way, and a zero scale axis divides by 1.
TEST_F(SelectionTest, NudgeMovesByTheDirectionInWorldSpace) {
  Node* parent = Add("Parent");
  Node* child = Add("Child", parent);
  Flush();
  parent->position = {100, 100};
  parent->rotation = 90;
  parent->scale = {2, 2};
  child->scale = {1, 1};
  // World transforms are recomputed after the hand-set values, so `globalPosition` matches them
  // before the nudge.
  Editor_UpdateTransforms(&state);
  state.selected = child;
  state.selection = {child};
  const Vector2 before = child->globalPosition;
  Editor_NudgeSelectionAt(&state, {1, 0}, false, int64_t(1) << 40);
  // The node moves one unit along world x, not local x, despite the parent's rotation and scale.
  EXPECT_NEAR(child->globalPosition.x, before.x + 1, 1e-4);
  EXPECT_NEAR(child->globalPosition.y, before.y, 1e-4);

  // The parent's y scale is now zero. A world step of (1, 0) turned back by 90 degrees is (0, −1)
  // locally, and the zero axis divides by 1, giving local y = −1.
  parent->scale = {2, 0};
  child->position = {0, 0};
  Editor_UpdateTransforms(&state);
  Editor_NudgeSelectionAt(&state, {1, 0}, false, int64_t(1) << 41);
  EXPECT_NEAR(child->position.x, 0, 1e-4);
  EXPECT_NEAR(child->position.y, -1, 1e-4);
}

TEST_F(SelectionTest, NodeRowsAreEnabledByTheirSelection) {
  // The action rows must be registered before `Action_Find` can look them up.
  Actions_Init();
  Node* a = Add("A");
  Flush();
  for (const char* id : {"node.duplicate", "node.delete", "node.lock", "node.editor_hide", "node.rename",
                         "node.select_all", "node.nudge_left", "node.nudge_right", "node.nudge_up",
                         "node.nudge_down"}) {
    const Action* row = Action_Find(id);
    ASSERT_NE(row, nullptr) << id;
    state.selected = nullptr;
    // Without a focused node only "node.select_all" is enabled. Every row is enabled once a node
    // is selected.
    EXPECT_EQ(Action_Enabled(&state, *row), std::string(id) == "node.select_all") << id;
    state.selected = a;
    EXPECT_TRUE(Action_Enabled(&state, *row)) << id;
  }
  a->editorLocked = true;
  // The lock row shows checked from the node's `editorLocked`. The hide row stays unchecked
  // because the node is not hidden.
  EXPECT_TRUE(Action_Checked(&state, *Action_Find("node.lock")));
  EXPECT_FALSE(Action_Checked(&state, *Action_Find("node.editor_hide")));
}
