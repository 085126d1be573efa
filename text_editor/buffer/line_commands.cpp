#include "text_editor/buffer/line_commands.h"

#include <algorithm>
#include <string>
#include <vector>

#include "text_editor/buffer/commands.h"
#include "text_editor/buffer/cursor.h"

namespace {

struct Block {
  int64_t first = 0;
  int64_t last = 0;
};

// A caret's lines: its own line, or the lines of its selection, leaving out
// a last line that the selection reaches only at column 0.
Block caret_block(const Buffer* b, const Cursor& c) {
  Selection_Range r = selection_range(c);
  if (!r.ok) {
    int64_t l = buffer_clamp(b, {c.line, 0}).line;
    return {l, l};
  }
  Text_Pos s = buffer_clamp(b, r.start), e = buffer_clamp(b, r.end);
  int64_t last = e.line;
  if (e.col == 0 && e.line > s.line) last--;
  return {s.line, last};
}

std::vector<int64_t> covered_lines(const Buffer* b) {
  std::vector<int64_t> out;
  for (const Cursor& c : b->cursors) {
    Block k = caret_block(b, c);
    for (int64_t l = k.first; l <= k.last; l++) out.push_back(l);
  }
  std::sort(out.begin(), out.end(), std::greater<>());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

std::string lines_text(const Buffer* b, int64_t first, int64_t last) {
  std::string out;
  for (int64_t l = first; l <= last; l++) {
    if (l > first) append_line_break(out, b->lines[l - 1]);
    out += b->lines[l];
  }
  return out;
}

// A whole line followed by its line break, ready to be inserted as is.
std::string with_line_break(std::string line) {
  append_line_break(line, line);
  return line;
}

int64_t line_len(const Buffer* b, int64_t l) { return static_cast<int64_t>(b->lines[l].size()); }

}  // namespace

void buffer_delete_lines(Buffer* b) {
  int64_t group = buffer_begin_group(b);
  for (int64_t l : covered_lines(b)) {
    int64_t n = buffer_line_count(b);
    if (n == 1) buffer_delete_range(b, {0, 0}, {0, line_len(b, 0)}, group);
    else if (l < n - 1) buffer_delete_range(b, {l, 0}, {l + 1, 0}, group);
    else buffer_delete_range(b, {l - 1, line_len(b, l - 1)}, {l, line_len(b, l)}, group);
  }
  for (Cursor& c : b->cursors) {
    Selection_Range r = selection_range(c);
    if (r.ok && Text_Pos{c.anchor_line, c.anchor_col} == r.start) c.line = r.start.line;
    c.has_selection = false;
    Text_Pos p = buffer_clamp(b, {c.line, c.col});
    c.line = p.line;
    c.col = p.col;
  }
  std::vector<Cursor> kept;
  for (const Cursor& c : b->cursors) {
    bool dup = std::any_of(kept.begin(), kept.end(),
                           [&](const Cursor& k) { return k.line == c.line && k.col == c.col; });
    if (!dup) kept.push_back(c);
  }
  b->cursors = std::move(kept);
}

void buffer_duplicate_lines(Buffer* b, bool down) {
  int64_t group = buffer_begin_group(b);
  Cursor& c = b->cursors[0];
  Block k = caret_block(b, c);
  std::string text = "\n" + lines_text(b, k.first, k.last);
  buffer_insert_text(b, k.last, line_len(b, k.last), text, group);
  if (down) {
    int64_t count = k.last - k.first + 1;
    c.line += count;
    if (c.has_selection) c.anchor_line += count;
  }
}

void buffer_move_lines(Buffer* b, int direction) {
  int64_t group = buffer_begin_group(b);
  Cursor& c = b->cursors[0];
  Block k = caret_block(b, c);
  int64_t step = 0;
  if (direction < 0) {
    if (k.first == 0) return;
    std::string moved = b->lines[k.first - 1];
    bool last_of_text = k.last == buffer_line_count(b) - 1;
    buffer_delete_range(b, {k.first - 1, 0}, {k.first, 0}, group);
    if (last_of_text) buffer_insert_text(b, k.last - 1, line_len(b, k.last - 1), "\n" + moved, group);
    else buffer_insert_text(b, k.last, 0, with_line_break(moved), group);
    step = -1;
  } else {
    if (k.last >= buffer_line_count(b) - 1) return;
    std::string moved = b->lines[k.last + 1];
    buffer_delete_range(b, {k.last, line_len(b, k.last)}, {k.last + 1, line_len(b, k.last + 1)}, group);
    buffer_insert_text(b, k.first, 0, with_line_break(moved), group);
    step = 1;
  }
  c.line += step;
  if (c.has_selection) c.anchor_line += step;
}

void buffer_toggle_line_comment(Buffer* b, std::string_view prefix) {
  std::vector<int64_t> lines = covered_lines(b);
  std::vector<int64_t> filled;
  int64_t min_indent = INT64_MAX;
  bool all_commented = true;
  for (int64_t l : lines) {
    std::string_view text = b->lines[l];
    int64_t indent = static_cast<int64_t>(leading_blanks(text).size());
    if (indent == static_cast<int64_t>(text.size())) continue;
    filled.push_back(l);
    min_indent = std::min(min_indent, indent);
    if (text.substr(static_cast<size_t>(indent)).substr(0, prefix.size()) != prefix) all_commented = false;
  }
  if (filled.empty()) return;
  int64_t group = buffer_begin_group(b);
  auto adjust = [&](int64_t line, int64_t col, int64_t delta) {
    for (Cursor& c : b->cursors) {
      if (c.line == line && c.col >= col) c.col = std::max(c.col + delta, col);
      if (c.anchor_line == line && (c.anchor_col > col || (c.anchor_col == col && delta < 0)))
        c.anchor_col = std::max(c.anchor_col + delta, col);
    }
  };
  for (int64_t l : filled) {
    if (all_commented) {
      std::string_view text = b->lines[l];
      int64_t indent = static_cast<int64_t>(leading_blanks(text).size());
      int64_t n = static_cast<int64_t>(prefix.size());
      if (indent + n < static_cast<int64_t>(text.size()) && text[static_cast<size_t>(indent + n)] == ' ') n++;
      buffer_delete_range(b, {l, indent}, {l, indent + n}, group);
      adjust(l, indent, -n);
    } else {
      std::string ins = std::string(prefix) + " ";
      buffer_insert_text(b, l, min_indent, ins, group);
      adjust(l, min_indent, static_cast<int64_t>(ins.size()));
    }
  }
}

void buffer_insert_line(Buffer* b, bool above) {
  Caret_Edits ed(b, buffer_begin_group(b));
  for (int i : buffer_sorted_cursor_indices(b)) {
    Cursor* c = &b->cursors[i];
    int64_t line = buffer_clamp(b, {c->line, 0}).line;
    std::string blanks(leading_blanks(b->lines[line]));
    if (above) {
      ed.insert(i, {line, 0}, blanks + "\n");
      c->line = line;
      c->col = static_cast<int64_t>(blanks.size());
    } else {
      Text_Pos end = ed.insert(i, {line, line_len(b, line)}, "\n" + blanks);
      c->line = end.line;
      c->col = end.col;
    }
    c->has_selection = false;
    ed.done(i);
  }
}
