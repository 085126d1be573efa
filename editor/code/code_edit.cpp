/*
 * Implements the typing and line-editing commands of a code document: auto-closing of brackets and
 * quotes, indenting newlines, deleting empty pairs, toggling comments, moving, duplicating and
 * joining lines, and wrapping lines in a block. Each command edits the document's Buffer directly
 * and moves its carets, and most then call code_merge_cursors so that no two carets share a
 * position. For a Lua document, the line commands first run their edit on a scratch copy of the
 * lines through keeping_lua_valid. The edit reaches the real buffer, in one new undo group, only
 * when the result still parses (and, where asked, compiles to the same code); otherwise a reason
 * is logged and nothing changes. Token lookups read the per-line start states and a token cache
 * keyed by the buffer version, so those states are refreshed with code_update_line_states before
 * lines are tokenized.
 */
#include "editor/code/code_edit.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "editor/code/code_docs.h"
#include "editor/code/code_sticky.h"
#include "editor/code/code_structure.h"
#include "editor/shell/console_log.h"
#include "editor/shell/editor_state.h"
#include "engine/base/text_case.h"
#include "engine/script/script_text.h"
#include "text_editor/buffer/commands.h"
#include "text_editor/buffer/line_commands.h"

namespace {

// An opening character and the one that closes it; quotes use the same character for both.
struct Pair {
  char open, close;
};
// pair_of searches this table in order, so a character maps to the first entry that has it on
// either side.
constexpr Pair PAIRS[] = {{'(', ')'}, {'[', ']'}, {'{', '}'}, {'"', '"'}, {'\'', '\''}};

// Returns the entry holding c as opener or closer, or null when c is neither a bracket nor a
// quote; callers compare with open and close to learn which side was typed.
const Pair* pair_of(char c) {
  for (const Pair& p : PAIRS)
    if (p.open == c || p.close == c) return &p;
  return nullptr;
}

// A caret counts as having no selection when the flag is off or when anchor and caret coincide, so
// a zero-width selection is handled like a plain caret.
bool empty_selection(const Cursor& c) {
  return !c.has_selection || (c.line == c.anchor_line && c.col == c.anchor_col);
}

// Strips spaces and tabs from both ends, and a carriage return from the end only, so a line kept
// with a CRLF break is compared by its visible text.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// Inside a string or comment token of a Lua line, where a pair would get in
// the way.
bool in_string_or_comment(Code_Doc* doc, int64_t line, int64_t col) {
  // The line states are refreshed first, because this line's start state decides whether it begins
  // inside a long string or comment.
  code_update_line_states(doc);
  const std::string& text = doc->buffer.lines[static_cast<size_t>(line)];
  // With no states recorded, the line is tokenized from state 0.
  const int64_t state = doc->line_states.start.empty() ? 0 : doc->line_states.start[static_cast<size_t>(line)];
  const Token_Lookup found =
      Token_CacheGet(&doc->token_cache, doc->language.tokenize, text, state, doc->buffer.version);
  for (const Token& t : found.tokens) {
    if (t.kind != TokenKind::String && t.kind != TokenKind::Comment) continue;
    // The test is strict, so a caret right before an opening quote or right after a closing one
    // counts as outside.
    if (t.start < col && col < t.end) return true;
    // A comment that runs to the line end also covers a caret at the very end. For example, in '--
    // x' a caret at col 4 has t.end == 4, so the strict test fails but this one holds.
    if (t.kind == TokenKind::Comment && t.end == static_cast<int64_t>(text.size()) && col > t.start) return true;
  }
  return false;
}

// Decides whether auto-closing is wanted at one caret. For example, typing a quote after 'don'
// (col 3, with 'n' before it) inserts a single quote.
bool caret_allows_pair(Code_Doc* doc, const Cursor& c, const Pair& p) {
  const std::string& line = doc->buffer.lines[static_cast<size_t>(c.line)];
  const auto col = static_cast<size_t>(c.col);
  if (col < line.size()) {
    const char next = line[col];
    // A pair goes in only before a blank, ')', ',', ';', ']', '}' or the line end; before any
    // other character, a lone opener is typed.
    if (std::string_view(" \t),;]}").find(next) == std::string_view::npos) return false;
  }
  // Quotes only: after a backslash, the same quote or a word character, the quote is taken as
  // closing or escaped, so no second quote is added.
  if (p.open == p.close && col > 0) {
    const unsigned char before = static_cast<unsigned char>(line[col - 1]);
    if (before == '\\' || before == static_cast<unsigned char>(p.open) || before == '_' || std::isalnum(before))
      return false;
  }
  // Lua only: inside a string or comment, a pair would be stray text.
  if (doc->is_lua && in_string_or_comment(doc, c.line, c.col)) return false;
  return true;
}

// Types one bracket or quote at every caret in one edit group. The cases are tried in order: step
// over a matching closer, type a lone closing bracket, wrap selections, then insert the pair or
// only the character.
void type_pair_char(Code_Doc* doc, char ch, const Pair& p) {
  Buffer* b = &doc->buffer;
  b->typing_group = 0;
  const int64_t group = buffer_begin_group(b);
  const bool closer = ch == p.close;
  // Step over the same closer or quote right after every caret.
  if (closer) {
    // Stepping over needs every caret to be a plain caret followed by this very character; if one
    // caret is not, all carets type instead.
    const bool over = std::all_of(b->cursors.begin(), b->cursors.end(), [&](const Cursor& c) {
      const std::string& line = b->lines[static_cast<size_t>(c.line)];
      return empty_selection(c) && static_cast<size_t>(c.col) < line.size() && line[static_cast<size_t>(c.col)] == ch;
    });
    if (over) {
      // Nothing is inserted; the carets only move one column right, past the closer that is
      // already there.
      for (Cursor& c : b->cursors) ++c.col, c.has_selection = false;
      return;
    }
    // A closing bracket that cannot be stepped over is typed as it is; a quote falls through,
    // because it may also open a pair.
    if (p.open != p.close) {
      buffer_type_text(b, std::string_view(&ch, 1));
      return;
    }
  }
  // Wrap selections.
  const bool any_selection =
      std::any_of(b->cursors.begin(), b->cursors.end(), [](const Cursor& c) { return !empty_selection(c); });
  if (any_selection) {
    Caret_Edits ed(b, group);
    // Carets are visited in the order buffer_sorted_cursor_indices gives, and each one, including
    // those with no selection, is finished with done(i).
    for (int i : buffer_sorted_cursor_indices(b)) {
      Cursor* c = &b->cursors[static_cast<size_t>(i)];
      if (empty_selection(*c)) {
        ed.done(i);
        continue;
      }
      const Selection_Range r = selection_range(*c);
      // The closer goes in at the end before the opener goes in at the start, so the start
      // position is still where the selection began when the opener is inserted.
      ed.insert(i, r.end, std::string_view(&p.close, 1));
      ed.insert(i, r.start, std::string_view(&p.open, 1));
      // The selection stays around the original text. The anchor moves one column right, past the
      // new opener, and on a single line the end moves right too. For example, selecting 'ab' at
      // cols 2..4 and typing '(' gives '(ab)' with the selection at cols 3..5.
      c->anchor_line = r.start.line;
      c->anchor_col = r.start.col + 1;
      c->line = r.end.line;
      c->col = r.end.col + (r.start.line == r.end.line ? 1 : 0);
      c->has_selection = true;
      ed.done(i);
    }
    return;
  }
  // Pairing is all or nothing: if any caret refuses, every caret gets only the typed character.
  const bool all_pass = std::all_of(b->cursors.begin(), b->cursors.end(),
                                    [&](const Cursor& c) { return caret_allows_pair(doc, c, p); });
  if (!all_pass) {
    buffer_type_text(b, std::string_view(&ch, 1));
    return;
  }
  const char both[2] = {p.open, p.close};
  // Both characters are typed, then each caret steps back one column so that it sits between them.
  buffer_type_text(b, std::string_view(both, 2));
  b->typing_group = 0;
  for (Cursor& c : b->cursors) --c.col;
}

}  // namespace

