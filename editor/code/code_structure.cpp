/*
 * Derives a document's bracket pairs and foldable blocks and answers bracket, fold and symbol
 * queries from them. Each line is reduced to marks: brackets outside strings and comments, plus
 * Lua block keywords. Marks are stored flat with per-line offsets, start states and whole-comment
 * flags. After an edit, only the changed lines are read again, and a single changed line can be
 * patched from the tokenizer's splice. combine then walks all marks once to pair brackets and
 * close keyword, table and comment-run blocks, and code_structure caches the result per buffer
 * version.
 */
#include "editor/code/code_structure.h"

#include <string.h>

#include <algorithm>
#include <span>
#include <string_view>

#include "editor/code/code_docs.h"
#include "editor/code/code_edit.h"

namespace {

// Every opener other than '(' and '[' is taken as '{'.
char closer_of(char open) { return open == '(' ? ')' : open == '[' ? ']' : '}'; }

struct Open_Keyword {
  Code_BlockKind kind;
  int64_t line, col;
  // This flag is set for for and while, whose own do must not open a separate Do block.
  bool awaits_do;
};

// The mark letters of the block keywords.
char keyword_mark(std::string_view word) {
  if (word == "function") return 'F';
  if (word == "if") return 'I';
  if (word == "for") return 'R';
  if (word == "while") return 'W';
  if (word == "repeat") return 'P';
  if (word == "do") return 'D';
  // until closes a repeat just as end closes the other blocks.
  if (word == "end" || word == "until") return 'E';
  return 0;
}

void add_keyword(char mark, int64_t line, int64_t col, std::vector<Open_Keyword>* open, std::vector<Code_Block>* blocks) {
  using K = Code_BlockKind;
  switch (mark) {
    case 'F': open->push_back({K::Function, line, col, false}); break;
    case 'I': open->push_back({K::If, line, col, false}); break;
    case 'R': open->push_back({K::For, line, col, true}); break;
    case 'W': open->push_back({K::While, line, col, true}); break;
    case 'P': open->push_back({K::Repeat, line, col, false}); break;
    case 'D':
      // A do right after for or while is absorbed, so "for i = 1, 3 do ... end" yields one For
      // block; a lone do opens a Do block.
      if (!open->empty() && open->back().awaits_do) open->back().awaits_do = false;
      else open->push_back({K::Do, line, col, false});
      break;
    case 'E': {
      // An end with nothing open is ignored. Otherwise it closes the innermost open keyword
      // whatever its kind, taking that keyword's line and column and this end's line.
      if (open->empty()) return;
      const Open_Keyword k = open->back();
      open->pop_back();
      blocks->push_back({k.kind, k.line, line, k.col});
      break;
    }
    default: break;
  }
}

bool is_bracket(char c) { return c == '(' || c == '[' || c == '{' || c == ')' || c == ']' || c == '}'; }

// Appends the bracket marks of the bytes [from, to) of `line` that stand
// outside string and comment tokens, then the block keywords starting
// there (Lua only) to `words`.
void range_marks(bool lua, std::string_view line, std::span<const Token> tokens, size_t from, size_t to,
                 std::vector<Code_Mark>* out, std::vector<Code_Mark>* words) {
  const auto brackets = [&](size_t a, size_t b) {
    for (size_t i = a; i < b; ++i)
      if (is_bracket(line[i])) out->push_back({static_cast<int64_t>(i), line[i]});
  };
  // The first token that ends after `from`.
  const auto first = std::partition_point(tokens.begin(), tokens.end(),
                                          [&](const Token& t) { return t.end <= static_cast<int64_t>(from); });
  size_t at = from;
  for (auto t = first; t != tokens.end() && static_cast<size_t>(t->start) < to; ++t) {
    if (t->kind != TokenKind::String && t->kind != TokenKind::Comment) continue;
    // Brackets are scanned only in the gaps between string and comment tokens, clamped into [at,
    // to). In f("(") the '(' inside the string is skipped, while the call's brackets at columns 1
    // and 5 are kept.
    brackets(at, std::clamp(static_cast<size_t>(std::max<int64_t>(t->start, 0)), at, to));
    at = std::clamp(static_cast<size_t>(t->end), at, to);
  }
  brackets(at, to);
  if (!lua) return;
  for (auto k = first; k != tokens.end() && static_cast<size_t>(k->start) < to; ++k) {
    // A keyword starting before `from` belongs to the part of the line that is not being read.
    if (k->kind != TokenKind::Keyword || static_cast<size_t>(k->start) < from) continue;
    const char mark =
        keyword_mark(line.substr(static_cast<size_t>(k->start), static_cast<size_t>(k->end - k->start)));
    if (mark != 0) words->push_back({k->start, mark});
  }
}

bool whole_comment_line(std::string_view line, std::span<const Token> tokens) {
  // A line counts as a comment line only when its one token is a comment starting at the first
  // non-blank byte, so code followed by a comment does not.
  return tokens.size() == 1 && tokens[0].kind == TokenKind::Comment &&
         line.find_first_not_of(" \t") == static_cast<size_t>(tokens[0].start);
}

// Appends the marks of line `l` read in `state`; true when the line is a
// whole-line comment.
bool read_line(Code_Doc* doc, size_t l, int64_t state, std::vector<Code_Mark>* out) {
  const Buffer& b = doc->buffer;
  const std::string& line = b.lines[l];
  const Token_Lookup found = Token_CacheGet(&doc->token_cache, doc->language.tokenize, line, state, b.version);
  static std::vector<Code_Mark> words;  // reused: most lines hold no block keyword
  words.clear();
  range_marks(doc->is_lua, line, found.tokens, 0, line.size(), out, &words);
  // Keyword marks follow all of the line's bracket marks, the same layout read_spliced_line
  // produces.
  out->insert(out->end(), words.begin(), words.end());
  return whole_comment_line(line, found.tokens);
}

// The marks of the long line `l`, whose tokens the line-state pass remade
// around an edit (`splice`), from its old marks `old`: kept before the
// remade bytes, read again in them, moved after them.
bool read_spliced_line(Code_Doc* doc, size_t l, int64_t state, const Token_Splice& splice,
                       std::span<const Code_Mark> old, std::vector<Code_Mark>* out) {
  const Buffer& b = doc->buffer;
  const std::string& line = b.lines[l];
  const Token_Lookup found = Token_CacheGet(&doc->token_cache, doc->language.tokenize, line, state, b.version);
  // An edit that turned bytes [10, 12) into five bytes has old_end 12, new_end 15 and moved 3, so
  // a kept mark at column 20 moves to 23.
  const int64_t moved = splice.new_end - splice.old_end;
  std::vector<Code_Mark> words;
  // Old marks of one kind in [from, to) are copied, and those at or after old_end are shifted by
  // moved. Marks inside the edited bytes are dropped in favour of the fresh reading.
  const auto kept = [&](bool brackets, int64_t from, int64_t to, std::vector<Code_Mark>* into) {
    for (const Code_Mark& m : old)
      if (is_bracket(m.what) == brackets && m.col >= from && m.col < to)
        into->push_back({m.col >= splice.old_end ? m.col + moved : m.col, m.what});
  };
  kept(true, 0, splice.start, out);
  kept(false, 0, splice.start, &words);
  range_marks(doc->is_lua, line, found.tokens, static_cast<size_t>(splice.start), static_cast<size_t>(splice.new_end),
              out, &words);
  kept(true, splice.old_end, INT64_MAX, out);
  kept(false, splice.old_end, INT64_MAX, &words);
  out->insert(out->end(), words.begin(), words.end());
  return whole_comment_line(line, found.tokens);
}

// Reads lines [from, to) into `m`'s tail (marks, first, state, comment).
void read_lines(Code_Doc* doc, size_t from, size_t to, Code_LineMarks* m) {
  const std::vector<int64_t>& states = doc->line_states.start;
  for (size_t l = from; l < to; ++l) {
    const int64_t state = l < states.size() ? states[l] : 0;
    // first[l] is where line l's marks begin; the next entry, or the closing sentinel, is where
    // they end.
    m->first.push_back(m->marks.size());
    m->state.push_back(state);
    m->comment.push_back(read_line(doc, l, state, &m->marks) ? 1 : 0);
  }
}

void read_all(Code_Doc* doc, Code_LineMarks* m) {
  *m = {};
  read_lines(doc, 0, doc->buffer.lines.size(), m);
  // The sentinel makes first one entry longer than the line count, which refresh_lines checks
  // before trusting the layout.
  m->first.push_back(m->marks.size());
}

// Replaces `v`'s elements [from, to) by `fresh`, moving the rest once.
template <typename T>
void replace_range(std::vector<T>* v, size_t from, size_t to, const std::vector<T>& fresh) {
  const size_t old_len = to - from, keep = std::min(old_len, fresh.size());
  // The overlap is overwritten in place, and only the surplus is inserted or the shortfall erased;
  // replacing 3 elements by 5 copies 3 and inserts 2.
  std::copy(fresh.begin(), fresh.begin() + static_cast<std::ptrdiff_t>(keep), v->begin() + static_cast<std::ptrdiff_t>(from));
  const auto at = v->begin() + static_cast<std::ptrdiff_t>(from + keep);
  if (fresh.size() > old_len) v->insert(at, fresh.begin() + static_cast<std::ptrdiff_t>(keep), fresh.end());
  else v->erase(at, at + static_cast<std::ptrdiff_t>(old_len - keep));
}

// Brings `m` up to date with the buffer: the lines from the first whose
// text or start state changed to the last such line are read again, the
// rest kept.
void refresh_lines(Code_Doc* doc, Code_Structure* s) {
  Code_LineMarks& m = s->lines;
  const Code_DisplayEdits e = s->edits;
  // The pending edit range is consumed. Its sentinel head and tail clamp to "all lines kept", so
  // with the same line count and unchanged states nothing is reread.
  s->edits = Code_DisplayEdits{INT64_MAX, INT64_MAX, false};
  const std::vector<int64_t>& states = doc->line_states.start;
  const size_t n = doc->buffer.lines.size(), old_n = m.state.size();
  // Every line is read again after a full edit, on a first build, or on a switch into or out of
  // Lua. The same happens after an empty previous read, when the states don't match the line
  // count, or when the offset table is broken.
  if (e.full || s->version < 0 || s->lines_lua != doc->is_lua || old_n == 0 || states.size() != n ||
      m.first.size() != old_n + 1) {
    s->lines_lua = doc->is_lua;
    read_all(doc, &m);
    s->lines_read = static_cast<int64_t>(n);
    return;
  }
  // head counts unchanged leading lines and tail unchanged trailing ones; both are clamped so they
  // never overlap within the shorter text.
  const size_t common = std::min(n, old_n);
  size_t head = static_cast<size_t>(std::clamp<int64_t>(e.head, 0, static_cast<int64_t>(common)));
  size_t tail = static_cast<size_t>(std::clamp<int64_t>(e.tail, 0, static_cast<int64_t>(common - head)));
  // Lines kept by their text must have kept their start state too.
  for (size_t l = 0; l < head; ++l)
    if (m.state[l] != states[l]) {
      head = l;
      break;
    }
  tail = std::min(tail, common - head);
  for (size_t k = 0; k < tail; ++k)
    if (m.state[old_n - 1 - k] != states[n - 1 - k]) {
      tail = k;
      break;
    }
  const size_t old_end = old_n - tail, new_end = n - tail;
  Code_LineMarks mid;
  const Token_Splice& splice = doc->token_cache.last_splice;
  // The patch needs exactly one line changed into one line, in an unchanged start state. The
  // cache's last splice must also lie on that line and run from this structure's version to the
  // buffer's.
  if (old_end == head + 1 && new_end == head + 1 && splice.line == static_cast<int64_t>(head) &&
      splice.from_version == s->version && splice.to_version == doc->buffer.version && m.state[head] == states[head]) {
    mid.first.push_back(0);
    mid.state.push_back(states[head]);
    const std::span<const Code_Mark> old(m.marks.data() + m.first[head], m.first[head + 1] - m.first[head]);
    mid.comment.push_back(read_spliced_line(doc, head, states[head], splice, old, &mid.marks) ? 1 : 0);
  } else {
    read_lines(doc, head, new_end, &mid);
  }
  s->lines_read = static_cast<int64_t>(mid.state.size());
  const size_t from = m.first[head], to = m.first[old_end];
  const size_t after = from + mid.marks.size();
  replace_range(&m.marks, from, to, mid.marks);
  // The kept lines' offsets after the new lines move by the change in the
  // number of marks.
  if (after != to)
    for (size_t j = old_end; j <= old_n; ++j) m.first[j] = m.first[j] - to + after;
  // The shift above uses old indices, so it runs before first is spliced. The new lines' offsets,
  // counted from 0 in mid, become absolute here.
  for (size_t& f : mid.first) f += from;
  replace_range(&m.first, head, old_end, mid.first);
  replace_range(&m.state, head, old_end, mid.state);
  replace_range(&m.comment, head, old_end, mid.comment);
}

// The pairs and blocks of the lines' marks, in one pass over them.
void combine(const Code_LineMarks& m, Code_Structure* s) {
  s->pairs.clear();
  s->blocks.clear();
  std::vector<size_t> stack;  // indices into pairs of open brackets
  std::vector<Open_Keyword> keywords;
  int64_t comment_run = -1;  // first line of the open run of comment lines
  const auto end_run = [&](int64_t last) {
    // A comment run becomes a block only when it spans two or more lines.
    if (comment_run >= 0 && last > comment_run) s->blocks.push_back({Code_BlockKind::Comment, comment_run, last, 0});
    comment_run = -1;
  };
  const size_t n = m.state.size();
  for (size_t l = 0; l < n; ++l) {
    const auto line = static_cast<int64_t>(l);
    // A whole-comment line extends the open run; any other line closes the run at the line before.
    if (m.comment[l] != 0) {
      if (comment_run < 0) comment_run = line;
    } else {
      end_run(line - 1);
    }
    for (size_t i = m.first[l]; i < m.first[l + 1]; ++i) {
      const Code_Mark& mark = m.marks[i];
      const char c = mark.what;
      const Text_Pos at{line, mark.col};
      if (c == '(' || c == '[' || c == '{') {
        stack.push_back(s->pairs.size());
        // A pair starts with close equal to open and matched false, and stays that way if no
        // closer arrives.
        s->pairs.push_back({at, at, false, c});
      } else if (c == ')' || c == ']' || c == '}') {
        // A closer pairs with the innermost opener of its kind; openers
        // left above it stay unmatched.
        for (size_t k = stack.size(); k-- > 0;) {
          Code_BracketPair& p = s->pairs[stack[k]];
          if (closer_of(p.open_char) != c) continue;
          p.close = at;
          p.matched = true;
          // Only braces spanning lines become Table blocks, starting at the opener's line and
          // column.
          if (c == '}' && p.open.line < at.line) s->blocks.push_back({Code_BlockKind::Table, p.open.line, at.line, p.open.col});
          // In "( [ )" the ')' pairs with '(' and the '[' is popped unmatched.
          stack.resize(k);
          break;
        }
      } else {
        add_keyword(c, line, mark.col, &keywords, &s->blocks);
      }
    }
  }
  end_run(static_cast<int64_t>(n) - 1);
  // Blocks end up ordered by start line, longer first on equal starts, so an outer block precedes
  // its inner ones. Pairs stay in opener order. The scans below rely on both orders.
  std::stable_sort(s->blocks.begin(), s->blocks.end(), [](const Code_Block& a, const Code_Block& c) {
    return a.start_line != c.start_line ? a.start_line < c.start_line : a.end_line > c.end_line;
  });
}

}  // namespace

