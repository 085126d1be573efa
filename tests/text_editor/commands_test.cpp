#include <gtest/gtest.h>

#include "tests/text_editor/buffer_test_util.h"
#include "text_editor/buffer/buffer.h"
#include "text_editor/buffer/commands.h"
#include "text_editor/buffer/cursor.h"

namespace {

Text_Pos caret(const Buffer& b, size_t i = 0) { return {b.cursors[i].line, b.cursors[i].col}; }

}  // namespace

TEST(BufferCommands, SortedCursorIndicesBottomFirst) {
  Buffer b = make_buffer("aaa\nbbb\nccc");
  b.cursors = {caret_at(1, 1), caret_at(2, 0), caret_at(0, 2), caret_at(1, 2)};
  EXPECT_EQ(buffer_sorted_cursor_indices(&b), (std::vector<int>{1, 3, 0, 2}));
}

TEST(BufferCommands, TypingAtThreeCaretsContinuesOnlyWhileCaretsStay) {
  Buffer b = make_buffer("a\nb\nc");
  b.cursors = {caret_at(0, 1), caret_at(1, 1), caret_at(2, 1)};
  buffer_type_text(&b, "x");
  EXPECT_EQ(buffer_to_string(&b), "ax\nbx\ncx");
  int64_t g = b.typing_group;
  buffer_type_text(&b, "y");
  EXPECT_EQ(b.undo_stack.back().group, g);
  b.cursors[1].col = 0;  // one caret moved away: a new group
  buffer_type_text(&b, "z");
  EXPECT_NE(b.undo_stack.back().group, g);
  EXPECT_EQ(buffer_to_string(&b), "axyz\nzbxy\ncxyz");
}

TEST(BufferCommands, TypingRunBreaksOnSelectionAndWordAfterBlank) {
  Buffer b = make_buffer("");
  buffer_type_text(&b, "a");
  int64_t g = b.typing_group;
  buffer_type_text(&b, "\t");  // white space stays with the word
  EXPECT_EQ(b.typing_group, g);
  buffer_type_text(&b, "b");  // a word after white space starts a group
  EXPECT_NE(b.typing_group, g);
  g = b.typing_group;
  b.cursors[0].has_selection = true;  // even an empty selection breaks the run
  b.cursors[0].anchor_col = b.cursors[0].col;
  buffer_type_text(&b, "c");
  EXPECT_NE(b.typing_group, g);
  buffer_type_text(&b, "\n");
  EXPECT_EQ(b.typing_group, 0);
}

TEST(BufferCommands, NewlineCopiesIndentOfWholeLine) {
  Buffer b = make_buffer("        x");
  b.cursors[0] = caret_at(0, 4);
  buffer_newline(&b);
  EXPECT_EQ(b.lines, (std::vector<std::string>{"    ", "            x"}));
  EXPECT_EQ(caret(b), (Text_Pos{1, 8}));
}

TEST(BufferCommands, IndentSelectionIncludesLineReachedAtColumnZero) {
  Buffer b = make_buffer("a\nb\nc\nd");
  b.cursors[0] = Cursor{3, 0, 1, 0, true, {}};
  buffer_indent(&b, false);
  EXPECT_EQ(b.lines, (std::vector<std::string>{"a", "    b", "    c", "    d"}));
  EXPECT_EQ(b.cursors[0].anchor_line, 1);
  EXPECT_EQ(b.cursors[0].anchor_col, 0);
  EXPECT_EQ(caret(b), (Text_Pos{3, 5}));
  EXPECT_TRUE(b.cursors[0].has_selection);
  buffer_undo(&b);
  EXPECT_EQ(buffer_to_string(&b), "a\nb\nc\nd");

  b = make_buffer("ab");
  b.cursors[0] = caret_at(0, 1);
  buffer_indent(&b, true);
  EXPECT_EQ(buffer_to_string(&b), "a\tb");
  EXPECT_EQ(caret(b), (Text_Pos{0, 2}));
}

TEST(BufferCommands, OutdentRemovesTabOrUpToFourSpaces) {
  Buffer b = make_buffer("  \tx");
  b.cursors[0] = caret_at(0, 4);
  buffer_outdent(&b);
  EXPECT_EQ(buffer_to_string(&b), "\tx");
  EXPECT_EQ(caret(b), (Text_Pos{0, 2}));
  buffer_outdent(&b);
  EXPECT_EQ(buffer_to_string(&b), "x");
  EXPECT_EQ(caret(b), (Text_Pos{0, 1}));
  b = make_buffer("      y");
  buffer_outdent(&b);
  EXPECT_EQ(buffer_to_string(&b), "  y");
  EXPECT_EQ(caret(b), (Text_Pos{0, 0}));
}

