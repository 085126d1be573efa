// The structure and line states of a code document kept up to date edit by
// edit give what a document opened on the same text computes afresh, and
// the line commands that copy only the lines around the carets for their
// check decide as the check over a copy of the whole text does.

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "editor/code/code_docs.h"
#include "editor/code/code_edit.h"
#include "editor/code/code_structure.h"
#include "editor/shell/editor_state.h"
#include "text_editor/buffer/buffer.h"
#include "text_editor/buffer/commands.h"
#include "text_editor/buffer/line_commands.h"
#include "text_editor/syntax/lua_lang.h"

namespace {

// A Lua document holding `text` with `carets`.
struct Doc {
  Code_Doc doc;
  Doc(std::string_view text, const std::vector<Cursor>& carets) {
    buffer_init(&doc.buffer);
    buffer_set_text(&doc.buffer, text);
    doc.language = code_language_for("/p/a.lua");
    doc.is_lua = true;
    doc.buffer.cursors = carets;
  }
  ~Doc() {
    Token_CacheDestroy(&doc.token_cache);
    buffer_destroy(&doc.buffer);
  }
  Doc(const Doc&) = delete;
  Doc& operator=(const Doc&) = delete;
};

std::string dump(const Code_Structure& s) {
  std::ostringstream out;
  for (const Code_BracketPair& p : s.pairs)
    out << "pair " << p.open_char << ' ' << p.open.line << ':' << p.open.col << ' ' << p.close.line << ':'
        << p.close.col << ' ' << p.matched << '\n';
  for (const Code_Block& b : s.blocks)
    out << "block " << static_cast<int>(b.kind) << ' ' << b.start_line << ':' << b.start_col << '-' << b.end_line
        << '\n';
  return out.str();
}

std::string dump_states(Code_Doc* doc) {
  code_update_line_states(doc);
  std::ostringstream out;
  for (const int64_t s : doc->line_states.start) out << s << ' ';
  return out.str();
}

std::vector<std::string> script(std::mt19937& rng) {
  const char* const parts[] = {
      "function f(a, b)", "  local t = {1, 2,", "  }", "end",         "if x then", "  print(\"a(\", b)",
      "for i = 1, 3 do",  "while y do",         "repeat",  "until z", "local s = [[", "  text (",
      "]]",               "--[[ note {",        "]]",      "-- one",  "-- two",     "do",
      "  g[1] = {x = 2}", "",                   "t = f(", ")",       "local q = \"a\\", "b\""};
  std::vector<std::string> out;
  std::uniform_int_distribution<size_t> pick(0, std::size(parts) - 1);
  for (int i = 0; i < 120; ++i) out.emplace_back(parts[pick(rng)]);
  return out;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) out += (i ? "\n" : "") + lines[i];
  return out;
}

Cursor caret(int64_t line, int64_t col) {
  Cursor c{};
  c.line = line;
  c.col = col;
  return c;
}

class CodeStructureIncremental : public testing::TestWithParam<unsigned> {};

