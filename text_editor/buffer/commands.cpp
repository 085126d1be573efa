/*
 * Turns typing, newline, indent, outdent and deletion into edits at every caret. Each command
 * opens an undo group, or for typing may extend the last one, then visits the carets from the last
 * position in the text to the first. Every edit goes through one Caret_Edits, which records it in
 * the group and moves the other carets and their anchors with the text; done marks a caret
 * finished, and each command sets its own caret from what insert returns.
 */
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
      // Ties keep index order: carets at (0,5), (2,1), (0,5) sort as 1, 0, 2.
      if (Text_Pos{o.line, o.col} >= p) break;
      idx[j] = idx[j - 1];
      j--;
    }
    idx[j] = k;
  }
  return idx;
}

Caret_Edits::Caret_Edits(Buffer* buffer, int64_t g) : b(buffer), group(g), handled(buffer->cursors.size(), 0) {}

Text_Pos Caret_Edits::insert(int self, Text_Pos at, std::string_view text) {
  Text_Pos from = buffer_clamp(b, at);
  Text_Pos end = buffer_insert_text(b, at.line, at.col, text, group);
  if (text.empty()) return end;
  for (size_t j = 0; j < b->cursors.size(); j++) {
    if (static_cast<int>(j) == self) continue;
    Cursor& c = b->cursors[j];
    auto shift = [&](int64_t& line, int64_t& col) {
      Text_Pos p{line, col};
      // An unhandled caret exactly at the insertion point stays, since it will insert there
      // itself; a handled one there moves after the new text.
      if (p < from || (p == from && !handled[j])) return;
      p = text_pos_after_insert(p, from, end);
      line = p.line;
      col = p.col;
    };
    shift(c.line, c.col);
    shift(c.anchor_line, c.anchor_col);
  }
  return end;
}

void Caret_Edits::erase(int self, Text_Pos a, Text_Pos c) {
  Text_Pos s = buffer_clamp(b, std::min(a, c)), e = buffer_clamp(b, std::max(a, c));
  buffer_delete_range(b, a, c, group);
  for (size_t j = 0; j < b->cursors.size(); j++) {
    if (static_cast<int>(j) == self) continue;
    Cursor& k = b->cursors[j];
    auto shift = [&](int64_t& line, int64_t& col) {
      // No handled check is needed: positions at the start stay and those inside the range
      // collapse onto it.
      Text_Pos p = text_pos_after_delete({line, col}, s, e);
      line = p.line;
      col = p.col;
    };
    shift(k.line, k.col);
    shift(k.anchor_line, k.anchor_col);
  }
}

void Caret_Edits::done(int self) { handled[static_cast<size_t>(self)] = 1; }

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
static void delete_selection(Caret_Edits& ed, int i) {
  Cursor* c = &ed.b->cursors[i];
  Selection_Range r = selection_range(*c);
  if (r.ok) {
    ed.erase(i, r.start, r.end);
    set_caret(c, r.start);
  }
  c->has_selection = false;
}

static bool continues_typing_run(const Buffer* b, std::string_view text) {
  // The run goes on only if nothing happened since the last typing: the newest undo entry is still
  // in the run's group and every caret sits unselected where typing left it. Text with a line
  // feed, or a non-blank byte after a blank one, starts a new group.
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
  Caret_Edits ed(b, group);
  for (int i : buffer_sorted_cursor_indices(b)) {
    Cursor* c = &b->cursors[i];
    delete_selection(ed, i);
    set_caret(c, ed.insert(i, {c->line, c->col}, text));
    ed.done(i);
  }
  b->typing_group = 0;
  // Only single-line, non-empty typing leaves a run open, storing the carets and last byte for
  // continues_typing_run.
  if (!text.empty() && text.find('\n') == std::string_view::npos) {
    b->typing_group = group;
    b->typing_carets.clear();
    for (const Cursor& c : b->cursors) b->typing_carets.push_back({c.line, c.col});
    b->last_typed = static_cast<uint8_t>(text.back());
  }
}

