// Display rows: soft wrap, folds, the incremental update against a full
// rebuild, the conversions between columns and rows, and moving by rows.

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>

#include "editor/code/code_display.h"
#include "editor/code/code_docs.h"
#include "editor/code/code_edit.h"
#include "editor/code/code_structure.h"
#include "editor/shell/settings.h"
#include "text_editor/buffer/commands.h"

namespace {

struct Doc_Fixture {
  Code_Doc doc;
  explicit Doc_Fixture(std::string_view text, std::string_view path = "/p/a.lua") {
    GlobalSettings.tab_width = 4;
    buffer_init(&doc.buffer);
    buffer_set_text(&doc.buffer, text);
    doc.language = code_language_for(path);
    doc.is_lua = doc.language.name == "lua";
  }
  ~Doc_Fixture() {
    Token_CacheDestroy(&doc.token_cache);
    buffer_destroy(&doc.buffer);
  }
};

std::vector<Code_Row> wrap(const std::string& line, int64_t cols) {
  std::vector<Code_Row> rows;
  code_wrap_line(line, 0, cols, 4, &rows);
  return rows;
}

std::vector<int64_t> starts(const std::vector<Code_Row>& rows) {
  std::vector<int64_t> out;
  for (const Code_Row& r : rows) out.push_back(r.start);
  return out;
}

TEST(CodeDisplay, SoftWrapBreaksAfterTheLastSpaceThatFitsOrHardInsideAWord) {
  struct Case {
    std::string line;
    int64_t cols;
    std::vector<int64_t> starts;
    std::vector<int64_t> indents;
  };
  const std::string words = "  aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj kkkk ll";  // 60 columns
  const Case cases[] = {
      {std::string(20, 'x'), 20, {0}, {0}},                       // exactly as wide: one row
      {std::string(21, 'x'), 20, {0, 20}, {0, 0}},                // one more: two rows
      {std::string(50, 'w'), 20, {0, 20, 40}, {0, 0, 0}},         // one long word breaks hard
      {words, 20, {0, 17, 32, 47}, {0, 2, 2, 2}},                 // after spaces, continuation indented
      {std::string(30, ' ') + std::string(40, 'z'), 20, {0, 20, 30, 40, 50, 60}, {0, 10, 10, 10, 10, 10}},  // indent capped at half
      {std::string(18, 'a') + "\tb", 21, {0}, {0}},               // a tab from 18 to 20 fits
      {std::string(18, 'a') + "\tbcd", 19, {0, 18}, {0, 0}},      // half of it does not fit: next row
      {std::string(17, 'a') + "\tbcd", 19, {0, 18}, {0, 0}},      // more than half fits: it stays
      {"", 20, {0}, {0}},
  };
  for (const Case& c : cases) {
    const auto rows = wrap(c.line, c.cols);
    EXPECT_EQ(starts(rows), c.starts) << c.line << " at " << c.cols;
    std::vector<int64_t> indents;
    for (const Code_Row& r : rows) indents.push_back(r.indent);
    EXPECT_EQ(indents, c.indents) << c.line;
    // The rows tile the line.
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.back().end, static_cast<int64_t>(c.line.size()));
    for (size_t i = 1; i < rows.size(); ++i) EXPECT_EQ(rows[i].start, rows[i - 1].end);
  }
}

void expect_same(const Code_Display& a, const Code_Display& b, const std::string& what) {
  ASSERT_EQ(a.rows.size(), b.rows.size()) << what;
  for (size_t i = 0; i < a.rows.size(); ++i) ASSERT_EQ(a.rows[i], b.rows[i]) << what << " row " << i;
  ASSERT_EQ(a.line_rows, b.line_rows) << what;
}

