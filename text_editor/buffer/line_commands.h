#pragma once
// Commands on whole lines: delete, duplicate, move, toggle line comments and
// open a new indented line. The caller merges carets afterwards.

#include <string_view>

#include "text_editor/buffer/buffer.h"

void buffer_delete_lines(Buffer* b);
void buffer_duplicate_lines(Buffer* b, bool down);
void buffer_move_lines(Buffer* b, int direction);
void buffer_toggle_line_comment(Buffer* b, std::string_view prefix);
void buffer_insert_line(Buffer* b, bool above);
