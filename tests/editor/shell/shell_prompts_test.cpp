// Quitting and closing scene tabs with unsaved changes, the scene tabs'
// switching and closing, and the shell's command rows, in process.

#include <gtest/gtest.h>

#include <imgui.h>

#include <string>
#include <vector>

#include "editor/shell/actions.h"
#include "editor/shell/settings.h"
#include "editor/scene/undo_store.h"
#include "editor/shell/unsaved_prompts.h"
#include "tests/editor/gui_test_window.h"
#include "tests/editor/scene/open_scenes_fixture.h"

namespace {

// Lists the scene that owns each undo entry, oldest first, so a test can see which scene's steps
// survive a tab close.
std::vector<Scene*> UndoScenes(const EditorState& state) {
  std::vector<Scene*> scenes;
  for (const Undo_Entry& e : state.history.undoStack) scenes.push_back(e.scene);
  return scenes;
}

// The prompt tests need confirm_quit on, so SetUp forces it. TearDown puts back the saved value so
// the global setting does not leak into other tests.
class ShellPrompts : public OpenScenesTest {
 protected:
  void SetUp() override {
    OpenScenesTest::SetUp();
    confirmBefore = GlobalSettings.confirm_quit;
    GlobalSettings.confirm_quit = true;
  }
  void TearDown() override {
    GlobalSettings.confirm_quit = confirmBefore;
    OpenScenesTest::TearDown();
  }
  bool confirmBefore = true;
};

}  // namespace

TEST_F(ShellPrompts, QuitAsksOnlyWhenAModifiedSceneMeetsConfirmOnQuit) {
  struct Case {
    bool confirm, modified, prompt, quit;
  };
  // Each row holds confirm, modified, then the expected prompt and quit. The prompt appears only
  // when both inputs are true, and every other row quits at once.
  const Case cases[] = {
      {true, true, true, false}, {true, false, false, true}, {false, true, false, true}, {false, false, false, true}};
  for (const Case& k : cases) {
    GlobalSettings.confirm_quit = k.confirm;
    // Both flags are cleared before each row so that an earlier row's quitConfirmed cannot pass
    // for this one.
    state.quitPromptOpen = state.quitConfirmed = false;
    if (k.modified) Edit(7);
    else Editor_SetSceneBaseline(&state, state.scene);
    Editor_RequestQuit(&state);
    EXPECT_EQ(state.quitPromptOpen, k.prompt) << k.confirm << k.modified;
    EXPECT_EQ(state.quitConfirmed, k.quit) << k.confirm << k.modified;
  }
}

// Two tabs are edited. Save-all must write both, close the prompt and confirm the quit, while the
// third file stays exactly as the fixture wrote it.
TEST_F(ShellPrompts, SaveAllAndQuitWritesEveryModifiedSceneThenQuits) {
  SceneTabs_Activate(&state, a);
  Edit(40);
  SceneTabs_Activate(&state, c);
  Edit(50);
  Editor_RequestQuit(&state);
  ASSERT_TRUE(state.quitPromptOpen);
  QuitPrompt_SaveAll(&state);
  EXPECT_FALSE(state.quitPromptOpen);
  EXPECT_TRUE(state.quitConfirmed);
  EXPECT_NE(File("a.scene.json").find("40"), std::string::npos);
  EXPECT_NE(File("c.scene.json").find("50"), std::string::npos);
  EXPECT_EQ(File("b.scene.json"), SCENE_TEXT);  // unmodified: not written
}

TEST_F(ShellPrompts, FailedSaveKeepsTheEditorRunningWithThePromptClosed) {
  Edit(50);
  // Blocking the active scene's file makes its save fail. The prompt still closes, but the editor
  // does not quit and the scene stays modified.
  BlockFile("c.scene.json");
  Editor_RequestQuit(&state);
  QuitPrompt_SaveAll(&state);
  EXPECT_FALSE(state.quitPromptOpen);
  EXPECT_FALSE(state.quitConfirmed);
  EXPECT_TRUE(Editor_SceneIsModified(&state, c));
}