void buffer_newline(Buffer* b) {
  Caret_Edits ed(b, buffer_begin_group(b));
  for (int i : buffer_sorted_cursor_indices(b)) {
    Cursor* c = &b->cursors[i];
    delete_selection(ed, i);
    Text_Pos at = buffer_clamp(b, {c->line, c->col});
    std::string text = "\n";
    // The whole leading blank prefix is copied wherever the caret is: Enter at the end of four
    // spaces then "foo" inserts LF plus four spaces and leaves the caret at column 4 of the new
    // line.
    text += leading_blanks(b->lines[at.line]);
    set_caret(c, ed.insert(i, at, text));
    ed.done(i);
  }
}

void buffer_indent(Buffer* b, bool use_tabs) {
  Caret_Edits ed(b, buffer_begin_group(b));
  std::string_view unit = use_tabs ? "\t" : "    ";
  for (int i : buffer_sorted_cursor_indices(b)) {
    Cursor* c = &b->cursors[i];
    Selection_Range r = selection_range(*c);
    if (r.ok) {
      // Every touched line gets the unit at column 0, including the last even when the selection
      // ends at its column 0; the selection then runs from the first line's start to the last
      // line's end.
      Text_Pos s = buffer_clamp(b, r.start), e = buffer_clamp(b, r.end);
      for (int64_t l = e.line; l >= s.line; l--) ed.insert(i, {l, 0}, unit);
      c->anchor_line = s.line;
      c->anchor_col = 0;
      c->line = e.line;
      c->col = static_cast<int64_t>(b->lines[e.line].size());
    } else {
      set_caret(c, ed.insert(i, {c->line, c->col}, unit));
    }
    ed.done(i);
  }
}

void buffer_outdent(Buffer* b) {
  Caret_Edits ed(b, buffer_begin_group(b));
  for (int i : buffer_sorted_cursor_indices(b)) {
    Cursor* c = &b->cursors[i];
    Selection_Range r = selection_range(*c);
    Text_Pos s = buffer_clamp(b, r.ok ? r.start : Text_Pos{c->line, c->col});
    Text_Pos e = buffer_clamp(b, r.ok ? r.end : Text_Pos{c->line, c->col});
    for (int64_t l = e.line; l >= s.line; l--) {
      const std::string& text = b->lines[l];
      int64_t n = 0;
      // One leading tab or up to four leading spaces come off each line; only the caret's own line
      // pulls its column back, never below 0: a caret at 6 on six spaces lands on 2.
      if (!text.empty() && text[0] == '\t') n = 1;
      else
        while (n < 4 && n < static_cast<int64_t>(text.size()) && text[n] == ' ') n++;
      if (n == 0) continue;
      ed.erase(i, {l, 0}, {l, n});
      if (l == c->line) c->col = c->col > n ? c->col - n : 0;
    }
    ed.done(i);
  }
}

// Backspace and delete: a non-empty selection is deleted, otherwise the
// range between the caret and the position `target` gives.
template <typename Target>
static void delete_at_carets(Buffer* b, Target target) {
  // Each press opens its own group, so deletions never join a typing run.
  Caret_Edits ed(b, buffer_begin_group(b));
  for (int i : buffer_sorted_cursor_indices(b)) {
    Cursor* c = &b->cursors[i];
    if (selection_range(*c).ok) {
      delete_selection(ed, i);
    } else {
      c->has_selection = false;
      Text_Pos at = buffer_clamp(b, {c->line, c->col});
      Text_Pos to = target(*c, at);
      if (to != at) ed.erase(i, to, at);
      set_caret(c, std::min(to, at));
    }
    ed.done(i);
  }
}

void buffer_backspace(Buffer* b, bool word) {
  delete_at_carets(b, [&](const Cursor& c, Text_Pos at) -> Text_Pos {
    if (word) {
      Cursor probe = c;
      cursor_move_word_left(b, &probe, false);
      return {probe.line, probe.col};
    }
    // At column 0 the previous line's end is the target, joining the lines; otherwise k steps back
    // over continuation bytes to the lead byte: in "aé" with the caret at 3, k goes from 2 to 1.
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
    // At the line's end the target is the next line's start, or the caret itself on the last line.
    return at.line + 1 < buffer_line_count(b) ? Text_Pos{at.line + 1, 0} : at;
  });
}
