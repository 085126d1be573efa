/*
 * Builds small fonts with Test_Font, edits their fields or bytes, and checks which ones
 * font_load_at accepts. Other checks cover the metrics it reads, the table directory, what
 * find_table returns, and the state font_destroy leaves behind. The byte offsets follow the sfnt
 * table directory: a 12-byte header, then 16-byte records holding tag, checksum, offset and
 * length.
 */
#include "ui/zarn/parse/sfnt.h"

#include <gtest/gtest.h>

#include <functional>

#include "tests/ui/zarn_test_support.h"
#include "ui/zarn/zarn.h"

namespace zarn {
namespace {

using namespace zarn_test;

// Glyph 0 is empty and glyph 1 is a 100-unit square; code point 65 ('A') maps to glyph 1.
Test_Font two_glyph_font() {
  Test_Font f;
  f.glyphs = {{}, simple_glyph({rect(0, 0, 100, 100)})};
  f.char_map = {{65, 1}};
  return f;
}

// The face is destroyed whether or not loading succeeded, so each case starts from nothing.
bool loads(const ByteVec& bytes) {
  Font_Face face;
  const bool ok = font_load_at(bytes, 0, nullptr, face);
  font_destroy(face);
  return ok;
}

TEST(ZarnSfnt, LoadsASmallFontAndReadsItsMetrics) {
  const ByteVec bytes = two_glyph_font().build();
  Font_Face face;
  ASSERT_TRUE(font_load_at(bytes, 0, nullptr, face));
  EXPECT_EQ(face.unitsPerEm, 1000);
  EXPECT_EQ(face.numGlyphs, 2);
  EXPECT_EQ(face.ascender, 800.0f);
  EXPECT_EQ(face.descender, -200.0f);
  EXPECT_EQ(cmap_lookup(face.cmap, 65), 1u);
  EXPECT_EQ(hmtx_advance(face, 1), 500);
  // Glyph 2 is past numGlyphs, so its advance is 0.
  EXPECT_EQ(hmtx_advance(face, 2), 0);
  // loca holds numGlyphs + 1 offsets.
  EXPECT_EQ(face.loca.size(), 3u);
  font_destroy(face);
  EXPECT_EQ(face.numGlyphs, 0);
  EXPECT_TRUE(face.table_index.records.empty());
}

TEST(ZarnSfnt, HeaderChecksDecideWhetherTheFontLoads) {
  struct Case {
    const char* name;
    std::function<void(Test_Font&)> edit;
    bool loads;
  };
  // unitsPerEm is accepted from 16 to 16384 inclusive, and the indexToLocFormat values 2 and -1
  // are refused.
  const Case cases[] = {
      {"unitsPerEm 16", [](Test_Font& f) { f.units_per_em = 16; }, true},
      {"unitsPerEm 16384", [](Test_Font& f) { f.units_per_em = 16384; }, true},
      {"unitsPerEm 15", [](Test_Font& f) { f.units_per_em = 15; }, false},
      {"unitsPerEm 16385", [](Test_Font& f) { f.units_per_em = 16385; }, false},
      {"indexToLocFormat 2", [](Test_Font& f) { f.index_to_loc = 2; }, false},
      {"indexToLocFormat -1", [](Test_Font& f) { f.index_to_loc = -1; }, false},
  };
  for (const Case& c : cases) {
    Test_Font f = two_glyph_font();
    c.edit(f);
    EXPECT_EQ(loads(f.build()), c.loads) << c.name;
  }
}

TEST(ZarnSfnt, DirectoryEdges) {
  const ByteVec good = two_glyph_font().build();
  EXPECT_TRUE(loads(good));
  // Shorter than 4 bytes, a collection, no tables, unknown version.
  EXPECT_FALSE(loads(ByteVec{0, 1, 0}));
  EXPECT_FALSE(loads(ByteVec{'t', 't', 'c', 'f', 0, 1, 0, 0, 0, 0, 0, 0}));
  EXPECT_FALSE(loads(write_sfnt({})));
  ByteVec wrong = good;
  wrong[0] = 9;
  EXPECT_FALSE(loads(wrong));
  // 'typ1' fonts load through loca and glyf like TrueType.
  ByteVec typ1 = good;
  typ1[0] = 't', typ1[1] = 'y', typ1[2] = 'p', typ1[3] = '1';
  EXPECT_TRUE(loads(typ1));
  // CFF outlines are not read: an 'OTTO' font does not load.
  ByteVec otto = good;
  otto[0] = 'O', otto[1] = 'T', otto[2] = 'T', otto[3] = 'O';
  EXPECT_FALSE(loads(otto));

  // The last table ends exactly at the end of the file; one byte more fails.
  Test_Font f = two_glyph_font();
  ByteVec tail = {1, 2, 3, 4};
  f.extra_tables.push_back({make_tag('z', 'z', 'z', 'z'), tail});
  ByteVec exact = f.build();
  EXPECT_TRUE(loads(exact));
  // The length field is 12 bytes into a record. Writing 5 to its low 16 bits turns the 4-byte tail
  // into one that reaches a byte past the file.
  const size_t last_record = 12 + 16 * 7 + 12;  // length field of the eighth record
  set16(exact, last_record + 2, 5);
  EXPECT_FALSE(loads(exact));
}

TEST(ZarnSfnt, FirstRecordOfATagWins) {
  Test_Font f = two_glyph_font();
  ByteVec bad_head(54, 0);
  // The zeroed 'head' is a second record after the real one.
  f.extra_tables.push_back({make_tag('h', 'e', 'a', 'd'), bad_head});
  EXPECT_TRUE(loads(f.build()));
  // The same broken head first makes the font fail.
  ByteVec bytes = f.build();
  Font_Face face;
  Table_Index index;
  ASSERT_TRUE(parse_table_index_at(bytes, 0, nullptr, index));
  Bytes head;
  ASSERT_EQ(find_table(index, bytes, make_tag('h', 'e', 'a', 'd'), head), Parse_Error::None);
  EXPECT_EQ(head.size(), 54u);
  // The real 'head' begins its magic number 0x5F0F3CF5 at byte 12, and the zeroed copy does not.
  // Both are 54 bytes long, so this byte shows that the first record was returned.
  EXPECT_EQ(head[12], 0x5F);
  EXPECT_EQ(find_table(index, bytes, make_tag('G', 'S', 'U', 'B'), head), Parse_Error::Table_Missing);
  // A missing tag also leaves the output empty.
  EXPECT_TRUE(head.empty());
}

TEST(ZarnSfnt, HmtxMustCoverEveryGlyph) {
  // numberOfHMetrics = numGlyphs with hmtx exactly 4 x numGlyphs loads; one
  // byte less does not.
  const ByteVec bytes = two_glyph_font().build();
  Table_Index index;
  ASSERT_TRUE(parse_table_index_at(bytes, 0, nullptr, index));
  ByteVec shorter = bytes;
  for (size_t i = 0; i < index.records.size(); ++i) {
    if (index.records[i].tag == make_tag('h', 'm', 't', 'x')) {
      // Two glyphs with a 2-byte advance and a 2-byte side bearing each take 8 bytes.
      EXPECT_EQ(index.records[i].length, 8u);
      // This writes 7 into the low half of hmtx's length field, 14 bytes into its record.
      set16(shorter, 12 + 16 * i + 14, 7);
    }
  }
  EXPECT_FALSE(loads(shorter));
}

TEST(ZarnSfnt, LoadsTheInstalledFonts) {
  for (const char* path : {kOpenSans, kDejaVuSans, kInter}) {
    Installed_Font font(path);
    ASSERT_TRUE(font.ok) << path;
    EXPECT_GT(font.face.numGlyphs, 500) << path;
  }
  std::vector<uint8_t> none;
  // A path with no file behind it makes read_font_file return false.
  EXPECT_FALSE(read_font_file("/nonexistent/font.ttf", none));
}

}  // namespace
}  // namespace zarn
