// The Code window's frame on a GUI context without a window, as a user
// meets it: keys and characters of one frame land in the order they were
// pressed, rename without a language server says why (at once, or when the
// server stopped while its box was open),
// and the find bar's option buttons leave the GUI's colour stack as they
// found it.

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <filesystem>
#include <string>
#include <vector>

#include "editor/code/code_display.h"
#include "editor/code/code_docs.h"
#include "editor/code/code_draw.h"
#include "editor/code/code_edit.h"
#include "editor/code/code_find_bar.h"
#include "editor/code/code_rename.h"
#include "editor/code/code_window.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/ui_style.h"
#include "tests/editor/gui_headless.h"
#include "tests/test_dirs.h"

namespace {

class CodeFrameInput : public ::testing::Test {
 protected:
  void SetUp() override { dir = Test_TempDir("tovek_code_typing_"); }
  void TearDown() override {
    rename_state = Code_Rename{};
    GlobalCode.find = Code_Find{};
    Code_CloseAll();
    std::filesystem::remove_all(dir);
  }
  Code_Doc* Open(const std::string& text, const char* name = "a.lua") {
    WriteText((dir / name).string(), text);
    state.projectDir = dir.string();
    return Editor_OpenScript(&state, name);
  }
  void Draw() {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(1000, 700));
    ImGui::Begin("Code");
    Code_DrawWindow(&state);
    ImGui::End();
    errors += GImGui->ErrorCountCurrentFrame;
  }
  bool Logged(const std::string& text) const {
    for (const LogEntry& e : state.log)
      if (e.message == text) return true;
    return false;
  }
  std::filesystem::path dir;
  EditorState state;
  int errors = 0;
};

// One input step of a frame: characters, or a key going down.
struct Step {
  const char* text = nullptr;
  ImGuiKey key = ImGuiKey_None;
};

struct Typing_Case {
  const char* name;
  std::vector<Step> steps;
  std::vector<std::string> lines;
};

TEST_F(CodeFrameInput, CharactersAndKeysOfOneFrameLandInTheOrderPressed) {
  const Typing_Case cases[] = {
      {"enter between", {{"local t1 = 1"}, {nullptr, ImGuiKey_Enter}, {"local t2 = 2"}}, {"local t1 = 1", "local t2 = 2", ""}},
      {"backspace between", {{"abx"}, {nullptr, ImGuiKey_Backspace}, {"c"}}, {"abc", ""}},
      {"arrow between", {{"ab"}, {nullptr, ImGuiKey_LeftArrow}, {"c"}}, {"acb", ""}},
  };
  for (const Typing_Case& c : cases) {
    Code_CloseAll();
    Code_Doc* doc = Open("\n");
    ASSERT_NE(doc, nullptr);
    code_set_single_cursor(doc, {0, 0});
    Gui_Headless gui(1000, 700);
    GlobalCode.focus_request = true;
    gui.frame([&] { Draw(); });
    gui.frame([&] { Draw(); });
    ASSERT_TRUE(GlobalCode.text_focused) << c.name;
    ImGuiIO& io = ImGui::GetIO();
    std::vector<ImGuiKey> held;
    for (const Step& s : c.steps) {
      if (s.text != nullptr) io.AddInputCharactersUTF8(s.text);
      else io.AddKeyEvent(s.key, true), held.push_back(s.key);
    }
    gui.frame([&] { Draw(); });
    for (ImGuiKey k : held) io.AddKeyEvent(k, false);
    gui.frame([&] { Draw(); });
    EXPECT_EQ(doc->buffer.lines, c.lines) << c.name;
  }
}