const Code_Structure& code_structure(Code_Doc* doc) {
  Code_Structure& s = doc->structure;
  if (s.version == doc->buffer.version && s.version >= 0) return s;
  // Line states are updated first because refresh_lines compares them with the state stored for
  // each line.
  code_update_line_states(doc);
  refresh_lines(doc, &s);
  combine(s.lines, &s);
  s.version = doc->buffer.version;
  return s;
}

const Code_BracketPair* code_bracket_at(Code_Doc* doc, int64_t line, int64_t col) {
  // The caret touches a bracket when it sits just before or just after it.
  const auto at_or_after = [&](Text_Pos p) { return p.line == line && (col == p.col || col == p.col + 1); };
  for (const Code_BracketPair& p : code_structure(doc).pairs) {
    // Pairs are in opener order, so the scan stops once openers pass the line. In "((x))" with the
    // caret at column 1, the outer pair is found before the inner one.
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
    // When the caret touches both ends, as between the brackets of "()", it counts as at the
    // opener and goes to the closer.
    const bool at_open = caret.line == p->open.line && (caret.col == p->open.col || caret.col == p->open.col + 1);
    target = at_open ? p->close : p->open;
  } else {
    for (const Code_BracketPair& pair : code_structure(doc).pairs) {
      if (pair.open > caret) break;
      // With no bracket at the caret, the target is the closer of the last pair in opener order
      // that holds the caret, which is the innermost such pair.
      if (pair.matched && Text_Pos{pair.open.line, pair.open.col + 1} <= caret && caret <= pair.close) target = pair.close;
    }
  }
  if (target.line < 0) return;
  code_set_single_cursor(doc, target);
  doc->reveal_caret = true;
}

