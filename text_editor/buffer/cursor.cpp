/*
 * Moves one caret by words and selects the word under it, working byte by byte on the caret's
 * clamped line. Each motion first calls begin_motion, which, when extend is set and no selection
 * exists yet, pins the anchor at the old position. Each motion ends by clearing the selection when
 * extend is off.
 */
#include "text_editor/buffer/cursor.h"

bool is_word_byte(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool is_blank_byte(unsigned char c) { return c == ' ' || c == '\t'; }

static void begin_motion(Cursor* c, bool extend) {
  if (extend && !c->has_selection) {
    c->anchor_line = c->line;
    c->anchor_col = c->col;
    c->has_selection = true;
  }
}

void cursor_move_word_left(const Buffer* b, Cursor* c, bool extend) {
  begin_motion(c, extend);
  Text_Pos p = buffer_clamp(b, {c->line, c->col});
  // At column 0 the caret goes to the end of the previous line; on the first line it stays where
  // it is.
  if (p.col == 0) {
    if (p.line > 0) {
      p.line--;
      p.col = static_cast<int64_t>(b->lines[p.line].size());
    }
  } else {
    const std::string& l = b->lines[p.line];
    int64_t i = p.col;
    while (i > 0 && is_blank_byte(l[i - 1])) i--;
    // Blanks are skipped first, then one run of a single class: word bytes, or other non-blank
    // bytes. Example: in "foo(bar  " from col 9, the blanks stop at 7, then "bar" takes it to 4,
    // stopping before "(".
    if (i > 0) {
      bool word = is_word_byte(l[i - 1]);
      while (i > 0 && !is_blank_byte(l[i - 1]) && is_word_byte(l[i - 1]) == word) i--;
    }
    p.col = i;
  }
  c->line = p.line;
  c->col = p.col;
  if (!extend) c->has_selection = false;
}

void cursor_move_word_right(const Buffer* b, Cursor* c, bool extend) {
  begin_motion(c, extend);
  Text_Pos p = buffer_clamp(b, {c->line, c->col});
  const std::string& l = b->lines[p.line];
  int64_t n = static_cast<int64_t>(l.size());
  // At or past the line end the caret goes to the start of the next line; on the last line it
  // stays.
  if (p.col >= n) {
    if (p.line + 1 < buffer_line_count(b)) {
      p.line++;
      p.col = 0;
    }
  } else {
    int64_t i = p.col;
    while (i < n && is_blank_byte(l[i])) i++;
    if (i < n) {
      bool word = is_word_byte(l[i]);
      while (i < n && !is_blank_byte(l[i]) && is_word_byte(l[i]) == word) i++;
    }
    p.col = i;
  }
  c->line = p.line;
  c->col = p.col;
  if (!extend) c->has_selection = false;
}

void cursor_select_word(const Buffer* b, Cursor* c) {
  Text_Pos p = buffer_clamp(b, {c->line, c->col});
  const std::string& l = b->lines[p.line];
  int64_t n = static_cast<int64_t>(l.size());
  if (n == 0) return;
  // A caret at the line end looks at the last byte, so "ab" with col 2 selects 0..2. Blanks count
  // as non-word here, so, unlike the motions, blanks and punctuation side by side form one
  // selection.
  int64_t at = p.col >= n ? n - 1 : p.col;
  bool word = is_word_byte(l[at]);
  int64_t s = at, e = at + 1;
  while (s > 0 && is_word_byte(l[s - 1]) == word) s--;
  while (e < n && is_word_byte(l[e]) == word) e++;
  // The anchor is put at the run start and the caret at its end, so the selection reads forward.
  c->line = c->anchor_line = p.line;
  c->anchor_col = s;
  c->col = e;
  c->has_selection = true;
}
