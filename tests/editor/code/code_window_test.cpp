// The Code window's frame on a GUI context without a window: a key typed
// into a large script does not wait for the script's structure.

#include <gtest/gtest.h>
#include <imgui.h>

#include <filesystem>
#include <string>

#include "editor/code/code_docs.h"
#include "editor/code/code_edit.h"
#include "editor/code/code_window.h"
#include "editor/shell/editor_state.h"
#include "tests/editor/code/code_window_support.h"
#include "tests/editor/gui_headless.h"
#include "tests/test_dirs.h"

namespace {

TEST(CodeWindow, AKeyInALargeScriptLeavesTheStructureUntilTypingPauses) {
  const auto dir = Test_TempDir("tovek_code_window_");
  std::string text;
  for (int i = 0; i < 6000; ++i) text += "function f" + std::to_string(i) + "()\n  return 1\nend\n";
  WriteText((dir / "big.lua").string(), text);
  EditorState state;
  state.projectDir = dir.string();
  GlobalCode.now_ns = nullptr;  // the editor's own clock, as a user meets it
  Code_Doc* doc = Editor_OpenScript(&state, "big.lua");
  ASSERT_NE(doc, nullptr);
  code_set_single_cursor(doc, {1, 2});
  Gui_Headless gui(1000, 700);
  const auto draw = [&] {
    code_test_draw_window(&state);
  };
  // Focus is requested and two frames are drawn before text_focused is asserted, so the typed
  // character goes into the buffer.
  GlobalCode.focus_request = true;
  gui.frame(draw);
  gui.frame(draw);
  ASSERT_TRUE(GlobalCode.text_focused);
  const int64_t built = doc->structure.version;
  ImGui::GetIO().AddInputCharacter('x');
  gui.frame(draw);
  EXPECT_EQ(doc->buffer.lines[1], "  xreturn 1");
  EXPECT_EQ(doc->structure.version, built);  // not rebuilt for the key
  Code_CloseAll();
  std::filesystem::remove_all(dir);
}

// A dotted name is taken whole only when its owner starts with a capital: col 5 inside warn gives
// "Log.warn", but col 24 inside emit gives just "emit" because node is lower case, and col 40
// gives "b".
TEST(CodeWindow, TheReferenceSymbolIsTheWordAtTheCaretWithACapitalisedOwner) {
  const auto dir = Test_TempDir("tovek_code_window_");
  WriteText((dir / "a.lua").string(), "Log.warn(x) self.node:emit(y) Vec2(1) a.b _\n");
  EditorState state;
  state.projectDir = dir.string();
  Code_Doc* doc = Editor_OpenScript(&state, "a.lua");
  ASSERT_NE(doc, nullptr);
  // A caret right after a word still takes it: col 8, on the "(" after warn, gives "Log.warn". Col
  // 11 is the blank after ")" and gives nothing.
  const std::pair<int64_t, const char*> cases[] = {
      {0, "Log"}, {5, "Log.warn"}, {8, "Log.warn"}, {24, "emit"}, {31, "Vec2"}, {38, "a"}, {40, "b"}, {42, "_"},
      {9, "x"}, {11, ""},
  };
  for (const auto& [col, symbol] : cases) {
    code_set_single_cursor(doc, {0, col});
    EXPECT_EQ(Code_ReferenceSymbol(doc), symbol) << col;
  }
  Code_CloseAll();
  std::filesystem::remove_all(dir);
}

}  // namespace