TEST_F(CodeFrameInput, RenameWithoutALanguageServerSaysWhyAtOnceOrWhenItStoppedWhileTheBoxWasOpen) {
  Code_Doc* doc = Open("local speed = 1\nreturn speed\n");
  ASSERT_NE(doc, nullptr);
  ASSERT_NE(GlobalCode.lsp.state, tovek::lsp::LspState::Ready);
  code_set_single_cursor(doc, {0, 8});
  Gui_Headless gui(1000, 700);
  GlobalCode.focus_request = true;
  gui.frame([&] { Draw(); });
  // F2: no box to type a name into, the reason at once.
  Code_CmdRename(&state, doc);
  EXPECT_TRUE(Logged("Rename needs the language server, which is not running"));
  gui.frame([&] { Draw(); });
  gui.frame([&] { Draw(); });
  EXPECT_EQ(Drive_Find("code.rename-input"), nullptr);
  EXPECT_FALSE(rename_state.request);
  // The keys stay in the text.
  EXPECT_TRUE(GlobalCode.text_focused);
  ImGui::GetIO().AddInputCharactersUTF8("x");
  gui.frame([&] { Draw(); });
  EXPECT_EQ(doc->buffer.lines[0], "local spxeed = 1");
  ImGui::GetIO().AddKeyEvent(ImGuiKey_Backspace, true);
  gui.frame([&] { Draw(); });
  ImGui::GetIO().AddKeyEvent(ImGuiKey_Backspace, false);
  gui.frame([&] { Draw(); });
  ASSERT_EQ(doc->buffer.lines[0], "local speed = 1");
  state.log.clear();
  // The box opened while the server was ready; it stopped since.
  const tovek::lsp::LspState was = GlobalCode.lsp.state;
  GlobalCode.lsp.state = tovek::lsp::LspState::Ready;
  Code_CmdRename(&state, doc);
  GlobalCode.lsp.state = was;
  gui.frame([&] { Draw(); });
  gui.frame([&] { Draw(); });
  ASSERT_NE(Drive_Find("code.rename-input"), nullptr);
  ImGuiIO& io = ImGui::GetIO();
  io.AddInputCharactersUTF8("velocity");
  gui.frame([&] { Draw(); });
  io.AddKeyEvent(ImGuiKey_Enter, true);
  gui.frame([&] { Draw(); });
  io.AddKeyEvent(ImGuiKey_Enter, false);
  gui.frame([&] { Draw(); });
  gui.frame([&] { Draw(); });
  EXPECT_EQ(Drive_Find("code.rename-input"), nullptr);
  EXPECT_TRUE(Logged("Rename needs the language server, which is not running"));
  EXPECT_EQ(doc->buffer.lines[0], "local speed = 1");
  // The next click reaches the text again.
  const Drive_Rect* area = Drive_Find("code.area");
  ASSERT_NE(area, nullptr);
  io.AddMousePosEvent(area->min.x + 200, GlobalCode.text_origin.y + GlobalCode.line_h * 1.5f);
  gui.frame([&] { Draw(); });
  io.AddMouseButtonEvent(0, true);
  gui.frame([&] { Draw(); });
  io.AddMouseButtonEvent(0, false);
  gui.frame([&] { Draw(); });
  EXPECT_EQ(doc->buffer.cursors.back().line, 1);
}

TEST(CodeFindBar, CountsOneMatchInTheSingular) {
  EXPECT_EQ(code_match_count(1), "1 match");
  EXPECT_EQ(code_match_count(2), "2 matches");
  EXPECT_EQ(code_match_count(10000), "10000 matches");
}

TEST_F(CodeFrameInput, TheFindBarsOptionButtonsKeepTheColourStack) {
  Code_Doc* doc = Open("local a = 1\nreturn a\n");
  ASSERT_NE(doc, nullptr);
  Gui_Headless gui(1000, 700);
  ImGui::GetIO().ConfigErrorRecoveryEnableAssert = false;
  GlobalCode.find.open = true;
  gui.frame([&] { Draw(); });
  gui.frame([&] { Draw(); });
  for (const char* id : {"code.find-regex", "code.find-regex", "code.find-case", "code.find-case"})
    ASSERT_TRUE(gui.click(id, [&] { Draw(); })) << id;
  EXPECT_FALSE(GlobalCode.find.use_regex);
  EXPECT_EQ(errors, 0);
}

// Whether the code area's last frame painted a shape of `colour` with a
// corner inside the rectangle a..b.
bool Painted(ImU32 colour, ImVec2 a, ImVec2 b) {
  for (ImGuiWindow* w : GImGui->Windows) {
    if (std::string(w->Name).find("##code_area") == std::string::npos) continue;
    for (const ImDrawVert& v : w->DrawList->VtxBuffer)
      if (v.col == colour && v.pos.x >= a.x && v.pos.x <= b.x && v.pos.y >= a.y && v.pos.y <= b.y) return true;
  }
  return false;
}

ImU32 LineColour(float alpha) {
  return ImGui::GetColorU32(ImVec4(UI_LINE_RGB[0], UI_LINE_RGB[1], UI_LINE_RGB[2], UI_THEME_LIGHT ? alpha * 1.6f : alpha));
}

