/*
 * Caret and selection commands over a Code_Doc's buffer, where the last caret in `buffer.cursors`
 * is the primary one for the occurrence commands, Add Cursor and Select Inside, while Expand and
 * Shrink work on the first. Select Next, Select All, Add Cursor and Cursors at Line Ends save the
 * caret list through code_cursor_history_push before changing it, and Undo Cursor restores the
 * newest saved list, clamped to the current text. Expand Selection offers enclosing candidates
 * (word, string, bracket pair, line, block, whole document) to Innermost, which keeps the smallest
 * one strictly larger than the selection, and records each step in `expand_history`. Shrink walks
 * that history back only while its last entry still matches the selection.
 */
#include "editor/code/code_carets.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "editor/code/code_display.h"
#include "editor/code/code_docs.h"
#include "editor/code/code_edit.h"
#include "editor/code/code_find.h"
#include "editor/code/code_structure.h"
#include "text_editor/buffer/cursor.h"

namespace {

// The primary caret's selection, made from the word under it when it has
// none; false when it spans lines or stays empty.
bool primary_selection(Code_Doc* doc, bool* selected_word, Selection_Range* out) {
  // The primary caret is the last one; cursor_select_word changes it in place, so the word stays
  // selected even when false is returned.
  Cursor& c = doc->buffer.cursors.back();
  Selection_Range r = selection_range(c);
  *selected_word = false;
  if (!r.ok || r.start == r.end) {
    cursor_select_word(&doc->buffer, &c);
    *selected_word = true;
    r = selection_range(c);
  }
  *out = r;
  // Only a single-line selection passes, since selected_text reads its text from one line.
  return r.ok && r.start != r.end && r.start.line == r.end.line;
}

// Columns are byte offsets into the start line; the range is single-line because it comes from
// primary_selection.
std::string selected_text(const Code_Doc* doc, const Selection_Range& r) {
  return doc->buffer.lines[static_cast<size_t>(r.start.line)].substr(static_cast<size_t>(r.start.col),
                                                                     static_cast<size_t>(r.end.col - r.start.col));
}

// The anchor is at the match start and the caret at its end, so the caret sits after the
// occurrence.
Cursor caret_over(const Code_Match& m) {
  Cursor c{};
  c.anchor_line = m.start_line, c.anchor_col = m.start_col;
  c.line = m.end_line, c.col = m.end_col;
  c.has_selection = true;
  return c;
}

using Range = std::pair<Text_Pos, Text_Pos>;

Text_Pos line_end(const Buffer& b, int64_t line) {
  return {line, static_cast<int64_t>(b.lines[static_cast<size_t>(line)].size())};
}

// The one caret left: the first of the list selecting `r` (no selection
// when the range is empty).
void select_only(Code_Doc* doc, const Range& r) {
  // The first caret is copied so its remaining fields carry over; all other carets are dropped.
  Cursor c = doc->buffer.cursors.front();
  c.anchor_line = r.first.line, c.anchor_col = r.first.col;
  c.line = r.second.line, c.col = r.second.col;
  c.has_selection = r.first != r.second;
  doc->buffer.cursors.assign(1, c);
}

Range caret_range(const Cursor& c) {
  const Selection_Range s = selection_range(c);
  if (s.ok) return {s.start, s.end};
  return {{c.line, c.col}, {c.line, c.col}};
}

// Keeps the innermost candidate that encloses `current` and differs from
// it: the first acceptable one, replaced only by a later one inside it.
struct Innermost {
  Range current;
  Range best;
  bool found = false;
  void offer(Text_Pos start, Text_Pos end) {
    // Candidates that do not contain the current range, or equal it, are rejected, so each step
    // grows the selection.
    if (start > current.first || end < current.second || Range{start, end} == current) return;
    // Once a best exists, a candidate is taken only if it lies within it, so a later candidate
    // that only partly overlaps is ignored and the order of offers matters.
    if (found && (start < best.first || end > best.second)) return;
    best = {start, end};
    found = true;
  }
};

// The string tokens of at least two bytes on `line`.
std::vector<Token> string_tokens(Code_Doc* doc, int64_t line) {
  // Line start states are brought up to date so the token cache is asked with the state this line
  // starts in; 0 when no states are known.
  code_update_line_states(doc);
  const std::string& text = doc->buffer.lines[static_cast<size_t>(line)];
  const int64_t state = doc->line_states.start.empty() ? 0 : doc->line_states.start[static_cast<size_t>(line)];
  const Token_Lookup found = Token_CacheGet(&doc->token_cache, doc->language.tokenize, text, state, doc->buffer.version);
  std::vector<Token> out;
  for (const Token& t : found.tokens)
    if (t.kind == TokenKind::String) out.push_back(t);
  return out;
}

void offer_pair_insides(Code_Doc* doc, Innermost* in, bool whole_pairs_too) {
  for (const Code_BracketPair& p : code_structure(doc).pairs) {
    if (!p.matched) continue;
    // The inside runs from just after the opening bracket to the closing bracket's position; the
    // whole pair ends one byte past the closing bracket.
    in->offer({p.open.line, p.open.col + 1}, p.close);
    if (whole_pairs_too) in->offer(p.open, {p.close.line, p.close.col + 1});
  }
}

}  // namespace