const Code_Block* code_foldable_at(Code_Doc* doc, int64_t line) {
  const std::vector<Code_Block>& blocks = code_structure(doc).blocks;
  // Blocks are sorted by start line, so lower_bound reaches the first one starting on the line.
  auto it = std::lower_bound(blocks.begin(), blocks.end(), line,
                             [](const Code_Block& b, int64_t l) { return b.start_line < l; });
  // Of the blocks starting there, longest first, the first one ending at least two lines below is
  // taken, so a two-line block is never foldable.
  for (; it != blocks.end() && it->start_line == line; ++it)
    if (it->end_line > line + 1) return &*it;
  return nullptr;
}

uint64_t code_fold_hash(const std::string& line) {
  // Leading and trailing whitespace is ignored, so reindenting a header keeps its hash; an
  // all-blank line keeps the initial value.
  const size_t from = line.find_first_not_of(" \t\r\n\f\v");
  const size_t to = line.find_last_not_of(" \t\r\n\f\v");
  uint64_t h = 0xcbf29ce484222325ull;
  if (from != std::string::npos)
    for (size_t i = from; i <= to; ++i) h = (h ^ static_cast<unsigned char>(line[i])) * 0x100000001b3ull;
  return h;
}

void code_fold_toggle(Code_Doc* doc, int64_t line) {
  auto it = std::find(doc->folds.begin(), doc->folds.end(), line);
  // An existing fold is removed whether or not its line still starts a block.
  if (it != doc->folds.end()) {
    doc->folds.erase(it);
    doc->fold_hashes.erase(line);
    ++doc->fold_gen;
    return;
  }
  const Code_Block* block = code_foldable_at(doc, line);
  if (block == nullptr) return;
  doc->folds.push_back(line);
  doc->fold_hashes[line] = code_fold_hash(doc->buffer.lines[static_cast<size_t>(line)]);
  for (Cursor& c : doc->buffer.cursors) {
    // Carets strictly inside the block move to the end of the header line and lose their
    // selection; a caret on the end line stays.
    if (c.line <= block->start_line || c.line >= block->end_line) continue;
    c.line = line;
    c.col = static_cast<int64_t>(doc->buffer.lines[static_cast<size_t>(line)].size());
    c.has_selection = false;
  }
  // Only the first fold sets folds_version, while it is still negative.
  if (doc->folds_version < 0) doc->folds_version = doc->buffer.version;
  ++doc->fold_gen;
}

