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

void buffer_type_text(Buffer* b, std::string_view text);
void buffer_newline(Buffer* b);
void buffer_indent(Buffer* b, bool use_tabs);
void buffer_outdent(Buffer* b);
void buffer_backspace(Buffer* b, bool word);
void buffer_delete_forward(Buffer* b, bool word);

// The spaces and tabs at the start of a line.
std::string_view leading_blanks(std::string_view line);