// Cancel leaves the editor running. After a second request, Discard quits without writing
// anything.
TEST_F(ShellPrompts, DontSaveQuitsUntouchedAndCancelStays) {
  Edit(50);
  Editor_RequestQuit(&state);
  QuitPrompt_Cancel(&state);
  EXPECT_FALSE(state.quitPromptOpen);
  EXPECT_FALSE(state.quitConfirmed);
  Editor_RequestQuit(&state);
  QuitPrompt_Discard(&state);
  EXPECT_FALSE(state.quitPromptOpen);
  EXPECT_TRUE(state.quitConfirmed);
  EXPECT_EQ(File("c.scene.json"), SCENE_TEXT);
}

TEST_F(ShellPrompts, CancellingAProjectSwitchForgetsTheOtherProject) {
  Edit(50);
  // File > Open Recent asks to quit into another project.
  state.pendingProject = "/elsewhere";
  Editor_RequestQuit(&state);
  ASSERT_TRUE(state.quitPromptOpen);
  QuitPrompt_Cancel(&state);
  // With this cleared, a later plain quit cannot start the other project.
  EXPECT_TRUE(state.pendingProject.empty());  // a later plain quit starts no other editor
  EXPECT_FALSE(state.quitConfirmed);
}

// The prompt drawn in a GUI frame opens its modal; Escape cancels it.
TEST_F(ShellPrompts, QuitPromptOpensItsModalAndEscapeCancels) {
  if (!Has_Display()) GTEST_SKIP() << "needs a display (run under xvfb-run)";
  GuiTest_OpenWindow(800, 600, "quit prompt");
  Edit(50);
  Editor_RequestQuit(&state);
  // Escape goes down before the frame and up after Render, so the GUI sees one press inside
  // exactly that frame.
  auto frame = [&](bool escape) {
    if (escape) ImGui::GetIO().AddKeyEvent(ImGuiKey_Escape, true);
    imgui_impl_raylib::new_frame();
    ImGui::NewFrame();
    QuitPrompt_Render(&state);
    const bool open = ImGui::IsPopupOpen("Unsaved Changes###QuitPrompt");
    ImGui::Render();
    if (escape) ImGui::GetIO().AddKeyEvent(ImGuiKey_Escape, false);
    return open;
  };
  EXPECT_TRUE(frame(false));
  EXPECT_TRUE(state.quitPromptOpen);
  frame(true);
  EXPECT_FALSE(state.quitPromptOpen);
  EXPECT_FALSE(state.quitConfirmed);
  // After the cancel, the next frame must not open the modal again.
  EXPECT_FALSE(frame(false));
  GuiTest_CloseWindow();
}

TEST_F(ShellPrompts, ClosingATabDropsItsUndoStepsOnly) {
  SceneTabs_Activate(&state, a);
  Edit(10);
  SceneTabs_Activate(&state, b);
  Edit(20);
  SceneTabs_Activate(&state, a);
  Edit(30);
  ASSERT_EQ(UndoScenes(state), (std::vector<Scene*>{a, b, a}));
  // The undo store's size is taken before the close. After the discard it must be smaller, which
  // shows the closed scene's steps were freed and not just unlinked.
  const int64_t bytes = Undo_StoreBytes();

  SceneTabs_Activate(&state, b);
  // The scene is modified, so this only records the tab in closePrompt and the scene stays loaded
  // until the prompt is answered.
  SceneTabs_CloseCurrent(&state);  // modified: the prompt asks first
  EXPECT_EQ(sceneTabs.closePrompt, b);
  EXPECT_TRUE(b->isLoaded);
  SceneTabPrompt_Discard(&state);

  EXPECT_EQ(sceneTabs.closePrompt, nullptr);
  EXPECT_EQ(UndoScenes(state), (std::vector<Scene*>{a, a}));
  EXPECT_LT(Undo_StoreBytes(), bytes);
  EXPECT_FALSE(b->isLoaded);
  EXPECT_EQ(sceneTabs.open, (std::vector<Scene*>{a, c}));
  EXPECT_EQ(state.scene, c);  // the right-hand neighbour
  EXPECT_TRUE(Logged("Closed scenes/b.scene.json"));
  EXPECT_EQ(File("b.scene.json"), SCENE_TEXT);
}