void Code_CmdFold(Code_Doc* doc) {
  const int64_t caret = doc->buffer.cursors.back().line;
  const Code_Block* pick = nullptr;
  for (const Code_Block& b : code_structure(doc).blocks) {
    // Blocks starting at or above the caret are scanned in order. The last one that reaches the
    // caret, spans at least three lines and is not folded yet is the innermost such block, and its
    // header is folded.
    if (b.start_line > caret) break;
    if (b.end_line >= caret && b.end_line >= b.start_line + 2 &&
        std::find(doc->folds.begin(), doc->folds.end(), b.start_line) == doc->folds.end())
      pick = &b;
  }
  if (pick != nullptr) code_fold_toggle(doc, pick->start_line);
}

void Code_CmdUnfold(Code_Doc* doc) {
  const int64_t caret = doc->buffer.cursors.back().line;
  if (std::find(doc->folds.begin(), doc->folds.end(), caret) != doc->folds.end()) code_fold_toggle(doc, caret);
}

void Code_CmdFoldAll(Code_Doc* doc) {
  using K = Code_BlockKind;
  int64_t taken_end = -1;
  // The blocks are copied because code_fold_toggle queries the structure again while the loop
  // runs.
  const std::vector<Code_Block> blocks = code_structure(doc).blocks;
  for (const Code_Block& b : blocks) {
    if (b.start_line <= taken_end || b.end_line < b.start_line + 2) continue;
    // An if or loop neither folds nor sets taken_end, so the functions inside it are still folded.
    if (b.kind != K::Function && b.kind != K::Table && b.kind != K::Comment) continue;
    taken_end = b.end_line;
    if (std::find(doc->folds.begin(), doc->folds.end(), b.start_line) == doc->folds.end())
      code_fold_toggle(doc, b.start_line);
  }
}

