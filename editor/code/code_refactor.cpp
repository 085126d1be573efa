#include "editor/code/code_refactor.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "editor/code/code_docs.h"
#include "editor/code/code_edit.h"
#include "editor/code/code_sticky.h"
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

  const int64_t group = buffer_begin_group(b);
  replace_cols(b, line, s, e, name, group);
  buffer_insert_text(b, line, 0, indent + "local " + name + " = " + expression + "\n", group);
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
  const std::string klass = Script_ClassName(buffer_to_string(b));

  int64_t function_end = -1;
  for (const Code_Block& block : code_blocks_around(doc, first, true))
    if (block.kind == Code_BlockKind::Function) function_end = block.end_line;
  // A selection reaching the function's last line would take its "end"
  // (or the new method) into the lines it replaces.
  if (function_end < 0 || last >= function_end) return refuse(state, "Extract Method works on lines inside a function");

  const std::string indent(leading_blanks(b->lines[static_cast<size_t>(first)]));
  const std::string unit = unit_of(doc);
  const std::string name = "new_method";
  const std::string header = klass.empty() ? "local function " + name + "()" : "function " + klass + ":" + name + "()";
  std::string method = "\n\n" + header + "\n";
  for (int64_t l = first; l <= last; ++l) {
    std::string_view text = b->lines[static_cast<size_t>(l)];
    const bool blank = is_blank(text);
    if (text.starts_with(indent)) text.remove_prefix(indent.size());
    if (!blank) method += unit;
    method += text;
    method += "\n";
  }
  method += "end";
  const std::string call = indent + (klass.empty() ? "" : "self:") + name + "()";

  const int64_t group = buffer_begin_group(b);
  buffer_insert_text(b, function_end, len(b->lines[static_cast<size_t>(function_end)]), method, group);
  buffer_delete_range(b, {first, 0}, {last, len(b->lines[static_cast<size_t>(last)])}, group);
  buffer_insert_text(b, first, 0, call, group);
  const int64_t call_at = len(indent) + (klass.empty() ? 0 : 5);
  const int64_t header_at = static_cast<int64_t>(header.find(name));
  const int64_t header_line = function_end + 2 - (last - first);
  b->cursors = {selection(first, call_at, call_at + len(name)),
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

  struct Use {
    int64_t line, start, end;
  };
  std::vector<Use> uses;
  const std::string reassign = name + " =", redeclare = "local " + name;
  for (int64_t l = decl + 1; l <= scope_end && l < static_cast<int64_t>(b->lines.size()); ++l) {
    const std::string& text = b->lines[static_cast<size_t>(l)];
    const std::string_view trimmed = Text_Trim(text);
    // A reassignment or a new declaration ends the scan; on that line only
    // the occurrences after its first "=" read the variable.
    const bool last_line = trimmed.starts_with(reassign) || trimmed.starts_with(redeclare);
    const size_t first_eq = text.find('=');
    const int64_t reads_from = !last_line ? 0 : first_eq == std::string::npos ? len(text) : static_cast<int64_t>(first_eq) + 1;
    const int64_t state_in = l < static_cast<int64_t>(doc->line_states.start.size())
                                 ? doc->line_states.start[static_cast<size_t>(l)]
                                 : 0;
    const Token_Lookup found =
        Token_CacheGet(&doc->token_cache, doc->language.tokenize, text, state_in, b->version);
    for (const Token& tok : found.tokens) {
      if (tok.kind != TokenKind::Identifier || tok.start < reads_from) continue;
      if (std::string_view(text).substr(static_cast<size_t>(tok.start), static_cast<size_t>(tok.end - tok.start)) != name)
        continue;
      if (tok.start > 0 && (text[static_cast<size_t>(tok.start - 1)] == '.' || text[static_cast<size_t>(tok.start - 1)] == ':'))
        continue;
      uses.push_back({l, tok.start, tok.end});
    }
    if (last_line) break;
  }

  const int64_t group = buffer_begin_group(b);
  for (auto it = uses.rbegin(); it != uses.rend(); ++it) replace_cols(b, it->line, it->start, it->end, replacement, group);
  if (decl + 1 < static_cast<int64_t>(b->lines.size()))
    buffer_delete_range(b, {decl, 0}, {decl + 1, 0}, group);
  else if (!b->lines[static_cast<size_t>(decl)].empty())
    buffer_delete_range(b, {decl, 0}, {decl, len(b->lines[static_cast<size_t>(decl)])}, group);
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
    const size_t r = t.find(')', static_cast<size_t>(k));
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