TEST_F(ShellPrompts, ClosingTheEditedTabActivatesItsNeighbour) {
  struct Case {
    int closed;  // index of the edited tab that closes
    int next;    // index of the tab edited after
  };
  // Closing a middle tab activates the one to its right. Closing the last tab activates the one to
  // its left. Closing the first tab activates the new first. TearDown and SetUp rebuild all three
  // tabs for each row.
  for (const Case& k : {Case{1, 2}, Case{2, 1}, Case{0, 1}}) {
    TearDown();
    SetUp();
    Scene* scenes[] = {a, b, c};
    SceneTabs_Activate(&state, scenes[k.closed]);
    // The scene is unmodified, so the tab closes at once.
    SceneTabs_CloseCurrent(&state);  // unmodified: closes at once
    EXPECT_EQ(state.scene, scenes[k.next]) << k.closed;
    EXPECT_EQ(sceneTabs.open.size(), 2u);
  }
}

TEST_F(ShellPrompts, ScenePromptSaveClosesOnlyWhenTheSaveWorks) {
  Edit(60);
  BlockFile("c.scene.json");
  SceneTabs_CloseCurrent(&state);
  // The blocked save fails, so the tab stays open, the prompt is dropped and the scene stays
  // modified.
  SceneTabPrompt_Save(&state);
  EXPECT_EQ(sceneTabs.open.size(), 3u);  // the failed save keeps the tab
  EXPECT_TRUE(Editor_SceneIsModified(&state, c));
  EXPECT_EQ(sceneTabs.closePrompt, nullptr);

  // Removing what blocks the file lets the next save succeed.
  std::filesystem::remove_all(root / "scenes/c.scene.json");
  SceneTabs_CloseCurrent(&state);
  // Cancel keeps all three tabs open.
  SceneTabPrompt_Cancel(&state);
  EXPECT_EQ(sceneTabs.open.size(), 3u);
  SceneTabs_CloseCurrent(&state);
  SceneTabPrompt_Save(&state);
  EXPECT_EQ(sceneTabs.open, (std::vector<Scene*>{a, b}));
  EXPECT_NE(File("c.scene.json").find("60"), std::string::npos);
}

TEST_F(ShellPrompts, TabsRefuseWhileSimulatingAndTheLastTabStays) {
  // While simulating, both closing and switching are refused and each logs its own reason. The
  // active scene does not change.
  state.simulating = true;
  SceneTabs_CloseCurrent(&state);
  SceneTabs_Activate(&state, a);
  EXPECT_EQ(sceneTabs.open.size(), 3u);
  EXPECT_EQ(state.scene, c);
  EXPECT_TRUE(Logged("Stop simulating to close scenes"));
  EXPECT_TRUE(Logged("Stop simulating to switch scenes"));
  state.simulating = false;
  // Of three close requests, only two take effect, because the last tab never closes.
  SceneTabs_CloseCurrent(&state);
  SceneTabs_CloseCurrent(&state);
  SceneTabs_CloseCurrent(&state);
  EXPECT_EQ(sceneTabs.open.size(), 1u);
}

TEST_F(ShellPrompts, NextAndPreviousWrapAndEachSceneKeepsItsSelection) {
  // Stepping past the last tab wraps to the first, and stepping back wraps again.
  SceneTabs_Step(&state, +1);
  EXPECT_EQ(state.scene, a);
  SceneTabs_Step(&state, -1);
  EXPECT_EQ(state.scene, c);
  SceneTabs_Activate(&state, a);
  // Selection is kept per scene. The other scene starts with nothing selected, and returning
  // restores the node picked earlier.
  state.selected = Scene_FindNodeByName(a, "Other");
  SceneTabs_Activate(&state, b);
  EXPECT_EQ(state.selected, nullptr);
  SceneTabs_Activate(&state, a);
  EXPECT_EQ(state.selected, Scene_FindNodeByName(a, "Other"));
}

