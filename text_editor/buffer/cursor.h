#pragma once
// Word motions and word selection of one caret. Word characters are ASCII
// letters, digits and the underscore; blanks are space and tab.

#include "text_editor/buffer/buffer.h"

bool is_word_byte(unsigned char c);
bool is_blank_byte(unsigned char c);

void cursor_move_word_left(const Buffer* b, Cursor* c, bool extend);
void cursor_move_word_right(const Buffer* b, Cursor* c, bool extend);
void cursor_select_word(const Buffer* b, Cursor* c);