TEST_F(CodeFrameInput, TheWordAtTheCaretIsMarkedInTheTextAndOnTheRuler) {
  std::string text = "local speed = 1\nspeed = speed + 2\nreturn 0\n";
  for (int i = 0; i < 80; ++i) text += "-- filler\n";
  text += "print(speed)\n";
  Code_Doc* doc = Open(text);
  ASSERT_NE(doc, nullptr);
  code_set_single_cursor(doc, {0, 8});
  Gui_Headless gui(1000, 700);
  GlobalCode.focus_request = true;
  gui.frame([&] { Draw(); });
  gui.frame([&] { Draw(); });
  const float cw = GlobalCode.char_w, lh = GlobalCode.line_h;
  const auto word_at = [&](int64_t line, int64_t col) {
    const Code_Point p = code_screen_pos(doc, line, col);
    return std::pair{ImVec2(p.x - 1, p.y - 1), ImVec2(p.x + 5 * cw + 1, p.y + lh + 1)};
  };
  const ImU32 mark = LineColour(0.10f);
  struct At {
    int64_t line, col;
    bool marked;
  };
  for (const At& at : {At{0, 6, true}, At{1, 0, true}, At{1, 8, true}, At{2, 0, false}}) {
    const auto [a, b] = word_at(at.line, at.col);
    EXPECT_EQ(Painted(mark, a, b), at.marked) << at.line << ":" << at.col;
  }
  // The ruler marks every line of the word, the one scrolled out of view too.
  ImVec2 ra, rb;
  code_overview_rect(ImVec2(GlobalCode.area_min.x, GlobalCode.area_min.y),
                     ImVec2(GlobalCode.area_max.x - GlobalCode.area_min.x, GlobalCode.area_max.y - GlobalCode.area_min.y),
                     &ra, &rb);
  EXPECT_EQ(doc->word_marks.lines, (std::vector<int64_t>{0, 1, 83}));
  const float n = static_cast<float>(code_display(doc).rows.size());
  const auto ruler_y = [&](int64_t line) { return ra.y + static_cast<float>(code_row_of(doc, line, 0)) / n * (rb.y - ra.y); };
  EXPECT_TRUE(Painted(LineColour(0.30f), ImVec2(ra.x, ruler_y(83) - 1), ImVec2(rb.x, ruler_y(83) + 3)));
  EXPECT_FALSE(Painted(LineColour(0.30f), ImVec2(ra.x, ruler_y(40) - 1), ImVec2(rb.x, ruler_y(40) + 3)));
  // A keyword at the caret marks nothing.
  code_set_single_cursor(doc, {2, 0});
  gui.frame([&] { Draw(); });
  EXPECT_TRUE(doc->word_marks.lines.empty());
  EXPECT_FALSE(Painted(mark, word_at(0, 6).first, word_at(0, 6).second));
}

TEST_F(CodeFrameInput, EachTabKeepsItsOwnScrollAndANewTabOpensAtTheTop) {
  std::string text;
  for (int i = 0; i < 300; ++i) text += "local v" + std::to_string(i) + " = " + std::to_string(i) + "\n";
  Code_Doc* a = Open(text);
  ASSERT_NE(a, nullptr);
  Gui_Headless gui(1000, 700);
  gui.frame([&] { Draw(); });
  // The mouse wheel scrolls the text down.
  ImGuiIO& io = ImGui::GetIO();
  const Drive_Rect* area = Drive_Find("code.area");
  ASSERT_NE(area, nullptr);
  io.AddMousePosEvent(area->min.x + 300, area->min.y + 100);
  for (int i = 0; i < 6; ++i) {
    io.AddMouseWheelEvent(0, -5);
    gui.frame([&] { Draw(); });
  }
  gui.frame([&] { Draw(); });
  const float scrolled = GlobalCode.area_min.y - GlobalCode.text_origin.y;
  ASSERT_GT(scrolled, 200.0f);
  Code_Doc* b = Open("-- plugin\nreturn {}\n", "b.lua");
  ASSERT_NE(b, nullptr);
  gui.frame([&] { Draw(); });
  EXPECT_EQ(Code_ActiveDoc(), b);
  EXPECT_EQ(GlobalCode.area_min.y - GlobalCode.text_origin.y, 0.0f);
  gui.frame([&] { Draw(); });
  EXPECT_EQ(GlobalCode.area_min.y - GlobalCode.text_origin.y, 0.0f);
  // Back on the first tab, its place is kept.
  ASSERT_EQ(Editor_OpenScript(&state, "a.lua"), a);
  gui.frame([&] { Draw(); });
  EXPECT_EQ(GlobalCode.area_min.y - GlobalCode.text_origin.y, scrolled);
}

TEST_F(CodeFrameInput, TheFindBarsSearchRunsInSlicesOverFrames) {
  std::string text;
  for (int i = 0; i < 20000; ++i) text += i % 7 ? "local a = b.c * d + e.f\n" : "self.x = y.z or 1\n";
  Code_Doc* doc = Open(text);
  ASSERT_NE(doc, nullptr);
  const size_t all = code_find_matches(doc->buffer.lines, "\\w+\\.\\w+ or", {false, false, true}).matches.size();
  ASSERT_GT(all, 2000u);
  Gui_Headless gui(1000, 700);
  GlobalCode.find.open = true;
  GlobalCode.find.use_regex = true;
  GlobalCode.find.query = "\\w+\\.\\w+ or";
  gui.frame([&] { Draw(); });
  EXPECT_TRUE(code_find_searching());  // one frame's slice does not reach the end
  const size_t first = GlobalCode.find.found.matches.size();
  EXPECT_LT(first, all);
  int frames = 1;
  while (code_find_searching() && frames < 1000) gui.frame([&] { Draw(); }), ++frames;
  EXPECT_FALSE(code_find_searching());
  EXPECT_GT(frames, 2);
  EXPECT_EQ(GlobalCode.find.found.matches.size(), all);
  // A command that needs every match finishes the search at once.
  code_set_single_cursor(doc, {0, 0});
  GlobalCode.find.query = "\\w+\\.\\w+ or ";
  EXPECT_EQ(code_find_all(doc).size(), all);
  EXPECT_FALSE(code_find_searching());
}

}  // namespace