TEST_F(ShellPrompts, RevertRestoresTheFileUnderAnUndoStep) {
  Actions_Init();
  // Revert is refused while the scene matches its file.
  EXPECT_FALSE(Action_Run(&state, "file.revert"));  // unmodified: disabled
  Edit(70);
  EXPECT_TRUE(Action_Run(&state, "file.revert"));
  EXPECT_FLOAT_EQ(Scene_FindNodeByName(c, "Box")->position.x, 1);
  EXPECT_FALSE(Editor_SceneIsModified(&state, c));
  EXPECT_TRUE(Logged("Reverted scenes/c.scene.json"));
  // The revert is itself an undo step, so undoing it brings back the edited x of 70.
  Editor_Undo(&state);
  EXPECT_FLOAT_EQ(Scene_FindNodeByName(c, "Box")->position.x, 70);

  // An unreadable or broken file leaves the scene as it is.
  // ... and keeps the undo history as it was (the undone revert stays redoable).
  ASSERT_EQ(state.history.redoStack.size(), 1u);
  // The pending redo entry's unpacked bytes and the undo depth are captured, so the failed reverts
  // below can be shown to leave the history untouched.
  const std::string redo = Undo_Unpack(state.history.redoStack.back().chunks);
  const size_t steps = state.history.undoStack.size();
  std::ofstream(root / "scenes/c.scene.json") << "{ broken";
  // The command still returns true when the file does not parse. It only logs, and it changes
  // neither the scene nor the history.
  EXPECT_TRUE(Action_Run(&state, "file.revert"));
  EXPECT_FLOAT_EQ(Scene_FindNodeByName(c, "Box")->position.x, 70);
  EXPECT_EQ(state.history.undoStack.size(), steps);
  ASSERT_EQ(state.history.redoStack.size(), 1u);
  EXPECT_EQ(Undo_Unpack(state.history.redoStack.back().chunks), redo);
  EXPECT_TRUE(Logged("Could not revert scenes/c.scene.json: the file does not load"));
  BlockFile("c.scene.json");
  // A file that cannot be read gives a different message, which names the full path.
  EXPECT_TRUE(Action_Run(&state, "file.revert"));
  EXPECT_TRUE(Logged("Could not read " + (root / "scenes/c.scene.json").string()));
  EXPECT_FLOAT_EQ(Scene_FindNodeByName(c, "Box")->position.x, 70);
}

TEST_F(ShellPrompts, SaveAndSaveAllRows) {
  Actions_Init();
  Edit(80);
  // Save writes only the active scene.
  EXPECT_TRUE(Action_Run(&state, "file.save"));
  EXPECT_NE(File("c.scene.json").find("80"), std::string::npos);
  SceneTabs_Activate(&state, a);
  Edit(81);
  SceneTabs_Activate(&state, b);
  Edit(82);
  // The first scene was already saved, so save-all writes the other two and reports 2.
  EXPECT_TRUE(Action_Run(&state, "file.save_all"));
  EXPECT_TRUE(Logged("Saved 2 scene(s) and 0 script(s)"));
  EXPECT_EQ(Editor_UnsavedSceneCount(&state), 0);
}

TEST_F(ShellPrompts, TabRowsNeedTwoTabs) {
  Actions_Init();
  EXPECT_TRUE(Action_Run(&state, "scene.next_tab"));
  EXPECT_EQ(state.scene, a);
  EXPECT_TRUE(Action_Run(&state, "scene.prev_tab"));
  EXPECT_EQ(state.scene, c);
  EXPECT_TRUE(Action_Run(&state, "scene.close_tab"));
  EXPECT_TRUE(Action_Run(&state, "scene.close_tab"));
  // With one tab left the close row is disabled, so Action_Run returns false.
  EXPECT_FALSE(Action_Run(&state, "scene.close_tab"));
  EXPECT_EQ(sceneTabs.open.size(), 1u);
}