// Replaces all carets with one caret at `at`, clamped into the buffer; the anchor equals the caret
// and there is no selection.
void code_set_single_cursor(Code_Doc* doc, Text_Pos at) {
  Cursor c{};
  const Text_Pos p = buffer_clamp(&doc->buffer, at);
  c.line = c.anchor_line = p.line;
  c.col = c.anchor_col = p.col;
  doc->buffer.cursors.assign(1, c);
}

// Drops each caret whose line and column equal those of a caret already kept, so the first one
// wins and the survivors keep their order. Anchors are not compared, so when two carets share a
// spot, the later one's selection is dropped.
void code_merge_cursors(Code_Doc* doc) {
  std::vector<Cursor>& cs = doc->buffer.cursors;
  std::vector<Cursor> kept;
  for (const Cursor& c : cs) {
    const bool dup = std::any_of(kept.begin(), kept.end(),
                                 [&](const Cursor& k) { return k.line == c.line && k.col == c.col; });
    if (!dup) kept.push_back(c);
  }
  cs = std::move(kept);
}

// With auto_close off, the text is typed as a whole; otherwise it is split at each bracket and
// quote.
void code_type(Code_Doc* doc, std::string_view text, bool auto_close) {
  if (text.empty()) return;
  if (!auto_close) {
    buffer_type_text(&doc->buffer, text);
    code_merge_cursors(doc);
    return;
  }
  // Keys typed faster than the frames come in one text: each bracket and
  // quote still gets its pair rules (a closer after an auto-closed pair steps
  // over it), and the runs between them are typed as they are.
  size_t run = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const Pair* p = pair_of(text[i]);
    if (p == nullptr) continue;
    // The plain run before this pair character is typed first, then the character goes through
    // type_pair_char, with carets merged before and after. For example, 'f(x)' types 'f', then '('
    // (giving 'f()' with the caret inside), then 'x', then ')', which steps over the auto-inserted
    // closer.
    if (i > run) buffer_type_text(&doc->buffer, text.substr(run, i - run));
    code_merge_cursors(doc);
    type_pair_char(doc, text[i], *p);
    code_merge_cursors(doc);
    run = i + 1;
  }
  // The tail after the last pair character.
  if (run < text.size()) buffer_type_text(&doc->buffer, text.substr(run));
  code_merge_cursors(doc);
}