void Code_CmdSelectNextOccurrence(Code_Doc* doc) {
  bool word = false;
  Selection_Range r;
  // Without a selection the word under the caret is selected, and that is all.
  if (!primary_selection(doc, &word, &r) || word) return;
  const std::vector<Code_Match> matches =
      code_find_matches(doc->buffer.lines, selected_text(doc, r), {true, false, false}).matches;
  if (matches.empty()) return;
  // The search resumes at the first match starting at or after the selection's end, wrapping to
  // the first match when none follows.
  size_t start = 0;
  while (start < matches.size() && Text_Pos{matches[start].start_line, matches[start].start_col} < r.end) ++start;
  if (start == matches.size()) start = 0;
  for (size_t k = 0; k < matches.size(); ++k) {
    const Code_Match& m = matches[(start + k) % matches.size()];
    // Matches some caret already selects are passed over, so repeated calls walk round the
    // document and stop adding once every match is taken.
    const bool taken = std::any_of(doc->buffer.cursors.begin(), doc->buffer.cursors.end(), [&](const Cursor& c) {
      const Selection_Range s = selection_range(c);
      return s.ok && s.start == Text_Pos{m.start_line, m.start_col} && s.end == Text_Pos{m.end_line, m.end_col};
    });
    if (taken) continue;
    code_cursor_history_push(doc);
    // The new caret goes last and becomes the primary, so the next call continues after it.
    doc->buffer.cursors.push_back(caret_over(m));
    doc->reveal_caret = true;
    return;
  }
}

void Code_CmdSelectAllOccurrences(Code_Doc* doc) {
  bool word = false;
  Selection_Range r;
  if (!primary_selection(doc, &word, &r)) return;
  const std::vector<Code_Match> matches =
      code_find_matches(doc->buffer.lines, selected_text(doc, r), {true, word, false}).matches;
  if (matches.empty()) return;
  code_cursor_history_push(doc);
  // Every caret, the primary included, is replaced by one caret per match.
  doc->buffer.cursors.clear();
  for (const Code_Match& m : matches) doc->buffer.cursors.push_back(caret_over(m));
  doc->reveal_caret = true;
}

