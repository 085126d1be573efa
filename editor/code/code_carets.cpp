#include "editor/code/code_carets.h"

#include <algorithm>

#include "editor/code/code_docs.h"
#include "editor/code/code_edit.h"
#include "editor/code/code_find.h"
#include "text_editor/buffer/cursor.h"

namespace {

// The primary caret's selection, made from the word under it when it has
// none; false when it spans lines or stays empty.
bool primary_selection(Code_Doc* doc, bool* selected_word, Selection_Range* out) {
  Cursor& c = doc->buffer.cursors.back();
  Selection_Range r = selection_range(c);
  *selected_word = false;
  if (!r.ok || r.start == r.end) {
    cursor_select_word(&doc->buffer, &c);
    *selected_word = true;
    r = selection_range(c);
  }
  *out = r;
  return r.ok && r.start != r.end && r.start.line == r.end.line;
}

std::string selected_text(const Code_Doc* doc, const Selection_Range& r) {
  return doc->buffer.lines[static_cast<size_t>(r.start.line)].substr(static_cast<size_t>(r.start.col),
                                                                     static_cast<size_t>(r.end.col - r.start.col));
}

Cursor caret_over(const Code_Match& m) {
  Cursor c{};
  c.anchor_line = m.start_line, c.anchor_col = m.start_col;
  c.line = m.end_line, c.col = m.end_col;
  c.has_selection = true;
  return c;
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
  size_t start = 0;
  while (start < matches.size() && Text_Pos{matches[start].start_line, matches[start].start_col} < r.end) ++start;
  if (start == matches.size()) start = 0;
  for (size_t k = 0; k < matches.size(); ++k) {
    const Code_Match& m = matches[(start + k) % matches.size()];
    const bool taken = std::any_of(doc->buffer.cursors.begin(), doc->buffer.cursors.end(), [&](const Cursor& c) {
      const Selection_Range s = selection_range(c);
      return s.ok && s.start == Text_Pos{m.start_line, m.start_col} && s.end == Text_Pos{m.end_line, m.end_col};
    });
    if (taken) continue;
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
  doc->buffer.cursors.clear();
  for (const Code_Match& m : matches) doc->buffer.cursors.push_back(caret_over(m));
  doc->reveal_caret = true;
}
