#pragma once
// Commands on whole lines: delete, duplicate, move, toggle line comments and
// open a new indented line. The caller merges carets afterwards.

#include <string>
#include <string_view>
#include <vector>

#include "text_editor/buffer/buffer.h"

void buffer_delete_lines(Buffer* b);
void buffer_duplicate_lines(Buffer* b, bool down);
void buffer_move_lines(Buffer* b, int direction);
void buffer_toggle_line_comment(Buffer* b, std::string_view prefix);
void buffer_insert_line(Buffer* b, bool above);

// The line commands that take whole lines or put them somewhere.
enum class Line_Edit { Move_Up, Move_Down, Duplicate, Comment };

// The line boundaries where `edit` would take lines from or put them: each
// is the start of a line, the line count standing for the end of the text.
// Empty when the command would change nothing. Comment gives the first line
// and the line after the last of every run of covered lines it edits.
std::vector<int64_t> buffer_line_edit_bounds(const Buffer* b, Line_Edit edit);

// The lines Toggle Comment edits (covered and not blank, largest first) and
// whether it takes `prefix` off them (every one begins with it after its
// indentation) or puts it in at `indent`.
struct Comment_Lines {
  std::vector<int64_t> lines;
  bool remove = false;
  int64_t indent = 0;
};
Comment_Lines buffer_comment_lines(const Buffer* b, std::string_view prefix);

// A line that begins with `prefix` after its indentation, without that
// prefix and one space after it.
std::string uncommented_line(std::string_view line, std::string_view prefix);