// Seeded edits of a script that mixes blocks, tables, brackets, long strings
// and comments: after each (or after a few, for edits that pile up between
// two frames) the document's own structure and line states equal those of a
// fresh document on the same text; moved, duplicated and indented lines
// come out as the check over the whole text makes them.
TEST_P(CodeStructureIncremental, EqualsAFreshBuildAfterEveryEdit) {
  std::mt19937 rng(GetParam());
  const std::vector<std::string> start = script(rng);
  Doc live(joined(start), {caret(0, 0)});
  EditorState state;
  code_structure(&live.doc);
  const char* const inserts[] = {"function ", "end", "[[", "]]", "--[[", "(", ")", "{", "}", "[", "]",
                                 "\n",        "do ", "if a then", "\"", "--", "\nend\n", "function g()\n"};
  for (int step = 0; step < 300; ++step) {
    Buffer& b = live.doc.buffer;
    const auto n = static_cast<int64_t>(b.lines.size());
    std::uniform_int_distribution<int64_t> any_line(0, n - 1);
    const int64_t line = any_line(rng);
    const auto len = static_cast<int64_t>(b.lines[static_cast<size_t>(line)].size());
    const int64_t col = std::uniform_int_distribution<int64_t>(0, len)(rng);
    const int kind = std::uniform_int_distribution<int>(0, 9)(rng);
    const std::string before = buffer_to_string(&b);
    if (kind <= 3) {
      // A line command through the check, from a caret or a selection of
      // up to three lines, against the same command over a whole copy.
      Cursor c = caret(line, col);
      if (kind == 3) {
        c.has_selection = true;
        c.anchor_line = std::max<int64_t>(0, line - std::uniform_int_distribution<int64_t>(0, 2)(rng));
        c.anchor_col = 0;
      }
      b.cursors = {c};
      const int dir = std::uniform_int_distribution<int>(0, 1)(rng) ? 1 : -1;
      const std::function<void(Buffer*, int64_t)> edits =
          kind == 2 ? std::function<void(Buffer*, int64_t)>([](Buffer* x, int64_t) { buffer_duplicate_lines(x, true); })
          : kind == 1 ? std::function<void(Buffer*, int64_t)>([](Buffer* x, int64_t) { buffer_indent(x, false); })
                      : std::function<void(Buffer*, int64_t)>([dir](Buffer* x, int64_t) { buffer_move_lines(x, dir); });
      Doc whole(before, b.cursors);
      code_edit_keeping_lua_valid(&state, &whole.doc, edits);
      code_caret_lines_edit_keeping_lua_valid(&state, &live.doc, edits);
      ASSERT_EQ(buffer_to_string(&b), buffer_to_string(&whole.doc.buffer)) << "step " << step;
    } else if (kind <= 7) {
      const char* text = inserts[std::uniform_int_distribution<size_t>(0, std::size(inserts) - 1)(rng)];
      buffer_insert_text(&b, line, col, text, buffer_begin_group(&b));
    } else if (kind == 8) {
      const int64_t to_line = std::min(n - 1, line + std::uniform_int_distribution<int64_t>(0, 2)(rng));
      const auto to_len = static_cast<int64_t>(b.lines[static_cast<size_t>(to_line)].size());
      const int64_t to_col = to_line == line ? std::min(to_len, col + 3) : std::min(to_len, col);
      buffer_delete_range(&b, {line, col}, {to_line, to_col}, buffer_begin_group(&b));
    } else {
      buffer_undo(&b);
    }
    // Some edits pile up before the next frame reads the structure.
    if (std::uniform_int_distribution<int>(0, 3)(rng) == 0) continue;
    Doc fresh(buffer_to_string(&b), {caret(0, 0)});
    ASSERT_EQ(dump_states(&live.doc), dump_states(&fresh.doc)) << "step " << step;
    ASSERT_EQ(dump(code_structure(&live.doc)), dump(code_structure(&fresh.doc)))
        << "step " << step << " kind " << kind << "\n" << buffer_to_string(&b);
  }
}

