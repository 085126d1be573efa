#pragma once
// Caret-wise editing commands: typing, line break with auto-indent, indent
// and outdent, backspace and delete. The caller merges overlapping carets
// after each command.

#include <string_view>
#include <vector>

#include "text_editor/buffer/buffer.h"

// Caret indices from the caret nearest the end of the text to the one
// nearest its start.
std::vector<int> buffer_sorted_cursor_indices(const Buffer* b);

// The undoable edits of one multi-caret command, made caret by caret in
// buffer_sorted_cursor_indices order. After each edit made for one caret,
// every other caret (its position and its anchor) moves with the text around
// it, so carets already handled further down the same line keep their place.
// An insertion exactly at another caret pushes that caret along only when it
// was handled already (it stands after its own new text).
struct Caret_Edits {
  Caret_Edits(Buffer* buffer, int64_t group);
  Text_Pos insert(int self, Text_Pos at, std::string_view text);
  void erase(int self, Text_Pos a, Text_Pos c);
  // Marks a caret as handled.
  void done(int self);

  Buffer* b;
  int64_t group;
  std::vector<char> handled;
};

void buffer_type_text(Buffer* b, std::string_view text);
void buffer_newline(Buffer* b);
void buffer_indent(Buffer* b, bool use_tabs);
void buffer_outdent(Buffer* b);
void buffer_backspace(Buffer* b, bool word);
void buffer_delete_forward(Buffer* b, bool word);

// The spaces and tabs at the start of a line.
std::string_view leading_blanks(std::string_view line);
