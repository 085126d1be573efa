#pragma once
// Small builders shared by the buffer tests.

#include "text_editor/buffer/buffer.h"

inline Buffer make_buffer(const char* text) {
  Buffer b;
  buffer_init(&b);
  buffer_set_text(&b, text);
  return b;
}

inline Cursor caret_at(int64_t line, int64_t col) {
  Cursor c;
  c.line = line;
  c.col = col;
  return c;
}