// Seeded edits at random columns of one long line of blocks, brackets,
// strings, long brackets and comments, between short lines: after each the
// structure, and the marks it is combined from, equal those of a fresh
// document on the same text, while the long line's tokens and marks are
// remade around the edit.
TEST_P(CodeStructureIncremental, ALongLineEditedByColumnEqualsAFreshBuild) {
  std::mt19937 rng(GetParam());
  const char* const pieces[] = {"function f(a, b) ", "end ",          "if a then ",      "local t = {1, {2}} ",
                                "x = [[ (] ]] ",     "--[[ { ]] ",     "s = \"(\\\"\" ", "for i = 1, 3 do ",
                                "while (y) do ",     "repeat g[1] = 2 until z ", "o.p:q(r) ", "u = [=[ ) ]=] "};
  std::string line;
  while (line.size() < 6000) line += pieces[rng() % std::size(pieces)];
  Doc live("do\n" + line + "\nend\n(x)", {caret(0, 0)});
  code_structure(&live.doc);
  const char* const inserts[] = {"function ", "end", "[[", "]]", "--[[", "(", ")", "{", "}", "[", "]", "do ",
                                 "\"", "--", "'", ".", "[=", " ", "then", "--]]"};
  std::vector<Token> tokens;
  int spliced = 0;
  for (int step = 0; step < 400; ++step) {
    Buffer& b = live.doc.buffer;
    const std::string& text = b.lines[1];
    const auto len = static_cast<int64_t>(text.size());
    int64_t col = std::uniform_int_distribution<int64_t>(0, len)(rng);
    if (rng() % 2) {  // at a token's edge
      tokenize_lua_line(text, live.doc.line_states.start[1], tokens);
      if (!tokens.empty()) col = rng() % 2 ? tokens[rng() % tokens.size()].start : tokens[rng() % tokens.size()].end;
    }
    if (rng() % 3) {
      buffer_insert_text(&b, 1, col, inserts[rng() % std::size(inserts)], buffer_begin_group(&b));
    } else {
      buffer_delete_range(&b, {1, col}, {1, std::min(len, col + 1 + static_cast<int64_t>(rng() % 4))},
                          buffer_begin_group(&b));
    }
    const std::string got = dump(code_structure(&live.doc));
    if (live.doc.token_cache.last_splice.to_version == b.version) ++spliced;
    Doc fresh(buffer_to_string(&b), {caret(0, 0)});
    ASSERT_EQ(got, dump(code_structure(&fresh.doc))) << "step " << step;
    const Code_LineMarks& a = live.doc.structure.lines;
    const Code_LineMarks& c = fresh.doc.structure.lines;
    ASSERT_EQ(a.first, c.first) << "step " << step;
    ASSERT_EQ(a.comment, c.comment) << "step " << step;
    for (size_t i = 0; i < c.marks.size(); ++i) {
      ASSERT_EQ(a.marks[i].col, c.marks[i].col) << "step " << step << " mark " << i;
      ASSERT_EQ(a.marks[i].what, c.marks[i].what) << "step " << step << " mark " << i;
    }
  }
  EXPECT_GT(spliced, 300);
}

// Line commands on a script that parses, some of them refused: each is
// refused exactly when the check over a copy of the whole text refuses it.
TEST_P(CodeStructureIncremental, LineCommandsNearTheCaretsRefuseAsTheWholeTextCheckDoes) {
  std::mt19937 rng(GetParam());
  const std::string unit =
      "local a = 1\nfunction f(x)\n  local s = [[\ntext (\n]]\n  if x then\n    return x\n  end\nend\n"
      "t = {\n  1,\n  g(2),\n}\n--[[ c\n]]\nwhile a do\n  a = nil\nend\n";
  std::string text;
  for (int i = 0; i < 12; ++i) text += unit;
  Doc live(text, {caret(0, 0)});
  EditorState state;
  int refused = 0;
  for (int step = 0; step < 400; ++step) {
    Buffer& b = live.doc.buffer;
    const auto n = static_cast<int64_t>(b.lines.size());
    Cursor c = caret(std::uniform_int_distribution<int64_t>(0, n - 1)(rng), 0);
    if (std::uniform_int_distribution<int>(0, 2)(rng) == 0) {
      c.has_selection = true;
      c.anchor_line = std::min(n - 1, c.line + std::uniform_int_distribution<int64_t>(1, 3)(rng));
    }
    b.cursors = {c};
    using Edits = std::function<void(Buffer*, int64_t)>;
    const Edits commands[] = {
        [](Buffer* x, int64_t) { buffer_move_lines(x, 1); },
        [](Buffer* x, int64_t) { buffer_move_lines(x, -1); },
        [](Buffer* x, int64_t) { buffer_duplicate_lines(x, true); },
        [](Buffer* x, int64_t) { buffer_indent(x, false); },
        [](Buffer* x, int64_t) { buffer_toggle_line_comment(x, "--"); },
    };
    const Edits& edits = commands[std::uniform_int_distribution<size_t>(0, std::size(commands) - 1)(rng)];
    const std::string before = buffer_to_string(&b);
    Doc whole(before, b.cursors);
    const bool made_whole = code_edit_keeping_lua_valid(&state, &whole.doc, edits);
    const bool made = code_caret_lines_edit_keeping_lua_valid(&state, &live.doc, edits);
    ASSERT_EQ(made, made_whole) << "step " << step << "\n" << before;
    ASSERT_EQ(buffer_to_string(&b), buffer_to_string(&whole.doc.buffer)) << "step " << step;
    refused += made ? 0 : 1;
    // Keep the script from growing without end.
    if (b.lines.size() > 400) buffer_set_text(&b, text);
  }
  EXPECT_GT(refused, 0);
}

