// The Input page: adding actions, the key capture's codes, and a captured key
// becoming a binding.

#include <gtest/gtest.h>

#include <raylib.h>

#include "editor/settings/project_input.h"
#include "editor/settings/settings_window.h"
#include "editor/shell/editor_state.h"
#include "tests/editor/gui_headless.h"

// Each case pairs an ImGui key with the code input_capture_code must return. Escape gives 0, a key
// with a raylib counterpart gives that raylib KEY_ value, and a key the capture passes over gives
// -1.
TEST(ProjectInput, CaptureCodes) {
  struct Case {
    ImGuiKey key;
    int code;
  } cases[] = {{ImGuiKey_Escape, 0},        {ImGuiKey_Tab, KEY_TAB},         {ImGuiKey_UpArrow, KEY_UP},
               {ImGuiKey_Space, KEY_SPACE}, {ImGuiKey_RightAlt, KEY_RIGHT_ALT}, {ImGuiKey_7, KEY_SEVEN},
               {ImGuiKey_Q, KEY_Q},         {ImGuiKey_F12, KEY_F12},         {ImGuiKey_PageUp, -1},
               {ImGuiKey_Delete, -1},       {ImGuiKey_LeftSuper, -1},        {ImGuiKey_Menu, -1}};
  // The key's name goes into the failure message, so a mismatch names the key and not its place in
  // the table.
  for (const Case& c : cases) EXPECT_EQ(input_capture_code(c.key), c.code) << ImGui::GetKeyName(c.key);
}

TEST(ProjectInput, ActionsAreAddedOncePerNameInAnyCase) {
  // The dialog state st is shared, so it is reset first and actions left by earlier tests cannot
  // count as duplicates.
  st = Settings_Dialog_State{};
  EXPECT_TRUE(input_add_action("  jump "));
  // "  jump " was stored trimmed as "jump". "JUMP" is refused as a duplicate, so names are
  // compared without case, and a name of blanks only is refused.
  EXPECT_FALSE(input_add_action("JUMP"));
  EXPECT_FALSE(input_add_action("   "));
  ASSERT_EQ(st.project.actions.size(), 1u);
  EXPECT_EQ(st.project.actions[0].name, "jump");
  EXPECT_EQ(st.actionSel, 0);
}

TEST(ProjectInput, APressedKeyBecomesABindingAndEscapeEndsTheCapture) {
  st = Settings_Dialog_State{};
  input_add_action("jump");
  EditorState state;
  Gui_Headless gui(1200, 800);
  auto draw = [&] {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(1200, 800));
    ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoTitleBar);
    project_input(&state);
    ImGui::End();
  };
  // Two frames are drawn before the click, so the page has been laid out when the listen-key
  // button is looked up.
  gui.frame(draw);
  gui.frame(draw);
  ASSERT_TRUE(gui.click("settings.listen-key", draw));
  EXPECT_TRUE(st.listening);
  // Each press takes two frames, one with the key down and one after its release, so the page sees
  // the whole press.
  auto press = [&](ImGuiKey key) {
    ImGui::GetIO().AddKeyEvent(key, true);
    gui.frame(draw);
    ImGui::GetIO().AddKeyEvent(key, false);
    gui.frame(draw);
  };
  press(ImGuiKey_PageUp);  // passed over: still listening
  EXPECT_TRUE(st.listening);
  // K has a capture code, so it ends the listening and is stored as a binding with device "key"
  // and name "K".
  press(ImGuiKey_K);
  EXPECT_FALSE(st.listening);
  ASSERT_EQ(st.project.actions[0].bindings.size(), 1u);
  EXPECT_EQ(st.project.actions[0].bindings[0].device, "key");
  EXPECT_EQ(st.project.actions[0].bindings[0].name, "K");
  ASSERT_TRUE(gui.click("settings.listen-key", draw));
  // Escape has code 0: it ends this second capture without adding a binding, so the count stays at
  // one.
  press(ImGuiKey_Escape);
  EXPECT_FALSE(st.listening);
  EXPECT_EQ(st.project.actions[0].bindings.size(), 1u);
  // The remove button's id ends in the binding's index, here 0 for the only binding.
  ASSERT_TRUE(gui.click("settings.remove-binding:0", draw));
  EXPECT_TRUE(st.project.actions[0].bindings.empty());
}