void Code_CmdUnfoldAll(Code_Doc* doc) {
  doc->folds.clear();
  doc->fold_hashes.clear();
  ++doc->fold_gen;
}

bool code_lines_cut_block(Code_Doc* doc, int64_t first, int64_t last) {
  for (const Code_Block& block : code_structure(doc).blocks) {
    if (block.kind == Code_BlockKind::Comment || block.start_line > last) continue;
    const bool starts_in = block.start_line >= first, ends_in = block.end_line <= last;
    if ((starts_in && !ends_in) || (!starts_in && ends_in && block.end_line >= first)) return true;
  }
  return false;
}

namespace {

// Tokens an identifier's occurrence can be.
bool named_token(const Token& t) {
  return t.kind == TokenKind::Identifier || t.kind == TokenKind::Builtin || t.kind == TokenKind::Type ||
         t.kind == TokenKind::Function || t.kind == TokenKind::Constant || t.kind == TokenKind::Property;
}

}  // namespace

bool code_symbol_lines_step(Code_Doc* doc, Code_SymbolLines* s, uint64_t budget) {
  code_update_line_states(doc);
  const Buffer& b = doc->buffer;
  const std::string_view word = s->word;
  const size_t n = b.lines.size();
  uint64_t work = 0;
  // Each call resumes at line s->next and byte s->col, and stops once its work reaches budget. The
  // return value says whether every line has been searched.
  while (s->next < n && work < budget) {
    const size_t l = s->next;
    const std::string& line = b.lines[l];
    // A slice of the line, all of it when the budget allows: a very long
    // line is searched over several calls.
    const size_t from = s->col;
    // A slice is at least 4096 bytes, four per remaining unit: 1000 units left give 4096 bytes,
    // and 2000 give 8000.
    const size_t to = std::min(line.size(), from + std::max<size_t>(static_cast<size_t>(budget - work) * 4, 4096));
    bool line_done = to == line.size();
    // The raw text first: only a line that holds the word's bytes is read
    // through its tokens.
    work += (to - from) / 4 + 16;
    // A slice is searched up to where an occurrence starting in it ends.
    const size_t end = line_done ? line.size() : std::min(line.size(), to + std::max<size_t>(word.size(), 1) - 1);
    const auto find = [&](size_t at) {
      if (line_done) return line.find(word, at);
      if (at >= end) return std::string::npos;
      const void* hit = memmem(line.data() + at, end - at, word.data(), word.size());
      return hit == nullptr ? std::string::npos : static_cast<size_t>(static_cast<const char*>(hit) - line.data());
    };
    const size_t first = word.empty() ? std::string::npos : find(from);
    if (first != std::string::npos) {
      const int64_t state = l < doc->line_states.start.size() ? doc->line_states.start[l] : 0;
      const Token_Lookup found = Token_CacheGet(&doc->token_cache, doc->language.tokenize, line, state, b.version);
      // A line that holds the word's bytes costs its whole slice again for tokenizing.
      work += (to - from) + 64;
      // marked stops a line searched over several slices from being listed twice.
      bool marked = !s->lines.empty() && s->lines.back() == static_cast<int64_t>(l);
      for (size_t at = first; at != std::string::npos && at < to; at = find(at + 1)) {
        const auto pos = static_cast<int64_t>(at);
        const auto t = std::partition_point(found.tokens.begin(), found.tokens.end(),
                                            [&](const Token& tok) { return tok.start < pos; });
        // Only a named token that covers the match exactly counts, so the word inside a longer
        // identifier, a string or a comment is skipped.
        if (t == found.tokens.end() || t->start != pos || t->end != pos + static_cast<int64_t>(word.size()) ||
            !named_token(*t))
          continue;
        ++s->count;
        if (!marked) s->lines.push_back(static_cast<int64_t>(l));
        marked = true;
        if (s->count >= 2) {  // the line is marked and the word counts: the rest of the line adds nothing
          // Once the count reaches 2, later lines are still listed, but each stops at its first
          // occurrence.
          line_done = true;
          break;
        }
      }
    }
    // A finished line moves on to the next at byte 0; an unfinished one resumes at the slice end.
    if (line_done) {
      s->next++;
      s->col = 0;
    } else {
      s->col = to;
    }
  }
  return s->next >= n;
}

