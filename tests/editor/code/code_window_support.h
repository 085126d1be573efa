#pragma once
// The code editor drawn the way the headless GUI tests draw it: one window
// named "Code" filling the 1000x700 screen of `Gui_Headless`.

#include <imgui.h>

#include "editor/code/code_window.h"
#include "editor/shell/editor_state.h"

inline void code_test_draw_window(EditorState* state) {
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImVec2(1000, 700));
  ImGui::Begin("Code");
  Code_DrawWindow(state);
  ImGui::End();
}
