// Snippet triggers and their expansion, and the sticky header lines of the
// blocks around a line.

#include <gtest/gtest.h>

#include "editor/code/code_docs.h"
#include "editor/code/code_edit.h"
#include "editor/code/code_snippets.h"
#include "editor/code/code_sticky.h"

namespace {

// A Lua document built in memory, with no file behind it, so Code_ExpandSnippet and the
// sticky-line queries run on plain buffer text.
struct CodeSnippets : testing::Test {
  Code_Doc doc;
  CodeSnippets() {
    buffer_init(&doc.buffer);
    doc.language = code_language_for("/p/a.lua");
    doc.is_lua = true;
  }
  ~CodeSnippets() override {
    // Resets the global snippet session so a tab stop left active here cannot carry into the next
    // test.
    GlobalCode.snippet = Snippet_State{};
    Token_CacheDestroy(&doc.token_cache);
    buffer_destroy(&doc.buffer);
  }
  void Set(std::string_view text, Text_Pos at) {
    buffer_set_text(&doc.buffer, text);
    code_set_single_cursor(&doc, at);
  }
  std::string Text() const { return buffer_to_string(&doc.buffer); }
};

TEST_F(CodeSnippets, ATriggerAloneAtALineStartExpandsWithTheScriptsClass) {
  // The trigger sits alone on its line with the caret at its end. The class name is taken from the
  // "return Player" line below.
  Set("ready\nreturn Player\n", {0, 5});
  ASSERT_TRUE(Code_ExpandSnippet(&doc));
  EXPECT_EQ(Text(), "function Player:ready()\n    \nend\nreturn Player\n");
  EXPECT_EQ(doc.buffer.cursors[0].line, 1);  // at the tab stop
  EXPECT_EQ(doc.buffer.cursors[0].col, 4);
  // A single undo removes the whole expansion and restores the trigger text.
  buffer_undo(&doc.buffer);
  EXPECT_EQ(Text(), "ready\nreturn Player\n");
  // With no return line the class falls back to M.
  Set("ready", {0, 5});
  ASSERT_TRUE(Code_ExpandSnippet(&doc));
  EXPECT_EQ(Text(), "function M:ready()\n    \nend");
}

TEST_F(CodeSnippets, OnlyAnExactTriggerAloneBeforeASingleCaretExpands) {
  const struct {
    const char* text;
    int64_t col;
  } cases[] = {{"x = update", 10}, {"Ready", 5}, {"ready2", 6}, {"", 0}};
  for (const auto& c : cases) {
    Set(c.text, {0, c.col});
    EXPECT_FALSE(Code_ExpandSnippet(&doc)) << c.text;
    EXPECT_EQ(Text(), c.text);
  }
  // Even with exact triggers, a second caret prevents expansion.
  Set("ready\nready", {0, 5});
  Cursor second = doc.buffer.cursors[0];
  second.line = second.anchor_line = 1;
  doc.buffer.cursors.push_back(second);
  EXPECT_FALSE(Code_ExpandSnippet(&doc));
}

TEST_F(CodeSnippets, TheBodyFollowsTheLinesIndentation) {
  Set("    properties\nreturn Ship\n", {0, 14});
  ASSERT_TRUE(Code_ExpandSnippet(&doc));
  // The 4-space indent of the trigger line prefixes each body line, giving 8 spaces for the field
  // and 4 for the closing brace.
  EXPECT_EQ(Text(), "    Ship.properties = {\n        speed = { type = \"float\", default = 100 },\n    }\nreturn Ship\n");
  const Cursor& c = doc.buffer.cursors[0];  // the first stop is selected
  // The smaller of column and anchor is the selection start whatever its direction, and the
  // selected text is "speed".
  EXPECT_EQ(doc.buffer.lines[1].substr(static_cast<size_t>(std::min(c.col, c.anchor_col)), 5), "speed");
}

TEST_F(CodeSnippets, StickyLinesAreTheThreeInnermostEnclosingHeaders) {
  Set("function a()\n  if x then\n    for i = 1, 2 do\n      while y do\n        do\n          z()\n        end\n"
      "      end\n    end\n  end\nend\n-- one\n-- two\n",
      {0, 0});
  EXPECT_EQ(code_sticky_lines(&doc, 5), (std::vector<int64_t>{2, 3, 4}));
  EXPECT_EQ(code_sticky_lines(&doc, 0), std::vector<int64_t>{});   // a header is not inside its own block
  EXPECT_EQ(code_sticky_lines(&doc, 10), std::vector<int64_t>{0});  // the last line still is
  EXPECT_EQ(code_sticky_lines(&doc, 12), std::vector<int64_t>{});   // comment runs never stick
  EXPECT_EQ(code_blocks_around(&doc, 1, true).size(), 2u);
  EXPECT_EQ(code_sticky_lines(&doc, 5, 1), std::vector<int64_t>{4});  // a short view keeps the innermost
}

TEST_F(CodeSnippets, StickyLinesTakeNoMoreThanAThirdOfTheView) {
  struct Row {
    float view;
    size_t room;
  };
  // Lines of 20 pixels: a 100-pixel view pins one, 150 two, 600 the three.
  for (const Row r : {Row{0, 0}, Row{50, 0}, Row{100, 1}, Row{150, 2}, Row{180, 3}, Row{600, 3}})
    EXPECT_EQ(code_sticky_room(r.view, 20), r.room) << r.view;
  // A zero line height yields no room rather than a division by zero.
  EXPECT_EQ(code_sticky_room(300, 0), 0u);
}

}  // namespace
