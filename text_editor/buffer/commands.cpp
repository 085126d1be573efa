#include "text_editor/buffer/commands.h"

#include <algorithm>

#include "text_editor/buffer/cursor.h"

std::vector<int> buffer_sorted_cursor_indices(const Buffer* b) {
  std::vector<int> idx;
  idx.reserve(b->cursors.size());
  for (size_t i = 0; i < b->cursors.size(); i++) {
    int k = static_cast<int>(i);
    Text_Pos p{b->cursors[i].line, b->cursors[i].col};
    size_t j = idx.size();
    idx.push_back(k);
    // Insertion sort, descending by position.
    while (j > 0) {
      const Cursor& o = b->cursors[idx[j - 1]];
      if (Text_Pos{o.line, o.col} >= p) break;
      idx[j] = idx[j - 1];
      j--;
    }
    idx[j] = k;
  }
  return idx;
}

std::string_view leading_blanks(std::string_view line) {
  size_t n = 0;
  while (n < line.size() && is_blank_byte(static_cast<unsigned char>(line[n]))) n++;
  return line.substr(0, n);
}

static void set_caret(Cursor* c, Text_Pos p) {
  c->line = p.line;
  c->col = p.col;
}

// Deletes a caret's non-empty selection and puts the caret at its start.
static void delete_selection(Buffer* b, Cursor* c, int64_t group) {
  Selection_Range r = selection_range(*c);
  if (r.ok) {
    buffer_delete_range(b, r.start, r.end, group);
    set_caret(c, r.start);
  }
  c->has_selection = false;
}

static bool continues_typing_run(const Buffer* b, std::string_view text) {
  if (b->typing_group == 0 || text.empty() || text.find('\n') != std::string_view::npos) return false;
  if (b->undo_stack.empty() || b->undo_stack.back().group != b->typing_group) return false;
  if (b->cursors.size() != b->typing_carets.size()) return false;
  for (size_t i = 0; i < b->cursors.size(); i++) {
    const Cursor& c = b->cursors[i];
    if (c.has_selection || Text_Pos{c.line, c.col} != b->typing_carets[i]) return false;
  }
  bool last_blank = is_blank_byte(b->last_typed);
  return !(last_blank && !is_blank_byte(static_cast<unsigned char>(text[0])));
}

void buffer_type_text(Buffer* b, std::string_view text) {
  int64_t group = continues_typing_run(b, text) ? b->typing_group : buffer_begin_group(b);
  for (int i : buffer_sorted_cursor_indices(b)) {
    Cursor* c = &b->cursors[i];
    delete_selection(b, c, group);
    set_caret(c, buffer_insert_text(b, c->line, c->col, text, group));
  }
  b->typing_group = 0;
  if (!text.empty() && text.find('\n') == std::string_view::npos) {
    b->typing_group = group;
    b->typing_carets.clear();
    for (const Cursor& c : b->cursors) b->typing_carets.push_back({c.line, c.col});
    b->last_typed = static_cast<uint8_t>(text.back());
  }
}

void buffer_newline(Buffer* b) {
  int64_t group = buffer_begin_group(b);
  for (int i : buffer_sorted_cursor_indices(b)) {
    Cursor* c = &b->cursors[i];
    delete_selection(b, c, group);
    Text_Pos at = buffer_clamp(b, {c->line, c->col});
    std::string text = "\n";
    text += leading_blanks(b->lines[at.line]);
    set_caret(c, buffer_insert_text(b, at.line, at.col, text, group));
  }
}

void buffer_indent(Buffer* b, bool use_tabs) {
  int64_t group = buffer_begin_group(b);
  std::string_view unit = use_tabs ? "\t" : "    ";
  for (int i : buffer_sorted_cursor_indices(b)) {
    Cursor* c = &b->cursors[i];
    Selection_Range r = selection_range(*c);
    if (r.ok) {
      Text_Pos s = buffer_clamp(b, r.start), e = buffer_clamp(b, r.end);
      for (int64_t l = e.line; l >= s.line; l--) buffer_insert_text(b, l, 0, unit, group);
      c->anchor_line = s.line;
      c->anchor_col = 0;
      c->line = e.line;
      c->col = static_cast<int64_t>(b->lines[e.line].size());
    } else {
      set_caret(c, buffer_insert_text(b, c->line, c->col, unit, group));
    }
  }
}

void buffer_outdent(Buffer* b) {
  int64_t group = buffer_begin_group(b);
  for (int i : buffer_sorted_cursor_indices(b)) {
    Cursor* c = &b->cursors[i];
    Selection_Range r = selection_range(*c);
    Text_Pos s = buffer_clamp(b, r.ok ? r.start : Text_Pos{c->line, c->col});
    Text_Pos e = buffer_clamp(b, r.ok ? r.end : Text_Pos{c->line, c->col});
    for (int64_t l = e.line; l >= s.line; l--) {
      const std::string& text = b->lines[l];
      int64_t n = 0;
      if (!text.empty() && text[0] == '\t') n = 1;
      else
        while (n < 4 && n < static_cast<int64_t>(text.size()) && text[n] == ' ') n++;
      if (n == 0) continue;
      buffer_delete_range(b, {l, 0}, {l, n}, group);
      if (l == c->line) c->col = c->col > n ? c->col - n : 0;
    }
  }
}

// Backspace and delete: a non-empty selection is deleted, otherwise the
// range between the caret and the position `target` gives.
template <typename Target>
static void delete_at_carets(Buffer* b, Target target) {
  int64_t group = buffer_begin_group(b);
  for (int i : buffer_sorted_cursor_indices(b)) {
    Cursor* c = &b->cursors[i];
    if (selection_range(*c).ok) {
      delete_selection(b, c, group);
      continue;
    }
    c->has_selection = false;
    Text_Pos at = buffer_clamp(b, {c->line, c->col});
    Text_Pos to = target(*c, at);
    if (to != at) buffer_delete_range(b, to, at, group);
    set_caret(c, std::min(to, at));
  }
}

void buffer_backspace(Buffer* b, bool word) {
  delete_at_carets(b, [&](const Cursor& c, Text_Pos at) -> Text_Pos {
    if (word) {
      Cursor probe = c;
      cursor_move_word_left(b, &probe, false);
      return {probe.line, probe.col};
    }
    if (at.col == 0) return at.line == 0 ? at : Text_Pos{at.line - 1, static_cast<int64_t>(b->lines[at.line - 1].size())};
    const std::string& l = b->lines[at.line];
    int64_t k = at.col - 1;
    while (k > 0 && (static_cast<unsigned char>(l[k]) & 0xC0) == 0x80) k--;
    return {at.line, k};
  });
}

void buffer_delete_forward(Buffer* b, bool word) {
  delete_at_carets(b, [&](const Cursor& c, Text_Pos at) -> Text_Pos {
    if (word) {
      Cursor probe = c;
      cursor_move_word_right(b, &probe, false);
      return {probe.line, probe.col};
    }
    const std::string& l = b->lines[at.line];
    int64_t n = static_cast<int64_t>(l.size());
    if (at.col < n) {
      int64_t k = at.col + 1;
      while (k < n && (static_cast<unsigned char>(l[k]) & 0xC0) == 0x80) k++;
      return {at.line, k};
    }
    return at.line + 1 < buffer_line_count(b) ? Text_Pos{at.line + 1, 0} : at;
  });
}