// Handles backspace inside an empty pair. It succeeds only when every caret has no selection and
// sits between an opener and its own closer, as in '(|)'. Otherwise it returns false before
// touching the buffer.
bool code_delete_pair(Code_Doc* doc) {
  Buffer* b = &doc->buffer;
  for (const Cursor& c : b->cursors) {
    const std::string& line = b->lines[static_cast<size_t>(c.line)];
    if (!empty_selection(c) || c.col <= 0 || c.col >= static_cast<int64_t>(line.size())) return false;
    const char before = line[static_cast<size_t>(c.col - 1)], at = line[static_cast<size_t>(c.col)];
    const Pair* p = pair_of(before);
    if (p == nullptr || p->open != before || p->close != at) return false;
  }
  b->typing_group = 0;
  Caret_Edits ed(b, buffer_begin_group(b));
  for (int i : buffer_sorted_cursor_indices(b)) {
    Cursor* c = &b->cursors[static_cast<size_t>(i)];
    // Erases the opener before the caret and the closer after it; the caret moves one column left,
    // onto the spot where the opener was.
    ed.erase(i, {c->line, c->col - 1}, {c->line, c->col + 1});
    c->col -= 1;
    c->has_selection = false;
    ed.done(i);
  }
  return true;
}

// With several carets, a plain newline is typed. With one caret in a Lua document, the new line
// gets one more indent unit after a line that opens a block, and a caret that sat right before the
// block's end or closer splits the text over three lines.
void code_newline(Code_Doc* doc, int tab_width) {
  Buffer* b = &doc->buffer;
  if (b->cursors.size() > 1) {
    buffer_newline(b);
    code_merge_cursors(doc);
    return;
  }
  const Cursor c0 = b->cursors[0];
  const std::string& line = b->lines[static_cast<size_t>(c0.line)];
  // The column is clamped to 0..line size, so the split stays within the line for a caret past its
  // end.
  const size_t cut = std::min(static_cast<size_t>(std::max<int64_t>(c0.col, 0)), line.size());
  // The text on both sides of the caret is copied before buffer_newline, because that call edits
  // the line that `line` refers to.
  std::string before(trim(std::string_view(line).substr(0, cut)));
  const std::string after(trim(std::string_view(line).substr(cut)));
  buffer_newline(b);
  if (!doc->is_lua) return;
  // A trailing '--' comment is cut off before the end of the code is tested.
  if (const size_t dash = before.find("--"); dash != std::string::npos) before = trim(before.substr(0, dash));
  const std::string_view bv = before;
  bool open = false;
  // A line ending in then, do, repeat, else or an opening bracket counts as opening a block.
  for (std::string_view end : {"then", "do", "repeat", "else", "{", "(", "["})
    if (bv.ends_with(end)) open = true;
  // A line ending in ')' opens a block only when it is a function header, such as 'local function
  // f(a)' or 'x = function(a)'. This result replaces the one from the loop above, so a call like
  // 'print(a)' does not indent.
  if (!bv.empty() && bv.ends_with(")")) {
    open = bv.starts_with("function") || bv.starts_with("local function") ||
           bv.find("= function") != std::string_view::npos || bv.find("(function") != std::string_view::npos;
  }
  if (!open) return;
  // The indent unit is one tab, or tab_width spaces with the width clamped to 1..16.
  const int width = std::clamp(tab_width, 1, 16);
  const std::string unit = doc->use_tabs ? std::string("\t") : std::string(static_cast<size_t>(width), ' ');
  buffer_type_text(b, unit);
  b->typing_group = 0;
  const std::string_view av = after;
  // When the caret stood right before 'end' or a closer, that text is pushed to a further new line
  // one level out, and the caret returns to the indented middle line. For example, 'if x then|end'
  // becomes the header, an indented empty line holding the caret, and 'end'.
  if (av.starts_with("end") || av.starts_with(")") || av.starts_with("}") || av.starts_with("]")) {
    const Text_Pos keep{b->cursors[0].line, b->cursors[0].col};
    buffer_newline(b);
    buffer_outdent(b);
    code_set_single_cursor(doc, keep);
  }
}

// Tells whether the start of line `line` lies outside every multi-line string and comment. Lines
// out of range, and an empty state list, count as outside. Line n stands for the end of the text
// and is judged by the state the last line leaves.
bool code_line_boundary_outside(Code_Doc* doc, int64_t line) {
  code_update_line_states(doc);
  const std::vector<int64_t>& start = doc->line_states.start;
  const auto n = static_cast<int64_t>(start.size());
  if (line < 0 || line > n || n == 0) return true;
  if (line < n) return !code_line_starts_in_long(doc, line);
  // The end of the text: the state the last line leaves.
  const std::string& last = doc->buffer.lines[static_cast<size_t>(n - 1)];
  // A nonzero state out of the last line means the text ends inside an unclosed long string or
  // comment.
  return Token_CacheGet(&doc->token_cache, doc->language.tokenize, last, start[static_cast<size_t>(n - 1)],
                        doc->buffer.version)
             .state_out == 0;
}

