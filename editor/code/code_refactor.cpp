#include "editor/code/code_refactor.h"

#include <algorithm>
#include <initializer_list>
#include <limits>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "editor/code/code_docs.h"
#include "editor/code/code_edit.h"
#include "editor/code/code_sticky.h"
#include "editor/code/code_structure.h"
#include "editor/shell/console_log.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/settings.h"
#include "editor/code/lua_project_stub.h"
#include "engine/base/text_case.h"
#include "engine/lua54/script_api.h"
#include "engine/script/script_text.h"
#include "text_editor/buffer/commands.h"

namespace {

bool is_blank(std::string_view s) { return Text_Trim(s).empty(); }

bool refactor_ident_byte(unsigned char c) { return c == '_' || is_ascii_letter(c) || is_ascii_digit(c); }

int64_t len(std::string_view s) { return static_cast<int64_t>(s.size()); }

// One tab when the document indents with tabs, else tab_width spaces.
std::string unit_of(const Code_Doc* doc) {
  if (doc->use_tabs) return "\t";
  return std::string(static_cast<size_t>(std::clamp(GlobalSettings.tab_width, 1, 16)), ' ');
}

Cursor selection(int64_t line, int64_t anchor, int64_t col) {
  Cursor c{};
  c.line = c.anchor_line = line;
  c.anchor_col = anchor;
  c.col = col;
  c.has_selection = anchor != col;
  return c;
}

// What every edit of the code editor does afterwards: the time of the last
// edit, no completion popup, the primary caret brought into view.
void after_edit(Code_Doc* doc) {
  code_merge_cursors(doc);
  GlobalCode.caret_time = code_now_ns();
  GlobalCode.lsp.completion.popup_open = false;
  doc->reveal_caret = true;
}

// Replaces columns a..e of one line.
void replace_cols(Buffer* b, int64_t line, int64_t a, int64_t e, std::string_view text, int64_t group) {
  if (e > a) buffer_delete_range(b, {line, a}, {line, e}, group);
  if (!text.empty()) buffer_insert_text(b, line, a, text, group);
}

void refuse(EditorState* state, const char* message) { Editor_Log(state, Editor_LogLevel::Info, "%s", message); }

// Keeps every caret and anchor inside the text after a line got shorter.
void clamp_carets(Buffer* b) {
  for (Cursor& c : b->cursors) {
    const Text_Pos p = buffer_clamp(b, {c.line, c.col});
    const Text_Pos a = buffer_clamp(b, {c.anchor_line, c.anchor_col});
    c.line = p.line, c.col = p.col, c.anchor_line = a.line, c.anchor_col = a.col;
    if (c.has_selection && p == a) c.has_selection = false;
  }
}

// --- Reading names from tokens ------------------------------------------------------

using Refactor_Lex = Code_Lex;

std::vector<Refactor_Lex> lex_line(Code_Doc* doc, int64_t l) { return code_lex_line(doc, l); }

bool lex_is_name(const Refactor_Lex& t) {
  return t.kind == TokenKind::Identifier || t.kind == TokenKind::Builtin || t.kind == TokenKind::Function;
}

// A name that stands for a variable: not a field or method after "." or ":".
bool lex_is_variable(const std::vector<Refactor_Lex>& ts, size_t i) {
  if (!lex_is_name(ts[i])) return false;
  return i == 0 || (ts[i - 1].text != "." && ts[i - 1].text != ":");
}

bool lex_keyword(const Refactor_Lex& t, std::string_view word) { return t.kind == TokenKind::Keyword && t.text == word; }

bool lex_mark(const Refactor_Lex& t, std::string_view mark) {
  return (t.kind == TokenKind::Operator || t.kind == TokenKind::Punctuation) && t.text == mark;
}

bool lex_opens(const Refactor_Lex& t) { return lex_mark(t, "(") || lex_mark(t, "[") || lex_mark(t, "{"); }
bool lex_closes(const Refactor_Lex& t) { return lex_mark(t, ")") || lex_mark(t, "]") || lex_mark(t, "}"); }

// A token after which "(", a string or "{" calls what stands before it.
bool lex_ends_prefix(const Refactor_Lex& t) {
  return lex_is_name(t) || t.kind == TokenKind::Property || lex_mark(t, ")") || lex_mark(t, "]");
}

// The index of the bracket that closes the one at ts[k]; npos when it does
// not close among the tokens.
size_t lex_partner(const std::vector<Refactor_Lex>& ts, size_t k) {
  int depth = 0;
  for (size_t j = k; j < ts.size(); ++j) {
    if (lex_opens(ts[j])) ++depth;
    else if (lex_closes(ts[j]) && --depth == 0) return j;
  }
  return std::string::npos;
}

// Whether ts[k] is an operator, an index or a field access, which a
// metatable may answer by running code; "-" before a number is a constant.
bool lex_may_run(const std::vector<Refactor_Lex>& ts, size_t k) {
  const Refactor_Lex& t = ts[k];
  if (t.kind != TokenKind::Operator && t.kind != TokenKind::Punctuation) return false;
  static constexpr std::string_view ops[] = {"+",  "-",  "*", "/", "//", "%", "^", "..", "==", "~=", "<", "<=",
                                             ">",  ">=", "&", "|", "~",  "<<", ">>", "#", ".",  ":",  "["};
  if (std::find(std::begin(ops), std::end(ops), t.text) == std::end(ops)) return false;
  if (t.text == "-" && k + 1 < ts.size() && ts[k + 1].kind == TokenKind::Number &&
      (k == 0 || !(lex_ends_prefix(ts[k - 1]) || ts[k - 1].kind == TokenKind::Number ||
                   ts[k - 1].kind == TokenKind::String || ts[k - 1].kind == TokenKind::Constant || lex_mark(ts[k - 1], "}"))))
    return false;
  return true;
}

// The tokens of lines from..to (inclusive), one stream.
std::vector<Refactor_Lex> lex_lines(Code_Doc* doc, int64_t from, int64_t to) {
  std::vector<Refactor_Lex> out;
  for (int64_t l = std::max<int64_t>(from, 0); l <= to && l < static_cast<int64_t>(doc->buffer.lines.size()); ++l) {
    const std::vector<Refactor_Lex> ts = lex_line(doc, l);
    out.insert(out.end(), ts.begin(), ts.end());
  }
  return out;
}

template <typename Name>
bool holds(const std::vector<Name>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

std::string joined(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& n : names) out += (out.empty() ? "" : ", ") + n;
  return out;
}

void add_once(std::vector<std::string>* names, std::string_view name) {
  if (std::find(names->begin(), names->end(), name) == names->end()) names->emplace_back(name);
}

// What a call may change before a value it now runs ahead of is read: the
// plain variables that code in other functions assigns (a function's own
// locals, assigned in its own body, only change in turn), the fields any code
// assigns (field targets and "function t.f" / "function t:f" definitions),
// and whether some code assigns through an index that may be a name.
struct Refactor_Writes {
  std::vector<std::string> names, fields;
  bool any_key = false;
};

// The chain of names, fields, indexes and calls that makes an assignment
// target starting at ts[i]: the index past it.
size_t target_end(const std::vector<Refactor_Lex>& ts, size_t i, bool* plain);
bool inside_table(Code_Doc* doc, int64_t line, int64_t col);

// The innermost function block around a position; nullptr at the top level.
// A one-line function counts up to its line's end.
const Code_Block* function_around(Code_Doc* doc, int64_t line, int64_t col) {
  const Code_Block* found = nullptr;
  for (const Code_Block& b : code_structure(doc).blocks) {
    if (b.start_line > line) break;
    if (b.kind != Code_BlockKind::Function || b.end_line < line || (b.start_line == line && b.start_col >= col)) continue;
    found = &b;
  }
  return found;
}

bool same_block(const Code_Block* a, const Code_Block* b) {
  return a == b || (a != nullptr && b != nullptr && a->start_line == b->start_line && a->start_col == b->start_col);
}

// The locals and parameters a function declares in its own body (not in
// functions written inside it); the whole chunk's top level when nullptr.
std::vector<std::string> own_locals(Code_Doc* doc, const Code_Block* function) {
  std::vector<std::string> out;
  const int64_t from = function != nullptr ? function->start_line : 0;
  const int64_t to = function != nullptr ? function->end_line : static_cast<int64_t>(doc->buffer.lines.size()) - 1;
  for (int64_t l = from; l <= to; ++l) {
    const std::vector<Refactor_Lex> ts = lex_line(doc, l);
    for (size_t i = 0; i < ts.size(); ++i) {
      const bool header = function != nullptr && l == function->start_line && ts[i].start == function->start_col;
      // Only a local or for statement declares, besides the header; the
      // function it stands in is looked up for those alone.
      if (!header && !(lex_keyword(ts[i], "local") || lex_keyword(ts[i], "for"))) continue;
      if (!header && !same_block(function_around(doc, l, ts[i].start + 1), function)) continue;
      if (lex_keyword(ts[i], "local")) {
        size_t j = i + 1;
        if (j < ts.size() && lex_keyword(ts[j], "function")) {
          if (j + 1 < ts.size()) out.emplace_back(ts[j + 1].text);
          continue;
        }
        while (j < ts.size() && lex_is_name(ts[j])) {
          out.emplace_back(ts[j].text);
          ++j;
          if (j + 2 < ts.size() && lex_mark(ts[j], "<") && lex_mark(ts[j + 2], ">")) j += 3;
          if (j < ts.size() && lex_mark(ts[j], ",")) ++j;
          else break;
        }
      } else if (lex_keyword(ts[i], "for")) {
        for (size_t j = i + 1; j < ts.size() && !lex_mark(ts[j], "=") && !lex_keyword(ts[j], "in"); ++j)
          if (lex_is_name(ts[j])) out.emplace_back(ts[j].text);
      } else if (header) {
        size_t j = i + 1;
        while (j < ts.size() && !lex_mark(ts[j], "(")) ++j;
        for (++j; j < ts.size() && !lex_mark(ts[j], ")"); ++j)
          if (lex_is_name(ts[j]) || lex_mark(ts[j], "...")) out.emplace_back(ts[j].text);
        if (i + 1 < ts.size() && std::any_of(ts.begin() + static_cast<std::ptrdiff_t>(i) + 1, ts.begin() + static_cast<std::ptrdiff_t>(j),
                                             [](const Refactor_Lex& t) { return lex_mark(t, ":"); }))
          out.emplace_back("self");
      }
    }
  }
  return out;
}

// What calls made from code at `line` may change (see Refactor_Writes).
Refactor_Writes writes_seen_by_calls(Code_Doc* doc, int64_t line) {
  Refactor_Writes w;
  const Code_Block* home = function_around(doc, line, std::numeric_limits<int64_t>::max());
  const std::vector<std::string> home_locals = own_locals(doc, home);
  for (int64_t l = 0; l < static_cast<int64_t>(doc->buffer.lines.size()); ++l) {
    const std::vector<Refactor_Lex> ts = lex_line(doc, l);
    for (size_t i = 0; i < ts.size(); ++i) {
      // function t.f() / function t:f(): the last name is a field assigned.
      if (lex_keyword(ts[i], "function") && (i == 0 || !lex_keyword(ts[i - 1], "local"))) {
        size_t j = i + 1;
        while (j + 2 < ts.size() && (lex_mark(ts[j + 1], ".") || lex_mark(ts[j + 1], ":"))) j += 2;
        const Code_Block* at = function_around(doc, l, ts[i].start);
        if (at == nullptr || j >= ts.size()) continue;  // the top level runs once, before any call
        if (j > i + 1) add_once(&w.fields, ts[j].text);
        else if (lex_is_name(ts[j]) && !(same_block(at, home) && holds(home_locals, ts[j].text))) add_once(&w.names, ts[j].text);
        continue;
      }
      if (!lex_is_variable(ts, i) || (i > 0 && (lex_keyword(ts[i - 1], "local") || lex_keyword(ts[i - 1], "function"))))
        continue;
      if (i > 0 && !(lex_mark(ts[i - 1], ",") || lex_mark(ts[i - 1], ";") || ts[i - 1].kind == TokenKind::Keyword ||
                     lex_closes(ts[i - 1]) || ts[i - 1].kind == TokenKind::Number || ts[i - 1].kind == TokenKind::String ||
                     lex_is_name(ts[i - 1]) || ts[i - 1].kind == TokenKind::Property))
        continue;  // inside an expression, not the start of a target list
      std::vector<std::string_view> names, fields;
      bool key = false;
      size_t k = i, e = i;
      for (;;) {
        bool plain = true;
        e = target_end(ts, k, &plain);
        if (plain) {
          names.push_back(ts[k].text);
        } else if (e > k && (ts[e - 1].kind == TokenKind::Property || lex_is_name(ts[e - 1])) && e >= 2 &&
                   lex_mark(ts[e - 2], ".")) {
          fields.push_back(ts[e - 1].text);
        } else if (e > k && lex_mark(ts[e - 1], "]")) {
          // t["name"] = ... names a field; t[1] = ... none; any other key may be any name.
          const size_t open = e >= 3 && lex_mark(ts[e - 3], "[") ? e - 3 : std::string::npos;
          if (open != std::string::npos && ts[e - 2].kind == TokenKind::String && ts[e - 2].text.size() >= 2)
            fields.push_back(ts[e - 2].text.substr(1, ts[e - 2].text.size() - 2));
          else if (open == std::string::npos || ts[e - 2].kind != TokenKind::Number)
            key = true;
        }
        if (e + 1 < ts.size() && lex_mark(ts[e], ",") && lex_is_variable(ts, e + 1)) {
          k = e + 1;
          continue;
        }
        break;
      }
      if (e >= ts.size() || !lex_mark(ts[e], "=") || inside_table(doc, l, ts[i].start)) continue;
      i = e;
      // The top level runs once, before any call; a function's own locals
      // only change in turn (a call into it has locals of its own).
      const Code_Block* at = function_around(doc, l, ts[i].start);
      if (at == nullptr) continue;
      for (std::string_view f : fields) add_once(&w.fields, f);
      w.any_key = w.any_key || key;
      for (std::string_view n : names)
        if (!(same_block(at, home) && holds(home_locals, n))) add_once(&w.names, n);
    }
  }
  return w;
}

// Whether ts[from..to] is a chain of a name and fields ("a", "a.b.c",
// "a.b:c") whose value no call can change: the name is not assigned in
// another function, no field of it is assigned anywhere.
bool stable_chain(const Refactor_Writes& w, const std::vector<Refactor_Lex>& ts, size_t from, size_t to) {
  if (from > to || to >= ts.size() || !lex_is_name(ts[from]) || holds(w.names, ts[from].text)) return false;
  for (size_t j = from + 1; j <= to; j += 2) {
    if (j + 1 > to || !(lex_mark(ts[j], ".") || lex_mark(ts[j], ":"))) return false;
    if (w.any_key || holds(w.fields, ts[j + 1].text)) return false;
  }
  return true;
}

// Whether the tokens before ts[k] on its line only begin a statement whose
// value ts[k] takes part in, so that a value computed just before the line
// is the same: statement keywords, plain assignment targets before the "=",
// constants, operators and open brackets, and the callee of a call still
// open at ts[k]. A name read there as a value, a finished call or bracket,
// and/or (which may skip what follows) and a body keyword are not; nor is a
// target or callee with a prefix (a.b.c = , t[k] = , obj:m( ) that a call
// could change, since the prefix is read before the value.
//
// `strict` is for a value that may run code of its own (a call, or an
// operator, index or field that a metatable may answer): nothing before it
// on the line may run code either, so that the two keep their order. Then a
// callee or target table is one name, no field; a read is of a name (no
// code runs to read a variable) or a constant; and at most one operator
// stands before it, one whose operand runs on up to the value.
bool only_lead_in_before(const Refactor_Writes& writes, const std::vector<Refactor_Lex>& ts, size_t k,
                         bool strict = false) {
  size_t eq = 0;  // the statement's "=", when it has one before ts[k]
  for (size_t j = 0, depth = 0; j < k; ++j) {
    if (lex_opens(ts[j])) ++depth;
    else if (lex_closes(ts[j]) && depth > 0) --depth;
    else if (depth == 0 && lex_mark(ts[j], "=")) {
      eq = j;
      break;
    }
  }
  if (eq > 0) {
    // Each target: a plain name, or a field of a chain no call changes
    // (the chain is read before the value, the field is only written).
    size_t from = lex_keyword(ts[0], "local") ? 1 : 0;
    for (size_t j = from; j <= eq; ++j) {
      if (j < eq && !lex_mark(ts[j], ",")) continue;
      const bool plain = j == from + 1 && lex_is_name(ts[from]);
      if (!plain && (j < from + 3 || !lex_mark(ts[j - 2], ".") || !stable_chain(writes, ts, from, j - 3) ||
                     (strict && j - 3 != from)))
        return false;
      from = j + 1;
    }
  }
  size_t op = k;  // the one operator a strict lead-in may hold before ts[k]
  for (size_t j = 0; j < k; ++j) {
    const Refactor_Lex& t = ts[j];
    if (strict && j > eq && lex_may_run(ts, j)) {
      if (op != k) return false;
      op = j;
    }
    if (t.kind == TokenKind::Keyword) {
      if (t.text == "not" || t.text == "in" || ((t.text == "return" || t.text == "local" || t.text == "if" || t.text == "for") && j == 0))
        continue;
      return false;
    }
    if (t.kind == TokenKind::Number || t.kind == TokenKind::Constant) continue;
    if (t.kind == TokenKind::String) {
      if (j > 0 && lex_ends_prefix(ts[j - 1])) return false;  // a call with a string argument
      continue;
    }
    if (lex_is_name(t) || t.kind == TokenKind::Property) {
      if (j < eq) continue;
      // The callee of an open call: a chain of fields ending in "(".
      size_t m = j;
      while (m + 2 < k && (lex_mark(ts[m + 1], ".") || lex_mark(ts[m + 1], ":"))) m += 2;
      if (m + 1 < k && lex_mark(ts[m + 1], "(") && stable_chain(writes, ts, j, m) && !(strict && m != j)) {
        j = m;
        continue;
      }
      if (strict && lex_is_variable(ts, j) && j + 1 < k && lex_mark(ts[j + 1], "=")) continue;  // a table's key
      // A variable read: no code runs, and no call made by the value changes it.
      if (strict && lex_is_variable(ts, j) && !holds(writes.names, t.text) && !(j + 1 < k && lex_opens(ts[j + 1])))
        continue;
      return false;
    }
    if (lex_closes(t) || lex_mark(t, ";") || lex_mark(t, "::")) return false;
  }
  // The operator applies to an operand that takes in the value: between
  // them stand only open brackets and the names of calls they open.
  if (op != k)
    for (size_t j = op + 1; j < k; ++j)
      if (!(lex_mark(ts[j], "(") || lex_mark(ts[j], "{") ||
            (lex_is_variable(ts, j) && j + 1 < k && lex_mark(ts[j + 1], "("))))
        return false;
  return true;
}

// The index of a statement's "=" among its tokens (outside brackets), and
// whether a call stands after it: the value of an assignment is computed,
// calls and all, before its targets' last reads (a local's register, a
// table and key) are made to store it. ts.size() when there is no "=".
size_t assignment_eq(const std::vector<Refactor_Lex>& ts, bool* calls_after) {
  size_t eq = ts.size();
  int depth = 0;
  for (size_t j = 0; j < ts.size() && eq == ts.size(); ++j) {
    if (lex_opens(ts[j])) ++depth;
    else if (lex_closes(ts[j])) --depth;
    else if (depth == 0 && lex_mark(ts[j], "=")) eq = j;
  }
  *calls_after = false;
  for (size_t j = eq + 1; j < ts.size(); ++j)
    if ((lex_mark(ts[j], "(") || lex_mark(ts[j], "{") || ts[j].kind == TokenKind::String) && lex_ends_prefix(ts[j - 1]))
      *calls_after = true;
  return eq;
}

// Names a line declares: local names (and local functions), the variables of
// a for loop, the parameters of a function.
std::vector<std::string_view> declared_names(const std::vector<Refactor_Lex>& ts) {
  std::vector<std::string_view> out;
  for (size_t i = 0; i < ts.size(); ++i) {
    const std::string_view w = ts[i].text;
    if (ts[i].kind != TokenKind::Keyword) continue;
    if (w == "local") {
      size_t j = i + 1;
      if (j < ts.size() && ts[j].text == "function") {
        if (j + 1 < ts.size()) out.push_back(ts[j + 1].text);
        continue;
      }
      while (j < ts.size() && lex_is_name(ts[j])) {
        out.push_back(ts[j].text);
        ++j;
        if (j + 2 < ts.size() && ts[j].text == "<" && ts[j + 2].text == ">") j += 3;  // <const>, <close>
        if (j < ts.size() && ts[j].text == ",") ++j;
        else break;
      }
    } else if (w == "for") {
      for (size_t j = i + 1; j < ts.size() && ts[j].text != "=" && ts[j].text != "in"; ++j)
        if (lex_is_name(ts[j])) out.push_back(ts[j].text);
    } else if (w == "function") {
      size_t j = i + 1;
      while (j < ts.size() && ts[j].text != "(") ++j;
      for (++j; j < ts.size() && ts[j].text != ")"; ++j)
        if (lex_is_name(ts[j])) out.push_back(ts[j].text);
    }
  }
  return out;
}

// Whether a position lies inside a table constructor's braces.
bool inside_table(Code_Doc* doc, int64_t line, int64_t col) {
  const Text_Pos at{line, col};
  for (const Code_BracketPair& p : code_structure(doc).pairs) {
    if (p.open.line > line) break;
    if (p.open_char == '{' && p.matched && p.open < at && at < p.close) return true;
  }
  return false;
}

// The index past the bracketed run that opens at ts[k] ("(", "[" or "{");
// the line's end when it does not close on it.
size_t past_brackets(const std::vector<Refactor_Lex>& ts, size_t k) {
  int depth = 0;
  for (; k < ts.size(); ++k) {
    const std::string_view w = ts[k].text;
    if (w == "(" || w == "[" || w == "{") ++depth;
    else if ((w == ")" || w == "]" || w == "}") && --depth == 0) return k + 1;
  }
  return ts.size();
}

// The index past the assignment target that begins with the name at ts[i]:
// the name with the fields, indexes and calls that follow it. `plain` tells
// whether the target is the name alone (a.x and a[i] assign no variable).
size_t target_end(const std::vector<Refactor_Lex>& ts, size_t i, bool* plain) {
  size_t k = i + 1;
  *plain = true;
  while (k < ts.size()) {
    const std::string_view w = ts[k].text;
    if (w == "." || w == ":") k += 2;
    else if (w == "[" || w == "(" || w == "{") k = past_brackets(ts, k);
    else if (ts[k].kind == TokenKind::String) ++k;  // f "text"
    else break;
    *plain = false;
  }
  return std::min(k, ts.size());
}

// Names a line assigns to (a = ..., a, b = ..., t.x, b = ...), table fields
// and the tables of field targets left out.
std::vector<std::string_view> assigned_names(Code_Doc* doc, int64_t line, const std::vector<Refactor_Lex>& ts) {
  std::vector<std::string_view> out;
  for (size_t i = 0; i < ts.size(); ++i) {
    if (!lex_is_variable(ts, i)) continue;
    if (i > 0 && ts[i - 1].kind == TokenKind::Keyword && (ts[i - 1].text == "local" || ts[i - 1].text == "function"))
      continue;
    std::vector<std::string_view> targets;
    for (size_t k = i;;) {
      bool plain = true;
      const size_t e = target_end(ts, k, &plain);
      if (plain) targets.push_back(ts[k].text);
      if (e + 1 < ts.size() && ts[e].text == "," && lex_is_variable(ts, e + 1)) {
        k = e + 1;
        continue;
      }
      if (e < ts.size() && ts[e].text == "=" && !inside_table(doc, line, ts[i].start))
        out.insert(out.end(), targets.begin(), targets.end());
      break;
    }
  }
  return out;
}


}  // namespace

