/*
 * Whole-line commands for a multi-caret buffer, and queries that report where some of them would
 * act. caret_block turns a caret into a range of lines; covered_lines gathers those of all carets,
 * largest first and without duplicates, so that deleting and commenting work bottom up and an edit
 * never shifts a line still to be edited. Duplicate and move act on the first caret only, while
 * delete, comment toggle and insert line act on every caret. Each command opens one undo group
 * with buffer_begin_group and passes it to every edit it makes.
 */
#include "text_editor/buffer/line_commands.h"

#include <algorithm>
#include <string>
#include <vector>

#include "text_editor/buffer/commands.h"
#include "text_editor/buffer/cursor.h"

namespace {

// An inclusive range of line indices.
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
  // Sorting makes equal line numbers adjacent, which is what unique needs to drop the duplicates.
  std::sort(out.begin(), out.end(), std::greater<>());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

std::string lines_text(const Buffer* b, int64_t first, int64_t last) {
  std::string out;
  for (int64_t l = first; l <= last; l++) {
    // The break before each later line is added by append_line_break, which is given the line that
    // the break ends.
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

// Where the prefix of a commented line lies: its column and its length with
// the one space after it.
struct Prefix_Span {
  int64_t col = 0;
  int64_t len = 0;
};

Prefix_Span comment_prefix_span(std::string_view text, std::string_view prefix) {
  int64_t indent = static_cast<int64_t>(leading_blanks(text).size());
  int64_t n = static_cast<int64_t>(prefix.size());
  // The one space after the prefix is counted only when there is one. Example: "  -- x" with
  // prefix "--" gives col 2, len 3; "  --" gives len 2.
  if (indent + n < static_cast<int64_t>(text.size()) && text[static_cast<size_t>(indent + n)] == ' ') n++;
  return {indent, n};
}

}  // namespace

std::vector<int64_t> buffer_line_edit_bounds(const Buffer* b, Line_Edit edit) {
  const int64_t n = buffer_line_count(b);
  const Block k = caret_block(b, b->cursors[0]);
  switch (edit) {
    // Move_Up: the line above, the block start and the line after the block, since the line above
    // is moved to after the block. Move_Down: the block start, the line after it and the line
    // after that.
    case Line_Edit::Move_Up:
      if (k.first == 0) return {};
      return {k.first - 1, k.first, k.last + 1};
    case Line_Edit::Move_Down:
      if (k.last >= n - 1) return {};
      return {k.first, k.last + 1, k.last + 2};
    // The copy starts at the line after the block.
    case Line_Edit::Duplicate: return {k.first, k.last + 1};
    case Line_Edit::Comment: break;
  }
  // Runs of consecutive covered lines with at least one line to edit.
  std::vector<int64_t> covered = covered_lines(b);
  std::reverse(covered.begin(), covered.end());
  std::vector<int64_t> out;
  for (size_t i = 0; i < covered.size();) {
    size_t j = i;
    bool filled = false;
    for (;; j++) {
      std::string_view text = b->lines[covered[j]];
      filled = filled || leading_blanks(text).size() < text.size();
      if (j + 1 == covered.size() || covered[j + 1] != covered[j] + 1) break;
    }
    if (filled) {
      out.push_back(covered[i]);
      out.push_back(covered[j] + 1);
    }
    i = j + 1;
  }
  return out;
}

Comment_Lines buffer_comment_lines(const Buffer* b, std::string_view prefix) {
  Comment_Lines out;
  // Starting at INT64_MAX lets the first non-blank line set the indent; it falls back to 0 when no
  // line qualifies.
  out.indent = INT64_MAX;
  bool all_commented = true;
  for (int64_t l : covered_lines(b)) {
    std::string_view text = b->lines[l];
    int64_t indent = static_cast<int64_t>(leading_blanks(text).size());
    // Lines of only blanks, empty ones included, are neither edited nor looked at for the prefix.
    if (indent == static_cast<int64_t>(text.size())) continue;
    out.lines.push_back(l);
    out.indent = std::min(out.indent, indent);
    if (text.substr(static_cast<size_t>(indent)).substr(0, prefix.size()) != prefix) all_commented = false;
  }
  // Removal needs every edited line to begin with the prefix; the emptiness check stops an empty
  // list from counting as all commented.
  out.remove = all_commented && !out.lines.empty();
  if (out.lines.empty()) out.indent = 0;
  return out;
}

std::string uncommented_line(std::string_view line, std::string_view prefix) {
  Prefix_Span p = comment_prefix_span(line, prefix);
  std::string out(line);
  out.erase(static_cast<size_t>(p.col), static_cast<size_t>(p.len));
  return out;
}

void buffer_delete_lines(Buffer* b) {
  int64_t group = buffer_begin_group(b);
  // Going largest first keeps the indices of the lines still to delete unchanged. The last line is
  // removed together with the break before it, and a sole remaining line is emptied instead of
  // removed.
  for (int64_t l : covered_lines(b)) {
    int64_t n = buffer_line_count(b);
    if (n == 1) buffer_delete_range(b, {0, 0}, {0, line_len(b, 0)}, group);
    else if (l < n - 1) buffer_delete_range(b, {l, 0}, {l + 1, 0}, group);
    else buffer_delete_range(b, {l - 1, line_len(b, l - 1)}, {l, line_len(b, l)}, group);
  }
  for (Cursor& c : b->cursors) {
    Selection_Range r = selection_range(c);
    // When the anchor is the selection start, the caret is at the selection end; it is moved to
    // the start line, then clamped to the shorter text.
    if (r.ok && Text_Pos{c.anchor_line, c.anchor_col} == r.start) c.line = r.start.line;
    c.has_selection = false;
    Text_Pos p = buffer_clamp(b, {c.line, c.col});
    c.line = p.line;
    c.col = p.col;
  }
  std::vector<Cursor> kept;
  // Carets that ended at the same position are reduced to the first of them.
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
    // A block that ends the text has no line start after it to insert before. The line above then
    // comes back as a break plus the line at the end of line k.last-1, which is where the block's
    // last line sits after the deletion shifted it up one line.
    bool last_of_text = k.last == buffer_line_count(b) - 1;
    buffer_delete_range(b, {k.first - 1, 0}, {k.first, 0}, group);
    if (last_of_text) buffer_insert_text(b, k.last - 1, line_len(b, k.last - 1), "\n" + moved, group);
    else buffer_insert_text(b, k.last, 0, with_line_break(moved), group);
    step = -1;
  } else {
    if (k.last >= buffer_line_count(b) - 1) return;
    std::string moved = b->lines[k.last + 1];
    // The line below is deleted together with the break before it, then put in front of the block
    // with its own break.
    buffer_delete_range(b, {k.last, line_len(b, k.last)}, {k.last + 1, line_len(b, k.last + 1)}, group);
    buffer_insert_text(b, k.first, 0, with_line_break(moved), group);
    step = 1;
  }
  c.line += step;
  if (c.has_selection) c.anchor_line += step;
}

void buffer_toggle_line_comment(Buffer* b, std::string_view prefix) {
  const Comment_Lines edit = buffer_comment_lines(b, prefix);
  if (edit.lines.empty()) return;
  int64_t group = buffer_begin_group(b);
  // Carets at or after the edited column shift by delta, never falling below the column. An anchor
  // exactly at the column moves only on removal, so on insertion it stays before the new prefix
  // while a caret there moves after it.
  auto adjust = [&](int64_t line, int64_t col, int64_t delta) {
    for (Cursor& c : b->cursors) {
      if (c.line == line && c.col >= col) c.col = std::max(c.col + delta, col);
      if (c.anchor_line == line && (c.anchor_col > col || (c.anchor_col == col && delta < 0)))
        c.anchor_col = std::max(c.anchor_col + delta, col);
    }
  };
  for (int64_t l : edit.lines) {
    if (edit.remove) {
      Prefix_Span p = comment_prefix_span(b->lines[l], prefix);
      buffer_delete_range(b, {l, p.col}, {l, p.col + p.len}, group);
      adjust(l, p.col, -p.len);
    } else {
      std::string ins = std::string(prefix) + " ";
      // Every line gets the prefix at the smallest indent of the edited lines, so the prefixes of
      // a block line up in one column.
      buffer_insert_text(b, l, edit.indent, ins, group);
      adjust(l, edit.indent, static_cast<int64_t>(ins.size()));
    }
  }
}

void buffer_insert_line(Buffer* b, bool above) {
  Caret_Edits ed(b, buffer_begin_group(b));
  // Carets are handled from the end of the text backward, and Caret_Edits moves the other carets
  // with each insertion. Above: indentation and a break go in at the line start, leaving the
  // caret's line index on the new line. Below: a break and indentation go at the line end, and the
  // caret goes to the position ed.insert returns.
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
