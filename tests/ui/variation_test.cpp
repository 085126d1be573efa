// Variable fonts: the variation tables as read, glyph deltas and advances at
// instances other than the default, against FreeType on Inter.
#include <gtest/gtest.h>

#include <cmath>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MULTIPLE_MASTERS_H
#include <hb.h>

#include "tests/ui/zarn_test_support.h"
#include "ui/zarn/cache.h"
#include "ui/zarn/parse/fvar.h"
#include "ui/zarn/parse/gvar.h"
#include "ui/zarn/zarn.h"

namespace zarn {
namespace {

using namespace zarn_test;

// Every glyph of Inter at a few instances: outline points as FreeType reads
// them unscaled and advances as HarfBuzz gives them, within one unit: the
// engine rounds halves away from zero and truncates each advance region's
// contribution, where the references round the sums.
TEST(ZarnVariation, MatchesFreeTypeOnInter) {
  // FreeType, HarfBuzz and the engine all read the same bytes from the engine's loaded font, so
  // any difference comes from how each one applies variations. The three libraries are released in
  // reverse order at the end.
  FT_Library lib;
  ASSERT_EQ(FT_Init_FreeType(&lib), 0);
  Installed_Font font(kInter);
  ASSERT_TRUE(font.ok);
  Font_Face& face = font.face;
  // All three tables are required: fvar supplies the axes the instances set, gvar moves outline
  // points and HVAR changes advances.
  ASSERT_TRUE(face.has_fvar && face.has_gvar && face.has_hvar);
  ASSERT_EQ(face.fvar_axes.size(), 2u);
  FT_Face ft;
  ASSERT_EQ(FT_New_Memory_Face(lib, font.bytes.data(), FT_Long(font.bytes.size()), 0, &ft), 0);
  hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(font.bytes.data()), unsigned(font.bytes.size()),
                                   HB_MEMORY_MODE_READONLY, nullptr, nullptr);
  hb_face_t* hb_face = hb_face_create(blob, 0);
  hb_font_t* hb_font = hb_font_create(hb_face);
  // A scale equal to unitsPerEm makes HarfBuzz report advances in font units, so they compare
  // directly with glyph_advance.
  hb_font_set_scale(hb_font, face.unitsPerEm, face.unitsPerEm);
  const std::vector<std::vector<float>> instances = {{700, 0}, {900, -10}, {250, -4}};
  for (const std::vector<float>& user : instances) {
    set_user_coordinates(face, user);
    // FreeType takes design coordinates as 16.16 fixed point, so 700 becomes 700 × 65536 and −10
    // becomes −655360.
    FT_Fixed design[2] = {FT_Fixed(user[0] * 65536), FT_Fixed(user[1] * 65536)};
    ASSERT_EQ(FT_Set_Var_Design_Coordinates(ft, 2, design), 0);
    const hb_variation_t variations[2] = {{HB_TAG('w', 'g', 'h', 't'), user[0]}, {HB_TAG('s', 'l', 'n', 't'), user[1]}};
    hb_font_set_variations(hb_font, variations, 2);
    // exact and far count glyphs whose worst point differs by 0 or by more than one unit. A
    // one-unit difference counts in neither, and advance_exact and advance_far do the same for
    // advances.
    int exact = 0, far = 0, advance_exact = 0, advance_far = 0;
    Glyph_Outline out;
    for (uint16_t g = 0; g < face.numGlyphs; ++g) {
      // NO_SCALE keeps FreeType's points in font units and NO_HINTING stops hinting from moving
      // them, so they line up with the engine's unscaled outline.
      ASSERT_EQ(FT_Load_Glyph(ft, g, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING), 0);
      const int advance = glyph_advance(face, g);
      const int hb_advance = hb_font_get_glyph_h_advance(hb_font, g);
      if (advance == hb_advance) {
        ++advance_exact;
      } else if (std::abs(advance - hb_advance) > 1) {
        ++advance_far;
        // Only the first four mismatches are reported, to keep the output short; the check after
        // the loop still fails on the total.
        if (advance_far < 5) ADD_FAILURE() << "advance of glyph " << g << ": " << advance << " vs " << hb_advance;
      }
      // out is reused for every glyph, so it is cleared before each call.
      out.clear();
      ASSERT_EQ(font_glyph_outline(face, g, out), Parse_Error::None) << "glyph " << g;
      const FT_Outline& o = ft->glyph->outline;
      // The point and contour counts must agree before points are paired by index; otherwise
      // unrelated points would be compared.
      ASSERT_EQ(size_t(o.n_points), out.points.size()) << "glyph " << g;
      ASSERT_EQ(size_t(o.n_contours), out.contour_ends.size()) << "glyph " << g;
      int worst = 0;
      for (size_t i = 0; i < out.points.size(); ++i) {
        // worst is the largest difference on either axis over all points. For example, (10, 5)
        // against (11, 7) gives 2.
        worst = std::max(worst, int(std::max(std::abs(o.points[i].x - out.points[i].x),
                                             std::abs(o.points[i].y - out.points[i].y))));
      }
      if (worst == 0) {
        ++exact;
      } else if (worst > 1) {
        ++far;
        if (far < 5) ADD_FAILURE() << "glyph " << g << " differs by " << worst << " at wght " << user[0];
      }
    }
    EXPECT_EQ(far, 0) << "wght " << user[0];
    EXPECT_EQ(advance_far, 0) << "wght " << user[0];
    // At least one exact glyph and more than half of the advances must match exactly, so a uniform
    // one-unit offset cannot pass.
    EXPECT_GT(exact, 0) << "wght " << user[0];
    EXPECT_GT(advance_exact, face.numGlyphs / 2) << "wght " << user[0];
  }
  hb_font_destroy(hb_font);
  hb_face_destroy(hb_face);
  hb_blob_destroy(blob);
  FT_Done_Face(ft);
  FT_Done_FreeType(lib);
}

constexpr uint32_t kWght = make_tag('w', 'g', 'h', 't');
constexpr uint32_t kWdth = make_tag('w', 'd', 't', 'h');

// An HVAR with one region (peak 1 on a single axis) and one delta per item;
// with map non-empty, glyphs reach their item through a one-byte delta-set
// index map (1 inner bit).
ByteVec hvar_table(const std::vector<int>& item_deltas, const std::vector<uint8_t>& map = {}) {
  // The 20-byte header holds the version and four 32-bit offsets. Only the item variation store
  // offset, 20, is non-zero, so the store starts right after the header.
  ByteVec b;
  put32(b, 0x00010000);
  put32(b, 20);
  put32(b, 0);
  put32(b, 0);
  put32(b, 0);
  put16(b, 1);   // store format
  // Offsets inside the store count from its start at 20, so the region list at 12 lies at byte 32
  // and the variation data at 22 lies at byte 42.
  put32(b, 12);  // region list
  put16(b, 1);
  put32(b, 22);  // item variation data
  // One axis and one region, whose start, peak and end are 0, 1 and 1 in F2Dot14 (0x4000 = 1.0). A
  // coordinate at or below 0 gives the region weight 0.
  put16(b, 1);
  put16(b, 1);
  put16(b, 0);
  put16(b, 0x4000);
  put16(b, 0x4000);
  // The item count is followed by one 16-bit delta column and a single region index, 0.
  put16(b, uint32_t(item_deltas.size()));
  put16(b, 1);
  put16(b, 1);
  put16(b, 0);
  // A negative delta is cast so that its two's-complement bits are stored; −40 is written as
  // 0xFFD8.
  for (const int d : item_deltas) put16(b, uint16_t(d));
  if (!map.empty()) {
    // The low half of the 32-bit advance width mapping offset, which sits at header bytes 8 to 11,
    // is patched to point at the map appended here.
    set16(b, 10, uint32_t(b.size()) & 0xFFFF);
    // Format 0 and entry format 0 mean one-byte entries with one inner-index bit, followed by a
    // 16-bit count and one byte per glyph.
    b.push_back(0);
    b.push_back(0x00);
    put16(b, uint32_t(map.size()));
    b.insert(b.end(), map.begin(), map.end());
  }
  return b;
}

// Only the 12-byte header is written: version, a reserved zero, record size 8, record count 3 and
// store offset 40. No records or store follow; TablesAsRead checks only these header fields.
ByteVec mvar_table() {
  ByteVec b;
  put32(b, 0x00010000);
  put16(b, 0);
  put16(b, 8);
  put16(b, 3);
  put16(b, 40);
  return b;
}

// bytes is declared before face, and font_destroy runs in the destructor body before any member is
// destroyed, so the bytes are still alive while the face is torn down.
struct VariationFont {
  ByteVec bytes;
  Font_Face face;
  bool ok = false;
  explicit VariationFont(const Test_Font& font) : bytes(font.build()) { ok = font_load_at(bytes, 0, nullptr, face); }
  ~VariationFont() { font_destroy(face); }
};

// The base font has an empty glyph 0 and a rectangle as glyph 1; each test adds only the tables it
// is about.
Test_Font font_with(std::vector<std::pair<uint32_t, ByteVec>> tables) {
  Test_Font f;
  f.glyphs = {{}, simple_glyph({rect(100, 0, 300, 400)})};
  f.extra_tables = std::move(tables);
  return f;
}

TEST(ZarnVariation, TablesAsRead) {
  // fvar values are 16.16, so 0xFFFF0000, 0x00018000 and 0x00020000 read as −1, 1.5 and 2. The
  // second axis takes the helper's defaults, and 24 is the per-axis record size.
  const Test_Font f = font_with({
      {make_tag('f', 'v', 'a', 'r'), fvar_table({{kWght, 0xFFFF0000, 0x00018000, 0x00020000}, {kWdth}}, 24)},
      {make_tag('a', 'v', 'a', 'r'), avar_table({{{-16384, -16384}, {0, 0}, {8192, 4096}, {16384, 16384}}, {}})},
      {make_tag('H', 'V', 'A', 'R'), hvar_table({0, 0})},
      {make_tag('M', 'V', 'A', 'R'), mvar_table()},
  });
  VariationFont font(f);
  ASSERT_TRUE(font.ok);
  const Font_Face& face = font.face;
  ASSERT_TRUE(face.has_fvar);
  ASSERT_EQ(face.fvar_axes.size(), 2u);
  EXPECT_EQ(face.fvar_axes[0].axisTag, kWght);
  EXPECT_EQ(face.fvar_axes[0].minValue, -1.0f);
  EXPECT_EQ(face.fvar_axes[0].defaultValue, 1.5f);
  EXPECT_EQ(face.fvar_axes[0].maxValue, 2.0f);
  EXPECT_EQ(face.fvar_axes[0].axisNameID, 256);
  // The 4 bytes past each axis's first 20 are skipped.
  EXPECT_EQ(face.fvar_axes[1].axisTag, kWdth);
  EXPECT_EQ(face.fvar_axes[1].maxValue, 1.0f);
  // Coordinates start as normalized zeros, even though wght's default value is 1.5.
  EXPECT_EQ(std::vector<float>(face.coords.begin(), face.coords.end()), std::vector<float>({0, 0}));
  ASSERT_TRUE(face.has_avar);
  ASSERT_EQ(face.avar.size(), 2u);
  ASSERT_EQ(face.avar[0].size(), 4u);
  // avar entries are F2Dot14, so 8192 reads as 0.5 and 4096 as 0.25.
  EXPECT_EQ(face.avar[0][2].fromCoordinate, 0.5f);
  EXPECT_EQ(face.avar[0][2].toCoordinate, 0.25f);
  EXPECT_TRUE(face.avar[1].empty());
  ASSERT_TRUE(face.has_hvar);
  EXPECT_EQ(face.hvar.itemVariationStoreOffset, 20u);
  EXPECT_EQ(face.hvar.advanceWidthMappingOffset, 0u);
  ASSERT_TRUE(face.has_mvar);
  EXPECT_EQ(face.mvar.valueRecordSize, 8);
  EXPECT_EQ(face.mvar.valueRecordCount, 3);
  EXPECT_EQ(face.mvar.records_offset, 12u);
  EXPECT_EQ(face.mvar.itemVariationStoreOffset, 40u);
  EXPECT_FALSE(face.has_gvar);
}

// A table that does not parse is left out and the font still loads; without
// fvar the other variation tables are ignored.
TEST(ZarnVariation, BrokenTablesAreLeftOut) {
  // Each damaged table differs from a good one by a single change: avar loses its last two bytes,
  // HVAR's major version becomes 2, and MVAR is cut below its 12-byte header.
  const ByteVec fvar = fvar_table({{kWght}, {kWdth}});
  ByteVec avar_truncated = avar_table({{{0, 0}}, {{0, 0}, {16384, 16384}}});
  avar_truncated.resize(avar_truncated.size() - 2);
  ByteVec hvar2 = hvar_table({0, 0});
  hvar2[1] = 2;
  ByteVec mvar_short = mvar_table();
  mvar_short.resize(10);
  const ByteVec gvar = gvar_table(2, {{}, {}});
  struct Case {
    const char* name;
    std::vector<std::pair<uint32_t, ByteVec>> tables;
    bool fvar, avar, gvar, hvar, mvar;
  };
  // The first two cases show that an fvar which fails or is absent takes every other variation
  // table with it.
  const std::vector<Case> cases = {
      {"axisSize 18",
       {{make_tag('f', 'v', 'a', 'r'), fvar_table({{kWght}}, 18)}, {make_tag('g', 'v', 'a', 'r'), gvar},
        {make_tag('a', 'v', 'a', 'r'), avar_table({{}})}},
       false, false, false, false, false},
      {"no fvar", {{make_tag('g', 'v', 'a', 'r'), gvar}, {make_tag('H', 'V', 'A', 'R'), hvar_table({0, 0})}},
       false, false, false, false, false},
      {"truncated avar", {{make_tag('f', 'v', 'a', 'r'), fvar}, {make_tag('a', 'v', 'a', 'r'), avar_truncated}},
       true, false, false, false, false},
      {"HVAR version 2", {{make_tag('f', 'v', 'a', 'r'), fvar}, {make_tag('H', 'V', 'A', 'R'), hvar2}}, true,
       false, false, false, false},
      {"short MVAR", {{make_tag('f', 'v', 'a', 'r'), fvar}, {make_tag('M', 'V', 'A', 'R'), mvar_short}}, true,
       false, false, false, false},
      {"gvar", {{make_tag('f', 'v', 'a', 'r'), fvar}, {make_tag('g', 'v', 'a', 'r'), gvar}}, true, false, true,
       false, false},
  };
  for (const Case& c : cases) {
    VariationFont font(font_with(c.tables));
    ASSERT_TRUE(font.ok) << c.name;
    const Font_Face& face = font.face;
    EXPECT_EQ(face.has_fvar, c.fvar) << c.name;
    EXPECT_EQ(face.has_avar, c.avar) << c.name;
    EXPECT_EQ(face.has_gvar, c.gvar) << c.name;
    EXPECT_EQ(face.has_hvar, c.hvar) << c.name;
    EXPECT_EQ(face.has_mvar, c.mvar) << c.name;
    // Coordinates and axes depend on fvar alone: two of each when it parsed, and none otherwise.
    EXPECT_EQ(face.coords.size(), c.fvar ? 2u : 0u) << c.name;
    EXPECT_EQ(face.fvar_axes.size(), c.fvar ? 2u : 0u) << c.name;
    if (!c.avar) {
      EXPECT_TRUE(face.avar.empty()) << c.name;
    }
    if (!c.gvar) {
      EXPECT_TRUE(face.gvar.glyph_offsets.empty()) << c.name;
    }
  }
}

TEST(ZarnVariation, GvarOffsetArrays) {
  // Short offsets are stored halved.
  ByteVec table;
  // The 20-byte header holds version 1, one axis, no shared tuples, two glyphs, and flags 0 for
  // short offsets. The data array sits at 26, just after the three 16-bit offsets.
  put32(table, 0x00010000);
  put16(table, 1);
  put16(table, 0);
  put32(table, 20);
  put16(table, 2);
  put16(table, 0);
  put32(table, 26);
  put16(table, 0);
  put16(table, 3);
  put16(table, 3);
  Gvar gvar;
  ASSERT_EQ(parse_gvar(table, nullptr, gvar), Parse_Error::None);
  // Short offsets are doubled on reading, so 3 becomes 6. Glyph 0 gets six bytes of data and glyph
  // 1 none.
  EXPECT_EQ(std::vector<uint32_t>(gvar.glyph_offsets.begin(), gvar.glyph_offsets.end()),
            std::vector<uint32_t>({0, 6, 6}));
  // Dropping the last byte cuts the offset array short, and the failed parse must leave
  // glyph_offsets empty.
  table.pop_back();
  EXPECT_EQ(parse_gvar(table, nullptr, gvar), Parse_Error::Malformed);
  EXPECT_TRUE(gvar.glyph_offsets.empty());
  // Byte 1 is the low byte of the major version, so this sets it to 2.
  table[1] = 2;
  EXPECT_EQ(parse_gvar(table, nullptr, gvar), Parse_Error::Unsupported);
  // 65,535 glyphs have 65,536 offsets.
  ASSERT_EQ(parse_gvar(gvar_table(1, std::vector<ByteVec>(65535)), nullptr, gvar), Parse_Error::None);
  EXPECT_EQ(gvar.glyph_offsets.size(), 65536u);
}

TEST(ZarnVariation, TupleWeights) {
  struct Case {
    float peak, start, end, coord;
    bool intermediate;
    float weight;
  };
  // With peak 0.5, coord 0.25 gives 0.5, while 0.75 (past the peak) and −0.25 (opposite sign) give
  // 0. A peak of 0 ignores the axis. Between 0.2, 0.5 and 0.8, coord 0.35 gives (0.35 − 0.2) / 0.3
  // = 0.5.
  const Case cases[] = {
      {0.5f, 0, 0, 0.25f, false, 0.5f}, {0.5f, 0, 0, 0.75f, false, 0},  {0.5f, 0, 0, -0.25f, false, 0},
      {0.5f, 0, 0, 0.5f, false, 1},     {0.5f, 0, 0, 0, false, 0},      {0, 0, 0, 0.3f, false, 1},
      {-1, 0, 0, -0.25f, false, 0.25f}, {0.5f, 0.2f, 0.8f, 0.35f, true, 0.5f}, {0.5f, 0.2f, 0.8f, 0.2f, true, 0},
      {0.5f, 0.2f, 0.8f, 0.8f, true, 0}, {0.5f, 0.2f, 0.8f, 0.65f, true, 0.5f},
  };
  for (const Case& c : cases) {
    const float peak[] = {c.peak}, start[] = {c.start}, end[] = {c.end}, coords[] = {c.coord};
    EXPECT_NEAR(compute_tuple_weight(peak, start, end, coords, c.intermediate), c.weight, 1e-6)
        << c.peak << " " << c.start << " " << c.end << " at " << c.coord;
  }
  // Axes multiply.
  const float peak[] = {1, 0.5f}, coords[] = {0.5f, 0.25f};
  // Each axis weighs 0.5 (0.5 of peak 1, and 0.25 of peak 0.5), so the product is 0.25. Empty
  // start and end arrays are enough when intermediate is false.
  EXPECT_NEAR(compute_tuple_weight(peak, {}, {}, coords, false), 0.25f, 1e-6);
}

TEST(ZarnVariation, PackedPointsAndDeltas) {
  std::pmr::vector<uint16_t> points;
  bool all = false;
  size_t used = 0;
  // A count of 2 is followed by a run of two byte deltas, 3 and 4, which accumulate to points 3
  // and 7. used is 4, so 0x99 is never read.
  const uint8_t two_runs[] = {0x02, 0x01, 0x03, 0x04, 0x99};
  ASSERT_TRUE(decode_packed_points(two_runs, points, all, used));
  EXPECT_EQ(points, std::pmr::vector<uint16_t>({3, 7}));
  EXPECT_FALSE(all);
  EXPECT_EQ(used, 4u);
  // A zero count means all points, and no list follows.
  const uint8_t every[] = {0x00};
  ASSERT_TRUE(decode_packed_points(every, points, all, used));
  EXPECT_TRUE(all && points.empty() && used == 1);
  // With the high bit set the count takes two bytes (2). Control 0x81 introduces two 16-bit
  // deltas, 256 and 5, giving points 256 and 261.
  const uint8_t words[] = {0x80, 0x02, 0x81, 0x01, 0x00, 0x00, 0x05};
  ASSERT_TRUE(decode_packed_points(words, points, all, used));
  EXPECT_EQ(points, std::pmr::vector<uint16_t>({256, 261}));
  // Three points are promised, but a run of three byte deltas has only two bytes left, so decoding
  // fails.
  const uint8_t short_points[] = {0x03, 0x02, 0x01, 0x01};
  EXPECT_FALSE(decode_packed_points(short_points, points, all, used));
  EXPECT_FALSE(decode_packed_points({}, points, all, used));

  std::pmr::vector<int16_t> deltas;
  // 0x01 introduces byte deltas −1 and 2, 0x81 two zeros with no data, and 0x40 one word, 0x8000 =
  // −32768. That is five deltas from seven bytes.
  const uint8_t mixed[] = {0x01, 0xFF, 0x02, 0x81, 0x40, 0x80, 0x00};
  ASSERT_TRUE(decode_packed_deltas(mixed, 5, deltas, used));
  EXPECT_EQ(deltas, std::pmr::vector<int16_t>({-1, 2, 0, 0, -32768}));
  EXPECT_EQ(used, 7u);
  ASSERT_TRUE(decode_packed_deltas(mixed, 0, deltas, used));
  EXPECT_TRUE(deltas.empty() && used == 0);
  // 0xC0 sets both the zero flag and the word flag, and is rejected.
  const uint8_t bad_kind[] = {0xC0, 0x00};
  EXPECT_FALSE(decode_packed_deltas(bad_kind, 1, deltas, used));
  // Six deltas would need more than the seven bytes that hold five.
  EXPECT_FALSE(decode_packed_deltas(mixed, 6, deltas, used));
}

// A variable test font: glyph 1 a rectangle moved rigidly by one touched
// point, glyph 2 a composite of glyph 1 whose offset varies, glyph 3 without
// variation data, glyph 4 with broken deltas, glyph 5 interpolated (IUP).
Test_Font variable_font() {
  Test_Font f;
  f.glyphs = {{},
              simple_glyph({rect(100, 0, 300, 400)}),
              composite_glyph({{1, 10, 20}}),
              simple_glyph({rect(0, 0, 50, 50)}),
              simple_glyph({rect(0, 0, 50, 50)}),
              simple_glyph({{{0, 0}, {50, 50}, {100, 100}, {100, 0}}})};
  f.advances = {500, 600, 700, 800, 900, 1000};
  f.char_map = {{'A', 1}};
  // The tuple carries eight deltas per direction, for four outline points and four phantom points.
  ByteVec broken = glyph_variation_data({{{0x4000}, {}, std::vector<int>(8, 1), std::vector<int>(8, 1)}});
  broken[broken.size() - 17] = 0xC0;  // the y delta run's control byte
  // Each tuple lists a peak, the touched points (empty means all), x deltas and y deltas. Glyph 1
  // moves point 0 by (1, 3) at peak 1, and all points by (−1, 0) at peak −1. Glyph 2's first delta
  // is its component offset.
  const std::vector<ByteVec> per_glyph = {
      {},
      glyph_variation_data({{{0x4000}, {0}, {1}, {3}}, {{-0x4000}, {}, std::vector<int>(8, -1), std::vector<int>(8, 0)}}),
      glyph_variation_data({{{0x4000}, {}, {7, 0, 0, 0, 0}, {-3, 0, 0, 0, 0}}}),
      {},
      broken,
      glyph_variation_data({{{0x4000}, {0, 2}, {10, 30}, {0, 0}}}),
  };
  f.extra_tables = {{make_tag('f', 'v', 'a', 'r'), fvar_table({{kWght}})},
                    {make_tag('g', 'v', 'a', 'r'), gvar_table(1, per_glyph)},
                    {make_tag('H', 'V', 'A', 'R'), hvar_table({100, -40}, {1, 0, 1})}};
  return f;
}

// The result code is checked here. When a failure is expected, callers ignore the returned points.
std::vector<std::pair<int, int>> points_of(const Font_Face& face, uint16_t glyph, Parse_Error expect = Parse_Error::None) {
  Glyph_Outline out;
  EXPECT_EQ(font_glyph_outline(face, glyph, out), expect) << "glyph " << glyph;
  std::vector<std::pair<int, int>> pts;
  for (const Outline_Point& p : out.points) pts.emplace_back(p.x, p.y);
  return pts;
}

TEST(ZarnVariation, GlyphDeltas) {
  VariationFont font(variable_font());
  ASSERT_TRUE(font.ok);
  Font_Face& face = font.face;
  ASSERT_TRUE(face.has_gvar && face.has_hvar);
  using Pts = std::vector<std::pair<int, int>>;
  const Pts rect1 = {{100, 0}, {100, 400}, {300, 400}, {300, 0}};
  // Shifting every point equally is what a single touched point gives once IUP spreads its delta
  // over the contour.
  const auto moved = [](Pts pts, int dx, int dy) {
    for (auto& p : pts) p = {p.first + dx, p.second + dy};
    return pts;
  };
  // At the default instance nothing moves.
  EXPECT_EQ(points_of(face, 1), rect1);
  struct Case {
    float coord;
    uint16_t glyph;
    Pts expected;
  };
  // At −0.5 only the peak −1 tuple applies, at weight 0.5, giving (−0.5, 0), which rounds away
  // from zero to −1. For glyph 5, points 0 and 2 move 10 and 30 in x. Point 1 at x 50, halfway
  // between, gets 20, and point 3 shares point 2's x and takes 30.
  const std::vector<Case> cases = {
      {1, 1, moved(rect1, 1, 3)},
      // 0.5 and 1.5 round away from zero; 0.49 and 1.47 round down.
      {0.5f, 1, moved(rect1, 1, 2)},
      {0.49f, 1, moved(rect1, 0, 1)},
      {-0.5f, 1, moved(rect1, -1, 0)},
      // The component's offset and its glyph's own points both vary.
      {1, 2, moved(rect1, 10 + 7 + 1, 20 - 3 + 3)},
      {1, 3, {{0, 0}, {0, 50}, {50, 50}, {50, 0}}},
      // Untouched points between touched ones are interpolated; beyond the
      // touched range they take the nearer delta.
      {1, 5, {{10, 0}, {70, 50}, {130, 100}, {130, 0}}},
  };
  for (const Case& c : cases) {
    // Normalized coordinates are written straight into the face, bypassing set_user_coordinates
    // and avar.
    face.coords = {c.coord};
    EXPECT_EQ(points_of(face, c.glyph), c.expected) << "glyph " << c.glyph << " at " << c.coord;
  }
  face.coords = {1};
  points_of(face, 4, Parse_Error::Malformed);
  Glyph_Outline out;
  ASSERT_EQ(font_glyph_outline(face, 1, out), Parse_Error::None);
  // The bounds come from the varied points: 100 + 1 and 400 + 3.
  EXPECT_EQ(out.xMin, 101);
  EXPECT_EQ(out.yMax, 403);
  // An axis count that differs from the coordinates fails the glyph.
  face.coords = {1, 0};
  points_of(face, 1, Parse_Error::Malformed);
}

TEST(ZarnVariation, AdvanceDeltas) {
  VariationFont font(variable_font());
  ASSERT_TRUE(font.ok);
  Font_Face& face = font.face;
  // The map sends glyph 0 to item 1, glyph 1 to item 0 and everything past
  // its end to its last entry, item 1.
  EXPECT_EQ(glyph_advance(face, 1), 600);
  // At 0.5 the region weighs 0.5, so item 0 adds 50 and item 1 adds −20.
  face.coords = {0.5f};
  EXPECT_EQ(glyph_advance(face, 0), 500 - 20);
  EXPECT_EQ(glyph_advance(face, 1), 600 + 50);
  EXPECT_EQ(glyph_advance(face, 4), 900 - 20);
  // Glyph 6 lies past the font's six glyphs, so its advance is 0.
  EXPECT_EQ(glyph_advance(face, 6), 0);
  face.coords = {-0.5f};
  // The region starts at 0, so −0.5 weighs 0 and the advance stays at its default.
  EXPECT_EQ(glyph_advance(face, 1), 600);
  // The shaper's advances follow the coordinates (each position is its own
  // cache entry).
  Shape_Cache cache = cache_make(nullptr);
  face.coords = {0};
  ASSERT_EQ(shape_text_cached(cache, face, "A", 1000, {}, nullptr).size(), 1u);
  // "A" is glyph 1, which uses item 0: 600 at the default, and 600 + 100 at coordinate 1.
  EXPECT_FLOAT_EQ(shape_text_cached(cache, face, "A", 1000, {}, nullptr)[0].x_advance, 600);
  face.coords = {1};
  EXPECT_FLOAT_EQ(shape_text_cached(cache, face, "A", 1000, {}, nullptr)[0].x_advance, 700);
  cache_destroy(cache);
  // Each region's contribution is truncated toward zero.
  face.coords = {0.333f};
  // 0.333 × 100 = 33.3 truncates to 33, and 0.333 × −40 = −13.32 truncates to −13.
  EXPECT_EQ(glyph_advance(face, 1), 600 + 33);
  EXPECT_EQ(glyph_advance(face, 0), 500 - 13);
}

}  // namespace
}  // namespace zarn