// An operator or an index that runs a metamethod when its operand has one
// (and / or / not never do), and its binding as a binary operator (0 for
// none; unary operators bind at 11).
int metamethod_binding(const Refactor_Lex& t) {
  static constexpr std::pair<std::string_view, int> ops[] = {
      {"<", 3},  {">", 3},  {"<=", 3}, {">=", 3}, {"~=", 3}, {"==", 3}, {"|", 4},  {"~", 5},  {"&", 6},  {"<<", 7},
      {">>", 7}, {"..", 8}, {"+", 9},  {"-", 9},  {"*", 10}, {"/", 10}, {"//", 10}, {"%", 10}, {"^", 12}, {"#", 11}};
  for (const auto& [op, binding] : ops)
    if (lex_mark(t, op)) return binding;
  return 0;
}
bool is_index(const Refactor_Lex& t) { return lex_mark(t, ".") || lex_mark(t, ":") || lex_mark(t, "["); }

// Whether an operator or index that may run a metamethod, before ts[first]
// on its line and up to the statement's "=" or first keyword, is done
// before the operand that starts at ts[first] is computed: one whose own
// operand holds it (a + <operand>, #<operand>) runs after it; one that
// stands in an earlier argument, in a closed bracket or binds tighter than
// an operator between (a * b + <operand>) runs before. The callee of a call
// that holds it is read as the existing checks of calls read it.
bool metamethod_done_before(const std::vector<Refactor_Lex>& ts, size_t first) {
  constexpr int none = 100;
  int bound = none;  // the loosest binary operator met since the operand's level began
  int depth = 0;     // inside brackets closed before the operand
  for (size_t j = first; j-- > 0;) {
    const Refactor_Lex& t = ts[j];
    if (lex_closes(t)) {
      ++depth;
      continue;
    }
    if (depth > 0) {
      if (lex_opens(t)) {
        --depth;
        if (lex_mark(t, "[") && j > 0 && lex_ends_prefix(ts[j - 1])) return true;  // an index done before
        continue;
      }
      if (metamethod_binding(t) > 0 || is_index(t)) return true;
      continue;
    }
    if (lex_opens(t)) {
      // A bracket around the operand: the operand's level is now the group.
      bound = none;
      if (lex_mark(t, "(") && j > 0 && lex_ends_prefix(ts[j - 1])) {
        // The callee: a chain of names.
        while (j > 0 && (lex_is_name(ts[j - 1]) || ts[j - 1].kind == TokenKind::Property || lex_mark(ts[j - 1], ".") ||
                         lex_mark(ts[j - 1], ":")))
          --j;
      }
      continue;
    }
    if (t.kind == TokenKind::Keyword && t.text != "and" && t.text != "or" && t.text != "not") break;
    if (lex_mark(t, "=") || lex_mark(t, ";")) break;
    if (lex_mark(t, ",")) {
      bound = -1;  // an earlier expression: done before
      continue;
    }
    if (is_index(t)) return true;
    int binding = metamethod_binding(t);
    if (lex_keyword(t, "and") || lex_keyword(t, "or")) {
      bound = std::min(bound, lex_keyword(t, "and") ? 2 : 1);
      continue;
    }
    if (binding == 0) continue;
    // "-" and "~" with no operand before them are unary.
    const bool unary = lex_mark(t, "#") || ((lex_mark(t, "-") || lex_mark(t, "~")) &&
                                            (j == 0 || !(lex_ends_prefix(ts[j - 1]) || ts[j - 1].kind == TokenKind::Number ||
                                                         ts[j - 1].kind == TokenKind::String || lex_mark(ts[j - 1], "}"))));
    if (unary) binding = 11;
    const bool right = lex_mark(t, "..") || lex_mark(t, "^");
    const bool holds_operand = binding < bound || (binding == bound && right);
    if (!holds_operand) return true;
    bound = std::min(bound, binding);
  }
  return false;
}

