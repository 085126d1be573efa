/*
 * Exercises the editor's scene undo history against a fixture scene and an optional second scene.
 * Each step is made by calling Editor_RecordUndo before changing a scene, so the snapshot holds
 * the state the change starts from. Editor_Undo and Editor_Redo swap a snapshot with the live
 * scene, rebuilding its nodes, and selections are carried across by child index paths. The tests
 * cover path lookup, selection repair, duplicate steps, the 100-step cap, per-scene undo,
 * saved-state tracking, chunk sharing in the store and the shell's undo and redo actions.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <imgui.h>

#include "editor/shell/actions.h"
#include "editor/shell/editor_state.h"
#include "editor/scene/scene_history.h"
#include "engine/core/scene_manager.h"
#include "engine/scene_files/scene_file.h"
#include "tests/editor/scene/history_test_support.h"
#include "tests/engine/test_support.h"

namespace {

class SceneHistoryTest : public SceneTest {
 protected:
  // The history needs a scene, a context and a log to record, restore and report. Tests later
  // point edit.scene at the second scene to switch between scenes.
  void SetUp() override {
    SceneTest::SetUp();
    scene.filePath = "scenes/a.scene.json";
    edit.scene = &scene;
    edit.ctx = &ctx;
    edit.log = &log;
  }
  // The history is freed before either scene goes away. The second scene is terminated only if
  // Other set it up, which is what gives it a manager.
  void TearDown() override {
    HistoryTest_Free(&edit);
    if (other.manager) TerminateScene(nullptr, &other);
    SceneTest::TearDown();
  }
  // Three children of the root, the second with three of its own.
  void Build() {
    a = Add("A");
    b = Add("B");
    c = Add("C");
    for (const char* name : {"B0", "B1", "B2"}) Add(name, b);
    Flush();
  }
  // A second loaded scene with one child named other. Processing the queue puts that child into
  // the tree, so steps can change it.
  Scene* Other() {
    InitializeScene(&other);
    Scene_Load(&other, &ctx);
    Node* n = CreateNode<Node>(other.manager);
    Node_SetName(n, "other");
    SceneAddNode(&other, n, nullptr);
    ProcessNodeQueues(other.manager, &ctx);
    return &other;
  }
  Node* Child(int i) { return scene.rootNode->children[i]; }
  // Looks the node up by name every time, because undo and redo replace the scene's nodes and
  // older pointers stop being valid.
  float XOf(const char* name) { return Scene_FindNodeByName(&scene, name)->position.x; }

  Editor_LogLines log;
  Editor_SceneEdit edit;
  Scene other;
  Node* a = nullptr;
  Node* b = nullptr;
  Node* c = nullptr;
};

}  // namespace

TEST_F(SceneHistoryTest, IndexPathsNameNodesByChildIndices) {
  Build();
  Node* b1 = b->children[1];
  // A path joins child indices from the root with '/': B1 is child 1 of child 1 ("1/1"). The root
  // and null both give the empty path.
  EXPECT_EQ(Editor_NodePath(&edit, b1), "1/1");
  EXPECT_EQ(Editor_NodePath(&edit, a), "0");
  EXPECT_EQ(Editor_NodePath(&edit, scene.rootNode), "");
  EXPECT_EQ(Editor_NodePath(&edit, nullptr), "");
  // The empty path resolves to nothing, not to the root. Out-of-range, missing-child and negative
  // indices give null, and "1/x" lands on B0.
  struct Case {
    const char* path;
    Node* node;
  } cases[] = {
      {"1/1", b1}, {"2", c}, {"", nullptr}, {"1/7", nullptr}, {"0/0", nullptr}, {"-1", nullptr}, {"1/x", b->children[0]},
  };
  for (const Case& k : cases) EXPECT_EQ(Editor_NodeAtPath(&edit, k.path), k.node) << k.path;
  // With no scene, nothing resolves and nothing has a path.
  Editor_SceneEdit none;
  EXPECT_EQ(Editor_NodeAtPath(&none, "0"), nullptr);
  EXPECT_EQ(Editor_NodePath(&none, a), "");
}

TEST_F(SceneHistoryTest, UndoAndRedoSwapTheSceneAndLogTheStep) {
  Build();
  Selection_SetSingle(&edit.selection, a);
  // The snapshot is taken with A at x = 0, and the move to 50 comes after it.
  Editor_RecordUndo(&edit, "Move A");
  a->position.x = 50;
  // Undo puts A back at 0, moves the step to the redo stack and logs it, and the scene stays
  // loaded through the swap.
  Editor_Undo(&edit);
  EXPECT_EQ(XOf("A"), 0);
  EXPECT_EQ(log.back().message, "Undo: Move A");
  EXPECT_EQ(edit.undoStack.size(), 0u);
  ASSERT_EQ(edit.redoStack.size(), 1u);
  EXPECT_TRUE(scene.isLoaded);
  Editor_Redo(&edit);
  EXPECT_EQ(XOf("A"), 50);
  EXPECT_EQ(log.back().message, "Redo: Move A");
  // Redo also recomputes world transforms, so A's global x follows its local 50.
  EXPECT_EQ(Scene_FindNodeByName(&scene, "A")->globalPosition.x, 50);
}

// Undo frees every node of the scene. A multi-selection must not be left
// holding them: it becomes the restored primary alone.
TEST_F(SceneHistoryTest, UndoResetsAMultiSelectionToTheRestoredPrimary) {
  Build();
  Node* b1 = b->children[1];
  // The node added last becomes primary, so B1 (path 1/1) is primary when the step is recorded.
  Selection_Add(&edit.selection, a);
  Selection_Add(&edit.selection, c);
  Selection_Add(&edit.selection, b1);
  ASSERT_EQ(Selection_Nodes(&edit.selection).size(), 3u);
  Editor_RecordUndo(&edit, "Move");
  b1->position.y = 9;
  // The change is made with another selection.
  Selection_SetSingle(&edit.selection, c);
  Selection_Add(&edit.selection, a);

  // Undo restores the selection recorded with the step: the node now at 1/1, alone, with every
  // stored ref resolving to it.
  Editor_Undo(&edit);
  Node* restored = Editor_NodeAtPath(&edit, "1/1");
  ASSERT_NE(restored, nullptr);
  EXPECT_TRUE(Node_IsAlive(restored));
  EXPECT_EQ(Selection_Primary(&edit.selection), restored);
  EXPECT_EQ(Selection_Nodes(&edit.selection), std::vector<Node*>{restored});
  for (NodeRef& ref : edit.selection.nodes) EXPECT_EQ(NodeRef_Resolve(&ref), restored);

  // Redo selects what was primary when the step was undone.
  Editor_Redo(&edit);
  // A was primary when the step was undone, and A sits at path 0.
  Node* redone = Editor_NodeAtPath(&edit, "0");
  EXPECT_EQ(Selection_Primary(&edit.selection), redone);
  EXPECT_EQ(Selection_Nodes(&edit.selection), std::vector<Node*>{redone});
}

TEST_F(SceneHistoryTest, RecordedRootOrVanishedPathLeavesNothingSelected) {
  Build();
  // The root's path is empty, and the empty path resolves to nothing, so no node is selected after
  // undo.
  Selection_SetSingle(&edit.selection, scene.rootNode);
  Editor_RecordUndo(&edit, "Root");
  Editor_Undo(&edit);
  EXPECT_EQ(Selection_Primary(&edit.selection), nullptr);
  EXPECT_TRUE(edit.selection.nodes.empty());
}

TEST_F(SceneHistoryTest, RecordingAnUnchangedSceneTwiceKeepsOneStepButEmptiesRedo) {
  Build();
  Scene* s2 = Other();
  // A once is recorded, then a step of the second scene is recorded and undone, leaving it waiting
  // on the redo stack.
  Editor_RecordUndo(&edit, "A once");
  // A step of the other scene waits on the redo stack.
  edit.scene = s2;
  Editor_RecordUndo(&edit, "B");
  s2->rootNode->children[0]->position.x = 4;
  Editor_Undo(&edit);
  ASSERT_EQ(edit.redoStack.size(), 1u);
  ASSERT_EQ(edit.undoStack.size(), 1u);
  edit.scene = &scene;
  Editor_RecordUndo(&edit, "A again");  // equal to the newest step
  // The unchanged snapshot is not pushed again, yet the record still clears the pending redo.
  EXPECT_EQ(edit.undoStack.size(), 1u);
  EXPECT_EQ(edit.undoStack.back().label, "A once");
  EXPECT_EQ(edit.redoStack.size(), 0u);
  EXPECT_EQ(edit.editCount, 2);
}

TEST_F(SceneHistoryTest, AnotherScenesStepOnTopNeverCountsAsADuplicate) {
  Build();
  Scene* b2 = Other();
  Editor_RecordUndo(&edit, "A1");
  edit.scene = b2;
  Editor_RecordUndo(&edit, "B1");
  edit.scene = &scene;
  // The scene has not changed since A1, but B1 sits on top of the stack, so A2 is compared with B1
  // and pushed, making three steps.
  Editor_RecordUndo(&edit, "A2");
  EXPECT_EQ(edit.undoStack.size(), 3u);
}

// There are 101 records in all. The cap of 100 drops the oldest, which here is the second scene's
// step.
TEST_F(SceneHistoryTest, TheHundredAndFirstStepDropsTheOldestOfAnyScene) {
  Build();
  Scene* s2 = Other();
  edit.scene = s2;
  Editor_RecordUndo(&edit, "other first");
  edit.scene = &scene;
  for (int i = 0; i < 100; ++i) {
    Editor_RecordUndo(&edit, "step " + std::to_string(i));
    // Each change made after a record makes the next snapshot differ, so no record is skipped as a
    // duplicate.
    a->position.x = (float)i + 1;
  }
  ASSERT_EQ(edit.undoStack.size(), 100u);
  EXPECT_EQ(edit.undoStack.front().label, "step 0");
  for (const Undo_Entry& e : edit.undoStack) EXPECT_EQ(e.scene, &scene);
}

TEST_F(SceneHistoryTest, UndoTakesOnlyTheEditedScenesSteps) {
  Build();
  Scene* s2 = Other();
  // Records a step of the given scene and then changes that scene, so every step differs from the
  // one before it.
  auto record = [&](Scene* s, const char* label) {
    edit.scene = s;
    Editor_RecordUndo(&edit, label);
    if (s == &scene) a->position.x += 1;
    else s->rootNode->children[0]->position.x += 1;
  };
  record(&scene, "A1");
  record(s2, "B1");
  record(&scene, "A2");
  record(s2, "B2");
  edit.scene = &scene;
  // Undo takes the edited scene's newest step, A2, even with B2 above it. A goes back to x = 1,
  // the value A2 recorded.
  Editor_Undo(&edit);
  std::vector<std::string> labels;
  for (const Undo_Entry& e : edit.undoStack) labels.push_back(e.label);
  EXPECT_EQ(labels, (std::vector<std::string>{"A1", "B1", "B2"}));
  EXPECT_EQ(XOf("A"), 1);

  // Only other scenes' steps: nothing happens, nothing is logged.
  Editor_Undo(&edit);
  size_t logged = log.size();
  Editor_Undo(&edit);
  EXPECT_EQ(log.size(), logged);
  EXPECT_EQ(edit.undoStack.size(), 2u);
}

TEST_F(SceneHistoryTest, EditIdsTellWhetherTheSceneDiffersFromItsSavedState) {
  Build();
  EXPECT_TRUE(Editor_SceneIsModified(&edit, &scene));  // no baseline yet
  for (int i = 0; i < 5; ++i) {
    Editor_RecordUndo(&edit, "step");
    a->position.x += 1;
  }
  Editor_SetSceneBaseline(&edit, &scene);  // saved with edit id 5
  EXPECT_EQ(edit.sceneEditIds[&scene], 5);
  EXPECT_FALSE(Editor_SceneIsModified(&edit, &scene));
  Editor_RecordUndo(&edit, "change");
  a->position.x += 1;
  EXPECT_EQ(edit.sceneEditIds[&scene], 6);
  EXPECT_TRUE(Editor_SceneIsModified(&edit, &scene));
  EXPECT_EQ(Editor_ModifiedSceneCount(&edit, &sceneManager), 0);  // the scene is not registered by name
  sceneManager.scenes["a"] = &scene;
  EXPECT_EQ(Editor_ModifiedSceneCount(&edit, &sceneManager), 1);
  // Undo moves the edit id back to the saved 5, so the scene counts as unmodified again. Redo
  // takes it back to 6.
  Editor_Undo(&edit);
  EXPECT_EQ(edit.sceneEditIds[&scene], 5);
  EXPECT_FALSE(Editor_SceneIsModified(&edit, &scene));
  EXPECT_EQ(Editor_ModifiedSceneCount(&edit, &sceneManager), 0);
  Editor_Redo(&edit);
  EXPECT_EQ(edit.sceneEditIds[&scene], 6);
  EXPECT_TRUE(Editor_SceneIsModified(&edit, &scene));
  sceneManager.scenes.clear();
}

TEST_F(SceneHistoryTest, NothingIsRecordedWhileSimulatingOrWithoutAScene) {
  Build();
  Editor_RecordUndo(&edit, "kept");
  a->position.x = 1;
  Editor_Undo(&edit);
  // While simulating, a record is dropped and the redo stack is left as it was.
  edit.simulating = true;
  Editor_RecordUndo(&edit, "ignored");
  EXPECT_EQ(edit.undoStack.size(), 0u);
  EXPECT_EQ(edit.redoStack.size(), 1u);
  edit.simulating = false;
  // With no scene, both the record and the redo do nothing.
  edit.scene = nullptr;
  Editor_RecordUndo(&edit, "ignored");
  Editor_Redo(&edit);
  EXPECT_EQ(edit.undoStack.size(), 0u);
  EXPECT_EQ(edit.redoStack.size(), 1u);
}

TEST_F(SceneHistoryTest, ClosingASceneForgetsItsSteps) {
  Build();
  Scene* s2 = Other();
  Editor_RecordUndo(&edit, "A1");
  edit.scene = s2;
  Editor_RecordUndo(&edit, "B1");
  // Only the fixture scene's step is removed; the second scene's step stays.
  Editor_ForgetSceneHistory(&edit, &scene);
  ASSERT_EQ(edit.undoStack.size(), 1u);
  EXPECT_EQ(edit.undoStack[0].label, "B1");
}

// Fifty one-node edits of a 300 KB scene share the untouched text: the store
// holds a few copies' worth, not fifty.
TEST_F(SceneHistoryTest, FiftyOneNodeEditsOfALargeSceneShareTheirChunks) {
  int64_t before = Undo_StoreBytes();
  std::vector<Node*> nodes;
  size_t sceneBytes = 0;
  // Batches of 100 nodes with long names are added until the serialized scene reaches 300 KB.
  while (sceneBytes < 300 * 1024) {
    for (int i = 0; i < 100; ++i) {
      Node* n = Add(("Enemy spawn point number " + std::to_string(nodes.size())).c_str());
      n->position = {(float)(nodes.size() * 7 % 1280), (float)(nodes.size() * 13 % 720)};
      nodes.push_back(n);
    }
    Flush();
    sceneBytes = Scene_SerializeToJSON(&scene).size();
  }
  for (int i = 0; i < 50; ++i) {
    Editor_RecordUndo(&edit, "Move");
    // Taking i * 37 modulo the node count spreads the 50 moves over different nodes.
    nodes[(size_t)i * 37 % nodes.size()]->position.x += 1;
  }
  ASSERT_EQ(edit.undoStack.size(), 50u);
  // The store size is shared across the whole process, so only its growth since the start of the
  // test is measured.
  int64_t stored = Undo_StoreBytes() - before;
  RecordProperty("scene_bytes", std::to_string(sceneBytes));
  RecordProperty("store_bytes", std::to_string(stored));
  // At least one full copy of the scene must be held, but the fifty edits together may add at most
  // half a scene more.
  EXPECT_LT(stored, (int64_t)sceneBytes * 3 / 2) << "scene " << sceneBytes << " bytes";
  EXPECT_GE(stored, (int64_t)sceneBytes);
}

// The shell's undo and redo: the actions run the edited scene's history, are
// enabled only when it has a step, and leave the state's raw selection holding
// the restored primary alone, never a freed node.
TEST_F(SceneHistoryTest, ShellActionsRunTheEditedScenesHistoryAndMendTheStateSelection) {
  Build();
  // The actions must be registered before Action_Find can look them up.
  Actions_Init();
  EditorState state;
  state.scene = &scene;
  state.history.ctx = &ctx;
  const Action& undo = *Action_Find("edit.undo");
  const Action& redo = *Action_Find("edit.redo");
  // Ctrl with Z pressed is the undo chord; adding Shift below makes it pick redo.
  Shortcut_Frame keys;
  keys.ctrl = true;
  keys.pressed = [](int key, bool) { return key == ImGuiKey_Z; };
  // With an empty history, undo is disabled and the chord picks no action.
  EXPECT_FALSE(Action_Enabled(&state, undo));
  EXPECT_EQ(Shortcuts_Pick(&state, keys), nullptr);

  Node* b1 = b->children[1];
  state.selection = {a, c, b1};
  state.selected = b1;
  // Recording through the EditorState takes its raw selection, with B1 as primary.
  Editor_RecordUndo(&state, "Move");
  b1->position.y = 9;
  state.selection = {c, a};  // the change is made with another selection
  state.selected = a;
  EXPECT_TRUE(Action_Enabled(&state, undo));
  EXPECT_FALSE(Action_Enabled(&state, redo));
  EXPECT_EQ(Shortcuts_Pick(&state, keys), &undo);

  // The action runs the edited scene's undo and writes the restored primary back into
  // state.selected and state.selection, replacing the pointers that undo freed.
  EXPECT_TRUE(Action_Run(&state, "edit.undo"));
  Node* restored = Editor_NodeAtPath(&state.history, "1/1");
  ASSERT_NE(restored, nullptr);
  EXPECT_EQ(restored->position.y, 0);
  EXPECT_EQ(state.selected, restored);
  EXPECT_EQ(state.selection, std::vector<Node*>{restored});
  EXPECT_EQ(state.log.back().message, "Undo: Move");
  EXPECT_FALSE(Action_Enabled(&state, undo));
  EXPECT_TRUE(Action_Enabled(&state, redo));

  keys.shift = true;  // Primary+Shift+Z
  EXPECT_EQ(Shortcuts_Pick(&state, keys), &redo);
  EXPECT_TRUE(Action_Run(&state, "edit.redo"));
  Node* redone = Editor_NodeAtPath(&state.history, "0");  // primary when the step was undone
  EXPECT_EQ(state.selected, redone);
  EXPECT_EQ(state.selection, std::vector<Node*>{redone});
  EXPECT_EQ(Scene_FindNodeByName(&scene, "B1")->position.y, 9);

  // Any scene's step enables Undo, also while another scene is edited; there
  // it takes nothing, as that scene has no step of its own.
  state.scene = Other();
  state.selection.clear();
  state.selected = nullptr;
  EXPECT_TRUE(Action_Enabled(&state, undo));
  const size_t steps = state.history.undoStack.size(), logged = state.log.size();
  // The run reports success but takes no step and logs nothing.
  EXPECT_TRUE(Action_Run(&state, "edit.undo"));
  EXPECT_EQ(state.history.undoStack.size(), steps);
  EXPECT_EQ(state.log.size(), logged);
  state.scene = &scene;
  EXPECT_TRUE(Action_Enabled(&state, undo));
  Editor_ForgetSceneHistory(&state.history, &scene);
}
