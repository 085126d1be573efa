// Copy, cut and paste with several carets, whole-line copies, re-indented
// blocks, the clipboard history, block wrapping and the navigation history.

#include <gtest/gtest.h>
#include <imgui.h>

#include <filesystem>
#include <fstream>

#include "editor/code/code_clipboard.h"
#include "editor/code/code_docs.h"
#include "editor/code/code_edit.h"
#include "editor/code/code_nav.h"
#include "editor/shell/editor_state.h"
#include "tests/test_dirs.h"
#include "text_editor/buffer/commands.h"

namespace {

// The fixture gives each test a Lua document with an empty buffer and its own ImGui context, which
// ImGui::SetClipboardText needs. The shared clip state is reset on both ends so no test sees
// another's history or last copied text.
struct CodeClipboard : testing::Test {
  Code_Doc doc;
  // Member initializers run before the constructor body, so the context exists before any ImGui
  // call a test makes.
  ImGuiContext* gui = ImGui::CreateContext();
  CodeClipboard() {
    buffer_init(&doc.buffer);
    doc.language = code_language_for("/p/a.lua");
    doc.is_lua = true;
    clip = Code_Clip{};
  }
  ~CodeClipboard() override {
    Token_CacheDestroy(&doc.token_cache);
    buffer_destroy(&doc.buffer);
    ImGui::DestroyContext(gui);
    clip = Code_Clip{};
  }
  // Replaces the text and the carets together; the carets are not checked against the new text.
  void Set(std::string_view text, std::vector<Cursor> carets) {
    buffer_set_text(&doc.buffer, text);
    doc.buffer.cursors = std::move(carets);
  }
  std::string Text() const { return buffer_to_string(&doc.buffer); }
};

// A caret with no selection: the anchor sits on the caret itself.
Cursor at(int64_t line, int64_t col) {
  Cursor c{};
  c.line = c.anchor_line = line, c.col = c.anchor_col = col;
  return c;
}
// The anchor is (l0, c0) and the caret (l1, c1); sel(0, 0, 0, 2) on "ab cd ef" selects "ab".
Cursor sel(int64_t l0, int64_t c0, int64_t l1, int64_t c1) {
  Cursor c = at(l1, c1);
  c.anchor_line = l0, c.anchor_col = c0, c.has_selection = true;
  return c;
}

TEST_F(CodeClipboard, AWholeLineCopyPastesAboveTheCaretLineUnlessTheClipboardChanged) {
  Set("one\ntwo three\n", {at(0, 1)});
  Code_CmdCopy(&doc, false);
  EXPECT_EQ(clip.last_text, "one\n");
  doc.buffer.cursors = {at(1, 4)};
  Code_CmdPaste(&doc);
  EXPECT_EQ(Text(), "one\none\ntwo three\n");
  EXPECT_EQ(doc.buffer.cursors[0].line, 2);
  EXPECT_EQ(doc.buffer.cursors[0].col, 4);
  // Another program put the same text plus one character there.
  ImGui::SetClipboardText("one\nx");
  Code_CmdPaste(&doc);
  EXPECT_EQ(Text(), "one\none\ntwo one\nxthree\n");
}

// Three selections copy as "ef\ncd\nab". Three carets get one piece each, in document order, so "1
// 2 3" becomes "1ab 2cd 3ef". With two carets the counts differ, so each caret gets the whole
// text.
TEST_F(CodeClipboard, EachCaretGetsItsCounterpartsTextBackOrAllGetTheWholeText) {
  Set("ab cd ef\n", {sel(0, 0, 0, 2), sel(0, 3, 0, 5), sel(0, 6, 0, 8)});
  Code_CmdCopy(&doc, false);
  EXPECT_EQ(clip.last_text, "ef\ncd\nab");
  Set("1 2 3\n", {at(0, 1), at(0, 3), at(0, 5)});
  Code_CmdPaste(&doc);
  EXPECT_EQ(Text(), "1ab 2cd 3ef\n");
  Set("1 2\n", {at(0, 1), at(0, 3)});
  Code_CmdPaste(&doc);
  EXPECT_EQ(Text(), "1ef\ncd\nab 2ef\ncd\nab\n");
}

// After "    " (indentation alone) every pasted line gains those four spaces. After "x = " the
// block goes in unchanged.
TEST_F(CodeClipboard, APastedBlockIsReindentedOnlyAfterIndentationAlone) {
  ImGui::SetClipboardText("if a then\n    b()\nend");
  Set("    \n", {at(0, 4)});
  Code_CmdPaste(&doc);
  EXPECT_EQ(Text(), "    if a then\n        b()\n    end\n");
  Set("x = \n", {at(0, 4)});
  Code_CmdPaste(&doc);
  EXPECT_EQ(Text(), "x = if a then\n    b()\nend\n");
}

// The selection is cut and the plain caret's line stays. That caret adds an empty piece, which is
// why last_text starts with a line feed.
TEST_F(CodeClipboard, CutRemovesOnlyTheSelectedText) {
  Set("word here\nother\n", {sel(0, 0, 0, 4), at(1, 2)});
  Code_CmdCopy(&doc, true);
  EXPECT_EQ(Text(), " here\nother\n");
  EXPECT_EQ(clip.last_text, "\nword");
}

// Copying "a" again moves it to the front instead of adding a third entry. Blank text updates
// last_text but not the history. Twenty more copies push out the two oldest. A label keeps 68
// characters plus an ellipsis, and a multi-line copy shows its trimmed first line and a count of
// the rest: the trailing line feed adds no line.
TEST_F(CodeClipboard, TheHistoryKeepsTwentyDistinctNonBlankCopiesNewestFirst) {
  code_clipboard_set("a", false);
  code_clipboard_set("b", false);
  code_clipboard_set("a", false);
  ASSERT_EQ(clip.history.size(), 2u);
  EXPECT_EQ(clip.history[0].text, "a");
  code_clipboard_set("   ", false);
  EXPECT_EQ(clip.last_text, "   ");
  EXPECT_EQ(clip.history.size(), 2u);
  for (int i = 0; i < 20; ++i) code_clipboard_set("t" + std::to_string(i), false);
  ASSERT_EQ(clip.history.size(), 20u);
  EXPECT_EQ(clip.history.back().text, "t0");  // "a" and "b" dropped, oldest first
  EXPECT_EQ(code_clip_label(std::string(80, 'x')), std::string(68, 'x') + "\xE2\x80\xA6");
  EXPECT_EQ(code_clip_label("  one\ntwo\nthree\n"), "one   (+2 lines)");
}

// Without a selection nothing is copied. With one, the text is fenced with the language tag "lua".
TEST_F(CodeClipboard, CopyAsMarkdownFencesTheSelectionAndNeedsOne) {
  Set("local a = 1\n", {at(0, 3)});
  Code_CmdCopyMarkdown(&doc);
  EXPECT_TRUE(clip.history.empty());
  doc.buffer.cursors = {sel(0, 0, 0, 11)};
  Code_CmdCopyMarkdown(&doc);
  EXPECT_EQ(clip.last_text, "```lua\nlocal a = 1\n```\n");
}

TEST_F(CodeClipboard, WrapInIfIndentsTheBodyAndSelectsTheCondition) {
  Set("    a()\n    b()\n", {sel(0, 0, 2, 0)});
  EditorState state;
  code_wrap_block(&state, &doc, 0, 4);
  EXPECT_EQ(Text(), "    if condition then\n        a()\n        b()\n    end\n");
  const Cursor& c = doc.buffer.cursors.front();
  EXPECT_EQ(doc.buffer.lines[0].substr(static_cast<size_t>(c.anchor_col), static_cast<size_t>(c.col - c.anchor_col)),
            "condition");
  Set("\n", {at(0, 0)});
  // Kind 1 wraps the empty line in do/end, and one undo removes the whole wrap.
  code_wrap_block(&state, &doc, 1, 4);
  EXPECT_EQ(Text(), "do\n\nend\n");
  EXPECT_EQ(doc.buffer.cursors.front().col, 2);
  buffer_undo(&doc.buffer);
  EXPECT_EQ(Text(), "\n");
}

TEST(CodeNav, LocationsInLogLines) {
  struct Case {
    const char* text;
    bool found;
    const char* file;
    int64_t line;
  };
  const Case cases[] = {
      {"[Lua ERROR] scripts/player.lua:42: attempt to index a nil value", true, "scripts/player.lua", 42},
      {"player.lua:0", false, "", 0},
      {"text ending in player.lua:", false, "", 0},
      {"(scripts/a.lua:7)", true, "scripts/a.lua", 7},
      {"no location", false, "", 0},
  };
  for (const Case& c : cases) {
    const Code_Location got = Code_ParseLocation(c.text);
    EXPECT_EQ(got.found, c.found) << c.text;
    if (!c.found) continue;
    EXPECT_EQ(got.file, c.file);
    EXPECT_EQ(got.line, c.line);
  }
}

// Code_NavTrack runs after every move, as it would once per frame. A jump of exactly ten lines is
// not recorded. Eleven lines, or a change of file, records the position that was left.
TEST(CodeNav, LongJumpsAreRecordedAndBackAndForwardAlternate) {
  const auto dir = Test_TempDir("tovek_code_nav_");
  std::string text;
  for (int i = 0; i < 60; ++i) text += "x = " + std::to_string(i) + "\n";
  std::ofstream(dir / "a.lua") << text;
  std::ofstream(dir / "b.lua") << text;
  EditorState state;
  state.projectDir = dir.string();
  nav = Code_Nav{};
  Code_Doc* a = code_open_at(&state, "a.lua", 10, 0);
  ASSERT_NE(a, nullptr);
  Code_NavTrack();
  code_goto(a, 20, 0);  // ten lines: not recorded
  Code_NavTrack();
  EXPECT_TRUE(nav.back.empty());
  code_goto(a, 31, 0);  // eleven lines from 20
  Code_NavTrack();
  ASSERT_EQ(nav.back.size(), 1u);
  EXPECT_EQ(nav.back[0].line, 20);
  code_open_at(&state, "b.lua", 5, 0);  // another file
  Code_NavTrack();
  ASSERT_EQ(nav.back.size(), 2u);
  Code_CmdNavBack(&state);
  Code_NavTrack();
  EXPECT_EQ(Code_ActiveDoc(), a);
  EXPECT_EQ(a->buffer.cursors.back().line, 31);
  Code_CmdNavForward(&state);
  Code_NavTrack();
  EXPECT_EQ(Code_ActiveDoc()->name, "b.lua");
  EXPECT_EQ(Code_ActiveDoc()->buffer.cursors.back().line, 5);
  // A new long jump empties the forward list.
  Code_CmdNavBack(&state);
  Code_NavTrack();
  code_goto(a, 55, 0);
  Code_NavTrack();
  EXPECT_TRUE(nav.forward.empty());
  // 120 pushes leave CODE_NAV_MAX entries with "f20" oldest, so the earlier entries went first.
  for (int i = 0; i < 120; ++i) nav_push(&nav.back, "f" + std::to_string(i), 0, 0);
  EXPECT_EQ(nav.back.size(), CODE_NAV_MAX);
  EXPECT_EQ(nav.back.front().path, "f20");
  // Open documents and nav are global, so both are cleared for later tests.
  Code_CloseAll();
  nav = Code_Nav{};
  std::filesystem::remove_all(dir);
}

}  // namespace
