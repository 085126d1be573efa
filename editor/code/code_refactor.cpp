#include "editor/code/code_refactor.h"

#include <algorithm>
#include <initializer_list>
#include <cstdio>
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
#include "engine/base/text_case.h"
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

// The new text of a line for Toggle get_property / Field Access; empty when
// no form applies.
std::string toggled_property_line(const std::string& t) {
  // A setter call becomes a field assignment.
  if (const size_t p = t.find(":set_property(\""); p != std::string::npos) {
    const std::string r = t.substr(p + 15);
    const size_t q = r.find('"');
    if (q != std::string::npos && q >= 1 && q + 1 < r.size() && r[q + 1] == ',') {
      const std::string after = r.substr(q + 2);
      const size_t close = after.rfind(')');
      if (close != std::string::npos)
        return t.substr(0, p) + "." + r.substr(0, q) + " = " + std::string(Text_Trim(std::string_view(after).substr(0, close))) +
               after.substr(close + 1);
    }
  }
  // A getter call becomes a field read (not for dotted property names).
  if (const size_t p = t.find(":get_property(\""); p != std::string::npos) {
    const std::string r = t.substr(p + 15);
    const size_t q = r.find("\")");
    if (q != std::string::npos && q >= 1 && r.substr(0, q).find('.') == std::string::npos)
      return t.substr(0, p) + "." + r.substr(0, q) + r.substr(q + 2);
  }
  // An assignment to a field of a receiver ending in "node" becomes a setter.
  {
    const std::string_view s = Text_Trim(t);
    const size_t a = s.find(" = ");
    if (a != std::string_view::npos && a >= 1 && !s.starts_with("local ")) {
      const size_t d = s.substr(0, a).rfind('.');
      if (d != std::string_view::npos && d >= 4 && s.substr(d - 4, 4) == "node") {
        const std::string_view indent = leading_blanks(t);
        return std::string(indent) + std::string(s.substr(0, d)) + ":set_property(\"" +
               std::string(s.substr(d + 1, a - d - 1)) + "\", " + std::string(s.substr(a + 3)) + ")";
      }
    }
  }
  // A field read on "node." becomes a getter.
  if (const size_t p = t.find("node."); p != std::string::npos && p + 5 < t.size()) {
    size_t e = p + 5;
    while (e < t.size() && refactor_ident_byte(static_cast<unsigned char>(t[e]))) ++e;
    if (e > p + 5 && (e >= t.size() || t[e] != '('))
      return t.substr(0, p) + "node:get_property(\"" + t.substr(p + 5, e - p - 5) + "\")" + t.substr(e);
  }
  return {};
}


// --- Reading names from tokens ------------------------------------------------------

// One token of a line, comments left out.
struct Refactor_Lex {
  TokenKind kind = TokenKind::Default;
  std::string_view text;
  int64_t start = 0;
};

std::vector<Refactor_Lex> lex_line(Code_Doc* doc, int64_t l) {
  std::vector<Refactor_Lex> out;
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
    out.push_back({tok.kind, word, tok.start});
  }
  return out;
}

bool lex_is_name(const Refactor_Lex& t) {
  return t.kind == TokenKind::Identifier || t.kind == TokenKind::Builtin || t.kind == TokenKind::Function;
}