TEST(CodeDisplay, RowsUpdatedFromTheEditedLinesEqualAFullRebuild) {
  std::mt19937 rng(7);
  std::string text;
  for (int i = 0; i < 200; ++i)
    text += (i % 5 == 0 ? std::string(70 + i % 13, 'q') : "local x = " + std::to_string(i)) + "\n";
  for (int64_t cols : {int64_t{0}, int64_t{20}}) {
    Doc_Fixture f(text);
    code_display_at(&f.doc, cols);
    const char* pieces[] = {"a", "\n", "long words that will wrap somewhere past twenty columns ", "\n\n", "\t", "é"};
    for (int step = 0; step < 400; ++step) {
      Buffer* b = &f.doc.buffer;
      const int64_t n = static_cast<int64_t>(b->lines.size());
      const int64_t l = static_cast<int64_t>(rng() % static_cast<unsigned>(n));
      const int64_t len = static_cast<int64_t>(b->lines[static_cast<size_t>(l)].size());
      const int64_t col = len == 0 ? 0 : static_cast<int64_t>(rng() % static_cast<unsigned>(len + 1));
      if (rng() % 3 == 0 && n > 1) {
        const int64_t l2 = std::min(n - 1, l + static_cast<int64_t>(rng() % 3));
        buffer_delete_range(b, {l, 0}, {l2, col}, buffer_begin_group(b));
      } else {
        buffer_insert_text(b, l, col, pieces[rng() % 6], buffer_begin_group(b));
      }
      // Some steps leave several edits to one update.
      if (rng() % 4 == 0) continue;
      const Code_Display& inc = code_display_at(&f.doc, cols);
      Code_Display full;
      code_display_build(&f.doc, cols, &full);
      expect_same(inc, full, "step " + std::to_string(step) + " wrap " + std::to_string(cols));
      if (HasFatalFailure()) return;
    }
  }
}

TEST(CodeDisplay, AFoldHidesTheInnerLinesAndMovesWithItsHeader) {
  std::string text = "x = 1\n";
  for (int i = 1; i < 10; ++i) text += "-- " + std::to_string(i) + "\n";
  text += "function f()\n";  // line 10
  for (int i = 11; i < 20; ++i) text += "  y = " + std::to_string(i) + "\n";
  text += "end\nreturn f\n";  // line 20
  Doc_Fixture f(text);
  code_fold_toggle(&f.doc, 10);
  code_reanchor_folds(&f.doc);
  const Code_Display& d = code_display_at(&f.doc, 0);
  EXPECT_EQ(d.rows.size(), f.doc.buffer.lines.size() - 9);
  EXPECT_EQ(d.line_rows[15], d.line_rows[10]);
  EXPECT_EQ(d.rows[static_cast<size_t>(d.line_rows[20])].line, 20);
  // Three lines above move the fold down with its header.
  buffer_insert_text(&f.doc.buffer, 0, 0, "a\nb\nc\n", buffer_begin_group(&f.doc.buffer));
  code_reanchor_folds(&f.doc);
  EXPECT_EQ(f.doc.folds, std::vector<int64_t>{13});
  EXPECT_EQ(code_display_at(&f.doc, 0).rows.size(), f.doc.buffer.lines.size() - 9);
  // A changed header unfolds.
  buffer_insert_text(&f.doc.buffer, 13, 9, "x", buffer_begin_group(&f.doc.buffer));
  code_reanchor_folds(&f.doc);
  EXPECT_TRUE(f.doc.folds.empty());
  EXPECT_EQ(code_display_at(&f.doc, 0).rows.size(), f.doc.buffer.lines.size());
}

TEST(CodeDisplay, MovingByRowsStaysOnTheVisualColumnOfAWrappedLine) {
  Doc_Fixture f(std::string(50, 'w') + "\nshort");
  // A wrap width of 20 columns: 22 one-pixel columns less two.
  GlobalSettings.soft_wrap = true;
  GlobalCode.char_w = 1, GlobalCode.text_origin = {0, 0}, GlobalCode.area_max = {22, 100};
  GlobalCode.ruler_w = 0;  // a drawn Code window leaves its strip's width here
  Cursor c{};
  c.col = 5;
  const auto at = [&] { return Text_Pos{c.line, c.col}; };
  code_display_move(&f.doc, &c, +1, false);
  EXPECT_EQ(at(), (Text_Pos{0, 25}));  // the second row of the same line
  code_display_move(&f.doc, &c, -1, false);
  EXPECT_EQ(at(), (Text_Pos{0, 5}));
  code_display_move(&f.doc, &c, -1, false);  // the first row moving up: column 0
  EXPECT_EQ(at(), (Text_Pos{0, 0}));
  c.line = 1, c.col = 0;
  code_display_move(&f.doc, &c, +1, true);  // the last row moving down: the line end
  EXPECT_EQ(at(), (Text_Pos{1, 5}));
  EXPECT_TRUE(c.has_selection);
  GlobalSettings.soft_wrap = false;
  GlobalCode.char_w = 0, GlobalCode.area_max = {0, 0};
}