namespace {

// Whether taking the comment prefix off the lines Toggle Comment would edit
// leaves each run of them ending outside a multi-line string or comment
// (taking "--" off "-- s = [[" opens a long string). Tokenizes those lines
// only.
bool uncommented_runs_close(Code_Doc* doc, const std::vector<int64_t>& bounds) {
  // The lines a toggle would edit, and whether it would remove the prefix; the binary_search with
  // greater<> below relies on these lines being in descending order.
  const Comment_Lines edit = buffer_comment_lines(&doc->buffer, doc->language.comment);
  if (!edit.remove) return true;  // a commented line is a comment to its end
  std::vector<Token> scratch;
  // bounds holds pairs of [start, end) line numbers. Each run is tokenized from state 0, with its
  // edited lines uncommented, and must end back in state 0.
  for (size_t r = 0; r + 1 < bounds.size(); r += 2) {
    int64_t state = 0;
    for (int64_t l = bounds[r]; l < bounds[r + 1]; ++l) {
      const std::string& text = doc->buffer.lines[static_cast<size_t>(l)];
      const bool edited = std::binary_search(edit.lines.begin(), edit.lines.end(), l, std::greater<>());
      state = doc->language.tokenize(edited ? uncommented_line(text, doc->language.comment) : text, state, scratch);
    }
    if (state != 0) return false;
  }
  return true;
}

}  // namespace

// Only Lua documents are checked. Every line bound of the edit must lie outside multi-line strings
// and comments, and for Comment, removing the prefix must not open one either. On refusal, the
// reason is logged at Info level and false is returned.
bool code_line_edit_allowed(EditorState* state, Code_Doc* doc, Line_Edit edit) {
  if (!doc->is_lua) return true;
  const std::vector<int64_t> bounds = buffer_line_edit_bounds(&doc->buffer, edit);
  const bool outside = std::all_of(bounds.begin(), bounds.end(), [&](int64_t l) { return code_line_boundary_outside(doc, l); });
  const char* why = nullptr;
  switch (edit) {
    case Line_Edit::Move_Up:
    case Line_Edit::Move_Down:
      if (!outside) why = "Cannot move lines into or out of a multi-line string or comment";
      break;
    case Line_Edit::Duplicate:
      if (!outside) why = "Cannot duplicate lines of a multi-line string or comment";
      break;
    case Line_Edit::Comment:
      if (!outside) why = "Cannot toggle comments on lines of a multi-line string or comment";
      else if (!uncommented_runs_close(doc, bounds))
        why = "Cannot uncomment: the lines would open a multi-line string or comment";
      break;
  }
  if (why == nullptr) return true;
  Editor_Log(state, Editor_LogLevel::Info, "%s", why);
  return false;
}

// Carets are merged even when the toggle is refused.
void code_toggle_comment(EditorState* state, Code_Doc* doc) {
  if (code_line_edit_allowed(state, doc, Line_Edit::Comment))
    code_caret_lines_edit_keeping_lua_valid(state, doc, [&](Buffer* b, int64_t) { buffer_toggle_line_comment(b, doc->language.comment); });
  code_merge_cursors(doc);
}

void code_move_lines(EditorState* state, Code_Doc* doc, int direction) {
  if (!code_line_edit_allowed(state, doc, direction < 0 ? Line_Edit::Move_Up : Line_Edit::Move_Down)) return;
  // The check copies only the carets' lines, plus one line on each side.
  code_caret_lines_edit_keeping_lua_valid(state, doc, [&](Buffer* b, int64_t) { buffer_move_lines(b, direction); });
}

void code_duplicate_lines(EditorState* state, Code_Doc* doc, bool down) {
  if (!code_line_edit_allowed(state, doc, Line_Edit::Duplicate)) return;
  code_caret_lines_edit_keeping_lua_valid(state, doc, [&](Buffer* b, int64_t) { buffer_duplicate_lines(b, down); });
}