// A name that stands for a variable: not a field or method after "." or ":".
bool lex_is_variable(const std::vector<Refactor_Lex>& ts, size_t i) {
  if (!lex_is_name(ts[i])) return false;
  return i == 0 || (ts[i - 1].text != "." && ts[i - 1].text != ":");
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

// Runs `edits` on a copy of the lines first: when the script parsed before and
// would not parse after, nothing changes and the refusal is logged; otherwise
// the edits are made as one undo group. Whether they were made.
template <typename Edits>
bool edit_keeping_lua_valid(EditorState* state, Code_Doc* doc, Edits edits) {
  Buffer* b = &doc->buffer;
  if (doc->is_lua) {
    Buffer scratch;
    scratch.lines = b->lines;
    edits(&scratch, int64_t{1});
    std::string error;
    if (Script_Parses(buffer_to_string(b)) && !Script_Parses(buffer_to_string(&scratch), &error)) {
      Editor_Log(state, Editor_LogLevel::Info, "Not changed: the result would not be valid Lua (%s)", error.c_str());
      return false;
    }
  }
  edits(b, buffer_begin_group(b));
  return true;
}

}  // namespace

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
  const std::string name = "value";

  const auto edits = [&](Buffer* buf, int64_t group) {
    replace_cols(buf, line, s, e, name, group);
    buffer_insert_text(buf, line, 0, indent + "local " + name + " = " + expression + "\n", group);
  };
  if (!edit_keeping_lua_valid(state, doc, edits)) return;
  const int64_t at = len(indent) + 6;
  b->cursors = {selection(line, at, at + len(name)), selection(line + 1, s, s + len(name))};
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
  for (const Code_Block& block : code_structure(doc).blocks) {
    if (block.kind == Code_BlockKind::Comment || block.start_line > last) continue;
    const bool starts_in = block.start_line >= first, ends_in = block.end_line <= last;
    if ((starts_in && !ends_in) || (!starts_in && ends_in && block.end_line >= first))
      return refuse(state, "Select whole statements to extract them: the selection cuts a block");
  }
  code_update_line_states(doc);

  // What the lines do: a return or goto would leave another function, a
  // break another loop; locals they declare may be read after them, and
  // variables of the function they read or assign must be handed over.
  std::vector<std::string> reads, assigned, declared_here;
  const std::string indent(leading_blanks(b->lines[static_cast<size_t>(first)]));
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
    for (size_t i = 0; i < ts.size(); ++i) {
      const bool keyword = ts[i].kind == TokenKind::Keyword;
      const bool jump =
          (keyword && ts[i].text == "goto") ||
          (keyword && ts[i].text == "return" && !held(ts[i], {Code_BlockKind::Function})) ||
          (keyword && ts[i].text == "break" &&
           !held(ts[i], {Code_BlockKind::For, Code_BlockKind::While, Code_BlockKind::Repeat}));
      if (jump || ts[i].text == "...")
        return refuse(state, "Extract Method cannot move a return, break, goto or ... into a new function");
      if (lex_is_variable(ts, i)) add_once(&reads, ts[i].text);
    }
    for (std::string_view name : assigned_names(doc, l, ts)) add_once(&assigned, name);
    if (leading_blanks(b->lines[static_cast<size_t>(l)]) == indent)
      for (size_t i = 0; i < ts.size(); ++i)
        if (ts[i].kind == TokenKind::Keyword && ts[i].text == "local")
          for (std::string_view name : declared_names(std::vector<Refactor_Lex>(ts.begin() + static_cast<std::ptrdiff_t>(i), ts.end())))
            add_once(&declared_here, name);
  }
  std::vector<std::string_view> known_before;
  for (int64_t l = outer_start; l < first; ++l)
    for (std::string_view name : declared_names(lex_line(doc, l))) known_before.push_back(name);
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
  std::vector<std::string> params, returns, new_locals;
  for (const std::string& name : reads) {
    if (method && name == "self") continue;
    if (holds(known_before, name) && !holds(declared_here, name)) params.push_back(name);
  }
  for (const std::string& name : params)
    if (std::find(assigned.begin(), assigned.end(), name) != assigned.end()) returns.push_back(name);
  for (const std::string& name : declared_here)
    if (holds(read_after, name)) new_locals.push_back(name);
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
  const std::string name = "new_method";
  const std::string signature = name + "(" + joined(params) + ")";
  const std::string header = method ? "function " + klass + ":" + signature : "local function " + signature;
  std::string body;
  for (int64_t l = first; l <= last; ++l) {
    std::string_view text = b->lines[static_cast<size_t>(l)];
    const bool blank = is_blank(text);
    if (text.starts_with(indent)) text.remove_prefix(indent.size());
    if (!blank) body += unit;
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
  if (!edit_keeping_lua_valid(state, doc, edits)) return;

  const int64_t header_at = static_cast<int64_t>(header.find(name));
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
  const std::string_view t = Text_Trim(b->lines[static_cast<size_t>(decl)]);
  const size_t eq = t.find('=');
  if (!t.starts_with("local ") || eq == std::string_view::npos)
    return refuse(state, "Put the caret on a `local name = value` line to inline it");
  const std::string name(Text_Trim(t.substr(6, eq - 6)));
  const std::string value(Text_Trim(t.substr(eq + 1)));
  if (name.empty() || name.find(',') != std::string::npos || value.empty())
    return refuse(state, "Inline works on a single local");
  const bool plain = std::all_of(value.begin(), value.end(), [](char ch) {
    const auto u = static_cast<unsigned char>(ch);
    return refactor_ident_byte(u) || u == '.' || u == ':' || u == '"' || u == '\'';
  });
  const std::string replacement = plain ? value : "(" + value + ")";

  // The scope ends with the innermost block around the declaration.
  const std::vector<Code_Block> around = code_blocks_around(doc, decl, false);
  const int64_t scope_end = around.empty() ? static_cast<int64_t>(b->lines.size()) - 1
                                           : around.back().end_line;
  code_update_line_states(doc);

  // The variables the value reads: a use must still see the values they had.
  std::vector<std::string> value_names;
  {
    const std::vector<Refactor_Lex> ts = lex_line(doc, decl);
    bool after_eq = false;
    for (size_t i = 0; i < ts.size(); ++i) {
      if (after_eq && lex_is_variable(ts, i)) add_once(&value_names, ts[i].text);
      if (ts[i].text == "=") after_eq = true;
    }
  }

  struct Use {
    int64_t line, start, end;
  };
  std::vector<Use> uses;
  struct Write {
    int64_t line;
    std::string name;
  };
  std::vector<Write> writes;  // assignments and declarations of the name or of what the value reads
  for (int64_t l = decl + 1; l <= scope_end && l < static_cast<int64_t>(b->lines.size()); ++l) {
    const std::vector<Refactor_Lex> ts = lex_line(doc, l);
    std::vector<std::string_view> written = declared_names(ts);
    for (std::string_view n : assigned_names(doc, l, ts)) written.push_back(n);
    for (std::string_view n : written)
      if (n == name || std::find(value_names.begin(), value_names.end(), n) != value_names.end())
        writes.push_back({l, std::string(n)});
    // A name followed by "=" is written (or is a table's key), not read.
    for (size_t i = 0; i < ts.size(); ++i)
      if (ts[i].kind == TokenKind::Identifier && ts[i].text == name && lex_is_variable(ts, i) &&
          (i + 1 >= ts.size() || ts[i + 1].text != "="))
        uses.push_back({l, ts[i].start, ts[i].start + len(name)});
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

  const auto edits = [&](Buffer* buf, int64_t group) {
    for (auto it = uses.rbegin(); it != uses.rend(); ++it)
      replace_cols(buf, it->line, it->start, it->end, replacement, group);
    if (decl + 1 < static_cast<int64_t>(buf->lines.size()))
      buffer_delete_range(buf, {decl, 0}, {decl + 1, 0}, group);
    else if (!buf->lines[static_cast<size_t>(decl)].empty())
      buffer_delete_range(buf, {decl, 0}, {decl, len(buf->lines[static_cast<size_t>(decl)])}, group);
  };
  if (!edit_keeping_lua_valid(state, doc, edits)) return;
  b->cursors = {selection(decl, 0, 0)};
  after_edit(doc);
  Editor_Log(state, Editor_LogLevel::Info, "Inlined %s at %d use(s)", name.c_str(), static_cast<int>(uses.size()));
}

void Code_CmdTogglePropertyAccess(EditorState* state) {
  Code_Doc* doc = Code_ActiveDoc();
  if (doc == nullptr) return;
  Buffer* b = &doc->buffer;
  const int64_t line = b->cursors.back().line;
  const std::string t = b->lines[static_cast<size_t>(line)];
  const std::string next = toggled_property_line(t);
  if (next.empty()) return refuse(state, "No get_property / set_property call or node field on this line");

  const int64_t group = buffer_begin_group(b);
  replace_cols(b, line, 0, len(t), next, group);
  const int64_t col = std::min(b->cursors.front().col, len(next));
  b->cursors = {selection(line, col, col)};
  after_edit(doc);
}

void Code_CmdToggleVec2(EditorState* state) {
  Code_Doc* doc = Code_ActiveDoc();
  if (doc == nullptr) return;
  Buffer* b = &doc->buffer;
  // Even a refusal ends the typing run.
  const int64_t group = buffer_begin_group(b);
  const char* const refusal = "Put the caret in a {x, y} table or a Vec2(x, y)";
  const int64_t line = b->cursors.back().line;
  const std::string t = b->lines[static_cast<size_t>(line)];
  const int64_t n = len(t), c = b->cursors.back().col;
  if (n == 0) return refuse(state, refusal);
  const int64_t i = std::min(c, n - 1);

  bool done = false;
  for (int64_t k = i; k >= 0 && !done; --k) {
    if (t.compare(static_cast<size_t>(k), 5, "Vec2(") != 0) continue;
    // The call's own closing parenthesis, past those of calls in its arguments.
    size_t r = std::string::npos;
    for (size_t at = static_cast<size_t>(k) + 5, depth = 0; at < t.size(); ++at) {
      if (t[at] == '(') ++depth;
      if (t[at] != ')') continue;
      if (depth == 0) {
        r = at;
        break;
      }
      --depth;
    }
    if (r == std::string::npos || static_cast<int64_t>(r) < c - 1) continue;
    const std::string args = t.substr(static_cast<size_t>(k) + 5, r - static_cast<size_t>(k) - 5);
    replace_cols(b, line, k, static_cast<int64_t>(r) + 1, "{" + args + "}", group);
    done = true;
  }
  if (!done) {
    const size_t open = t.rfind('{', static_cast<size_t>(i));
    if (open == std::string::npos) return refuse(state, refusal);
    const size_t close = t.find('}', open + 1);
    if (close == std::string::npos) return refuse(state, refusal);
    const std::string_view inner = std::string_view(t).substr(open + 1, close - open - 1);
    if (std::count(inner.begin(), inner.end(), ',') != 1) return refuse(state, refusal);
    replace_cols(b, line, static_cast<int64_t>(open), static_cast<int64_t>(close) + 1,
                 "Vec2(" + std::string(Text_Trim(inner)) + ")", group);
  }
  // Carets keep their places, held inside the shorter line.
  clamp_carets(b);
  after_edit(doc);
}