void Code_CmdExtractLocal(EditorState* state) {
  Code_Doc* doc = Code_ActiveDoc();
  if (doc == nullptr) return;
  Buffer* b = &doc->buffer;
  const Cursor c = b->cursors.back();
  if (!c.has_selection || c.anchor_line != c.line || c.anchor_col == c.col)
    return refuse(state, "Select an expression on one line to extract it");
  const int64_t line = c.line;
  const std::string text = b->lines[static_cast<size_t>(line)];
  const int64_t s = std::min<int64_t>(std::min(c.anchor_col, c.col), len(text));
  const int64_t e = std::min<int64_t>(std::max(c.anchor_col, c.col), len(text));
  const std::string expression(Text_Trim(std::string_view(text).substr(static_cast<size_t>(s), static_cast<size_t>(e - s))));
  const std::string indent(leading_blanks(text));
  if (expression.empty()) return refuse(state, "Select an expression on one line to extract it");

  // The selection must be whole tokens (not a piece of a string or comment)
  // making one whole operand: putting it in parentheses changes nothing the
  // compiler makes of the script.
  code_update_line_states(doc);
  const std::vector<Refactor_Lex> ts = lex_line(doc, line);
  int64_t es = s;
  while (es < e && (text[static_cast<size_t>(es)] == ' ' || text[static_cast<size_t>(es)] == '\t')) ++es;
  const int64_t ee = es + len(expression);
  size_t first = ts.size(), last = ts.size();
  for (size_t i = 0; i < ts.size(); ++i) {
    if (ts[i].start == es) first = i;
    if (ts[i].end() == ee) last = i;
  }
  const char* const not_operand = "Select a whole operand to extract it (not part of a longer expression, a string or a comment)";
  if (first == ts.size() || last == ts.size() || last < first) return refuse(state, not_operand);
  const std::string whole = buffer_to_string(b);
  if (!Script_Parses(whole)) return refuse(state, "Extract Local needs a script that parses");
  {
    Buffer wrapped;
    wrapped.lines = b->lines;
    std::string& w = wrapped.lines[static_cast<size_t>(line)];
    w.insert(static_cast<size_t>(ee), ")");
    w.insert(static_cast<size_t>(es), "(");
    if (!Script_SameCode(whole, buffer_to_string(&wrapped))) return refuse(state, not_operand);
  }
  if (code_line_starts_in_long(doc, line)) return refuse(state, not_operand);

  // The value is computed once, just before the line: it must have been
  // computed exactly once, first, in the statement that begins the line
  // (not in one that goes on from the line above).
  if (const Refactor_Lex& f = ts.front();
      (f.kind == TokenKind::Operator && f.text != "::") || f.kind == TokenKind::String || lex_keyword(f, "and") ||
      lex_keyword(f, "or") || lex_mark(f, "(") || lex_mark(f, "[") || lex_mark(f, "{") || lex_mark(f, ".") ||
      lex_mark(f, ":") || lex_mark(f, ",") || lex_closes(f))
    return refuse(state, "Cannot extract from a line that goes on with a statement begun above it");
  for (size_t j = 0; j < first; ++j) {
    const Refactor_Lex& t = ts[j];
    if (lex_keyword(t, "while") || lex_keyword(t, "until"))
      return refuse(state, "Cannot extract from a loop condition: it is computed again on every pass");
    if (lex_keyword(t, "elseif"))
      return refuse(state, "Cannot extract from an elseif condition: it is computed only when the branches above fail");
    if (lex_keyword(t, "do") || lex_keyword(t, "then") || lex_keyword(t, "else") || lex_keyword(t, "repeat") ||
        lex_keyword(t, "function") || lex_keyword(t, "end") || lex_mark(t, ";"))
      return refuse(state, "Cannot extract from a body or a second statement written on the same line");
    if (lex_mark(t, "::"))
      return refuse(state, "Cannot extract after a label: a goto that comes back to it would not compute the value again");
  }
  // Not the right operand of and / or, at any level of brackets around it.
  {
    int depth = 0;
    bool separated = false;
    for (size_t j = first; j-- > 0;) {
      const Refactor_Lex& t = ts[j];
      if (lex_closes(t)) {
        ++depth;
      } else if (lex_opens(t)) {
        if (depth == 0) separated = false;
        else --depth;
      } else if (depth == 0 && (lex_mark(t, ",") || lex_mark(t, "="))) {
        separated = true;
      } else if (depth == 0 && !separated && (lex_keyword(t, "and") || lex_keyword(t, "or"))) {
        return refuse(state, "Cannot extract the right side of and / or: it is computed only when the left side allows");
      }
    }
  }
  // Moved before the line, it must not pass a call, nor (holding a call
  // itself) a value read before it.
  bool calls = false;
  for (size_t j = first + 1; j <= last; ++j)
    if ((lex_mark(ts[j], "(") || lex_mark(ts[j], "{") || ts[j].kind == TokenKind::String) && lex_ends_prefix(ts[j - 1]))
      calls = true;
  const auto call_finished_before = [&] {
    for (size_t j = 1; j < first; ++j) {
      if (!lex_ends_prefix(ts[j - 1])) continue;
      if (ts[j].kind == TokenKind::String) return true;
      if (lex_mark(ts[j], "(") || lex_mark(ts[j], "{")) {
        const size_t close = lex_partner(ts, j);
        if (close != std::string::npos && close < first) return true;
      }
    }
    return false;
  };
  if (calls ? !only_lead_in_before(writes_seen_by_calls(doc, line), ts, first) : call_finished_before())
    return refuse(state, "Cannot extract: it would be computed before something on its line that runs first now");
  // An operator or index in it may run a metamethod, like a call: it must
  // not pass one that runs before it now.
  bool may_run = calls;
  for (size_t j = first; j <= last; ++j) may_run = may_run || metamethod_binding(ts[j]) > 0 || is_index(ts[j]);
  if (may_run && metamethod_done_before(ts, first))
    return refuse(state, "Cannot extract: it would be computed before something on its line that runs first now");
  // A target of an assignment is read when the value is stored, after the
  // calls on the right.
  if (bool calls_after = false; first < assignment_eq(ts, &calls_after) && calls_after && !lex_keyword(ts[0], "local"))
    return refuse(state, "Cannot extract from an assignment's target: it is read after the call on the right, when the value is stored");

  // A name no line uses yet, so that it shadows nothing.
  const std::string name = code_fresh_name(doc, "value");

  // The name keeps apart what stood on either side of the selection.
  const bool pad_before = s > 0 && refactor_ident_byte(static_cast<unsigned char>(text[static_cast<size_t>(s - 1)]));
  const bool pad_after = e < len(text) && refactor_ident_byte(static_cast<unsigned char>(text[static_cast<size_t>(e)]));
  const std::string written = (pad_before ? " " : "") + name + (pad_after ? " " : "");
  const auto edits = [&](Buffer* buf, int64_t group) {
    replace_cols(buf, line, s, e, written, group);
    buffer_insert_text(buf, line, 0, indent + "local " + name + " = " + expression + "\n", group);
  };
  if (!code_edit_keeping_lua_valid(state, doc, edits)) return;
  const int64_t at = len(indent) + 6, name_at = s + (pad_before ? 1 : 0);
  b->cursors = {selection(line, at, at + len(name)), selection(line + 1, name_at, name_at + len(name))};
  after_edit(doc);
}

