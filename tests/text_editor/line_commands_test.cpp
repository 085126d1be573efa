/*
 * Tests the line-wise buffer commands (delete, duplicate, move, insert and toggle comment), each
 * applied over every caret or selection. Selections are built anchor first, and a selection that
 * ends at column 0 does not cover that last line. buffer_line_edit_bounds exposes the line starts
 * where each command takes lines and puts them. The other tests check the same rules through the
 * resulting text, caret positions and undo group counts.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/text_editor/buffer_test_util.h"
#include "text_editor/buffer/buffer.h"
#include "text_editor/buffer/line_commands.h"

namespace {

// The anchor comes first in the arguments but the Cursor takes the caret first, so the selection
// runs from (anchor_line, anchor_col) to (line, col).
Cursor sel(int64_t anchor_line, int64_t anchor_col, int64_t line, int64_t col) {
  return Cursor{line, col, anchor_line, anchor_col, true, {}};
}

}  // namespace

TEST(LineCommands, SelectionEndingAtColumnZeroLeavesThatLineOut) {
  Buffer b = make_buffer("l0\nl1\nl2\nl3");
  b.cursors[0] = sel(1, 0, 3, 0);
  buffer_delete_lines(&b);
  EXPECT_EQ(buffer_to_string(&b), "l0\nl3");

  b = make_buffer("l0\nl1\nl2\nl3");
  b.cursors[0] = sel(1, 0, 3, 0);
  buffer_duplicate_lines(&b, true);
  EXPECT_EQ(buffer_to_string(&b), "l0\nl1\nl2\nl1\nl2\nl3");
  EXPECT_EQ(b.cursors[0].line, 5);
  EXPECT_EQ(b.cursors[0].anchor_line, 3);

  b = make_buffer("l0\nl1\nl2\nl3");
  b.cursors[0] = sel(1, 0, 3, 0);
  buffer_toggle_line_comment(&b, "--");
  EXPECT_EQ(buffer_to_string(&b), "l0\n-- l1\n-- l2\nl3");
}

TEST(LineCommands, DeleteLines) {
  struct Case {
    const char* text;
    std::vector<Cursor> carets;
    const char* want;
    size_t carets_left;
  } cases[] = {
      {"only", {caret_at(0, 2)}, "", 1},
      {"a\nb\nc", {caret_at(2, 1)}, "a\nb", 1},
      {"a\nb\nc", {caret_at(1, 0), caret_at(1, 1)}, "a\nc", 2},
      {"a\nb\nc", {caret_at(0, 0), caret_at(1, 0)}, "c", 1},
  };
  // Two carets on one line delete that line once and both remain; carets on adjacent lines delete
  // both lines and merge into one.
  for (const Case& c : cases) {
    Buffer b = make_buffer(c.text);
    b.cursors = c.carets;
    buffer_delete_lines(&b);
    EXPECT_EQ(buffer_to_string(&b), c.want) << c.text;
    // This holds only while the buffer keeps at least one line, including after deleting its only
    // line.
    EXPECT_EQ(b.lines.size(), std::max<size_t>(1, b.lines.size()));
    EXPECT_EQ(b.cursors.size(), c.carets_left) << c.text;
  }
  Buffer b = make_buffer("a\nb\nc");
  b.cursors = {caret_at(1, 0)};
  buffer_delete_lines(&b);
  buffer_undo(&b);
  EXPECT_EQ(buffer_to_string(&b), "a\nb\nc");
}

TEST(LineCommands, DuplicateUpKeepsCaretOnUpperCopy) {
  Buffer b = make_buffer("x\ny");
  b.cursors[0] = caret_at(1, 1);
  buffer_duplicate_lines(&b, false);
  EXPECT_EQ(buffer_to_string(&b), "x\ny\ny");
  EXPECT_EQ(b.cursors[0].line, 1);
}

TEST(LineCommands, MoveLines) {
  struct Case {
    Cursor caret;
    int dir;
    const char* want;
    int64_t want_line;
  } cases[] = {
      {caret_at(0, 0), -1, "a\nb\nc", 0},
      {caret_at(2, 0), 1, "a\nb\nc", 2},
      {caret_at(1, 0), 1, "a\nc\nb", 2},
      {caret_at(1, 0), -1, "b\na\nc", 0},
      {caret_at(2, 0), -1, "a\nc\nb", 1},
      {sel(0, 0, 1, 1), 1, "c\na\nb", 2},
  };
  for (const Case& c : cases) {
    Buffer b = make_buffer("a\nb\nc");
    b.cursors[0] = c.caret;
    int64_t groups = b.group_counter;
    buffer_move_lines(&b, c.dir);
    EXPECT_EQ(buffer_to_string(&b), c.want);
    EXPECT_EQ(b.cursors[0].line, c.want_line);
    EXPECT_EQ(b.group_counter, groups + 1);  // a group is taken even when nothing moves
  }
}

// The boundaries (line starts) where a command takes lines and puts them.
TEST(LineCommands, EditBoundsAreWhereLinesAreTakenAndPut) {
  struct Case {
    std::vector<Cursor> carets;
    Line_Edit edit;
    std::vector<int64_t> want;
  } cases[] = {
      {{caret_at(2, 0)}, Line_Edit::Move_Up, {1, 2, 3}},
      {{sel(1, 0, 3, 1)}, Line_Edit::Move_Up, {0, 1, 4}},
      {{caret_at(0, 1)}, Line_Edit::Move_Up, {}},  // nothing moves
      {{caret_at(2, 0)}, Line_Edit::Move_Down, {2, 3, 4}},
      {{sel(1, 0, 3, 0)}, Line_Edit::Move_Down, {1, 3, 4}},
      {{caret_at(4, 0)}, Line_Edit::Move_Down, {4, 5, 6}},  // 6: the end of the text
      {{caret_at(5, 0)}, Line_Edit::Move_Down, {}},
      {{sel(3, 1, 1, 0)}, Line_Edit::Duplicate, {1, 4}},
      // Runs of covered lines; one made of blank lines only is left alone.
      {{caret_at(0, 0), sel(2, 0, 3, 2), caret_at(5, 0)}, Line_Edit::Comment, {0, 1, 2, 4}},
      {{sel(3, 0, 5, 0)}, Line_Edit::Comment, {3, 5}},
  };
  for (const Case& c : cases) {
    // Six lines, indexes 0 to 5: four letters, a line of two spaces, then an empty last line.
    Buffer b = make_buffer("a\nb\nc\nd\n  \n");
    b.cursors = c.carets;
    EXPECT_EQ(buffer_line_edit_bounds(&b, c.edit), c.want) << static_cast<int>(c.edit) << " " << c.carets[0].line;
  }
  // The marker goes together with one space after it; the indent before it stays.
  EXPECT_EQ(uncommented_line("  --  x", "--"), "   x");
  EXPECT_EQ(uncommented_line("\t--x", "--"), "\tx");
}

TEST(LineCommands, ToggleComment) {
  Buffer b = make_buffer("    a\n\n        b");
  b.cursors[0] = sel(0, 0, 2, 9);
  // The marker is placed at the smallest indent of the non-blank lines, 4, so the deeper line
  // keeps its extra four spaces after "-- ". The empty line is left alone, and a second toggle
  // removes exactly what the first added.
  buffer_toggle_line_comment(&b, "--");
  EXPECT_EQ(buffer_to_string(&b), "    -- a\n\n    --     b");
  buffer_toggle_line_comment(&b, "--");
  EXPECT_EQ(buffer_to_string(&b), "    a\n\n        b");

  b = make_buffer("--x\n-- y");
  b.cursors[0] = sel(0, 0, 1, 2);
  // Every covered line is already commented, so the toggle uncomments, taking the marker with or
  // without a following space.
  buffer_toggle_line_comment(&b, "--");
  EXPECT_EQ(buffer_to_string(&b), "x\ny");

  b = make_buffer("  \n\t");
  b.cursors[0] = sel(0, 0, 1, 1);
  int64_t groups = b.group_counter;
  // With only blank lines covered, nothing changes and no undo group is taken.
  buffer_toggle_line_comment(&b, "--");
  EXPECT_EQ(buffer_to_string(&b), "  \n\t");
  EXPECT_EQ(b.group_counter, groups);
}

TEST(LineCommands, ToggleCommentMovesCaretButNotAnchorAtInsertColumn) {
  Buffer b = make_buffer("  ab");
  b.cursors[0] = sel(0, 2, 0, 2);
  b.cursors.push_back(caret_at(0, 3));
  // Cursor 0 is an empty selection at the insert column 2: its caret moves past the three inserted
  // characters to 5 while its anchor stays. The caret at 3 moves to 6, and back to 3 on uncomment.
  buffer_toggle_line_comment(&b, "//");
  EXPECT_EQ(buffer_to_string(&b), "  // ab");
  EXPECT_EQ(b.cursors[0].anchor_col, 2);
  EXPECT_EQ(b.cursors[0].col, 5);
  EXPECT_EQ(b.cursors[1].col, 6);
  buffer_toggle_line_comment(&b, "//");
  EXPECT_EQ(buffer_to_string(&b), "  ab");
  EXPECT_EQ(b.cursors[1].col, 3);
}

TEST(LineCommands, InsertLineKeepsIndent) {
  Buffer b = make_buffer("\tx");
  b.cursors[0] = caret_at(0, 2);
  // The new line above copies the tab indent, and the caret moves up to its end at column 1.
  buffer_insert_line(&b, true);
  EXPECT_EQ(buffer_to_string(&b), "\t\n\tx");
  EXPECT_EQ(b.cursors[0].line, 0);
  EXPECT_EQ(b.cursors[0].col, 1);

  b = make_buffer("  y\nz");
  b.cursors[0] = caret_at(0, 0);
  // Below a line indented two spaces, the new line gets the same indent and the caret sits at (1,
  // 2).
  buffer_insert_line(&b, false);
  EXPECT_EQ(buffer_to_string(&b), "  y\n  \nz");
  EXPECT_EQ(b.cursors[0].line, 1);
  EXPECT_EQ(b.cursors[0].col, 2);
}

// Two carets on one line each get their own new line.
TEST(LineCommands, InsertLineAtTwoCaretsOnOneLine) {
  for (bool above : {false, true}) {
    Buffer b = make_buffer("  ab");
    b.cursors = {caret_at(0, 1), caret_at(0, 3)};
    // Each caret gets its own new indented line, so the line count grows by two.
    buffer_insert_line(&b, above);
    EXPECT_EQ(buffer_to_string(&b), above ? "  \n  \n  ab" : "  ab\n  \n  ");
    std::vector<int64_t> lines{b.cursors[0].line, b.cursors[1].line};
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, above ? (std::vector<int64_t>{0, 1}) : (std::vector<int64_t>{1, 2})) << above;
  }
}

// Lines ending in a carriage return keep it when moved or duplicated.
TEST(LineCommands, LinesEndingInCarriageReturnMoveWhole) {
  Buffer b = make_buffer("a\r\r\nb\r\r\nc");
  b.cursors[0] = caret_at(1, 0);
  // Lines keep their trailing carriage return when swapped, and duplication copies it as well.
  buffer_move_lines(&b, -1);
  EXPECT_EQ(b.lines, (std::vector<std::string>{"b\r", "a\r", "c"}));
  buffer_move_lines(&b, 1);
  EXPECT_EQ(b.lines, (std::vector<std::string>{"a\r", "b\r", "c"}));
  b.cursors[0] = sel(0, 0, 1, 1);
  buffer_duplicate_lines(&b, true);
  EXPECT_EQ(b.lines, (std::vector<std::string>{"a\r", "b\r", "a\r", "b\r", "c"}));
}
