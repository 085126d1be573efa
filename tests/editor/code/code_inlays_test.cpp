// Inlays: parameter hints and colour swatches found in the text and drawn in
// the text area, the swatch's picker rewriting the table, and inline values
// of a paused debugger frame.

#include <gtest/gtest.h>
#include <imgui.h>

#include <filesystem>

#include "editor/code/code_docs.h"
#include "editor/code/code_inlays.h"
#include "editor/code/code_window.h"
#include "editor/shell/editor_state.h"
#include "tests/editor/code/code_window_support.h"
#include "tests/editor/gui_headless.h"
#include "tests/test_dirs.h"
#include "text_editor/syntax/lua_lang.h"

namespace {

// A paused frame's variables as name/value pairs. Each variable used on the line is named once, in
// order of first use, so "x" appears once although it is used twice. A 50-character value is cut
// to 38 characters plus a closing marker, and a line with no known variable gives nothing.
TEST(CodeInlays, InlineValuesNameEachUsedVariableOnceAndCutLongValues) {
  const std::vector<std::pair<std::string, std::string>> vars = {
      {"obj", "table: 0x1"}, {"x", "3"}, {"speed", std::string(50, 'v')}};
  struct Case {
    std::string line;
    std::string want;
  } const cases[] = {
      {"local y = obj.x + x + x", "obj = table: 0x1, x = 3"},
      {"speed = speed * 2", "speed = " + std::string(38, 'v') + "\xE2\x80\xA6"},
      {"return nothing", ""},
  };
  for (const Case& c : cases) {
    std::vector<Token> tokens;
    tokenize_lua_line(c.line, 0, tokens);
    EXPECT_EQ(code_inline_values_text(c.line, tokens, vars), c.want) << c.line;
  }
}

TEST(CodeInlays, HintsAndSwatchesAreDrawnAndASwatchPickerRewritesItsTable) {
  const auto dir = Test_TempDir("tovek_code_inlays_");
  WriteText((dir / "a.lua").string(), "move(1, 2)\nlocal color = {255, 128, 0}\nfunction move(x, y) end\n");
  EditorState state;
  state.projectDir = dir.string();
  Code_Doc* doc = Editor_OpenScript(&state, "a.lua");
  ASSERT_NE(doc, nullptr);
  Gui_Headless gui(1000, 700);
  const auto draw = [&] {
    code_test_draw_window(&state);
  };
  gui.frame(draw);
  gui.frame(draw);
  std::string answer;
  ASSERT_TRUE(Code_DriveQuery("code.inlays:1", &answer));
  EXPECT_EQ(answer, "x:@5,y:@8");
  ASSERT_TRUE(Code_DriveQuery("code.inlays:2", &answer));
  EXPECT_EQ(answer, "\xE2\x96\xA0@14");
  ASSERT_TRUE(gui.click("code.swatch:2:14", draw));
  EXPECT_NE(Drive_Find("code.swatch-picker"), nullptr);
  // What the picker writes when its colour changes: three whole numbers.
  const float colour[4] = {0, 1, 0.5f, 1};
  // The line index is 0-based and the column is where the table starts. With three whole numbers,
  // 0, 1, 0.5 become 0, 255, 128, since 0.5 × 255 = 127.5 rounds to 128.
  ASSERT_TRUE(code_swatch_rewrite(doc, 1, 14, colour, 3, true));
  EXPECT_EQ(doc->buffer.lines[1], "local color = {0, 255, 128}");
  ASSERT_TRUE(code_swatch_rewrite(doc, 1, 14, colour, 4, false));
  EXPECT_EQ(doc->buffer.lines[1], "local color = {0.00, 1.00, 0.50, 1.00}");
  // Column 3 is not where a colour table starts, so nothing is rewritten.
  EXPECT_FALSE(code_swatch_rewrite(doc, 1, 3, colour, 3, true));
  Code_CloseAll();
  std::filesystem::remove_all(dir);
}

}  // namespace
