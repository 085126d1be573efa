#include "editor/code/code_structure.h"

#include "editor/code/code_docs.h"
#include "editor/code/code_edit.h"

namespace {

char closer_of(char open) { return open == '(' ? ')' : open == '[' ? ']' : '}'; }

void build(Code_Doc* doc, Code_Structure* s) {
  s->pairs.clear();
  code_update_line_states(doc);
  std::vector<size_t> stack;  // indices into pairs of open brackets
  const Buffer& b = doc->buffer;
  for (size_t l = 0; l < b.lines.size(); ++l) {
    const std::string& line = b.lines[l];
    const int64_t state = doc->line_states.start.empty() ? 0 : doc->line_states.start[l];
    const Token_Lookup found = Token_CacheGet(&doc->token_cache, doc->language.tokenize, line, state, b.version);
    size_t t = 0;
    for (size_t i = 0; i < line.size(); ++i) {
      while (t < found.tokens.size() && found.tokens[t].end <= static_cast<int64_t>(i)) ++t;
      if (t < found.tokens.size() && found.tokens[t].start <= static_cast<int64_t>(i) &&
          (found.tokens[t].kind == TokenKind::String || found.tokens[t].kind == TokenKind::Comment))
        continue;
      const char c = line[i];
      const Text_Pos at{static_cast<int64_t>(l), static_cast<int64_t>(i)};
      if (c == '(' || c == '[' || c == '{') {
        stack.push_back(s->pairs.size());
        s->pairs.push_back({at, at, false, c});
      } else if (c == ')' || c == ']' || c == '}') {
        // A closer pairs with the innermost opener of its kind; openers
        // left above it stay unmatched.
        for (size_t k = stack.size(); k-- > 0;) {
          Code_BracketPair& p = s->pairs[stack[k]];
          if (closer_of(p.open_char) != c) continue;
          p.close = at;
          p.matched = true;
          stack.resize(k);
          break;
        }
      }
    }
  }
  s->version = b.version;
}

}  // namespace

const Code_Structure& code_structure(Code_Doc* doc) {
  Code_Structure& s = doc->structure;
  if (s.version != doc->buffer.version || s.version < 0) build(doc, &s);
  return s;
}

const Code_BracketPair* code_bracket_at(Code_Doc* doc, int64_t line, int64_t col) {
  const auto at_or_after = [&](Text_Pos p) { return p.line == line && (col == p.col || col == p.col + 1); };
  for (const Code_BracketPair& p : code_structure(doc).pairs) {
    if (p.open.line > line) break;
    if (!p.matched || p.close.line < line) continue;
    if (at_or_after(p.open) || at_or_after(p.close)) return &p;
  }
  return nullptr;
}

void Code_CmdMatchingBracket(Code_Doc* doc) {
  const Cursor& c = doc->buffer.cursors.back();
  const Text_Pos caret{c.line, c.col};
  Text_Pos target{-1, -1};
  if (const Code_BracketPair* p = code_bracket_at(doc, caret.line, caret.col)) {
    const bool at_open = caret.line == p->open.line && (caret.col == p->open.col || caret.col == p->open.col + 1);
    target = at_open ? p->close : p->open;
  } else {
    for (const Code_BracketPair& pair : code_structure(doc).pairs) {
      if (pair.open > caret) break;
      if (pair.matched && Text_Pos{pair.open.line, pair.open.col + 1} <= caret && caret <= pair.close) target = pair.close;
    }
  }
  if (target.line < 0) return;
  code_set_single_cursor(doc, target);
  doc->reveal_caret = true;
}