void Code_CmdExtractMethod(EditorState* state) {
  Code_Doc* doc = Code_ActiveDoc();
  if (doc == nullptr) return;
  Buffer* b = &doc->buffer;
  const Selection_Range range = selection_range(b->cursors.back());
  if (!range.ok || range.start == range.end) return refuse(state, "Select the lines to extract into a method");
  const int64_t first = range.start.line;
  int64_t last = range.end.line;
  if (first != last && range.end.col == 0) --last;

  const std::vector<Code_Block> around = code_blocks_around(doc, first, true);
  const Code_Block* function = nullptr;
  for (const Code_Block& block : around)
    if (block.kind == Code_BlockKind::Function) function = &block;
  // The selection must lie inside the function's body: taking its header or
  // its "end" (or the new method) into the replaced lines breaks it.
  if (function == nullptr || first <= function->start_line || last >= function->end_line)
    return refuse(state, "Extract Method works on lines inside a function");
  const int64_t function_start = function->start_line, function_end = function->end_line;
  const int64_t outer_start = around.front().start_line;
  if (code_lines_cut_block(doc, first, last))
    return refuse(state, "Select whole statements to extract them: the selection cuts a block");
  code_update_line_states(doc);
  // Lines inside a long string or comment are text, not statements.
  if (code_line_starts_in_long(doc, first) || code_line_starts_in_long(doc, last + 1))
    return refuse(state, "Extract Method cannot cut a long string or comment ([[ ... ]])");
  // The lines come after the function's parameter list, even one written
  // over several lines.
  {
    const std::vector<Refactor_Lex> head = lex_lines(doc, function->start_line, first);
    size_t k = 0;
    while (k < head.size() && !(head[k].line == function->start_line && head[k].start >= function->start_col &&
                                lex_keyword(head[k], "function")))
      ++k;
    while (k < head.size() && !lex_mark(head[k], "(")) ++k;
    const size_t close = k < head.size() ? lex_partner(head, k) : std::string::npos;
    if (close == std::string::npos || head[close].line >= first)
      return refuse(state, "Extract Method works on lines inside a function");
  }

  // What the lines do: a return or goto would leave another function, a
  // break another loop; locals they declare may be read after them, and
  // variables of the function they read before declaring them or assign
  // must be handed over.
  std::vector<std::string> outer_reads, assigned, declared_here;
  // The indentation of the lines' statements: that of the first line that
  // is not blank.
  int64_t lead = first;
  while (lead < last && is_blank(b->lines[static_cast<size_t>(lead)])) ++lead;
  const std::string indent(leading_blanks(b->lines[static_cast<size_t>(lead)]));
  for (int64_t l = first; l <= last; ++l) {
    const std::vector<Refactor_Lex> ts = lex_line(doc, l);
    // Whether a token lies in a block of one of the kinds that the selection
    // holds whole (a return of a function written in it, a break of its loop).
    const auto held = [&](const Refactor_Lex& t, std::initializer_list<Code_BlockKind> kinds) {
      for (const Code_Block& block : code_structure(doc).blocks) {
        if (block.start_line > l) break;
        if (std::find(kinds.begin(), kinds.end(), block.kind) == kinds.end()) continue;
        if (block.start_line >= first && block.end_line <= last && block.end_line >= l &&
            (block.start_line < l || block.start_col < t.start))
          return true;
      }
      return false;
    };
    // The names this line declares, where they stand (they are not reads).
    std::vector<bool> declares(ts.size(), false);
    for (size_t i = 0; i < ts.size(); ++i) {
      if (lex_keyword(ts[i], "local")) {
        size_t j = i + 1;
        if (j < ts.size() && lex_keyword(ts[j], "function")) ++j;
        while (j < ts.size() && lex_is_name(ts[j])) {
          declares[j++] = true;
          if (j + 2 < ts.size() && lex_mark(ts[j], "<") && lex_mark(ts[j + 2], ">")) {
            if (ts[j + 1].text == "close")
              return refuse(state, "Extract Method cannot move a <close> local: it would be closed when the new function returns");
            j += 3;
          }
          if (j < ts.size() && lex_mark(ts[j], ",")) ++j;
          else break;
        }
      } else if (lex_keyword(ts[i], "for")) {
        for (size_t j = i + 1; j < ts.size() && !lex_mark(ts[j], "=") && !lex_keyword(ts[j], "in"); ++j)
          if (lex_is_name(ts[j])) declares[j] = true;
      } else if (lex_keyword(ts[i], "function")) {
        size_t j = i + 1;
        while (j < ts.size() && !lex_mark(ts[j], "(")) ++j;
        for (++j; j < ts.size() && !lex_mark(ts[j], ")"); ++j)
          if (lex_is_name(ts[j])) declares[j] = true;
      }
    }
    for (size_t i = 0; i < ts.size(); ++i) {
      const bool keyword = ts[i].kind == TokenKind::Keyword;
      const bool jump =
          (keyword && ts[i].text == "goto") ||
          (keyword && ts[i].text == "return" && !held(ts[i], {Code_BlockKind::Function})) ||
          (keyword && ts[i].text == "break" &&
           !held(ts[i], {Code_BlockKind::For, Code_BlockKind::While, Code_BlockKind::Repeat}));
      if (jump || ts[i].text == "...")
        return refuse(state, "Extract Method cannot move a return, break, goto or ... into a new function");
      if (lex_is_variable(ts, i) && !declares[i] && !holds(declared_here, ts[i].text)) add_once(&outer_reads, ts[i].text);
    }
    for (std::string_view name : assigned_names(doc, l, ts)) add_once(&assigned, name);
    // The names of the local statement itself: the parameters of a function
    // written in its value are that function's own.
    if (leading_blanks(b->lines[static_cast<size_t>(l)]) == indent)
      for (size_t i = 0; i < ts.size(); ++i)
        if (ts[i].kind == TokenKind::Keyword && ts[i].text == "local") {
          size_t stop = i + 1;
          while (stop < ts.size() && !lex_mark(ts[stop], "=") && !lex_mark(ts[stop], "(")) ++stop;
          for (std::string_view name : declared_names(std::vector<Refactor_Lex>(ts.begin() + static_cast<std::ptrdiff_t>(i),
                                                                                ts.begin() + static_cast<std::ptrdiff_t>(stop))))
            add_once(&declared_here, name);
        }
  }
  // Names declared before the lines, parameters of headers on several lines too.
  const std::vector<Refactor_Lex> before = lex_lines(doc, outer_start, first - 1);
  const std::vector<std::string_view> known_before = declared_names(before);
  std::vector<std::string_view> read_after;
  for (int64_t l = last + 1; l <= function_end; ++l) {
    const std::vector<Refactor_Lex> ts = lex_line(doc, l);
    for (size_t i = 0; i < ts.size(); ++i)
      if (lex_is_variable(ts, i)) read_after.push_back(ts[i].text);
  }

  // A method of the class when the function is one ("function C:name("),
  // else a local function written above the statement that holds it.
  const std::string_view header_text = Text_Trim(b->lines[static_cast<size_t>(function_start)]);
  std::string klass;
  if (header_text.starts_with("function ")) {
    const std::string_view rest = header_text.substr(9);
    const size_t colon = rest.find(':'), paren = rest.find('(');
    if (colon != std::string_view::npos && paren != std::string_view::npos && colon < paren)
      klass = std::string(Text_Trim(rest.substr(0, colon)));
  }
  const bool method = !klass.empty();
  // Inside a function written in a method (a closure, a local function),
  // self is the method's: it is handed over like any other variable.
  bool self_around = false;
  for (const Code_Block& block : around) {
    if (block.kind != Code_BlockKind::Function) continue;
    const std::vector<Refactor_Lex> head = lex_line(doc, block.start_line);
    size_t k = 0;
    while (k < head.size() && head[k].start < block.start_col) ++k;
    if (k >= head.size() || !lex_keyword(head[k], "function")) continue;
    for (++k; k + 1 < head.size() && lex_is_name(head[k]) && (lex_mark(head[k + 1], ".") || lex_mark(head[k + 1], ":"));
         k += 2)
      if (lex_mark(head[k + 1], ":")) self_around = true;
  }
  std::vector<std::string> params, returns, new_locals;
  for (const std::string& name : outer_reads) {
    if (method && name == "self") continue;
    if (holds(known_before, name) || (name == "self" && self_around)) params.push_back(name);
  }
  for (const std::string& name : params)
    if (std::find(assigned.begin(), assigned.end(), name) != assigned.end()) returns.push_back(name);
  for (const std::string& name : declared_here)
    if (holds(read_after, name)) new_locals.push_back(name);
  // The call declares the new locals before it when it also assigns
  // variables of the caller: one of them that the lines hand over as well
  // would then be read as the new, empty local.
  if (!returns.empty())  // the variables of the caller assigned so far
    for (const std::string& n : new_locals)
      if (holds(params, n))
        return Editor_Log(state, Editor_LogLevel::Info,
                          "Extract Method cannot declare %s again before the call: the lines read the %s declared earlier",
                          n.c_str(), n.c_str());
  returns.insert(returns.end(), new_locals.begin(), new_locals.end());

  // A variable handed over is a copy: a function written in the caller (or
  // in the lines) that keeps it as an upvalue would no longer share it with
  // the lines once either side assigns it.
  const int64_t outer_end = around.front().end_line;
  std::vector<std::string_view> assigned_in_caller;
  for (int64_t l = outer_start; l <= outer_end; ++l)
    for (std::string_view n : assigned_names(doc, l, lex_line(doc, l))) assigned_in_caller.push_back(n);
  const auto in_nested_function = [&](int64_t l, int64_t col) {
    for (const Code_Block& block : code_structure(doc).blocks) {
      if (block.start_line > l) break;
      if (block.kind != Code_BlockKind::Function || (block.start_line < first && block.end_line > last)) continue;
      if (l <= block.end_line && (block.start_line < l || block.start_col < col)) return true;
    }
    return false;
  };
  for (int64_t l = outer_start; l <= outer_end; ++l) {
    const std::vector<Refactor_Lex> ts = lex_line(doc, l);
    for (size_t i = 0; i < ts.size(); ++i) {
      if (!lex_is_variable(ts, i) || !holds(assigned_in_caller, ts[i].text)) continue;
      if (!holds(params, ts[i].text) && !holds(returns, ts[i].text)) continue;
      if (in_nested_function(l, ts[i].start))
        return Editor_Log(state, Editor_LogLevel::Info,
                          "Extract Method cannot hand over %.*s: a function written in the caller keeps it",
                          static_cast<int>(ts[i].text.size()), ts[i].text.data());
    }
  }

  const std::string unit = unit_of(doc);
  // A name no line uses yet, so that it replaces no method and shadows nothing.
  const std::string name = code_fresh_name(doc, "new_method");
  const std::string signature = name + "(" + joined(params) + ")";
  const std::string header = method ? "function " + klass + ":" + signature : "local function " + signature;
  std::string body;
  for (int64_t l = first; l <= last; ++l) {
    std::string_view text = b->lines[static_cast<size_t>(l)];
    // A line that goes on with a long string or comment is its text: kept as it is.
    if (!code_line_starts_in_long(doc, l)) {
      const bool blank = is_blank(text);
      if (text.starts_with(indent)) text.remove_prefix(indent.size());
      if (!blank) body += unit;
    }
    body += text;
    body += "\n";
  }
  if (!returns.empty()) body += unit + "return " + joined(returns) + "\n";

  const std::string call_expr = (method ? "self:" : "") + name + "(" + joined(params) + ")";
  std::string call;
  int64_t call_line = first;
  if (returns.empty()) {
    call = indent + call_expr;
  } else if (new_locals.size() == returns.size()) {
    call = indent + "local " + joined(returns) + " = " + call_expr;
  } else {
    if (!new_locals.empty()) {
      call = indent + "local " + joined(new_locals) + "\n";
      call_line += 1;
    }
    call += indent + joined(returns) + " = " + call_expr;
  }
  const std::string_view call_row_text =
      call.find('\n') == std::string::npos ? std::string_view(call) : std::string_view(call).substr(call.find('\n') + 1);
  const int64_t call_at = static_cast<int64_t>(call_row_text.rfind(call_expr)) + (method ? 5 : 0);
  const int64_t call_lines = call_line - first + 1;

  const auto edits = [&](Buffer* buf, int64_t group) {
    if (method) {
      const std::string text = "\n\n" + header + "\n" + body + "end";
      buffer_insert_text(buf, function_end, len(buf->lines[static_cast<size_t>(function_end)]), text, group);
    }
    buffer_delete_range(buf, {first, 0}, {last, len(buf->lines[static_cast<size_t>(last)])}, group);
    buffer_insert_text(buf, first, 0, call, group);
    if (!method) buffer_insert_text(buf, outer_start, 0, header + "\n" + body + "end\n\n", group);
  };
  if (!code_edit_keeping_lua_valid(state, doc, edits)) return;

  const int64_t header_at = static_cast<int64_t>(header.rfind(name + "("));
  const int64_t method_lines = 3 + (last - first + 1) + (returns.empty() ? 0 : 1);  // header, body, return, end, blank
  const int64_t header_line = method ? function_end + 2 - (last - first + 1) + call_lines : outer_start;
  const int64_t call_row = method ? call_line : call_line + method_lines;
  b->cursors = {selection(call_row, call_at, call_at + len(name)),
                selection(header_line, header_at, header_at + len(name))};
  after_edit(doc);
}