// Joins each caret's line with the one below it. Carets on the last line are skipped, and a line
// holding several carets is joined once.
void code_join_lines(EditorState* state, Code_Doc* doc) {
  Buffer* b = &doc->buffer;
  const int64_t last = static_cast<int64_t>(b->lines.size()) - 1;
  std::vector<int64_t> lines;
  for (const Cursor& c : b->cursors)
    if (c.line < last) lines.push_back(c.line);
  std::sort(lines.begin(), lines.end());
  lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
  // Say why, when a joined line ends in a "--" comment that would take in
  // the code of the next line.
  std::string refusal = "Not changed: joining these lines would change what the script does (the text of a long string)";
  if (doc->is_lua) {
    code_update_line_states(doc);
    for (int64_t l : lines) {
      const std::string& text = b->lines[static_cast<size_t>(l)];
      const int64_t state_in =
          l < static_cast<int64_t>(doc->line_states.start.size()) ? doc->line_states.start[static_cast<size_t>(l)] : 0;
      const std::span<const Token> tokens =
          Token_CacheGet(&doc->token_cache, doc->language.tokenize, text, state_in, b->version).tokens;
      if (tokens.empty() || tokens.back().kind != TokenKind::Comment || tokens.back().end != static_cast<int64_t>(text.size()))
        continue;
      const std::string_view comment = std::string_view(text).substr(static_cast<size_t>(tokens.back().start));
      // Comments opened with '--[[' or '--[=' are long comments and are not treated here as taking
      // in the next line.
      if (comment.starts_with("--") && !comment.starts_with("--[[") && !comment.starts_with("--[=")) {
        refusal = "Cannot join line " + std::to_string(l + 1) +
                  ": it ends in a -- comment, which would take in the code of the next line";
        break;
      }
    }
  }
  std::vector<Text_Pos> joins;
  const auto join = [&](Buffer* buf, int64_t group) {
    joins.clear();
    // From the bottom up, so the lines above keep their numbers.
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
      const int64_t l = *it;
      const std::string& first = buf->lines[static_cast<size_t>(l)];
      const std::string& next = buf->lines[static_cast<size_t>(l + 1)];
      // kept is the line's length without trailing blanks; on an all-blank line, find_last_not_of
      // returns npos and npos + 1 wraps to 0. lead counts the next line's leading blanks.
      const auto kept = static_cast<int64_t>(std::string_view(first).find_last_not_of(" \t") + 1);
      const auto lead = static_cast<int64_t>(leading_blanks(next).size());
      const bool blank_next = lead == static_cast<int64_t>(next.size());
      // Deletes from the end of the kept text through the next line's indent, then adds one space
      // unless either side is empty. For example, 'x = 1  ' and '  + 2' give 'x = 1 + 2', with the
      // join at col 5.
      buffer_delete_range(buf, {l, kept}, {l + 1, lead}, group);
      if (kept > 0 && !blank_next) buffer_insert_text(buf, l, kept, " ", group);
      // Joins recorded earlier lie below this one, so they move up a line when this join removes a
      // line.
      for (Text_Pos& j : joins) --j.line;
      joins.push_back({l, kept});
    }
  };
  // The join runs first on a copy; it reaches the buffer only if the script still parses to the
  // same code, and on refusal the carets stay where they were.
  if (!code_edit_keeping_lua_valid(state, doc, join, refusal.c_str())) return;
  // Each caret moves up by the joins above it; a caret on a joined line goes
  // to its join point.
  for (Cursor& c : b->cursors) {
    const int64_t line = c.line;
    const auto above = std::count_if(lines.begin(), lines.end(), [&](int64_t l) { return l < line; });
    c.line = line - above;
    for (const Text_Pos& j : joins)
      if (j.line == c.line && std::binary_search(lines.begin(), lines.end(), line)) c.col = j.col;
    c.has_selection = false;
    const Text_Pos p = buffer_clamp(b, {c.line, c.col});
    c.line = p.line, c.col = p.col;
  }
  code_merge_cursors(doc);
}

// Deletes from column 0 to the rightmost caret of each line, once per line, so carets sharing a
// line do not delete twice; then every caret goes to column 0 and duplicates are merged.
void code_delete_to_line_start(Code_Doc* doc) {
  Buffer* b = &doc->buffer;
  const int64_t group = buffer_begin_group(b);
  std::vector<std::pair<int64_t, int64_t>> cuts;  // line, rightmost column
  for (const Cursor& c : b->cursors) {
    if (c.col <= 0) continue;
    auto it = std::find_if(cuts.begin(), cuts.end(), [&](const auto& cut) { return cut.first == c.line; });
    if (it == cuts.end()) cuts.push_back({c.line, c.col});
    else it->second = std::max(it->second, c.col);
  }
  for (const auto& [line, col] : cuts) buffer_delete_range(b, {line, 0}, {line, col}, group);
  for (Cursor& c : b->cursors) c.col = 0, c.has_selection = false;
  code_merge_cursors(doc);
}

namespace {

bool lex_word(const Code_Lex& t, std::string_view word) { return t.kind == TokenKind::Keyword && t.text == word; }

// Why lines first..last of a Lua script cannot be wrapped in a block; empty
// when they can (the parse check of the result comes after).
std::string wrap_refusal(Code_Doc* doc, int64_t first, int64_t last) {
  // The first line must start outside long strings and comments, and so must the line after the
  // last.
  code_update_line_states(doc);
  if (!code_line_boundary_outside(doc, first) || !code_line_boundary_outside(doc, last + 1))
    return "Cannot wrap lines of a long string or comment ([[ ... ]])";
  const std::string cut = "Select whole statements to wrap them: the selection cuts a block";
  if (code_lines_cut_block(doc, first, last)) return cut;
  // What the lines declare at their own level: locals that code after them
  // reads would become other variables, a <close> local would be closed at
  // the new "end"; an else or elseif of a block around them is cut off.
  std::vector<std::string_view> declared;
  int depth = 0;
  // depth counts the blocks opened within the lines. A while or for counts at once and its 'do'
  // then adds nothing, while a bare 'do' opens a block of its own. A depth below 0 means an 'end'
  // or 'until' closes a block begun before the lines.
  bool header = false;  // a while or for waiting for its "do"
  for (int64_t l = first; l <= last; ++l) {
    const std::vector<Code_Lex> ts = code_lex_line(doc, l);
    for (size_t i = 0; i < ts.size(); ++i) {
      const Code_Lex& t = ts[i];
      if (t.kind != TokenKind::Keyword) continue;
      if (t.text == "while" || t.text == "for") ++depth, header = true;
      else if (t.text == "do") depth += header ? 0 : 1, header = false;
      else if (t.text == "function" || t.text == "if" || t.text == "repeat") ++depth;
      else if (t.text == "end" || t.text == "until") --depth;
      else if ((t.text == "else" || t.text == "elseif") && depth == 0) return cut;
      if (depth < 0) return cut;
      // Only locals at the lines' own level are collected: 'local function f' declares f, and
      // 'local a <const>, b' declares a and b.
      if (depth != 0 || t.text != "local") continue;
      size_t j = i + 1;
      if (j < ts.size() && lex_word(ts[j], "function")) {
        if (j + 1 < ts.size()) declared.push_back(ts[j + 1].text);
        continue;
      }
      while (j < ts.size() && ts[j].kind != TokenKind::Keyword && ts[j].kind != TokenKind::Operator &&
             ts[j].kind != TokenKind::Punctuation) {
        declared.push_back(ts[j].text);
        ++j;
        // An attribute is '<', a name and '>'; j skips all three.
        if (j + 2 < ts.size() && ts[j].text == "<" && ts[j + 2].text == ">") {
          if (ts[j + 1].text == "close") return "Cannot wrap: a <close> local in these lines would be closed at the new end";
          j += 3;
        }
        if (j < ts.size() && ts[j].text == ",") ++j;
        else break;
      }
    }
  }
  if (declared.empty()) return {};
  // Any later line, up to the end of the scope around the first line, that mentions a declared
  // name refuses the wrap. A name right after '.' or ':' is a field or method, not a use.
  const int64_t scope_end = code_scope_end(doc, first);
  for (int64_t l = last + 1; l <= scope_end; ++l) {
    const std::vector<Code_Lex> ts = code_lex_line(doc, l);
    for (size_t i = 0; i < ts.size(); ++i) {
      if (i > 0 && (ts[i - 1].text == "." || ts[i - 1].text == ":")) continue;
      if (std::find(declared.begin(), declared.end(), ts[i].text) != declared.end())
        return "Cannot wrap: " + std::string(ts[i].text) + " is declared in these lines and used after them (line " +
               std::to_string(l + 1) + ")";
    }
  }
  return {};
}

}  // namespace