void Code_CmdSkipOccurrence(Code_Doc* doc) {
  std::vector<Cursor>& cs = doc->buffer.cursors;
  const Cursor skipped = cs.back();
  const Selection_Range r = selection_range(skipped);
  const size_t before = cs.size();
  Code_CmdSelectNextOccurrence(doc);
  // Nothing is dropped when no caret was added, as when the call only selected the word under the
  // caret.
  if (!r.ok || cs.size() <= before) return;
  // The last caret is the new primary and is left out; the first earlier caret equal to the old
  // primary in position, anchor and selection flag is erased.
  for (size_t i = 0; i + 1 < cs.size(); ++i) {
    const Cursor& c = cs[i];
    if (c.line == skipped.line && c.col == skipped.col && c.anchor_line == skipped.anchor_line &&
        c.anchor_col == skipped.anchor_col && c.has_selection == skipped.has_selection) {
      cs.erase(cs.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
  }
}

void code_cursor_history_push(Code_Doc* doc) {
  doc->cursor_history.push_back(doc->buffer.cursors);
  // Erasing from the front keeps the newest lists, which Undo Cursor pops from the back.
  if (doc->cursor_history.size() > 64) doc->cursor_history.erase(doc->cursor_history.begin());
}

namespace {

// Byte length of the UTF-8 sequence that starts with `lead` (1 for a stray
// byte).
size_t code_point_len(unsigned char lead) {
  // Lead bytes from 0xC0 up start multi-byte sequences; ASCII and continuation bytes count as one.
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

}  // namespace

void Code_CmdAddCursor(Code_Doc* doc, int direction, int tab_width) {
  const Buffer& b = doc->buffer;
  const Cursor& primary = b.cursors.back();
  const int64_t target = primary.line + direction;
  if (target < 0 || target >= static_cast<int64_t>(b.lines.size())) return;
  // Clamping to 1..16 keeps the tab-stop division from dividing by zero.
  const int64_t tab = std::clamp(tab_width, 1, 16);
  const auto advance = [&](int64_t visual, unsigned char lead) {
    // A tab jumps to the next multiple of `tab` (visual 5 with tab 4 goes to 8); any other code
    // point takes one column.
    return lead == '\t' ? (visual / tab + 1) * tab : visual + 1;
  };
  const int64_t visual = code_visual_col(b.lines[static_cast<size_t>(primary.line)], primary.col, tab);
  const std::string& to = b.lines[static_cast<size_t>(target)];
  // The caret defaults to the line end when the target line is visually shorter than the primary
  // caret's column.
  int64_t col = static_cast<int64_t>(to.size()), at = 0;
  for (size_t i = 0; i < to.size();) {
    const auto lead = static_cast<unsigned char>(to[i]);
    // The min keeps a truncated sequence at the line end from running past it.
    const size_t len = std::min(code_point_len(lead), to.size() - i);
    const int64_t next = advance(at, lead);
    if (next > visual) {
      const int64_t width = next - at;
      // The column falls inside this code point, and the caret goes after it when past its middle:
      // with tab 4 and visual 3 on a line starting with a tab, the tab spans 0 to 4 and 3 > 2
      // gives col 1, while visual 2 gives col 0.
      col = static_cast<int64_t>(visual - at > width / 2 ? i + len : i);
      break;
    }
    at = next;
    i += len;
  }
  code_cursor_history_push(doc);
  Cursor c{};
  c.line = c.anchor_line = target;
  c.col = c.anchor_col = col;
  // The new caret goes last and becomes the primary, so repeated use keeps stepping further up or
  // down.
  doc->buffer.cursors.push_back(c);
}

void Code_CmdCursorsAtLineEnds(Code_Doc* doc) {
  const Buffer& b = doc->buffer;
  std::vector<Cursor> out;
  const auto at_end = [&](int64_t line) {
    Cursor c{};
    c.line = c.anchor_line = line;
    c.col = c.anchor_col = line_end(b, line).col;
    out.push_back(c);
  };
  for (const Cursor& c : b.cursors) {
    const Selection_Range r = selection_range(c);
    // A caret without a selection, or with a one-line selection, gives one caret at its own line's
    // end.
    if (!r.ok || r.start.line == r.end.line) {
      at_end(c.line);
      continue;
    }
    const int64_t last = r.end.col == 0 ? r.end.line - 1 : r.end.line;
    for (int64_t l = r.start.line; l <= last; ++l) at_end(l);
  }
  code_cursor_history_push(doc);
  doc->buffer.cursors = std::move(out);
}

void Code_CmdUndoCursor(Code_Doc* doc) {
  if (doc->cursor_history.empty()) return;
  std::vector<Cursor> saved = std::move(doc->cursor_history.back());
  doc->cursor_history.pop_back();
  const Buffer& b = doc->buffer;
  // Saved carets are clamped into the current text, which may have shrunk since they were saved.
  const auto clamp = [&](int64_t* line, int64_t* col) {
    *line = std::clamp<int64_t>(*line, 0, static_cast<int64_t>(b.lines.size()) - 1);
    *col = std::clamp<int64_t>(*col, 0, line_end(b, *line).col);
  };
  for (Cursor& c : saved) {
    clamp(&c.line, &c.col);
    clamp(&c.anchor_line, &c.anchor_col);
  }
  // An empty saved list still leaves one caret at the start.
  if (saved.empty()) saved.push_back(Cursor{});
  doc->buffer.cursors = std::move(saved);
}

void Code_CmdExpandSelection(Code_Doc* doc) {
  const Buffer& b = doc->buffer;
  const Range current = caret_range(b.cursors.front());
  const auto [s, e] = current;
  // History from an earlier expand is dropped when the selection has changed since, so Shrink
  // cannot return to an unrelated range.
  if (!doc->expand_history.empty() && doc->expand_history.back() != current) doc->expand_history.clear();
  Innermost in{current};
  if (s.line == e.line) {
    const std::string& line = b.lines[static_cast<size_t>(s.line)];
    int64_t from = s.col, to = e.col;
    while (from > 0 && is_word_byte(static_cast<unsigned char>(line[static_cast<size_t>(from - 1)]))) --from;
    while (to < static_cast<int64_t>(line.size()) && is_word_byte(static_cast<unsigned char>(line[static_cast<size_t>(to)])))
      ++to;
    if (from != to) in.offer({s.line, from}, {s.line, to});
    for (const Token& t : string_tokens(doc, s.line)) {
      // Only string tokens containing the whole selection qualify; each offers its inside without
      // its first and last byte, then itself.
      if (t.start > s.col || t.end < e.col) continue;
      if (t.end - t.start >= 2) in.offer({s.line, t.start + 1}, {s.line, t.end - 1});
      in.offer({s.line, t.start}, {s.line, t.end});
    }
  }
  offer_pair_insides(doc, &in, true);
  {
    // The line candidate runs from the start line's first non-blank (its end when all blank) to
    // the end of the end line.
    const std::string& first = b.lines[static_cast<size_t>(s.line)];
    const size_t blank = first.find_first_not_of(" \t");
    in.offer({s.line, blank == std::string::npos ? static_cast<int64_t>(first.size()) : static_cast<int64_t>(blank)},
             line_end(b, e.line));
  }
  for (const Code_Block& k : code_structure(doc).blocks) {
    if (k.end_line <= k.start_line) continue;
    // Blocks of three or more lines also offer their inner lines, from column 0 after the start
    // line to the end of the line before the end line.
    if (k.end_line - k.start_line + 1 >= 3) in.offer({k.start_line + 1, 0}, line_end(b, k.end_line - 1));
    in.offer({k.start_line, k.start_col}, line_end(b, k.end_line));
  }
  // The whole document is offered last, so nothing is found only when everything is already
  // selected.
  in.offer({0, 0}, line_end(b, static_cast<int64_t>(b.lines.size()) - 1));
  if (!in.found) return;
  // The first step records the starting range too, so Shrink can return to it.
  if (doc->expand_history.empty()) doc->expand_history.push_back(current);
  doc->expand_history.push_back(in.best);
  select_only(doc, in.best);
}

void Code_CmdShrinkSelection(Code_Doc* doc) {
  std::vector<Range>& h = doc->expand_history;
  if (h.size() < 2) return;
  // A selection changed since the last expand makes the history stale.
  if (h.back() != caret_range(doc->buffer.cursors.front())) {
    h.clear();
    return;
  }
  h.pop_back();
  const Range restore = h.back();
  // Back at the starting range the history is cleared, so the next Expand starts afresh.
  if (h.size() == 1) h.clear();
  select_only(doc, restore);
}

void Code_CmdSelectInside(Code_Doc* doc) {
  const Range current = caret_range(doc->buffer.cursors.back());
  Innermost in{current};
  offer_pair_insides(doc, &in, false);
  const auto [s, e] = current;
  if (s.line == e.line)
    for (const Token& t : string_tokens(doc, s.line))
      if (t.end - t.start >= 2) in.offer({s.line, t.start + 1}, {s.line, t.end - 1});
  if (!in.found) return;
  // The primary caret is the one kept.
  doc->buffer.cursors.assign(1, doc->buffer.cursors.back());
  select_only(doc, in.best);
}
