/*
 * Tests the editing commands and caret motion: caret ordering, typing runs and their undo groups,
 * newline indentation, indent and outdent, character and word backspace and delete, word motion
 * and word selection, and multi-caret edits. The last two tests check multi-caret editing against
 * Flat_Model, which applies the same edits to the text as one string with carets as ascending byte
 * offsets. flat_offset and pos_of_offset convert between positions and offsets, and merged_offsets
 * sorts and merges the buffer's carets the same way before each comparison.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "tests/text_editor/buffer_test_util.h"
#include "text_editor/buffer/buffer.h"
#include "text_editor/buffer/commands.h"
#include "text_editor/buffer/cursor.h"

namespace {

Text_Pos caret(const Buffer& b, size_t i = 0) { return {b.cursors[i].line, b.cursors[i].col}; }

}  // namespace

// Indices from the last position in the text to the first: 2:0, 1:2, 1:1 and 0:2 are carets 1, 3,
// 0 and 2.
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
  // A typed line break ends the run, and typing_group goes to 0.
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
  // Without a selection, this call puts a tab at the caret rather than indenting the line, and the
  // caret moves past it.
  buffer_indent(&b, true);
  EXPECT_EQ(buffer_to_string(&b), "a\tb");
  EXPECT_EQ(caret(b), (Text_Pos{0, 2}));
}

TEST(BufferCommands, OutdentRemovesTabOrUpToFourSpaces) {
  // The two spaces before the tab go first, moving the caret from 4 to 2. The tab goes on the next
  // outdent.
  Buffer b = make_buffer("  \tx");
  b.cursors[0] = caret_at(0, 4);
  buffer_outdent(&b);
  EXPECT_EQ(buffer_to_string(&b), "\tx");
  EXPECT_EQ(caret(b), (Text_Pos{0, 2}));
  buffer_outdent(&b);
  EXPECT_EQ(buffer_to_string(&b), "x");
  EXPECT_EQ(caret(b), (Text_Pos{0, 1}));
  // Six spaces lose four. A caret at column 0 stays there.
  b = make_buffer("      y");
  buffer_outdent(&b);
  EXPECT_EQ(buffer_to_string(&b), "  y");
  EXPECT_EQ(caret(b), (Text_Pos{0, 0}));
}

// Cases in order: nothing before 0:0; joining at a line start leaves the caret at the end of the
// line above; a three-byte euro sign goes as a whole; a word deletion takes the trailing blanks
// and "foo"; and "==" counts as one word, so from column 4 it goes, leaving "a  b".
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

// The caret never moves. There is nothing after the end of the buffer, and at a line's end the
// next line is joined. In the word case, from column 1 the blanks and "foo" go, but not the blank
// after "foo".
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
  // Anchor 0:1 to caret 1:1 goes as one range, and the caret lands at the range's start.
  b.cursors[0] = Cursor{1, 1, 0, 1, true, {}};
  buffer_backspace(&b, false);
  EXPECT_EQ(buffer_to_string(&b), "aef");
  EXPECT_EQ(caret(b), (Text_Pos{0, 1}));
  EXPECT_FALSE(b.cursors[0].has_selection);
}

// On "foo.bar  baz": leftward from 12 to 9 to 4 to 3 to 0, with "." a word of its own and the
// blank run skipped. From a line start the caret moves to the end of the line above. Rightward
// stops at word ends: 3, 4, then 12 from 7. At the buffer's ends the caret stays.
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
  // At column 13, the end of the line, the word before the caret, "world", is selected: columns 8
  // to 13.
  Cursor c = caret_at(0, 13);
  cursor_select_word(&b, &c);
  EXPECT_EQ(c.anchor_col, 8);
  EXPECT_EQ(c.col, 13);
  // At column 6, on "=", the selection spans columns 5 to 8: the "=" with the blanks on both
  // sides.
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
  // An empty line has no word, so nothing is selected.
  cursor_select_word(&b, &c);
  EXPECT_FALSE(c.has_selection);
}

namespace {

// A naive model of multi-caret editing over the text as one string: every
// caret edits the original text at once, and each caret ends up after its
// own edit with the edits of the carets before it added in.
struct Flat_Model {
  // The whole text as one string, lines joined by '\n' as in buffer_to_string.
  std::string text;
  std::vector<size_t> carets;  // ascending, distinct byte offsets

  // Example: "abcdef" with carets 2 and 5, typing "xy", gives "abxycdexyf". Caret k moves by (k+1)
  // insert lengths: 2+2 = 4 and 5+4 = 9.
  void type(std::string_view t) {
    std::string out;
    size_t from = 0;
    for (size_t k = 0; k < carets.size(); k++) {
      out.append(text, from, carets[k] - from);
      out += t;
      from = carets[k];
      carets[k] += (k + 1) * t.size();
    }
    out.append(text, from, std::string::npos);
    text = std::move(out);
  }
  // Removes the byte before (or at) each caret.
  void erase(bool forward) {
    std::string out;
    // `removed` counts the bytes deleted before the current caret, so `place` is the caret moved
    // left by the earlier deletions.
    size_t from = 0, removed = 0;
    for (size_t& c : carets) {
      // Backspace at offset 0, or delete at the end, removes nothing; that caret only shifts by
      // the earlier deletions.
      bool hit = forward ? c < text.size() : c > 0;
      size_t at = forward ? c : c - 1;
      size_t place = c - removed;
      if (hit) {
        out.append(text, from, at - from);
        from = at + 1;
        // Backspace also moves its own caret past the byte it removed. For "abcdef" with carets 2
        // and 5, the result is "acdf" with carets 1 and 3.
        if (!forward) place--;
        removed++;
      }
      c = place;
    }
    out.append(text, from, std::string::npos);
    text = std::move(out);
    // Carets stay sorted, so neighbours that land together merge here. Delete at carets 2 and 3
    // leaves both at 2.
    carets.erase(std::unique(carets.begin(), carets.end()), carets.end());
  }
};

size_t flat_offset(const Buffer& b, Text_Pos p) {
  size_t off = 0;
  // Each earlier line counts its bytes plus one for its '\n'. With lines "ab" and "cd", 1:1 is 3+1
  // = 4.
  for (int64_t l = 0; l < p.line; l++) off += b.lines[l].size() + 1;
  return off + static_cast<size_t>(p.col);
}

Text_Pos pos_of_offset(const Buffer& b, size_t off) {
  int64_t l = 0;
  while (off > b.lines[l].size()) off -= b.lines[l++].size() + 1;
  return {l, static_cast<int64_t>(off)};
}

// The buffer's carets as ascending offsets, duplicates merged as the code
// editor merges them after every command.
std::vector<size_t> merged_offsets(Buffer* b) {
  std::vector<size_t> offs;
  for (const Cursor& c : b->cursors) offs.push_back(flat_offset(*b, {c.line, c.col}));
  std::sort(offs.begin(), offs.end());
  offs.erase(std::unique(offs.begin(), offs.end()), offs.end());
  // The buffer's carets are rewritten to the merged set, so the next command starts from the same
  // carets as the model.
  b->cursors.clear();
  for (size_t o : offs) {
    Text_Pos p = pos_of_offset(*b, o);
    b->cursors.push_back(caret_at(p.line, p.col));
  }
  return offs;
}

}  // namespace

TEST(BufferCommands, CaretsOnOneLineKeepTheirPlaceAcrossEdits) {
  struct Case {
    const char* name;
    std::vector<std::string> typed;  // "\b" backspace, "\x7f" delete forward
    const char* want;
    std::vector<Text_Pos> want_carets;  // in caret-list order
    std::vector<Text_Pos> undone;       // a deletion undone leaves the caret after the text
    int undo_steps;                     // typed characters of one run undo together
  } cases[] = {
      {"typing", {"x", "y"}, "abxycdexyf", {{0, 4}, {0, 9}}, {{0, 2}, {0, 5}}, 1},
      {"paste", {"1\n2"}, "ab1\n2cde1\n2f", {{1, 1}, {2, 1}}, {{0, 2}, {0, 5}}, 1},
      {"backspace", {"\b"}, "acdf", {{0, 1}, {0, 3}}, {{0, 2}, {0, 5}}, 1},
      {"delete", {"\x7f"}, "abde", {{0, 2}, {0, 4}}, {{0, 3}, {0, 6}}, 1},
      {"newline", {"\n", "z"}, "ab\nzcde\nzf", {{1, 1}, {2, 1}}, {{0, 2}, {0, 5}}, 2},
  };
  for (const Case& c : cases) {
    Buffer b = make_buffer("abcdef");
    b.cursors = {caret_at(0, 2), caret_at(0, 5)};
    for (const std::string& t : c.typed) {
      if (t == "\b") buffer_backspace(&b, false);
      else if (t == "\x7f") buffer_delete_forward(&b, false);
      else if (t == "\n") buffer_newline(&b);
      else buffer_type_text(&b, t);
    }
    EXPECT_EQ(buffer_to_string(&b), c.want) << c.name;
    ASSERT_EQ(b.cursors.size(), c.want_carets.size()) << c.name;
    for (size_t i = 0; i < c.want_carets.size(); i++) EXPECT_EQ(caret(b, i), c.want_carets[i]) << c.name << " " << i;
    // Undo brings back the text and the carets where editing began; redo
    // puts both back as they were after the edits.
    for (int i = 0; i < c.undo_steps; i++) buffer_undo(&b);
    // An empty undo stack shows that undo_steps matches the number of groups the edits made.
    EXPECT_TRUE(b.undo_stack.empty()) << c.name;
    EXPECT_EQ(buffer_to_string(&b), "abcdef") << c.name;
    ASSERT_EQ(b.cursors.size(), 2u) << c.name;
    EXPECT_EQ(caret(b, 0), c.undone[0]) << c.name;
    EXPECT_EQ(caret(b, 1), c.undone[1]) << c.name;
    while (!b.redo_stack.empty()) buffer_redo(&b);
    EXPECT_EQ(buffer_to_string(&b), c.want) << c.name;
    ASSERT_EQ(b.cursors.size(), c.want_carets.size()) << c.name;
    for (size_t i = 0; i < c.want_carets.size(); i++)
      EXPECT_EQ(caret(b, i), c.want_carets[i]) << c.name << " redo " << i;
  }
}

// Random carets and random edits, compared with the naive model after every
// command; undoing everything gives the original text back.
TEST(BufferCommands, MultiCaretEditsMatchNaiveModel) {
  // A fixed seed makes a failing round reproducible. The trace names the command sequence in the
  // message.
  std::mt19937 rng(12345);
  // Line breaks in the alphabet give texts with several lines, empty ones included.
  const char* alphabet = "ab \n";
  const std::string_view typed[] = {"x", "yz", "1\n2", "\n", "q\n\nr"};
  for (int round = 0; round < 300; round++) {
    std::string original;
    int len = static_cast<int>(rng() % 24);
    for (int i = 0; i < len; i++) original.push_back(alphabet[rng() % 4]);
    Buffer b = make_buffer(original.c_str());
    Flat_Model model{original, {}};
    int n = 1 + static_cast<int>(rng() % 5);
    // One to five offsets from 0 to the text's length inclusive, then sorted and merged to match
    // the model's rule of ascending, distinct carets.
    for (int i = 0; i < n; i++) model.carets.push_back(rng() % (original.size() + 1));
    std::sort(model.carets.begin(), model.carets.end());
    model.carets.erase(std::unique(model.carets.begin(), model.carets.end()), model.carets.end());
    // The buffer gets the carets in a shuffled list order.
    std::vector<size_t> order = model.carets;
    // Shuffling checks that the results do not depend on the order of the caret list.
    std::shuffle(order.begin(), order.end(), rng);
    b.cursors.clear();
    for (size_t o : order) {
      Text_Pos p = pos_of_offset(b, o);
      b.cursors.push_back(caret_at(p.line, p.col));
    }
    std::string trace;
    for (int step = 0; step < 6; step++) {
      // Values 0 to 4 type the matching string, 5 is backspace and 6 is delete forward.
      int op = static_cast<int>(rng() % 7);
      if (op < 5) {
        buffer_type_text(&b, typed[op]);
        model.type(typed[op]);
        trace += "type(" + std::string(typed[op]) + ") ";
      } else {
        bool forward = op == 6;
        if (forward) buffer_delete_forward(&b, false);
        else buffer_backspace(&b, false);
        model.erase(forward);
        trace += forward ? "del " : "bs ";
      }
      ASSERT_EQ(buffer_to_string(&b), model.text) << "round " << round << ": " << trace;
      // Besides comparing, merged_offsets rewrites the buffer's carets to the merged set, as the
      // model holds them.
      ASSERT_EQ(merged_offsets(&b), model.carets) << "round " << round << ": " << trace;
    }
    while (!b.undo_stack.empty()) buffer_undo(&b);
    ASSERT_EQ(buffer_to_string(&b), original) << "round " << round << ": " << trace;
  }
}