// Wraps the first caret's lines in 'if ... then', 'do' or 'local function ...()' for kind 0, 1 or
// 2 (clamped), indenting each non-blank line by one unit.
void code_wrap_block(EditorState* state, Code_Doc* doc, int kind, int tab_width) {
  Buffer* b = &doc->buffer;
  const Cursor& c = b->cursors.front();
  const Selection_Range r = selection_range(c);
  int64_t first = c.line, last = c.line;
  if (r.ok && r.start != r.end) {
    first = r.start.line, last = r.end.line;
    if (r.end.col == 0 && last > first) --last;
  }
  if (doc->is_lua) {
    if (const std::string why = wrap_refusal(doc, first, last); !why.empty()) {
      Editor_Log(state, Editor_LogLevel::Info, "%s", why.c_str());
      return;
    }
  }
  // The header and the closing 'end' take the first line's indentation.
  const std::string indent(leading_blanks(b->lines[static_cast<size_t>(first)]));
  const std::string unit = doc->use_tabs ? "\t" : std::string(static_cast<size_t>(std::clamp(tab_width, 1, 16)), ' ');
  const int k = std::clamp(kind, 0, 2);
  // The placeholder is a name the script does not use, so that nothing reads
  // it by chance before it is typed over.
  const std::string holder = k == 0 ? code_fresh_name(doc, "condition") : k == 2 ? code_fresh_name(doc, "name") : "";
  const std::string header = k == 0 ? "if " + holder + " then" : k == 1 ? "do" : "local function " + holder + "()";
  std::string text = indent + header + "\n";
  for (int64_t l = first; l <= last; ++l) {
    const std::string& line = b->lines[static_cast<size_t>(l)];
    // A line that goes on with a long string or comment is its text: kept as it is.
    const bool text_of_long = doc->is_lua && code_line_starts_in_long(doc, l);
    if (line.find_first_not_of(" \t") != std::string::npos && !text_of_long) text += unit;
    text += line + "\n";
  }
  text += indent + "end";
  const auto edits = [&](Buffer* buf, int64_t group) {
    // All text from the start of first to the end of last is deleted, and the built text, which
    // has no trailing newline, takes its place.
    buffer_delete_range(buf, {first, 0}, {last, static_cast<int64_t>(buf->lines[static_cast<size_t>(last)].size())}, group);
    buffer_insert_text(buf, first, 0, text, group);
  };
  if (!code_edit_keeping_lua_valid(state, doc, edits)) return;
  // After a 'do' wrap, the caret goes to the end of the header; otherwise the placeholder name is
  // selected, so typing replaces it.
  const int64_t header_end = static_cast<int64_t>(indent.size() + header.size());
  if (k == 1) {
    code_set_single_cursor(doc, {first, header_end});
    return;
  }
  const auto at = static_cast<int64_t>(indent.size() + header.find(holder));
  code_set_single_cursor(doc, {first, at});
  Cursor& sel = b->cursors.front();
  sel.col = at + static_cast<int64_t>(holder.size());
  sel.has_selection = true;
}

namespace {

// The refusal of code_lua_edit_refusal for a text before and after the edits.
std::string text_edit_refusal(const std::string& before, const std::string& after, const char* same_code_refusal) {
  // A text that did not parse before is never refused, since there is no valid code to keep.
  if (!Script_Parses(before)) return {};
  std::string error;
  if (!Script_Parses(after, &error)) return "Not changed: the result would not be valid Lua (" + error + ")";
  // With same_code_refusal given, the result must also compile to the same code as before.
  if (same_code_refusal != nullptr && !Script_SameCode(before, after)) return same_code_refusal;
  return {};
}

}  // namespace