TEST(CodeDisplay, AClickOnAHintHalfPlacesTheCaretBeforeOrAfterItsCharacter) {
  const std::string line = "f(abc)";
  const Code_Row row{0, 0, 6, 0};
  const std::vector<Code_Inlay> hints{{2, "n:", false}};  // 3 columns before "a"
  EXPECT_EQ(code_row_x(line, row, 3, &hints), 6.0f);
  EXPECT_EQ(code_row_col(line, row, 3.0f, &hints), 2);  // the left half of the hint and "a"
  EXPECT_EQ(code_row_col(line, row, 4.0f, &hints), 3);  // the right half
  EXPECT_EQ(code_row_col(line, row, 7.0f, &hints), 4);
  EXPECT_EQ(code_row_col(line, row, 4.0f, nullptr), 4);
  EXPECT_EQ(code_byte_col("\tab", 5), 2);
}

TEST(CodeDisplay, AnEmptyDocumentHasOneRow) {
  Doc_Fixture f("");
  EXPECT_EQ(code_display_at(&f.doc, 20).rows.size(), 1u);
}

TEST(CodeStructure, BlocksComeFromKeywordsTablesAndCommentRuns) {
  Doc_Fixture f(
      "-- a\n-- b\n-- c\nlocal t = {\n  1,\n  2,\n}\nfor i = 1, 2 do\n  x()\nend\n"
      "if a then b() end\nfunction g()\n  do\n  end\nend\n");
  std::vector<std::tuple<int, int64_t, int64_t>> got;
  for (const Code_Block& b : code_structure(&f.doc).blocks) got.emplace_back(static_cast<int>(b.kind), b.start_line, b.end_line);
  using K = Code_BlockKind;
  const std::vector<std::tuple<int, int64_t, int64_t>> want = {
      {int(K::Comment), 0, 2}, {int(K::Table), 3, 6}, {int(K::For), 7, 9},
      {int(K::If), 10, 10},    {int(K::Function), 11, 14}, {int(K::Do), 12, 13}};
  EXPECT_EQ(got, want);
  EXPECT_NE(code_foldable_at(&f.doc, 3), nullptr);
  EXPECT_EQ(code_foldable_at(&f.doc, 10), nullptr);
  EXPECT_EQ(code_foldable_at(&f.doc, 12), nullptr);  // ends one line later
  Code_CmdFoldAll(&f.doc);
  EXPECT_EQ(f.doc.folds, (std::vector<int64_t>{0, 3, 11}));
}

TEST(CodeStructure, FoldingMovesACaretOnAnInnerLineToTheHeaderEnd) {
  Doc_Fixture f("function g()\n  a()\n  b()\nend\n");
  code_set_single_cursor(&f.doc, {2, 1});
  code_fold_toggle(&f.doc, 0);
  EXPECT_EQ(f.doc.buffer.cursors.back().line, 0);
  EXPECT_EQ(f.doc.buffer.cursors.back().col, 12);
  code_fold_toggle(&f.doc, 0);
  EXPECT_TRUE(f.doc.folds.empty());
}

}  // namespace