TEST(BufferCommands, Backspace) {
  struct Case {
    const char* text;
    Text_Pos caret;
    bool word;
    const char* want;
    Text_Pos want_caret;
  } cases[] = {
      {"ab", {0, 0}, false, "ab", {0, 0}},
      {"ab\ncd", {1, 0}, false, "abcd", {0, 2}},
      {"a\xE2\x82\xAC", {0, 4}, false, "a", {0, 1}},
      {"x foo  ", {0, 7}, true, "x ", {0, 2}},
      {"a == b", {0, 4}, true, "a  b", {0, 2}},
  };
  for (const Case& c : cases) {
    Buffer b = make_buffer(c.text);
    b.cursors[0] = caret_at(c.caret.line, c.caret.col);
    buffer_backspace(&b, c.word);
    EXPECT_EQ(buffer_to_string(&b), c.want) << c.text;
    EXPECT_EQ(caret(b), c.want_caret) << c.text;
  }
}

TEST(BufferCommands, DeleteForward) {
  struct Case {
    const char* text;
    Text_Pos caret;
    bool word;
    const char* want;
  } cases[] = {
      {"ab", {0, 2}, false, "ab"},
      {"ab\ncd", {0, 2}, false, "abcd"},
      {"\xE2\x82\xAC" "a", {0, 0}, false, "a"},
      {"x  foo bar", {0, 1}, true, "x bar"},
  };
  for (const Case& c : cases) {
    Buffer b = make_buffer(c.text);
    b.cursors[0] = caret_at(c.caret.line, c.caret.col);
    buffer_delete_forward(&b, c.word);
    EXPECT_EQ(buffer_to_string(&b), c.want) << c.text;
    EXPECT_EQ(caret(b), c.caret) << c.text;
  }
}

TEST(BufferCommands, SelectionIsDeletedByBackspace) {
  Buffer b = make_buffer("abc\ndef");
  b.cursors[0] = Cursor{1, 1, 0, 1, true, {}};
  buffer_backspace(&b, false);
  EXPECT_EQ(buffer_to_string(&b), "aef");
  EXPECT_EQ(caret(b), (Text_Pos{0, 1}));
  EXPECT_FALSE(b.cursors[0].has_selection);
}

TEST(CursorMotion, WordLeftAndRight) {
  Buffer b = make_buffer("foo.bar  baz\nnext");
  struct Case {
    Text_Pos from;
    bool right;
    Text_Pos to;
  } cases[] = {
      {{0, 12}, false, {0, 9}}, {{0, 9}, false, {0, 4}}, {{0, 4}, false, {0, 3}}, {{0, 3}, false, {0, 0}},
      {{1, 0}, false, {0, 12}}, {{0, 0}, false, {0, 0}}, {{0, 0}, true, {0, 3}},  {{0, 3}, true, {0, 4}},
      {{0, 7}, true, {0, 12}},  {{0, 12}, true, {1, 0}}, {{1, 4}, true, {1, 4}},
  };
  for (const Case& c : cases) {
    Cursor cur = caret_at(c.from.line, c.from.col);
    if (c.right) cursor_move_word_right(&b, &cur, false);
    else cursor_move_word_left(&b, &cur, false);
    EXPECT_EQ((Text_Pos{cur.line, cur.col}), c.to) << c.from.line << ":" << c.from.col << " " << c.right;
  }
  Cursor cur = caret_at(0, 0);
  cursor_move_word_right(&b, &cur, true);
  EXPECT_TRUE(cur.has_selection);
  EXPECT_EQ(cur.anchor_col, 0);
  EXPECT_EQ(cur.col, 3);
}

TEST(CursorMotion, SelectWord) {
  Buffer b = make_buffer("hello = world");
  Cursor c = caret_at(0, 13);
  cursor_select_word(&b, &c);
  EXPECT_EQ(c.anchor_col, 8);
  EXPECT_EQ(c.col, 13);
  c = caret_at(0, 6);
  cursor_select_word(&b, &c);
  EXPECT_EQ(c.anchor_col, 5);
  EXPECT_EQ(c.col, 8);
  b = make_buffer("hello");
  c = caret_at(0, 5);
  cursor_select_word(&b, &c);
  EXPECT_TRUE(c.has_selection);
  EXPECT_EQ(c.anchor_col, 0);
  EXPECT_EQ(c.col, 5);
  b = make_buffer("");
  c = caret_at(0, 0);
  cursor_select_word(&b, &c);
  EXPECT_FALSE(c.has_selection);
}
