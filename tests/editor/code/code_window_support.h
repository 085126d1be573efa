#pragma once
// The code editor drawn the way the headless GUI tests draw it: one window
// named "Code" filling the 1000x700 screen of `Gui_Headless`; and a fixture
// of hosted scenes for the tests that draw it.

#include <imgui.h>

#include "editor/code/code_actions.h"
#include "editor/code/code_docs.h"
#include "editor/code/code_window.h"
#include "editor/shell/editor_state.h"
#include "tests/editor/gui_headless.h"
#include "tests/editor/scene/open_scenes_fixture.h"

inline void code_test_draw_window(EditorState* state) {
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImVec2(1000, 700));
  ImGui::Begin("Code");
  Code_DrawWindow(state);
  ImGui::End();
}

// Scenes hosted in the editor with the code window beside them: every
// script closed and the code actions' state dropped at the end.
class Code_HostedScenesTest : public HostedScenesTest {
 protected:
  void TearDown() override {
    Code_CloseAll();
    Code_ActionsShutdown();
    HostedScenesTest::TearDown();
  }
  void Draw() { code_test_draw_window(&state); }
  // With the code actions shown: clicks the first, types `filter` into the
  // node picker it opens and takes the first match with Enter. False when
  // there was no action to click.
  bool PickFirstAction(Gui_Headless& gui, const char* filter) {
    const auto draw = [&] { Draw(); };
    if (!gui.click("code.action:0", draw)) return false;
    gui.frame(draw);
    ImGui::GetIO().AddInputCharactersUTF8(filter);
    gui.frame(draw);
    gui.frame(draw);
    ImGui::GetIO().AddKeyEvent(ImGuiKey_Enter, true);
    gui.frame(draw);
    ImGui::GetIO().AddKeyEvent(ImGuiKey_Enter, false);
    gui.frame(draw);
    return true;
  }
};