// Columns counted eight plain bytes at a time agree with a walk byte by
// byte: tabs and multi-byte characters at every offset of a long line.
TEST(CodeColumns, LongRunsOfPlainTextCountLikeAByteWalk) {
  const auto walked = [](const std::string& s, int64_t end, int64_t tab) {
    int64_t v = 0;
    for (int64_t i = 0; i < end;) {
      const auto c = static_cast<unsigned char>(s[static_cast<size_t>(i)]);
      v = c == '\t' ? (v / tab + 1) * tab : v + 1;
      i += c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 4;
    }
    return v;
  };
  for (const std::string piece : {"\t", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80"}) {
    for (size_t at : {0u, 1u, 7u, 8u, 9u, 15u, 16u, 63u, 100u}) {
      std::string line(120, 'a');
      line.insert(at, piece);
      line += piece + std::string(30, 'b');
      Code_ColumnWalk walk{&line, 4};
      for (int64_t end = 0; end <= static_cast<int64_t>(line.size()); ++end) {
        const bool boundary = end == static_cast<int64_t>(line.size()) ||
                              (static_cast<unsigned char>(line[static_cast<size_t>(end)]) & 0xC0) != 0x80;
        if (!boundary) continue;
        ASSERT_EQ(code_visual_col(line, end, 4), walked(line, end, 4)) << at << " " << end;
        ASSERT_EQ(walk.at(end), walked(line, end, 4)) << at << " " << end;
      }
    }
  }
}

// A long line's column checkpoints give the columns and bytes of a walk from
// the line start: seeded random lines of plain text, tabs, multi-byte
// characters and broken sequences, asked at every kind of position, forward
// and back.
TEST(CodeColumns, CheckpointsOfALongLineAgreeWithAWalkFromItsStart) {
  const int saved_tab = GlobalSettings.tab_width;
  std::mt19937 rng(76);
  const std::string pieces[] = {"a",    "bc d", "\t",   "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80",
                                "\xFF", "\x80", "\xE2\x82", std::string(40, 'x')};
  for (int round = 0; round < 12; ++round) {
    const int64_t tab = std::array<int64_t, 3>{1, 4, 8}[static_cast<size_t>(round % 3)];
    std::string line;
    const size_t target = 2 * CODE_COLUMN_STEP + rng() % (3 * CODE_COLUMN_STEP);
    while (line.size() < target) line += pieces[rng() % std::size(pieces)];
    Code_ColumnIndex index;
    code_column_index_build(line, tab, &index);
    ASSERT_FALSE(index.bytes.empty());
    const auto n = static_cast<int64_t>(line.size());
    Code_ColumnWalk with{&line, tab, &index}, without{&line, tab};
    const Code_Row row{0, 0, n, 0};
    GlobalSettings.tab_width = static_cast<int>(tab);
    for (int k = 0; k < 400; ++k) {
      const int64_t pos = k % 50 == 0 ? n : static_cast<int64_t>(rng() % static_cast<uint32_t>(n + 1));
      SCOPED_TRACE(std::to_string(round) + " @" + std::to_string(pos));
      const int64_t reference = code_visual_col(line, pos, tab);
      ASSERT_EQ(code_visual_col(line, pos, tab, &index), reference);
      ASSERT_EQ(with.at(pos), without.at(pos));
      const float x = static_cast<float>(rng() % static_cast<uint32_t>(reference + 8));
      ASSERT_EQ(code_row_col(line, row, x, nullptr, &index), code_row_col(line, row, x, nullptr));
    }
  }
  GlobalSettings.tab_width = saved_tab;
}

// Seeded edits in a long line of plain text, multi-byte characters and
// broken sequences, and now and then a tab: after each the document's index
// of the line, mended around the edit where it can be, gives the columns of
// a walk from the line start at its checkpoints and anywhere else.
TEST(CodeColumns, AnIndexMendedAroundAnEditAgreesWithAWalkFromTheLineStart) {
  const int saved_tab = GlobalSettings.tab_width;
  std::mt19937 rng(83);
  const std::string pieces[] = {"a",        "bc d",   "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xFF",
                                "\x80",     "\xE2\x82", "x = \"s\" ", "t.u:v() ",  std::string(40, 'x')};
  std::string line;
  while (line.size() < 3 * CODE_COLUMN_STEP) line += pieces[rng() % std::size(pieces)];
  Doc_Fixture f("local a = 1\n" + line + "\nreturn a");
  const int64_t tab = code_tab_width();
  int mended = 0;
  for (int round = 0; round < 300; ++round) {
    Buffer& b = f.doc.buffer;
    const auto n = static_cast<int64_t>(b.lines[1].size());
    const int64_t at = static_cast<int64_t>(rng() % static_cast<uint32_t>(n + 1));
    if (round == 250) buffer_raw_insert(&b, 1, at, "\t");  // the line has a tab from here on
    else if (rng() % 3) buffer_raw_insert(&b, 1, at, pieces[rng() % std::size(pieces)]);
    else buffer_raw_delete(&b, {1, at}, {1, std::min(n, at + 1 + static_cast<int64_t>(rng() % 9))});
    code_update_line_states(&f.doc);
    const Code_ColumnIndex* index = code_column_index(&f.doc, 1);
    ASSERT_NE(index, nullptr);
    const std::string& text = b.lines[1];
    Code_ColumnIndex built;
    code_column_index_build(text, tab, &built);
    if (index->bytes != built.bytes) ++mended;
    SCOPED_TRACE("round " + std::to_string(round));
    for (size_t j = 0; j < index->bytes.size(); ++j) {
      ASSERT_EQ(index->cols[j], code_visual_col(text, index->bytes[j], tab)) << "checkpoint " << j;
      if (j > 0) ASSERT_LT(index->bytes[j - 1], index->bytes[j]);
    }
    for (int k = 0; k < 20; ++k) {
      const int64_t pos = static_cast<int64_t>(rng() % static_cast<uint32_t>(text.size() + 1));
      ASSERT_EQ(code_visual_col(text, pos, tab, index), code_visual_col(text, pos, tab)) << "@" << pos;
    }
  }
  EXPECT_GT(mended, 100);
  GlobalSettings.tab_width = saved_tab;
}
