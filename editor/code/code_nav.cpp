/*
 * Keeps the navigation history in the global nav. Code_NavTrack compares the primary caret with
 * the previous frame's place, and on a long jump it pushes that place onto the back list and
 * clears forward. Back and Forward move entries between the two lists, pushing the current place
 * onto the other list. They also set suppress so the jump they cause is not recorded again.
 */
#include "editor/code/code_nav.h"

#include <algorithm>
#include <cstdlib>

#include "editor/code/code_docs.h"
#include "editor/code/code_edit.h"
#include "text_editor/lsp/protocol.h"

Code_Nav nav;

namespace {

bool near_place(const Code_Nav_Entry& e, const std::string& path, int64_t line) {
  return e.path == path && std::llabs(e.line - line) <= 10;
}

void nav_go(EditorState* state, std::vector<Code_Nav_Entry>* from, std::vector<Code_Nav_Entry>* to) {
  while (!from->empty()) {
    // An entry whose script no longer opens is popped and skipped, and the loop tries the next
    // older one.
    const Code_Nav_Entry e = from->back();
    from->pop_back();
    if (const Code_Doc* doc = Code_ActiveDoc()) {
      const Cursor& c = doc->buffer.cursors.back();
      nav_push(to, doc->path, c.line, c.col);
    }
    nav.suppress = true;
    if (code_open_at(state, e.path, e.line, e.col) != nullptr) return;
  }
}

}  // namespace

void nav_push(std::vector<Code_Nav_Entry>* list, const std::string& path, int64_t line, int64_t col) {
  if (!list->empty() && near_place(list->back(), path, line)) return;
  list->push_back({path, line, col});
  if (list->size() > CODE_NAV_MAX) list->erase(list->begin());
}

void Code_NavTrack() {
  const Code_Doc* doc = Code_ActiveDoc();
  if (doc == nullptr) return;
  const Cursor& c = doc->buffer.cursors.back();
  if (!nav.last_path.empty() && !nav.suppress &&
      !near_place({nav.last_path, nav.last_line, nav.last_col}, doc->path, c.line)) {
    nav_push(&nav.back, nav.last_path, nav.last_line, nav.last_col);
    nav.forward.clear();
  }
  nav.suppress = false;
  nav.last_path = doc->path;
  nav.last_line = c.line;
  nav.last_col = c.col;
}

void Code_CmdNavBack(EditorState* state) { nav_go(state, &nav.back, &nav.forward); }
void Code_CmdNavForward(EditorState* state) { nav_go(state, &nav.forward, &nav.back); }

void code_goto(Code_Doc* doc, int64_t line, int64_t col) {
  const int64_t l = std::clamp<int64_t>(line, 0, static_cast<int64_t>(doc->buffer.lines.size()) - 1);
  const int64_t n = static_cast<int64_t>(doc->buffer.lines[static_cast<size_t>(l)].size());
  code_set_single_cursor(doc, {l, std::clamp<int64_t>(col, 0, n)});
  doc->reveal_caret = true;
  GlobalCode.caret_time = code_now_ns();
}

Code_Doc* code_open_at(EditorState* state, const std::string& path, int64_t line, int64_t col) {
  Code_Doc* doc = Editor_OpenScript(state, path);
  if (doc != nullptr) {
    doc->transient = false;
    code_goto(doc, line, col);
  }
  return doc;
}

void Code_CmdNextDiagnostic(int direction) {
  Code_Doc* doc = Code_ActiveDoc();
  if (doc == nullptr) return;
  const auto diags = GlobalCode.lsp.diagnostics(doc->lsp);
  if (diags.empty()) return;
  const auto& lines = doc->buffer.lines;
  struct Stop {
    int64_t key, line, col;
  };
  std::vector<Stop> stops;
  for (const auto& d : diags) {
    const int64_t l = std::clamp<int64_t>(d.range.start.line, 0, static_cast<int64_t>(lines.size()) - 1);
    const int64_t col = tovek::lsp::code_byte_from_u16(lines[static_cast<size_t>(l)], d.range.start.character);
    stops.push_back({l * 100000 + col, l, col});
  }
  const Cursor& c = doc->buffer.cursors.back();
  const int64_t here = c.line * 100000 + c.col;
  const Stop* pick = nullptr;
  for (const Stop& s : stops) {
    if (direction > 0 ? s.key > here && (pick == nullptr || s.key < pick->key)
                      : s.key < here && (pick == nullptr || s.key > pick->key))
      pick = &s;
  }
  // When nothing lies past the caret in that direction, the jump wraps to the first diagnostic
  // (forward) or the last one (backward).
  if (pick == nullptr)
    for (const Stop& s : stops)
      if (pick == nullptr || (direction > 0 ? s.key < pick->key : s.key > pick->key)) pick = &s;
  code_goto(doc, pick->line, pick->col);
}

Code_Location Code_ParseLocation(std::string_view text) {
  Code_Location out;
  const size_t at = text.find(".lua:");
  if (at == std::string_view::npos) return out;
  size_t start = at;
  while (start > 0 && std::string_view(" \"'(@[\t").find(text[start - 1]) == std::string_view::npos) --start;
  const size_t digits = at + 5;
  if (digits >= text.size()) return out;
  size_t end = digits;
  int64_t line = 0;
  while (end < text.size() && text[end] >= '0' && text[end] <= '9' && end - digits < 12) line = line * 10 + (text[end++] - '0');
  if (end == digits || line == 0) return out;
  out.found = true;
  out.file = std::string(text.substr(start, at + 4 - start));
  out.line = line;
  return out;
}