void Code_CmdInlineVariable(EditorState* state) {
  Code_Doc* doc = Code_ActiveDoc();
  if (doc == nullptr) return;
  Buffer* b = &doc->buffer;
  const int64_t decl = b->cursors.back().line;
  const std::string decl_text = b->lines[static_cast<size_t>(decl)];
  const std::string_view t = Text_Trim(decl_text);
  const char* const caret_refusal = "Put the caret on a `local name = value` line to inline it";
  const char* const single = "Inline works on a single local";
  if (!t.starts_with("local ") || t.find('=') == std::string_view::npos) return refuse(state, caret_refusal);
  code_update_line_states(doc);

  // local name [<attribute>] = value
  const std::vector<Refactor_Lex> ts = lex_line(doc, decl);
  if (ts.empty() || !lex_keyword(ts[0], "local")) return refuse(state, caret_refusal);
  if (ts.size() < 2 || !lex_is_name(ts[1])) return refuse(state, single);
  const std::string name(ts[1].text);
  size_t i = 2;
  if (i + 2 < ts.size() && lex_mark(ts[i], "<") && lex_mark(ts[i + 2], ">")) {
    if (ts[i + 1].text == "close")
      return Editor_Log(state, Editor_LogLevel::Info, "Cannot inline %s: a <close> local is closed at the end of its block",
                        name.c_str());
    i += 3;
  }
  if (i < ts.size() && lex_mark(ts[i], ",")) return refuse(state, single);
  if (i >= ts.size() || !lex_mark(ts[i], "=")) return refuse(state, caret_refusal);
  const size_t v0 = i + 1;
  size_t v1 = ts.size();
  if (v1 > v0 && lex_mark(ts[v1 - 1], ";")) --v1;
  if (v1 <= v0) return refuse(state, single);
  const auto cannot = [&](const char* why) {
    Editor_Log(state, Editor_LogLevel::Info, "Cannot inline %s: %s", name.c_str(), why);
  };
  {
    int depth = 0;
    for (size_t k = v0; k < v1; ++k) {
      const Refactor_Lex& tok = ts[k];
      if (lex_opens(tok) || lex_keyword(tok, "function") || lex_keyword(tok, "if") || lex_keyword(tok, "do") ||
          lex_keyword(tok, "repeat"))
        ++depth;
      else if (lex_closes(tok) || lex_keyword(tok, "end") || lex_keyword(tok, "until"))
        --depth;
      else if (depth == 0 && lex_mark(tok, ",")) return refuse(state, single);
      else if (depth == 0 && lex_mark(tok, ";")) return cannot("its line holds another statement");
      if (depth < 0) return cannot("its line holds another statement");
    }
    if (depth != 0 || !Script_Parses(decl_text)) return cannot("its value goes on past its line");
  }
  // The next line must begin a statement of its own, not go on with the value.
  for (int64_t l = decl + 1; l < static_cast<int64_t>(b->lines.size()); ++l) {
    const std::vector<Refactor_Lex> next = lex_line(doc, l);
    if (next.empty()) continue;
    const Refactor_Lex& f = next[0];
    if ((f.kind == TokenKind::Operator && f.text != "::") || f.kind == TokenKind::String ||
        lex_keyword(f, "and") || lex_keyword(f, "or") || lex_mark(f, "(") || lex_mark(f, "[") || lex_mark(f, "{") ||
        lex_mark(f, ".") || lex_mark(f, ":"))
      return cannot("its value goes on past its line");
    break;
  }
  const std::string value = decl_text.substr(static_cast<size_t>(ts[v0].start),
                                             static_cast<size_t>(ts[v1 - 1].end() - ts[v0].start));

  // What kind of value: a constant can go anywhere; one that calls, builds a
  // table or a function, or takes varargs runs once, so it may only move to
  // a single use right after; one that reads variables must read the same
  // ones at every use.
  const size_t count = v1 - v0;
  const TokenKind k0 = ts[v0].kind;
  const bool constant =
      (count == 1 && (k0 == TokenKind::Number || k0 == TokenKind::String || k0 == TokenKind::Constant)) ||
      (count == 2 && lex_mark(ts[v0], "-") && ts[v0 + 1].kind == TokenKind::Number);
  // Arithmetic on number literals alone runs no metamethod and raises no
  // error (// and % by zero do, and bitwise operators on fractions).
  bool runs = false, reaches = false, chain = lex_is_name(ts[v0]), may_run = false, numeric = true;
  std::vector<std::string> value_names;
  for (size_t k = v0; k < v1; ++k) {
    const Refactor_Lex& tok = ts[k];
    if (lex_keyword(tok, "function") || lex_mark(tok, "...") || lex_mark(tok, "{")) runs = true;
    if (k > v0 && (lex_mark(tok, "(") || tok.kind == TokenKind::String) && lex_ends_prefix(ts[k - 1])) runs = true;
    if (lex_mark(tok, ".") || lex_mark(tok, ":") || lex_mark(tok, "[") || lex_mark(tok, "#")) reaches = true;
    if (lex_may_run(ts, k)) may_run = true;
    static constexpr std::string_view arithmetic[] = {"+", "-", "*", "/", "^", "==", "~=", "<", "<=", ">", ">="};
    if (tok.kind != TokenKind::Number && !lex_mark(tok, "(") && !lex_mark(tok, ")") &&
        !(tok.kind == TokenKind::Operator &&
          std::find(std::begin(arithmetic), std::end(arithmetic), tok.text) != std::end(arithmetic)))
      numeric = false;
    const bool link = (k - v0) % 2 == 0 ? (k == v0 ? lex_is_name(tok) : tok.kind == TokenKind::Property)
                                        : lex_mark(tok, ".");
    if (!link || (k + 1 == v1 && (k - v0) % 2 == 1)) chain = false;
    if (lex_is_variable(ts, k)) add_once(&value_names, tok.text);
  }

  // The scope: the lines after the declaration up to the end of its block
  // (an "end", "until", "else" or "elseif" of the block that holds it). On
  // the way: the uses, and what ran before each.
  struct Use {
    int64_t line, start, end;
    size_t index;         // among its line's tokens
    bool loop, closure;   // inside a loop or a function written after the declaration
    int calls, effects, field_writes;  // finished calls, operators/indexes/fields, field assignments before it
    bool suffix;          // followed by ".", ":", "[", a call or ".."
    bool after_prefix;    // right after what "(" would call (a name, ")", a string...)
  };
  std::vector<Use> uses;
  struct Write {
    int64_t line;
    std::string name;
  };
  std::vector<Write> writes;
  struct Bracket {
    bool call;
  };
  std::vector<char> blocks;  // f function, l loop body, w while condition, h for header, b other
  std::vector<Bracket> brackets;
  // Calls include the operators, indexes and fields a metatable may answer
  // with code (which may change what the value reads), save one that applies
  // to the use itself (-v, 1 + v, t[v]).
  int calls = 0, field_writes = 0, effects = 0;
  int64_t effect_line = -1;
  size_t effect_at = 0;
  bool function_header = false, stop = false;
  Refactor_Lex prev{};
  for (int64_t l = decl - 1; l >= 0; --l) {
    const std::vector<Refactor_Lex> above = lex_line(doc, l);
    if (above.empty()) continue;
    prev = above.back();
    break;
  }
  for (int64_t l = decl + 1; l < static_cast<int64_t>(b->lines.size()) && !stop; ++l) {
    const std::vector<Refactor_Lex> ls = lex_line(doc, l);
    std::vector<std::string_view> written = declared_names(ls);
    for (std::string_view n : assigned_names(doc, l, ls)) written.push_back(n);
    for (std::string_view n : written)
      if (n == name || holds(value_names, n)) writes.push_back({l, std::string(n)});
    bool until_here = false, until_loop = false;
    bool calls_after = false;
    const size_t eq = assignment_eq(ls, &calls_after);
    bool effects_after = false;  // on the right of the line's "="
    for (size_t j = eq + 1; j < ls.size(); ++j) effects_after = effects_after || lex_may_run(ls, j);
    for (size_t k = 0; k < ls.size() && !stop; prev = ls[k], ++k) {
      const Refactor_Lex& tok = ls[k];
      if (lex_may_run(ls, k)) ++effects, effect_line = l, effect_at = k;
      if (tok.kind == TokenKind::Keyword) {
        const std::string_view w = tok.text;
        if (w == "function") {
          blocks.push_back('f');
          function_header = true;
        } else if (w == "if") {
          blocks.push_back('b');
        } else if (w == "while") {
          blocks.push_back('w');
        } else if (w == "for") {
          blocks.push_back('h');
        } else if (w == "repeat") {
          blocks.push_back('l');
        } else if (w == "do") {
          if (!blocks.empty() && (blocks.back() == 'h' || blocks.back() == 'w')) blocks.back() = 'l';
          else blocks.push_back('b');
        } else if (w == "end") {
          if (blocks.empty()) stop = true;
          else blocks.pop_back();
        } else if (w == "until") {
          if (blocks.empty()) until_here = true;
          else blocks.pop_back(), until_loop = true;
        } else if ((w == "else" || w == "elseif") && blocks.empty()) {
          stop = true;
        }
        continue;
      }
      if (lex_mark(tok, "(") || lex_mark(tok, "{") || lex_mark(tok, "[")) {
        const bool call = !lex_mark(tok, "[") && !(lex_mark(tok, "(") && function_header) && lex_ends_prefix(prev);
        if (lex_mark(tok, "(")) function_header = false;
        brackets.push_back({call});
        continue;
      }
      if (lex_closes(tok)) {
        if (!brackets.empty()) {
          if (brackets.back().call) ++calls;
          brackets.pop_back();
        }
        continue;
      }
      if (tok.kind == TokenKind::String && lex_ends_prefix(prev)) {
        ++calls;
        continue;
      }
      if (lex_mark(tok, "=") && brackets.empty()) {
        for (size_t j = 0; j < k; ++j)
          if (lex_mark(ls[j], ".") || lex_mark(ls[j], "[") || lex_mark(ls[j], ":")) {
            ++field_writes;
            break;
          }
        continue;
      }
      if (!lex_is_name(tok) || tok.text != name || !lex_is_variable(ls, k)) continue;
      if (k > 0 && (lex_keyword(ls[k - 1], "goto") || lex_mark(ls[k - 1], "::"))) continue;
      const Refactor_Lex* next = k + 1 < ls.size() ? &ls[k + 1] : nullptr;
      if (next != nullptr && lex_mark(*next, "=")) continue;  // assigned (a write) or a table's key
      bool loop = until_loop, closure = false;
      for (char kind : blocks) {
        loop = loop || kind == 'l' || kind == 'w';
        closure = closure || kind == 'f';
      }
      const bool suffix = next != nullptr && (lex_mark(*next, ".") || lex_mark(*next, ":") || lex_opens(*next) ||
                                              lex_mark(*next, "..") || next->kind == TokenKind::String);
      const bool after_prefix = lex_ends_prefix(prev) || prev.kind == TokenKind::String || lex_mark(prev, "}");
      // In an assignment's target, the calls on the right run before it is read.
      const int calls_before = calls + (k < eq && calls_after ? 1 : 0);
      const int effects_before =
          effects - (effect_line == l && effect_at + 1 == k ? 1 : 0) + (k < eq && effects_after ? 1 : 0);
      uses.push_back(
          {l, tok.start, tok.end(), k, loop, closure, calls_before, effects_before, field_writes, suffix, after_prefix});
    }
    if (until_here) stop = true;
  }

  // A goto that jumps back to a label written after the declaration makes a
  // loop of the lines between: a use there runs on every pass.
  {
    const int64_t scope_end = code_scope_end(doc, decl);
    std::vector<std::pair<std::string_view, int64_t>> labels;
    std::vector<std::pair<int64_t, int64_t>> loops;  // first and last line
    for (int64_t l = decl + 1; l <= scope_end; ++l) {
      const std::vector<Refactor_Lex> ls = lex_line(doc, l);  // views into the document's lines
      for (size_t k = 0; k + 1 < ls.size(); ++k) {
        if (lex_mark(ls[k], "::") && lex_is_name(ls[k + 1])) labels.emplace_back(ls[k + 1].text, l);
        if (lex_keyword(ls[k], "goto"))
          for (const auto& [label, at] : labels)
            if (label == ls[k + 1].text) loops.emplace_back(at, l);
      }
    }
    for (Use& u : uses)
      for (const auto& [first, last] : loops)
        if (first <= u.line && u.line <= last) u.loop = true;
  }

  // Once the name is assigned or declared again, the declaration cannot go;
  // once something the value reads changes, a later use would see another value.
  for (const Write& w : writes) {
    if (w.name == name)
      return Editor_Log(state, Editor_LogLevel::Info, "Cannot inline %s: it is assigned or declared again on line %d",
                        name.c_str(), static_cast<int>(w.line + 1));
    if (!uses.empty() && uses.back().line >= w.line)
      return Editor_Log(state, Editor_LogLevel::Info, "Cannot inline %s: %s changes on line %d before a use",
                        name.c_str(), w.name.c_str(), static_cast<int>(w.line + 1));
  }
  if (!constant)
    for (const Use& u : uses) {
      if (u.closure) return cannot("a function written below reads it later, when its value may differ");
      if (u.loop) return cannot("a use inside a loop would compute its value on every pass");
    }
  if (runs) {
    if (uses.empty()) return cannot("its value calls, builds a table or a function, or reads ..., and no use would keep that");
    if (uses.size() > 1) return cannot("its value calls, builds a table or a function, or reads ..., and it has more than one use");
    const Use& u = uses.front();
    for (int64_t l = decl + 1; l < u.line; ++l)
      if (!lex_line(doc, l).empty()) return cannot("its value calls or builds something, and other code runs before its use");
    if (!only_lead_in_before(writes_seen_by_calls(doc, u.line), lex_line(doc, u.line), u.index, true))
      return cannot("its value calls or builds something, and other code runs before its use");
  } else if (may_run && !numeric) {
    // An operator, index or field may run a metamethod: like a call, the
    // value runs once, in its place among what else runs.
    const char* const what = "its value has an operator, an index or a field, which a metatable may answer with code";
    const auto why = [&](const char* tail) {
      Editor_Log(state, Editor_LogLevel::Info, "Cannot inline %s: %s, %s", name.c_str(), what, tail);
    };
    if (uses.empty()) return why("and no use would keep that");
    if (uses.size() > 1) return why("and it has more than one use");
    const Use& u = uses.front();
    for (int64_t l = decl + 1; l < u.line; ++l)
      if (!lex_line(doc, l).empty()) return why("and other code runs before its use");
    if (u.loop || u.closure || !only_lead_in_before(writes_seen_by_calls(doc, u.line), lex_line(doc, u.line), u.index, true))
      return why("and other code runs before its use");
  }
  if (!runs && !constant) {
    // Locals of this function that no other function assigns cannot be
    // changed by a call; globals, upvalues and fields can.
    bool call_proof = !reaches;
    const std::vector<Code_Block> around = code_blocks_around(doc, decl, false);
    int64_t function_start = 0;
    for (const Code_Block& block : around)
      if (block.kind == Code_BlockKind::Function) function_start = block.start_line;
    if (call_proof) {
      std::vector<std::string_view> locals;
      for (int64_t l = function_start; l < decl; ++l) {
        bool visible = true;
        for (const Code_Block& block : code_blocks_around(doc, l, false))
          if (block.start_line >= function_start && block.end_line < decl) visible = false;
        if (!visible) continue;
        const std::vector<Refactor_Lex> ls = lex_line(doc, l);
        for (size_t k = 0; k < ls.size(); ++k) {
          if (!lex_keyword(ls[k], "local")) continue;
          if (k + 2 < ls.size() && lex_keyword(ls[k + 1], "function")) {
            locals.push_back(ls[k + 2].text);
            continue;
          }
          for (size_t j = k + 1; j < ls.size() && lex_is_name(ls[j]);) {
            locals.push_back(ls[j].text);
            ++j;
            if (j + 2 < ls.size() && lex_mark(ls[j], "<") && lex_mark(ls[j + 2], ">")) j += 3;
            if (j < ls.size() && lex_mark(ls[j], ",")) ++j;
            else break;
          }
        }
      }
      if (!around.empty() && around.back().kind == Code_BlockKind::Function) {
        // The enclosing function's parameters, its header maybe on several lines.
        const std::vector<Refactor_Lex> header = lex_lines(doc, function_start, decl - 1);
        for (std::string_view n : declared_names(header)) locals.push_back(n);
      }
      for (const std::string& n : value_names)
        if (!holds(locals, n)) call_proof = false;
      // Assigned inside another function (one that a call may run)?
      const int64_t scope_last = uses.empty() ? decl : uses.back().line;
      for (int64_t l = function_start; l <= scope_last && call_proof; ++l) {
        const std::vector<Refactor_Lex> ls = lex_line(doc, l);
        bool nested = std::any_of(ls.begin(), ls.end(), [](const Refactor_Lex& x) { return lex_keyword(x, "function"); });
        for (const Code_Block& block : code_blocks_around(doc, l, false))
          if (block.kind == Code_BlockKind::Function && block.start_line > function_start) nested = true;
        if (!nested) continue;
        for (std::string_view n : assigned_names(doc, l, ls))
          if (holds(value_names, n)) call_proof = false;
      }
    }
    for (const Use& u : uses) {
      if (!call_proof && u.calls > 0) return cannot("a call before a use may change what its value reads");
      if (!call_proof && u.effects > 0)
        return cannot("an operator, index or field before a use may run code (a metamethod) that changes what its value reads");
      if (reaches && u.field_writes > 0) return cannot("a field is assigned before a use, which may change its value");
    }
  }

  const auto replacement_at = [&](const Use& u) {
    const bool bare = chain || (constant && count == 1 && !u.suffix);
    return bare ? value : "(" + value + ")";
  };
  // "(" right after a name, ")" or a string would call what stands before it,
  // on the line above as well.
  for (const Use& u : uses)
    if (u.after_prefix && replacement_at(u).starts_with("("))
      return Editor_Log(state, Editor_LogLevel::Info,
                        "Cannot inline %s: the value in parentheses on line %d would call what stands before it",
                        name.c_str(), static_cast<int>(u.line + 1));
  const auto edits = [&](Buffer* buf, int64_t group) {
    for (auto it = uses.rbegin(); it != uses.rend(); ++it)
      replace_cols(buf, it->line, it->start, it->end, replacement_at(*it), group);
    if (decl + 1 < static_cast<int64_t>(buf->lines.size()))
      buffer_delete_range(buf, {decl, 0}, {decl + 1, 0}, group);
    else if (!buf->lines[static_cast<size_t>(decl)].empty())
      buffer_delete_range(buf, {decl, 0}, {decl, len(buf->lines[static_cast<size_t>(decl)])}, group);
  };
  if (!code_edit_keeping_lua_valid(state, doc, edits)) return;
  b->cursors = {selection(decl, 0, 0)};
  after_edit(doc);
  Editor_Log(state, Editor_LogLevel::Info, "Inlined %s at %d use(s)", name.c_str(), static_cast<int>(uses.size()));
}