// Runs edits with group 1 on a scratch buffer built from the given lines and carets, using one
// empty line or one default caret when a list is empty. Returns why the edit would be refused, or
// an empty string.
std::string code_lua_edit_refusal(const std::vector<std::string>& lines, const std::vector<Cursor>& carets,
                                  const std::function<void(Buffer*, int64_t)>& edits, const char* same_code_refusal) {
  Buffer scratch;
  scratch.lines = lines.empty() ? std::vector<std::string>{std::string()} : lines;
  scratch.cursors = carets.empty() ? std::vector<Cursor>{Cursor{}} : carets;
  const std::string before = buffer_to_string(&scratch);
  edits(&scratch, int64_t{1});
  return text_edit_refusal(before, buffer_to_string(&scratch), same_code_refusal);
}

namespace {

// The text of a document after edits made on a copy of some of its lines:
// lines [from, from + kept) of `before` replaced by `window`.
struct Edited_Lines {
  const std::vector<std::string>* before = nullptr;
  size_t from = 0, kept = 0;
  std::vector<std::string> window;
  // For example, with 10 lines, from 4, kept 2 and a window of 3 lines, size is 11, and index 7
  // maps back to before[6].
  size_t size() const { return before->size() - kept + window.size(); }
  const std::string& operator[](size_t l) const {
    if (l < from) return (*before)[l];
    if (l - from < window.size()) return window[l - from];
    return (*before)[l - window.size() + kept];
  }
};

template <typename Lines>
std::string joined_lines(const Lines& lines, size_t from, size_t to) {
  std::string out;
  for (size_t l = from; l < to && l < lines.size(); ++l) (out += lines[l]) += '\n';
  return out;
}

template <typename Lines>
std::string whole_text(const Lines& lines) {
  std::string out;
  for (size_t l = 0; l < lines.size(); ++l) {
    if (l > 0) append_line_break(out, lines[l - 1]);
    out += lines[l];
  }
  return out;
}

// The check of code_lua_edit_refusal on a document, quick in a large script:
// only the statements around the changed lines are compiled (the outermost
// blocks around the first and last of them, in the text before), before and
// after. Where those alone do not compile as a chunk (a statement that goes
// on around them, a goto to a label outside them), or where they would be
// refused, the whole text decides. With `near_carets` the edits touch only
// the carets' lines and the lines next to them, and only those are copied.
std::string doc_edit_refusal(Code_Doc* doc, const std::function<void(Buffer*, int64_t)>& edits,
                             const char* same_code_refusal, bool near_carets) {
  const Buffer* b = &doc->buffer;
  const std::vector<std::string>& before = b->lines;
  Edited_Lines after;
  after.before = &before;
  // [w0, w1) is the copied window: the whole text, or the carets' lines (anchors included) with
  // one line above and one below, clamped to the text.
  size_t w0 = 0, w1 = before.size();
  if (near_carets && !b->cursors.empty()) {
    int64_t lo = INT64_MAX, hi = -1;
    for (const Cursor& c : b->cursors) {
      lo = std::min({lo, c.line, c.has_selection ? c.anchor_line : c.line});
      hi = std::max({hi, c.line, c.has_selection ? c.anchor_line : c.line});
    }
    w0 = static_cast<size_t>(std::clamp<int64_t>(lo - 1, 0, static_cast<int64_t>(before.size())));
    w1 = static_cast<size_t>(std::clamp<int64_t>(hi + 2, static_cast<int64_t>(w0), static_cast<int64_t>(before.size())));
    // An empty window falls back to copying everything.
    if (w1 <= w0) w0 = 0, w1 = before.size();
  }
  Buffer scratch;
  scratch.lines.assign(before.begin() + static_cast<std::ptrdiff_t>(w0), before.begin() + static_cast<std::ptrdiff_t>(w1));
  scratch.cursors = b->cursors;
  // Caret lines are shifted into the window, so the edits see the copy's own numbering.
  for (Cursor& c : scratch.cursors) {
    c.line -= static_cast<int64_t>(w0);
    c.anchor_line -= static_cast<int64_t>(w0);
  }
  edits(&scratch, int64_t{1});
  after.from = w0;
  after.kept = w1 - w0;
  after.window = std::move(scratch.lines);
  // An edit that changes nothing in the window is never refused.
  if (std::equal(after.window.begin(), after.window.end(), before.begin() + static_cast<std::ptrdiff_t>(w0),
                 before.begin() + static_cast<std::ptrdiff_t>(w1)))
    return {};
  // Lines outside the copied ones are the same before and after.
  size_t head = w0, tail = before.size() - w1;
  while (head < before.size() && head < after.size() && before[head] == after[head]) ++head;
  if (head == before.size() && head == after.size()) return {};
  tail = std::min({tail, before.size() - head, after.size() - head});
  while (tail < before.size() - head && tail < after.size() - head &&
         before[before.size() - 1 - tail] == after[after.size() - 1 - tail])
    ++tail;
  int64_t first = static_cast<int64_t>(head);
  // When no line of before changed (a pure insertion), last is kept at least first, and both are
  // held inside the text.
  int64_t last = std::max(first, static_cast<int64_t>(before.size() - tail) - 1);
  last = std::min(last, static_cast<int64_t>(before.size()) - 1);
  first = std::min(first, last);
  // The statement before them too: a return there must stay the last
  // statement of its block.
  int64_t above = first - 1;
  while (above > 0 && Text_Trim(before[static_cast<size_t>(above)]).empty()) --above;
  first = std::max<int64_t>(std::min(first, above), 0);
  // Each end is widened to the first block code_blocks_around returns for that line in the text
  // before, so the region covers whole statements.
  for (const int64_t l : {first, last}) {
    const std::vector<Code_Block> around = code_blocks_around(doc, l, true);
    if (around.empty()) continue;
    first = std::min(first, around.front().start_line);
    last = std::max(last, around.front().end_line);
  }
  const auto from = static_cast<size_t>(first);
  const size_t to_before = static_cast<size_t>(last) + 1;
  // to_after is where the region ends in the edited text, shifted by the net change in line count.
  // For example, 3 inserted lines with to_before 12 give to_after 15.
  const size_t to_after = to_before + after.size() - before.size();
  // A statement after them, unless they end the text: a return among them
  // must stay the last statement of its block there too.
  const std::string sentinel = to_before < before.size() ? "do end\n" : "";
  const std::string region_before = joined_lines(before, from, to_before) + sentinel;
  const std::string region_after = joined_lines(after, from, std::max(from, to_after)) + sentinel;
  // A goto and its label may lie on either side of the lines' edge.
  const bool jumps = region_before.find("goto") != std::string::npos || region_before.find("::") != std::string::npos ||
                     region_after.find("goto") != std::string::npos || region_after.find("::") != std::string::npos;
  // The same code as a region that parses means the new region parses too.
  if (!jumps && Script_Parses(region_before) &&
      (same_code_refusal != nullptr ? Script_SameCode(region_before, region_after) : Script_Parses(region_after)))
    return {};
  // The whole text, the edits already made on the copy.
  return text_edit_refusal(whole_text(before), whole_text(after), same_code_refusal);
}

// A refusal is computed only for Lua documents. When there is none, the edits run again on the
// real buffer with a new undo group, so they are expected to act the same on the copy and on the
// buffer.
bool keeping_lua_valid(EditorState* state, Code_Doc* doc, const std::function<void(Buffer*, int64_t)>& edits,
                       const char* same_code_refusal, bool near_carets) {
  Buffer* b = &doc->buffer;
  const std::string why = doc->is_lua ? doc_edit_refusal(doc, edits, same_code_refusal, near_carets) : "";
  if (!why.empty()) {
    Editor_Log(state, Editor_LogLevel::Info, "%s", why.c_str());
    return false;
  }
  edits(b, buffer_begin_group(b));
  return true;
}

}  // namespace

