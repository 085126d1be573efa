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
#include "tests/editor/code/code_window_support.h"
#include "tests/editor/gui_headless.h"
#include "tests/test_dirs.h"
#include "text_editor/buffer/cursor.h"
#include "text_editor/syntax/lua_lang.h"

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
    code_test_draw_window(&state);
    errors += GImGui->ErrorCountCurrentFrame;
  }
  // Frames of the window with the text area asked to take the keyboard.
  void FocusedFrames(Gui_Headless& gui, int count = 2) {
    GlobalCode.focus_request = true;
    for (int i = 0; i < count; ++i) gui.frame([&] { Draw(); });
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
    FocusedFrames(gui);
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
  FocusedFrames(gui);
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

namespace {

// Token cache lookups of short lines, counted.
int64_t keyed_lines = 0;
uint64_t counting_key(std::string_view line, int64_t state) {
  ++keyed_lines;
  return token_cache_key(line, state);
}

// The selection of the primary caret as "line:start-end" (empty without one).
std::string Selected(const Code_Doc* doc) {
  const Selection_Range r = selection_range(doc->buffer.cursors.back());
  if (!r.ok || r.start == r.end) return "";
  return std::to_string(r.start.line) + ":" + std::to_string(r.start.col) + "-" + std::to_string(r.end.col);
}

std::string Selected(const Code_Match& m) {
  return std::to_string(m.start_line) + ":" + std::to_string(m.start_col) + "-" + std::to_string(m.end_col);
}

}  // namespace

// The ruler's marks of the caret word are searched a slice a frame: moving
// onto a word, or typing, in a large script reads a part of its lines in
// that frame, and the marks are complete some frames later; after an edit
// that keeps the word its older marks stay until the new search ends.
TEST_F(CodeFrameInput, TheRulersCaretWordMarksAreSearchedASliceAFrame) {
  constexpr int count = 30000;
  std::string text;
  std::vector<int64_t> marked;
  for (int i = 0; i < count; ++i) {
    switch (i % 3) {
      case 0: text += "-- speed in a comment " + std::to_string(i) + "\n"; break;
      case 1: text += "print(\"speed\", " + std::to_string(i) + ")\n"; break;
      default: text += "speed = speed + " + std::to_string(i) + "\n", marked.push_back(i); break;
    }
  }
  Code_Doc* doc = Open(text);
  ASSERT_NE(doc, nullptr);
  code_set_single_cursor(doc, {0, 0});
  Gui_Headless gui(1000, 700);
  FocusedFrames(gui);
  doc->token_cache.key_fn = counting_key;
  keyed_lines = 0;
  code_set_single_cursor(doc, {2, 2});  // onto "speed"
  gui.frame([&] { Draw(); });
  EXPECT_LT(keyed_lines, count / 4);
  int frames = 1;
  while (doc->word_marks.lines != marked && frames < 1000) gui.frame([&] { Draw(); }), ++frames;
  EXPECT_EQ(doc->word_marks.lines, marked);
  EXPECT_GT(frames, 2);
  // An edit elsewhere keeps the word: the marks stay while it is searched again.
  buffer_insert_text(&doc->buffer, 0, 0, "x", buffer_begin_group(&doc->buffer));
  GlobalCode.caret_time = code_now_ns();  // as a typed key: the structure waits
  keyed_lines = 0;
  gui.frame([&] { Draw(); });
  EXPECT_LT(keyed_lines, count / 4);
  EXPECT_EQ(doc->word_marks.lines, marked);
  for (frames = 0; frames < 1000 && doc->word_marks.search.next < doc->buffer.lines.size(); ++frames)
    gui.frame([&] { Draw(); });
  gui.frame([&] { Draw(); });
  EXPECT_EQ(doc->word_marks.lines, marked);
  // A key typed into the word makes a new one: again one slice in the frame.
  ASSERT_TRUE(GlobalCode.text_focused);
  keyed_lines = 0;
  ImGui::GetIO().AddInputCharactersUTF8("q");
  gui.frame([&] { Draw(); });
  EXPECT_EQ(doc->buffer.lines[2], "spqeed = speed + 2");
  EXPECT_LT(keyed_lines, count / 4);
  EXPECT_TRUE(doc->word_marks.lines.empty());
}

// Enter, Next and Replace in the find bar with a costly search do one slice
// of it in their frame and act in the frame whose slice ends it; closing the
// bar drops what waited. The slice is made small here instead of the
// search costly.
TEST_F(CodeFrameInput, EnterNextAndReplaceInTheFindBarWaitForTheSlicedSearch) {
  std::string text;
  for (int i = 0; i < 3000; ++i) text += i % 7 ? "local a = b.c * d + e.f\n" : "self.x = y.z or 1\n";
  Code_Doc* doc = Open(text);
  ASSERT_NE(doc, nullptr);
  constexpr const char* QUERY = "\\w+\\.\\w+ or";
  const std::vector<Code_Match> all = code_find_matches(doc->buffer.lines, QUERY, {false, false, true}).matches;
  ASSERT_GT(all.size(), 400u);
  code_set_single_cursor(doc, {5, 0});
  Gui_Headless gui(1000, 700);
  const auto draw = [&] { Draw(); };
  Code_Find& f = GlobalCode.find;
  f.frame_work = 3000;
  f.open = true;
  f.use_regex = true;
  f.query = QUERY;
  gui.frame(draw);
  ASSERT_TRUE(gui.click("code.find-input", draw));
  ASSERT_TRUE(f.active);
  ASSERT_TRUE(code_find_searching());
  const auto finish = [&] {
    int frames = 0;
    while (code_find_searching() && frames < 5000) gui.frame(draw), ++frames;
    return frames;
  };
  // Enter: no match is selected in its frame; the search goes on and the
  // step comes when it ends.
  ImGuiIO& io = ImGui::GetIO();
  io.AddKeyEvent(ImGuiKey_Enter, true);
  gui.frame(draw);
  io.AddKeyEvent(ImGuiKey_Enter, false);
  EXPECT_TRUE(code_find_searching());
  EXPECT_EQ(Selected(doc), "");
  EXPECT_GT(finish(), 3);
  EXPECT_EQ(Selected(doc), Selected(all[1]));  // the first match from line 5 on
  // Replace on a selected match edits at once (the search had ended); the
  // step after it waits for the search of the changed text.
  f.replace_shown = true;
  f.replace_text = "R";
  gui.frame(draw);
  ASSERT_TRUE(gui.click("code.replace-one", draw));
  EXPECT_EQ(doc->buffer.lines[7], "self.x = R 1");
  EXPECT_TRUE(code_find_searching());
  EXPECT_EQ(Selected(doc), "");
  finish();
  EXPECT_EQ(Selected(doc), Selected(all[2]));
  // Next, after an option changed (a new search): it waits as well.
  f.match_case = true;
  gui.frame(draw);
  ASSERT_TRUE(code_find_searching());
  ASSERT_TRUE(gui.click("code.find-next", draw));
  EXPECT_TRUE(code_find_searching());
  EXPECT_EQ(Selected(doc), Selected(all[2]));
  finish();
  EXPECT_EQ(Selected(doc), Selected(all[3]));
  // Replace while a new search runs waits, then replaces the selected match.
  f.whole_word = true;
  gui.frame(draw);
  ASSERT_TRUE(code_find_searching());
  ASSERT_TRUE(gui.click("code.replace-one", draw));
  EXPECT_EQ(doc->buffer.lines[21], "self.x = y.z or 1");
  finish();
  EXPECT_EQ(doc->buffer.lines[21], "self.x = R 1");
  finish();
  EXPECT_EQ(Selected(doc), Selected(all[4]));
  // Closing the bar drops a step that waited: nothing is selected when the
  // search, opened again, ends.
  code_set_single_cursor(doc, {0, 0});
  f.whole_word = false;
  gui.frame(draw);
  ASSERT_TRUE(gui.click("code.find-next", draw));
  ASSERT_TRUE(code_find_searching());
  f.open = false;
  gui.frame(draw);
  f.open = true;
  finish();
  gui.frame(draw);
  EXPECT_EQ(Selected(doc), "");
}

// A long line with tabs and two-byte characters, scrolled to a caret in its
// middle: every string token in view is painted where a walk from the line
// start puts its column.
TEST_F(CodeFrameInput, ALongLineIsDrawnAtTheColumnsOfAWalkFromItsStart) {
  std::string line = "local t = {";
  while (line.size() < 200000) line += "v" + std::to_string(line.size() % 997) + " = \"x\xC3\xA9\",\t";
  line += "}";
  Code_Doc* doc = Open(line + "\n");
  ASSERT_NE(doc, nullptr);
  const std::string& text = doc->buffer.lines[0];
  code_set_single_cursor(doc, {0, static_cast<int64_t>(text.find(" = ", text.size() / 2))});
  doc->reveal_caret = true;
  Gui_Headless gui(1000, 700);
  FocusedFrames(gui, 4);
  ASSERT_GT(GlobalCode.area_min.x - GlobalCode.text_origin.x, 100000.0f);  // scrolled far right
  const float cw = GlobalCode.char_w, lh = GlobalCode.line_h, y = GlobalCode.text_origin.y;
  const float left = GlobalCode.area_min.x + 60, right = GlobalCode.area_max.x - GlobalCode.ruler_w - cw;
  std::vector<Token> tokens;
  tokenize_lua_line(text, 0, tokens);
  int checked = 0;
  Code_ColumnWalk walk{&text, code_tab_width()};  // from the line start, without checkpoints
  for (const Token& t : tokens) {
    if (t.kind != TokenKind::String) continue;
    const float x = GlobalCode.text_origin.x + static_cast<float>(walk.at(t.start)) * cw;
    if (x < left || x > right) continue;
    EXPECT_TRUE(Painted(code_token_colour(TokenKind::String), ImVec2(x - 1, y), ImVec2(x + cw, y + lh))) << t.start;
    ++checked;
  }
  EXPECT_GT(checked, 5);
}