namespace {

// A property name as written in a get_property / set_property string: the
// string token's content when it is a plain quoted run of Lua names joined
// by "." (only one name when `dotted` is false); empty otherwise.
std::string property_name_of(const Refactor_Lex& t, bool dotted) {
  if (t.kind != TokenKind::String || t.text.size() < 3) return {};
  const char q = t.text.front();
  if ((q != '"' && q != '\'') || t.text.back() != q) return {};
  const std::string_view content = t.text.substr(1, t.text.size() - 2);
  size_t from = 0;
  for (;;) {
    const size_t dot = content.find('.', from);
    if (dot != std::string_view::npos && !dotted) return {};
    if (!Script_IsLuaName(content.substr(from, dot == std::string_view::npos ? std::string_view::npos : dot - from)))
      return {};
    if (dot == std::string_view::npos) break;
    from = dot + 1;
  }
  return std::string(content);
}

// Whether ts[from..to) holds no "," or ";" outside brackets and nothing
// that ends the statement (a keyword other than the words of expressions).
bool one_expression(const std::vector<Refactor_Lex>& ts, size_t from, size_t to) {
  if (from >= to) return false;
  int depth = 0;
  for (size_t k = from; k < to; ++k) {
    if (lex_opens(ts[k])) ++depth;
    else if (lex_closes(ts[k])) --depth;
    else if (depth == 0 && (lex_mark(ts[k], ",") || lex_mark(ts[k], ";") || lex_mark(ts[k], "="))) return false;
    if (depth < 0) return false;
    if (lex_keyword(ts[k], "function")) return false;  // a body on the line: keep it whole elsewhere
  }
  return depth == 0;
}

// Whether ts[0..to) is only the object of a statement: names, fields,
// indexes and calls, no keyword, operator or list.
bool prefix_only(const std::vector<Refactor_Lex>& ts, size_t to) {
  if (to == 0 || !lex_is_name(ts[0])) return false;
  int depth = 0;
  for (size_t k = 0; k < to; ++k) {
    if (lex_opens(ts[k])) ++depth;
    else if (lex_closes(ts[k])) --depth;
    else if (depth == 0 && (ts[k].kind == TokenKind::Keyword || ts[k].kind == TokenKind::Operator ||
                            lex_mark(ts[k], ",") || lex_mark(ts[k], ";")))
      return false;
  }
  return depth == 0;
}

bool names_node(const Refactor_Lex& t) {
  return (lex_is_name(t) || t.kind == TokenKind::Property) && t.text.ends_with("node");
}

// Whether ts[from..to] is an expression that gives a scene node: self.node,
// or a call of get_node, find_node, get_child or get_parent.
bool node_expression(const std::vector<Refactor_Lex>& ts, size_t from, size_t to) {
  if (to == from + 2 && ts[from].text == "self" && lex_is_variable(ts, from) && lex_mark(ts[from + 1], ".") &&
      ts[to].text == "node")
    return true;
  if (to <= from || to >= ts.size() || !lex_mark(ts[to], ")")) return false;
  for (size_t k = to; k-- > from + 1;) {
    if (!lex_mark(ts[k], "(") || lex_partner(ts, k) != to) continue;
    const std::string_view f = ts[k - 1].text;
    return k >= from + 2 && (lex_mark(ts[k - 2], ":") || lex_mark(ts[k - 2], ".")) &&
           (f == "get_node" || f == "find_node" || f == "get_child" || f == "get_parent");
  }
  return false;
}

// Whether the receiver ts[from..to] of a field on line `line` holds a scene
// node: self.node, or a local declared as one (local n = <node expression>)
// that no line assigns again. A parameter, a global or a local set from
// anything else may be a plain table, which has no get_property.
bool receiver_is_node(Code_Doc* doc, int64_t line, const std::vector<Refactor_Lex>& ts, size_t from, size_t to) {
  if (node_expression(ts, from, to)) return true;
  if (from != to || !lex_is_variable(ts, from)) return false;
  const std::string_view name = ts[from].text;
  for (int64_t l = line - 1; l >= 0; --l) {
    const std::vector<Refactor_Lex> ls = lex_line(doc, l);
    const std::vector<std::string_view> declared = declared_names(ls);
    if (std::find(declared.begin(), declared.end(), name) == declared.end()) continue;
    // A declaration in a block that has ended is another variable.
    bool visible = true;
    for (const Code_Block& block : code_blocks_around(doc, l, false))
      if (block.end_line < line) visible = false;
    if (!visible) continue;
    size_t n = ls.size();
    if (n > 0 && lex_mark(ls[n - 1], ";")) --n;
    if (n < 4 || !lex_keyword(ls[0], "local") || ls[1].text != name || !lex_mark(ls[2], "=") ||
        !node_expression(ls, 3, n - 1))
      return false;
    for (int64_t m = l + 1, end = code_scope_end(doc, l); m <= end; ++m) {
      const std::vector<Refactor_Lex> ms = lex_line(doc, m);
      const std::vector<std::string_view> assigned = assigned_names(doc, m, ms);
      const std::vector<std::string_view> again = declared_names(ms);
      if (std::find(assigned.begin(), assigned.end(), name) != assigned.end() ||
          (m < line && std::find(again.begin(), again.end(), name) != again.end()))
        return false;
    }
    return true;
  }
  return false;
}

// The new text of a line for Toggle get_property / Field Access, built from
// its tokens; empty when no form applies.
// `not_node` is set when the form that applies needs a node receiver the
// line's receiver is not known to be.
std::string toggled_property_line(Code_Doc* doc, int64_t line, const std::vector<Refactor_Lex>& ts, const std::string& t,
                                  bool* not_node) {
  const auto cut = [&](int64_t from, int64_t to) {
    return t.substr(static_cast<size_t>(from), static_cast<size_t>(to - from));
  };
  const auto tail = [&](int64_t from) { return t.substr(static_cast<size_t>(from)); };
  size_t n = ts.size();
  if (n > 0 && lex_mark(ts[n - 1], ";")) --n;
  // A setter call standing as a statement becomes a field assignment.
  for (size_t k = 0; k + 4 < n; ++k) {
    if (!lex_mark(ts[k], ":") || ts[k + 1].text != "set_property" || !lex_mark(ts[k + 2], "(") ||
        !lex_mark(ts[k + 4], ","))
      continue;
    const std::string prop = property_name_of(ts[k + 3], true);
    const size_t close = lex_partner(ts, k + 2);
    if (prop.empty() || close == std::string::npos || close + 1 != n || !prefix_only(ts, k) ||
        !one_expression(ts, k + 5, close))
      break;
    return cut(0, ts[k].start) + "." + prop + " = " + cut(ts[k + 5].start, ts[close - 1].end()) + tail(ts[close].end());
  }
  // A getter call becomes a field read (not for dotted property names).
  for (size_t k = 0; k + 4 < ts.size(); ++k) {
    if (!lex_mark(ts[k], ":") || ts[k + 1].text != "get_property" || !lex_mark(ts[k + 2], "(") ||
        !lex_mark(ts[k + 4], ")") || k == 0 || !lex_ends_prefix(ts[k - 1]))
      continue;
    const std::string prop = property_name_of(ts[k + 3], false);
    if (prop.empty()) break;
    return cut(0, ts[k].start) + "." + prop + tail(ts[k + 4].end());
  }
  // An assignment to a field of a receiver ending in "node" becomes a setter.
  if (n >= 5 && lex_is_name(ts[0])) {
    size_t eq = 0;
    for (size_t k = 0, depth = 0; k < n && eq == 0; ++k) {
      if (lex_opens(ts[k])) ++depth;
      else if (lex_closes(ts[k]) && depth > 0) --depth;
      else if (depth == 0 && lex_mark(ts[k], "=")) eq = k;
    }
    if (eq >= 3 && ts[eq - 1].kind == TokenKind::Property && lex_mark(ts[eq - 2], ".") && names_node(ts[eq - 3]) &&
        prefix_only(ts, eq - 2) && one_expression(ts, eq + 1, n)) {
      if (!receiver_is_node(doc, line, ts, 0, eq - 3)) {
        *not_node = true;
        return {};
      }
      const std::string_view indent = leading_blanks(t);
      std::string rest = tail(ts[n - 1].end());
      while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t')) rest.pop_back();
      return std::string(indent) + cut(ts[0].start, ts[eq - 2].start) + ":set_property(\"" + std::string(ts[eq - 1].text) +
             "\", " + cut(ts[eq + 1].start, ts[n - 1].end()) + ")" + rest;
    }
  }
  // A field read on a name ending in "node" becomes a getter.
  for (size_t k = 0; k + 2 < ts.size(); ++k) {
    if (!names_node(ts[k]) || !lex_mark(ts[k + 1], ".") || ts[k + 2].kind != TokenKind::Property) continue;
    const bool self_node = k >= 2 && lex_mark(ts[k - 1], ".") && receiver_is_node(doc, line, ts, k - 2, k);
    if (!self_node && !receiver_is_node(doc, line, ts, k, k)) {
      *not_node = true;
      return {};
    }
    return cut(0, ts[k + 1].start) + ":get_property(\"" + std::string(ts[k + 2].text) + "\")" + tail(ts[k + 2].end());
  }
  return {};
}

// Whether ts[open + 1 .. close - 1] is a list of exactly two values, the
// last not a call or "..." (which give any number of values): what both
// {x, y} and Vec2(x, y) take the same way.
bool two_values(const std::vector<Refactor_Lex>& ts, size_t open, size_t close) {
  size_t comma = 0;
  int commas = 0, depth = 0;
  for (size_t k = open + 1; k < close; ++k) {
    if (lex_opens(ts[k])) ++depth;
    else if (lex_closes(ts[k])) --depth;
    else if (depth == 0 && lex_mark(ts[k], ",")) comma = k, ++commas;
    else if (depth == 0 && (lex_mark(ts[k], ";") || lex_mark(ts[k], "=") || lex_mark(ts[k], "..."))) return false;
  }
  if (commas != 1 || comma == open + 1 || comma + 1 == close) return false;
  // The last value ends in a call: f(...), f "s", f {...}.
  const size_t end = close - 1;
  if (ts[end].kind == TokenKind::String) return !(end > comma + 1 && lex_ends_prefix(ts[end - 1]));
  if (!lex_closes(ts[end])) return true;
  int level = 0;
  for (size_t k = end + 1; k-- > comma + 1;) {
    if (lex_closes(ts[k])) ++level;
    else if (lex_opens(ts[k]) && --level == 0) {
      // The bracket the last token closes: an index is one value, so is a
      // value in parentheses or a table; a call's brackets give any number.
      if (lex_mark(ts[k], "[")) return true;
      return !(k > comma + 1 && lex_ends_prefix(ts[k - 1]));
    }
  }
  return true;
}

// Whether ts[v0..v1] is one whole argument of a method call on a node,
// `receiver:method(..., value, ...)`, at a place where the node method takes
// a Vec2 (by its signature row, in any of its forms). The engine's node
// methods read such an argument with arg_xy: a table's x and y, else its [1]
// and [2], so {x, y} and Vec2(x, y) reach them alike.
bool vec2_node_argument(Code_Doc* doc, int64_t line, const std::vector<Refactor_Lex>& ts, size_t v0, size_t v1) {
  if (v0 == 0 || v1 + 1 >= ts.size() || !(lex_mark(ts[v1 + 1], ",") || lex_mark(ts[v1 + 1], ")"))) return false;
  if (!lex_mark(ts[v0 - 1], ",") && !lex_mark(ts[v0 - 1], "(")) return false;
  // The bracket the argument list opens with, and the arguments before the value.
  size_t open = ts.size();
  size_t place = 0;
  int depth = 0;
  for (size_t k = v0; k-- > 0 && open == ts.size();) {
    if (lex_keyword(ts[k], "function")) return false;  // a body's commas are no argument's
    if (lex_closes(ts[k])) ++depth;
    else if (lex_opens(ts[k]) && depth-- == 0) open = k;
    else if (depth == 0 && lex_mark(ts[k], ",")) ++place;
  }
  if (open == ts.size() || open < 3 || !lex_mark(ts[open], "(") || !lex_mark(ts[open - 2], ":") ||
      !(lex_is_name(ts[open - 1]) || ts[open - 1].kind == TokenKind::Property))
    return false;
  const size_t close = lex_partner(ts, open);
  if (close == std::string::npos || close <= v1) return false;
  const size_t r = open - 3;  // the receiver's last token
  if (!receiver_is_node(doc, line, ts, r, r) && !(r >= 2 && receiver_is_node(doc, line, ts, r - 2, r)) &&
      !node_expression(ts, 0, r))
    return false;
  const Lua_ApiSignature* row = ScriptApi_Signature("Node", ts[open - 1].text);
  if (row == nullptr) return false;
  for (const std::vector<Stub_Param>& form : LuaStub_ParseSignature(row->signature).forms)
    if (place < form.size() && form[place].type == "Vec2") return true;
  return false;
}

// Where the value a Toggle {x, y} / Vec2(x, y) switches may go. A table
// reads x and y as [1] and [2] where a Vec2 has fields x and y, and answers
// none of a Vec2's operators, comparisons and methods; code the value
// reaches (a call, a return, a field, another name) may use any of these.
// So the value must be held by a local of its own line, `local name =
// value`, that the same function reads only as type(name), if at all, or
// go straight to a node method that reads it as a vector.
// Empty when it may be switched; else the console line.
std::string vec2_escape(Code_Doc* doc, int64_t line, const std::vector<Refactor_Lex>& ts, size_t v0, size_t v1) {
  if (vec2_node_argument(doc, line, ts, v0, v1)) return {};
  size_t n = ts.size();
  if (n > 0 && lex_mark(ts[n - 1], ";")) --n;
  if (n < 4 || !lex_keyword(ts[0], "local") || !lex_is_name(ts[1]) || !lex_mark(ts[2], "=") || v0 != 3 || v1 + 1 != n)
    return "Cannot toggle: the value goes on beyond a local of its own line (to a call, a return, a field or "
           "another name), where {x, y} and Vec2(x, y) may be read differently";
  const std::string_view name = ts[1].text;
  const Code_Block* home = function_around(doc, line, ts[v0].start);
  // type(...) is the built-in one unless the script defines its own.
  bool builtin_type = true;
  const int64_t last = static_cast<int64_t>(doc->buffer.lines.size()) - 1;
  for (int64_t l = 0; l <= last && builtin_type; ++l) {
    const std::vector<Refactor_Lex> ls = lex_line(doc, l);
    for (size_t k = 0; k < ls.size(); ++k)
      if (ls[k].text == "type" && lex_is_variable(ls, k) &&
          (k + 1 >= ls.size() || !lex_mark(ls[k + 1], "(") ||
           (k > 0 && (lex_keyword(ls[k - 1], "function") || lex_keyword(ls[k - 1], "local")))))
        builtin_type = false;
  }
  const int64_t scope_end = code_scope_end(doc, line);
  for (int64_t l = line + 1; l <= scope_end; ++l) {
    const std::vector<Refactor_Lex> ls = lex_line(doc, l);
    for (size_t k = 0; k < ls.size(); ++k) {
      if (ls[k].text != name || !lex_is_variable(ls, k)) continue;
      const bool alike = builtin_type && same_block(function_around(doc, l, ls[k].start), home) && k >= 2 &&
                         ls[k - 2].text == "type" && lex_is_variable(ls, k - 2) && lex_mark(ls[k - 1], "(") &&
                         k + 1 < ls.size() && lex_mark(ls[k + 1], ")");
      if (alike) continue;
      char message[256];
      std::snprintf(message, sizeof message,
                    "Cannot toggle: line %d uses %.*s, which {x, y} and Vec2(x, y) may answer differently (only "
                    "type(%.*s) reads both alike)",
                    static_cast<int>(l + 1), static_cast<int>(name.size()), name.data(), static_cast<int>(name.size()),
                    name.data());
      return message;
    }
  }
  return {};
}

}  // namespace

