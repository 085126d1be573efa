/*
 * Expands a trigger word typed alone at a line start into its snippet body. code_snippet_word
 * finds the trigger before a single caret, and script_class_of takes the class name from the
 * script's last return line. Code_ExpandSnippet substitutes that name, fits tabs and indentation,
 * replaces the trigger in one edit group, and passes any tab stops to code_snippet_start.
 */
#include "editor/code/code_snippets.h"

#include "editor/code/code_docs.h"
#include "text_editor/buffer/commands.h"

namespace {

std::string snippet_replace_all(std::string text, std::string_view from, std::string_view to) {
  // The search resumes past the inserted text, so a replacement that contains `from` is not
  // rewritten again; "\n" becoming "\n" plus the indent is such a case.
  for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) text.replace(at, from.size(), to);
  return text;
}

bool snippet_ident_byte(char c) {
  return c == '_' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

}  // namespace

Code_SnippetWord code_snippet_word(const Code_Doc* doc) {
  const Buffer& b = doc->buffer;
  if (b.cursors.size() != 1 || b.cursors[0].has_selection) return {};
  const Cursor& c = b.cursors[0];
  const std::string& line = b.lines[static_cast<size_t>(c.line)];
  if (c.col < 1 || c.col > static_cast<int64_t>(line.size())) return {};
  int64_t start = c.col;
  while (start > 0) {
    const char ch = line[static_cast<size_t>(start - 1)];
    // Only letters and underscores are walked back over, so a trigger never includes digits; in "
    // ready" with the caret at column 7, start stops at 2.
    if (!(ch == '_' || (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z'))) break;
    --start;
  }
  if (start == c.col) return {};
  // A word with any non-blank byte before it is rejected, so "x = ready" does not expand while "
  // ready" does.
  if (line.find_first_not_of(" \t") < static_cast<size_t>(start)) return {};
  const std::string_view word(line.data() + start, static_cast<size_t>(c.col - start));
  for (const Code_Snippet& s : CODE_SNIPPETS)
    if (word == s.trigger) return {start, &s};
  return {};
}

std::string script_class_of(const Code_Doc* doc) {
  const auto& lines = doc->buffer.lines;
  for (size_t i = lines.size(); i-- > 0;) {
    if (!lines[i].starts_with("return ")) continue;
    size_t a = 7;
    while (a < lines[i].size() && (lines[i][a] == ' ' || lines[i][a] == '\t')) ++a;
    size_t e = a;
    while (e < lines[i].size() && snippet_ident_byte(lines[i][e])) ++e;
    // Only the last line that begins with "return " is consulted. "return Player" yields Player,
    // while "return {" or "return 3" yields an empty name without looking further up.
    if (e > a && !(lines[i][a] >= '0' && lines[i][a] <= '9')) return lines[i].substr(a, e - a);
    return "";
  }
  return "";
}

bool Code_ExpandSnippet(Code_Doc* doc) {
  const Code_SnippetWord w = code_snippet_word(doc);
  if (w.snippet == nullptr) return false;
  Buffer* b = &doc->buffer;
  // The cursor is copied rather than referenced because the cursors are reassigned below, after
  // the edit.
  const Cursor c = b->cursors[0];
  const std::string indent(leading_blanks(b->lines[static_cast<size_t>(c.line)]));
  std::string cls = script_class_of(doc);
  if (cls.empty()) cls = "M";
  std::string body = snippet_replace_all(w.snippet->body, "$CLASS", cls);
  body = snippet_replace_all(body, "\t", doc->use_tabs ? "\t" : "    ");
  // Continuation lines get the trigger line's indentation; the first line already follows it.
  body = snippet_replace_all(body, "\n", "\n" + indent);
  const Snippet_Expansion exp = code_expand_snippet(body);
  const int64_t group = buffer_begin_group(b);
  // Both edits share one group, and the insertion goes at the trigger's start so the body takes
  // exactly its place.
  buffer_delete_range(b, {c.line, w.start}, {c.line, c.col}, group);
  const Text_Pos end = buffer_insert_text(b, c.line, w.start, exp.text, group);
  b->cursors.assign(1, Cursor{});
  b->cursors[0].line = b->cursors[0].anchor_line = end.line;
  b->cursors[0].col = b->cursors[0].anchor_col = end.col;
  if (!exp.stops.empty()) code_snippet_start(&GlobalCode.snippet, b, {c.line, w.start}, exp.text, exp.stops);
  GlobalCode.lsp.completion.popup_open = false;
  doc->reveal_caret = true;
  return true;
}