// In a large script a moved line, a typed key and an opened long string
// cost the structure the lines they change: the lines a move swaps (and
// the line beside them), the line typed in, and for a `[[` every line whose
// start state it changes.
TEST(CodeStructureWork, AnEditReadsOnlyTheLinesItChanged) {
  std::string text;
  for (int i = 0; i < 20000; ++i) text += i % 3 == 0 ? "function f()\n" : i % 3 == 1 ? "  t = {1, (2)}\n" : "end\n";
  Doc live(text, {caret(9000, 2)});
  EditorState state;
  EXPECT_EQ(code_structure(&live.doc).lines_read, 20001);
  const std::string whole = dump(code_structure(&live.doc));
  code_caret_lines_edit_keeping_lua_valid(&state, &live.doc, [](Buffer* x, int64_t) { buffer_move_lines(x, 1); });
  EXPECT_LE(code_structure(&live.doc).lines_read, 3);
  code_caret_lines_edit_keeping_lua_valid(&state, &live.doc, [](Buffer* x, int64_t) { buffer_move_lines(x, -1); });
  EXPECT_LE(code_structure(&live.doc).lines_read, 3);
  EXPECT_EQ(dump(code_structure(&live.doc)), whole);
  buffer_type_text(&live.doc.buffer, "x");
  EXPECT_EQ(code_structure(&live.doc).lines_read, 1);
  // An opened long string changes the start state of every line after it.
  live.doc.buffer.cursors = {caret(19990, 0)};
  buffer_type_text(&live.doc.buffer, "s = [[");
  EXPECT_EQ(code_structure(&live.doc).lines_read, 11);
}

INSTANTIATE_TEST_SUITE_P(Seeds, CodeStructureIncremental, testing::Values(1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u));

}  // namespace

// The caret word's search over a long line in slices of a small budget
// finds what one call over every line finds: occurrences that straddle a
// slice's end, others inside a string or a longer name left out.
TEST(CodeSymbolLines, ALongLineSearchedInSlicesFindsWhatOneCallFinds) {
  for (const size_t at : {size_t{4090}, size_t{4093}, size_t{8190}, size_t{20000}}) {
    std::string line;
    while (line.size() < 30000) line += "x = y ";
    line.replace(100, 10, "\"needle\"  ");
    line.replace(200, 10, " needles  ");
    line.replace(at, 8, " needle ");
    Doc doc("local a = 1\n" + line + "\nb = 2\nneedle = 3", {caret(0, 0)});
    Code_SymbolLines whole{"needle"};
    ASSERT_TRUE(code_symbol_lines_step(&doc.doc, &whole, UINT64_MAX));
    EXPECT_EQ(whole.lines, (std::vector<int64_t>{1, 3})) << at;
    Code_SymbolLines sliced{"needle"};
    int calls = 1;
    while (!code_symbol_lines_step(&doc.doc, &sliced, 100)) ++calls;
    EXPECT_GT(calls, 5);
    EXPECT_EQ(sliced.lines, whole.lines) << at;
    EXPECT_EQ(sliced.count, whole.count) << at;
  }
}