void Code_CmdTogglePropertyAccess(EditorState* state) {
  Code_Doc* doc = Code_ActiveDoc();
  if (doc == nullptr) return;
  Buffer* b = &doc->buffer;
  const int64_t line = b->cursors.back().line;
  const std::string t = b->lines[static_cast<size_t>(line)];
  code_update_line_states(doc);
  bool not_node = false;
  const std::string next = toggled_property_line(doc, line, lex_line(doc, line), t, &not_node);
  if (not_node)
    return refuse(state, "Cannot toggle: the receiver is not known to be a node (self.node, or a local set from "
                         "get_node, find_node, get_child or get_parent); a plain table has no get_property");
  if (next.empty()) return refuse(state, "No get_property / set_property call or node field on this line");

  const auto edits = [&](Buffer* buf, int64_t group) { replace_cols(buf, line, 0, len(t), next, group); };
  if (!code_edit_keeping_lua_valid(state, doc, edits)) return;
  const int64_t col = std::min(b->cursors.front().col, len(next));
  b->cursors = {selection(line, col, col)};
  after_edit(doc);
}

void Code_CmdToggleVec2(EditorState* state) {
  Code_Doc* doc = Code_ActiveDoc();
  if (doc == nullptr) return;
  Buffer* b = &doc->buffer;
  // Even a refusal ends the typing run.
  buffer_begin_group(b);
  const char* const refusal = "Put the caret in a {x, y} table or a Vec2(x, y)";
  const int64_t line = b->cursors.back().line;
  const std::string t = b->lines[static_cast<size_t>(line)];
  const int64_t n = len(t), c = b->cursors.back().col;
  if (n == 0) return refuse(state, refusal);
  const int64_t i = std::min(c, n - 1);
  code_update_line_states(doc);
  const std::vector<Refactor_Lex> ts = lex_line(doc, line);

  // The rewrite: columns from..to and the new text.
  int64_t from = -1, to = -1;
  size_t v0 = 0, v1 = 0;  // the value's first and last token
  std::string text;
  // The Vec2 call around the caret (the innermost that begins at or before it).
  for (size_t k = ts.size(); k-- > 0 && from < 0;) {
    if (ts[k].start > i || ts[k].text != "Vec2" || !lex_is_variable(ts, k) || k + 1 >= ts.size() ||
        !lex_mark(ts[k + 1], "("))
      continue;
    const size_t close = lex_partner(ts, k + 1);
    if (close == std::string::npos || ts[close].end() < c) continue;
    if (!two_values(ts, k + 1, close)) return refuse(state, refusal);
    from = ts[k].start;
    to = ts[close].end();
    v0 = k, v1 = close;
    text = "{" + t.substr(static_cast<size_t>(ts[k + 1].end()), static_cast<size_t>(ts[close].start - ts[k + 1].end())) +
           "}";
  }
  // Else the nearest table constructor opening at or before the caret, when
  // it is a list of exactly two values.
  if (from < 0) {
    size_t open = ts.size();
    for (size_t k = 0; k < ts.size() && ts[k].start <= i; ++k)
      if (lex_mark(ts[k], "{")) open = k;
    if (open == ts.size()) return refuse(state, refusal);
    const size_t close = lex_partner(ts, open);
    if (close == std::string::npos) return refuse(state, refusal);
    if (open > 0 && lex_ends_prefix(ts[open - 1])) return refuse(state, refusal);  // f{...}: a call's argument
    if (!two_values(ts, open, close)) return refuse(state, refusal);  // keyed fields or a list of another length
    from = ts[open].start;
    to = ts[close].end();
    v0 = open, v1 = close;
    text = "Vec2(" + t.substr(static_cast<size_t>(ts[open + 1].start),
                              static_cast<size_t>(ts[close - 1].end() - ts[open + 1].start)) + ")";
  }
  if (const std::string escape = vec2_escape(doc, line, ts, v0, v1); !escape.empty()) return refuse(state, escape.c_str());
  const auto edits = [&](Buffer* buf, int64_t group) { replace_cols(buf, line, from, to, text, group); };
  if (!code_edit_keeping_lua_valid(state, doc, edits)) return;
  // Carets keep their places, held inside the shorter line.
  clamp_carets(b);
  after_edit(doc);
}