std::vector<Code_Occurrence> code_symbol_occurrences(Code_Doc* doc, int64_t first_line, int64_t last_line) {
  std::vector<Code_Occurrence> out;
  Buffer& b = doc->buffer;
  if (b.cursors.empty() || b.lines.empty()) return out;
  const Cursor& caret = b.cursors.back();
  const int64_t line_count = static_cast<int64_t>(b.lines.size());
  if (caret.line < 0 || caret.line >= line_count) return out;
  const std::string& text = b.lines[static_cast<size_t>(caret.line)];
  const auto word_byte = [](char c) {
    return c == '_' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  };
  // The word is the run of identifier bytes on both sides of the caret, which may sit inside it or
  // at either end.
  size_t from = static_cast<size_t>(std::clamp<int64_t>(caret.col, 0, static_cast<int64_t>(text.size())));
  size_t to = from;
  while (from > 0 && word_byte(text[from - 1])) --from;
  while (to < text.size() && word_byte(text[to])) ++to;
  // Words shorter than two bytes give no occurrences.
  if (to - from < 2) return out;
  const std::string word = text.substr(from, to - from);
  code_update_line_states(doc);
  first_line = std::max<int64_t>(first_line, 0);
  last_line = std::min<int64_t>(last_line, line_count - 1);
  for (int64_t l = first_line; l <= last_line; ++l) {
    const std::string& line = b.lines[static_cast<size_t>(l)];
    const int64_t state = doc->line_states.start.empty() ? 0 : doc->line_states.start[static_cast<size_t>(l)];
    const Token_Lookup found = Token_CacheGet(&doc->token_cache, doc->language.tokenize, line, state, b.version);
    for (const Token& t : found.tokens) {
      if (named_token(t) && std::string_view(line).substr(static_cast<size_t>(t.start), static_cast<size_t>(t.end - t.start)) == word)
        out.push_back({l, t.start, t.end});
    }
  }
  // A single occurrence in the range yields nothing, the same as none.
  if (out.size() < 2) out.clear();
  return out;
}