bool code_edit_keeping_lua_valid(EditorState* state, Code_Doc* doc, const std::function<void(Buffer*, int64_t)>& edits,
                                 const char* same_code_refusal) {
  // The whole text is copied for the check.
  return keeping_lua_valid(state, doc, edits, same_code_refusal, false);
}

bool code_caret_lines_edit_keeping_lua_valid(EditorState* state, Code_Doc* doc,
                                             const std::function<void(Buffer*, int64_t)>& edits,
                                             const char* same_code_refusal) {
  // Only the lines around the carets are copied, which suits edits that touch nothing else.
  return keeping_lua_valid(state, doc, edits, same_code_refusal, true);
}

// Returns the tokens of one line without comments or blank tokens, each text viewing into the
// buffer line. The stored start states are read as they are, so callers refresh them first. A line
// out of range gives an empty list.
std::vector<Code_Lex> code_lex_line(Code_Doc* doc, int64_t l) {
  std::vector<Code_Lex> out;
  if (l < 0 || l >= static_cast<int64_t>(doc->buffer.lines.size())) return out;
  const std::string& text = doc->buffer.lines[static_cast<size_t>(l)];
  const int64_t state_in =
      l < static_cast<int64_t>(doc->line_states.start.size()) ? doc->line_states.start[static_cast<size_t>(l)] : 0;
  const Token_Lookup found = Token_CacheGet(&doc->token_cache, doc->language.tokenize, text, state_in, doc->buffer.version);
  for (const Token& tok : found.tokens) {
    if (tok.kind == TokenKind::Comment) continue;
    const std::string_view word =
        std::string_view(text).substr(static_cast<size_t>(tok.start), static_cast<size_t>(tok.end - tok.start));
    if (Text_Trim(word).empty()) continue;
    out.push_back({tok.kind, word, tok.start, l});
  }
  return out;
}

// Collects the words of lines from..to, clamped to the text, leaving out strings and numbers.
std::vector<std::string_view> code_words(Code_Doc* doc, int64_t from, int64_t to) {
  code_update_line_states(doc);
  std::vector<std::string_view> out;
  for (int64_t l = std::max<int64_t>(from, 0); l <= to && l < static_cast<int64_t>(doc->buffer.lines.size()); ++l)
    for (const Code_Lex& t : code_lex_line(doc, l))
      if (t.kind != TokenKind::String && t.kind != TokenKind::Number) out.push_back(t.text);
  return out;
}

// Appends 2, 3, and so on to base until the name matches no word in the document. For example,
// with 'condition' and 'condition2' in use, 'condition3' is returned.
std::string code_fresh_name(Code_Doc* doc, std::string_view base) {
  const std::vector<std::string_view> taken = code_words(doc, 0, static_cast<int64_t>(doc->buffer.lines.size()) - 1);
  std::string name(base);
  for (int n = 2; std::find(taken.begin(), taken.end(), name) != taken.end(); ++n) name = std::string(base) + std::to_string(n);
  return name;
}
