#include "ui/zarn/parse/cff.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>

#include "tests/ui/freetype_oracle.h"
#include FT_BBOX_H
#include "tests/ui/zarn_test_support.h"
#include "ui/zarn/parse/cff_charstring.h"
#include "ui/zarn/parse/sfnt.h"
#include "ui/zarn/zarn.h"

namespace zarn {
namespace {

using namespace zarn_test;

constexpr int kHstem = 1, kHintmask = 19, kRmoveto = 21, kHmoveto = 22, kRlineto = 5, kHlineto = 6, kVlineto = 7,
              kRrcurveto = 8, kCallsubr = 10, kReturn = 11, kEndchar = 14, kBlend = 16, kHstemhm = 18,
              kRcurveline = 24, kRlinecurve = 25, kVvcurveto = 26, kHhcurveto = 27, kCallgsubr = 29,
              kVhcurveto = 30, kHvcurveto = 31, kHflex = 1234, kFlex = 1235, kHflex1 = 1236, kFlex1 = 1237;

// A CFF table: one Top DICT with the CharStrings offset, then top_extra.
ByteVec cff1_table(const std::vector<ByteVec>& charstrings, const std::vector<ByteVec>& global_subrs,
                   const ByteVec& top_extra = {}) {
  const auto top = [&](int32_t at) {
    ByteVec t;
    dict_int(t, at);
    t.push_back(17);
    t.insert(t.end(), top_extra.begin(), top_extra.end());
    return t;
  };
  const ByteVec names = cff_index({{'T'}}, false), strings = cff_index({}, false);
  const ByteVec gsubrs = cff_index(global_subrs, false);
  const size_t at = 4 + names.size() + cff_index({top(0)}, false).size() + strings.size() + gsubrs.size();
  ByteVec b = {1, 0, 4, 4};
  for (const ByteVec& part : {names, cff_index({top(int32_t(at))}, false), strings, gsubrs,
                              cff_index(charstrings, false)}) {
    b.insert(b.end(), part.begin(), part.end());
  }
  return b;
}

// Runs glyph 0 of a CFF table made of one charstring and global subroutines.
Parse_Error run_cff(const ByteVec& glyph, Glyph_Outline& out, const std::vector<ByteVec>& gsubrs = {}) {
  const ByteVec table = cff1_table({glyph}, gsubrs);
  Cff cff;
  EXPECT_EQ(new_cff(table, nullptr, cff), Parse_Error::None);
  out.clear();
  return cff_glyph_outline(cff, 0, out);
}

Parse_Error run_cff2(const Cff2_Parts& parts, uint16_t glyph, std::span<const float> coords, Glyph_Outline& out) {
  const ByteVec table = parts.build();
  Cff2 cff2;
  EXPECT_EQ(new_cff2(table, nullptr, cff2), Parse_Error::None);
  out.clear();
  return cff2_glyph_outline(cff2, glyph, coords, out);
}

TEST(ZarnCff, IndexFormsAndSubroutineBias) {
  size_t end = 0;
  Cff_Index index;
  for (bool cff2 : {false, true}) {
    ByteVec empty(cff2 ? 4 : 2, 0);
    empty.push_back(0xAA);
    ASSERT_EQ(read_cff_index(empty, 0, nullptr, cff2, index, end), Parse_Error::None);
    EXPECT_EQ(index.count, 0);
    EXPECT_EQ(end, cff2 ? 4u : 2u);
  }
  for (uint8_t off_size : {0, 5}) {
    const ByteVec bad = {0, 1, off_size, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    EXPECT_EQ(read_cff_index(bad, 0, nullptr, false, index, end), Parse_Error::Malformed) << int(off_size);
  }
  // Data running past the table.
  EXPECT_EQ(read_cff_index(ByteVec{0, 1, 1, 1, 9, 0}, 0, nullptr, false, index, end), Parse_Error::Malformed);
  const ByteVec two = {0, 2, 1, 1, 3, 4, 'a', 'b', 'c', 'd'};
  ASSERT_EQ(read_cff_index(two, 0, nullptr, false, index, end), Parse_Error::None);
  EXPECT_EQ(end, 9u);
  Bytes object;
  ASSERT_EQ(cff_index_get(index, 1, object), Parse_Error::None);
  EXPECT_EQ(object.size(), 1u);
  EXPECT_EQ(object[0], 'c');
  EXPECT_EQ(cff_index_get(index, 2, object), Parse_Error::Malformed);
  EXPECT_EQ(cff_subr_bias(1239), 107);
  EXPECT_EQ(cff_subr_bias(1240), 1131);
  EXPECT_EQ(cff_subr_bias(33899), 1131);
  EXPECT_EQ(cff_subr_bias(33900), 32768);
}

TEST(ZarnCff, TopDictOperandsAndCharstringType) {
  ByteVec dict;
  for (int i = 1; i <= 50; ++i) cs_int(dict, i);
  dict.push_back(17);
  Cff_Top_Dict top;
  ASSERT_TRUE(parse_top_dict(dict, top));
  EXPECT_EQ(top.charstrings, 48u);
  // A truncated operand fails the DICT; a real number is skipped as 0.
  EXPECT_FALSE(parse_top_dict(ByteVec{28, 1}, top));
  ASSERT_TRUE(parse_top_dict(ByteVec{30, 0x12, 0x3F, 17}, top));
  EXPECT_EQ(top.charstrings, 0u);

  Cff cff;
  const ByteVec square = charstring({10, 20, Op{kRmoveto}, 30, Op{kHlineto}, Op{kEndchar}});
  EXPECT_EQ(new_cff(cff1_table({square}, {}), nullptr, cff), Parse_Error::None);
  EXPECT_EQ(cff.num_glyphs, 1);
  EXPECT_EQ(new_cff(cff1_table({square}, {}, ByteVec{140, 12, 6}), nullptr, cff), Parse_Error::Unsupported);
  EXPECT_EQ(cff.num_glyphs, 0);
  ByteVec version_2 = cff1_table({square}, {});
  version_2[0] = 2;
  EXPECT_EQ(new_cff(version_2, nullptr, cff), Parse_Error::Unsupported);
}

TEST(ZarnCff, FdSelectFormats) {
  // Format 3: (0 -> 1), (10 -> 0), sentinel 20.
  const ByteVec f3 = {0xEE, 3, 0, 2, 0, 0, 1, 0, 10, 0, 0, 20};
  const ByteVec f0 = {0xEE, 0, 4, 5, 6};
  const ByteVec f4 = {0xEE, 4, 0, 0, 0, 1, 0, 0, 0, 0, 0, 7, 0, 0, 0, 30};
  struct Case {
    const ByteVec* table;
    uint32_t glyph, fd;
  } cases[] = {{&f3, 9, 1}, {&f3, 10, 0}, {&f3, 25, 0}, {&f0, 1, 5}, {&f0, 3, 0}, {&f4, 29, 7}, {&f4, 30, 0}};
  for (const Case& c : cases) EXPECT_EQ(fdselect_lookup(*c.table, 1, c.glyph), c.fd) << c.glyph;
  EXPECT_EQ(fdselect_lookup(f3, 40, 9), 0u);
}

TEST(ZarnCff, Cff2TableChecks) {
  Cff2_Parts parts;
  parts.charstrings = {charstring({10, 20, Op{kRmoveto}})};
  Cff2 cff2;
  ASSERT_EQ(new_cff2(parts.build(), nullptr, cff2), Parse_Error::None);
  // No store: one delta per blended value, no scalars.
  EXPECT_EQ(cff2.default_region_count, 1);
  EXPECT_TRUE(cff2.region_counts.empty());
  // Header, a Top DICT with only CharStrings (at 15), the empty global
  // subroutine INDEX, the CharStrings.
  ByteVec no_fdarray = {2, 0, 5, 0, 6};
  dict_int(no_fdarray, 15);
  no_fdarray.push_back(17);
  for (const ByteVec& part : {cff_index({}, true), cff_index(parts.charstrings, true)}) {
    no_fdarray.insert(no_fdarray.end(), part.begin(), part.end());
  }
  EXPECT_EQ(new_cff2(no_fdarray, nullptr, cff2), Parse_Error::Malformed);
  EXPECT_EQ(cff2.num_glyphs, 0);
}

TEST(ZarnCharstring, WidthsHintMasksAndFlattening) {
  Glyph_Outline out;
  // A leading width is dropped; a move with one operand fails.
  ASSERT_EQ(run_cff(charstring({5, 10, 20, Op{kRmoveto}, Op{kEndchar}}), out), Parse_Error::None);
  ASSERT_EQ(out.points.size(), 1u);
  EXPECT_EQ(out.points[0].x, 10);
  EXPECT_EQ(out.points[0].y, 20);
  EXPECT_EQ(run_cff(charstring({10, Op{kRmoveto}}), out), Parse_Error::Malformed);
  ASSERT_EQ(run_cff(charstring({5, 10, Op{kHmoveto}}), out), Parse_Error::None);
  EXPECT_EQ(out.points[0].x, 10);

  // 5 stem operands are 2 hints (one mask byte); 18 are 9 (two). A mask
  // byte read as code would be endchar and leave the glyph empty.
  ByteVec two_hints = charstring({1, 2, 3, 4, 5, Op{kHstem}, Op{kHintmask}});
  two_hints.push_back(kEndchar);
  ByteVec nine_hints = charstring({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, Op{kHstem},
                                   Op{kHintmask}});
  nine_hints.push_back(0);
  nine_hints.push_back(kEndchar);
  for (ByteVec cs : {two_hints, nine_hints}) {
    const ByteVec move = charstring({10, 20, Op{kRmoveto}});
    cs.insert(cs.end(), move.begin(), move.end());
    ASSERT_EQ(run_cff(cs, out), Parse_Error::None);
    EXPECT_EQ(out.points.size(), 1u);
  }
  ByteVec cut_mask = charstring({1, 2, Op{kHstem}, Op{kHintmask}});
  EXPECT_EQ(run_cff(cut_mask, out), Parse_Error::Malformed);

  // A straight cubic with control points at its thirds splits down to
  // pieces about a unit long.
  ASSERT_EQ(run_cff(charstring({0, 0, Op{kRmoveto}, 0, 33, 0, 34, 0, 33, Op{kRrcurveto}}), out), Parse_Error::None);
  ASSERT_EQ(out.points.size(), 65u);
  const int first_ys[] = {0, 1, 3, 4, 6};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(out.points[size_t(i)].y, first_ys[i]) << i;
  EXPECT_EQ(out.points.back().y, 100);
  EXPECT_EQ(out.contour_ends, (std::pmr::vector<uint16_t>{64}));

  // Points beyond the i16 range keep their value but clamp the bounds. The
  // charstring has no endchar: the open contour is still closed.
  ASSERT_EQ(run_cff(charstring({30000, 0, Op{kRmoveto}, 10000, 0, Op{kRlineto}}), out), Parse_Error::None);
  EXPECT_EQ(out.points[1].x, 40000);
  EXPECT_EQ(out.xMax, 32767);
  EXPECT_EQ(out.xMin, 30000);
  EXPECT_EQ(out.contour_ends, (std::pmr::vector<uint16_t>{1}));
}

TEST(ZarnCharstring, StackNestingAndOperatorBudget) {
  Glyph_Outline out;
  for (int count : {513, 514}) {
    ByteVec cs(size_t(count), 139);
    cs.push_back(kEndchar);
    EXPECT_EQ(run_cff(cs, out), count == 513 ? Parse_Error::None : Parse_Error::Malformed) << count;
  }
  // A chain of subroutines each calling the next: ten levels below the glyph
  // run, eleven do not; a subroutine calling itself fails.
  for (int levels : {10, 11}) {
    std::vector<ByteVec> subrs;
    for (int i = 0; i + 1 < levels; ++i) subrs.push_back(charstring({i + 1 - 107, Op{kCallgsubr}}));
    subrs.push_back(charstring({10, 20, Op{kRmoveto}, Op{kReturn}}));
    EXPECT_EQ(run_cff(charstring({-107, Op{kCallgsubr}}), out, subrs),
              levels == 10 ? Parse_Error::None : Parse_Error::Malformed)
        << levels;
  }
  EXPECT_EQ(run_cff(charstring({-107, Op{kCallgsubr}}), out, {charstring({-107, Op{kCallgsubr}})}),
            Parse_Error::Malformed);
  EXPECT_EQ(run_cff(charstring({-106, Op{kCallgsubr}}), out, {charstring({Op{kReturn}})}), Parse_Error::Malformed);
  // Points: a straight curve 1000 units long flattens into 512 points; 120
  // of them fit a glyph's point budget, 130 do not.
  for (int curves : {120, 130}) {
    std::vector<Cs_Item> items = {0, 0, Op{kRmoveto}};
    for (int i = 0; i < curves; ++i) {
      items.insert(items.end(), {0, 333, 0, 334, 0, 333});
      if (i % 10 == 9) items.push_back(Op{kRrcurveto});
    }
    EXPECT_EQ(run_cff(charstring(items), out), curves == 120 ? Parse_Error::None : Parse_Error::Malformed) << curves;
    if (curves == 120) {
      EXPECT_EQ(out.points.size(), 1u + 120u * 512u);
    }
  }
  // Fan-out: every level calls the next eight times. Four levels (4,681
  // calls) run; seven (over two million) exceed the operator budget.
  for (int levels : {4, 7}) {
    std::vector<ByteVec> subrs;
    for (int i = 0; i < levels; ++i) {
      ByteVec s;
      for (int k = 0; k < 8; ++k) {
        const ByteVec call = charstring({i + 1 - 107, Op{kCallgsubr}});
        s.insert(s.end(), call.begin(), call.end());
      }
      subrs.push_back(s);
    }
    subrs.push_back(charstring({Op{kReturn}}));
    EXPECT_EQ(run_cff(charstring({10, 20, Op{kRmoveto}, -107, Op{kCallgsubr}}), out, subrs),
              levels == 4 ? Parse_Error::None : Parse_Error::Malformed)
        << levels;
  }
}

TEST(ZarnCharstring, BlendOnlyInCff2) {
  Glyph_Outline out;
  EXPECT_EQ(run_cff(charstring({10, 20, 7, 1, Op{kBlend}, Op{kRmoveto}}), out), Parse_Error::Malformed);
  Cff2_Parts parts;
  parts.regions = {{0, 16384, 16384}};
  parts.charstrings = {charstring({10, 20, 7, 1, Op{kBlend}, Op{kRmoveto}}),
                       charstring({10, 20, 7, 2, Op{kBlend}, Op{kRmoveto}})};
  // Default instance: the deltas go, the defaults stay.
  const float zero[] = {0.0f}, half[] = {0.5f}, beyond[] = {-0.5f};
  struct Case {
    std::span<const float> coords;
    int y;
  } cases[] = {{{}, 20}, {zero, 20}, {half, 23}, {beyond, 20}};
  for (const Case& c : cases) {
    ASSERT_EQ(run_cff2(parts, 0, c.coords, out), Parse_Error::None);
    ASSERT_EQ(out.points.size(), 1u);
    EXPECT_EQ(out.points[0].x, 10);
    EXPECT_EQ(out.points[0].y, c.y);
  }
  // Two blended values need four operands.
  EXPECT_EQ(run_cff2(parts, 1, zero, out), Parse_Error::Malformed);
}

// The engine's flattened outline against FreeType's unscaled cubic outline:
// same contours, starting at the same point; every on-curve point of
// FreeType's appears in order (within 1 unit: FreeType rounds where the
// engine truncates) and the bounds agree within 1 unit.
std::string differs_from_freetype(const Glyph_Outline& out, const FT_Outline& o) {
  std::ostringstream why;
  size_t ft_contours = size_t(o.n_contours);
  if (ft_contours != out.contour_ends.size()) {
    why << "contours " << out.contour_ends.size() << " vs " << ft_contours;
    return why.str();
  }
  const auto near = [](const Outline_Point& p, const FT_Vector& v) {
    return std::abs(p.x - v.x) <= 1 && std::abs(p.y - v.y) <= 1;
  };
  size_t ours = 0;
  int ft_first = 0;
  for (size_t c = 0; c < ft_contours; ++c) {
    const size_t ours_end = out.contour_ends[c];
    if (!near(out.points[ours], o.points[ft_first])) {
      why << "contour " << c << " starts apart";
      return why.str();
    }
    for (int i = ft_first + 1; i <= o.contours[c]; ++i) {
      if (!(o.tags[i] & 1)) continue;
      while (ours <= ours_end && !near(out.points[ours], o.points[i])) ++ours;
      if (ours > ours_end) {
        why << "contour " << c << " misses point " << i << " (" << o.points[i].x << ", " << o.points[i].y << ")";
        return why.str();
      }
    }
    ours = ours_end + 1;
    ft_first = o.contours[c] + 1;
  }
  FT_BBox box;
  FT_Outline_Get_BBox(const_cast<FT_Outline*>(&o), &box);
  if (o.n_points > 0 && (std::abs(box.xMin - out.xMin) > 1 || std::abs(box.yMin - out.yMin) > 1 ||
                         std::abs(box.xMax - out.xMax) > 1 || std::abs(box.yMax - out.yMax) > 1)) {
    why << "bounds " << out.xMin << " " << out.yMin << " " << out.xMax << " " << out.yMax << " vs " << box.xMin
        << " " << box.yMin << " " << box.xMax << " " << box.yMax;
  }
  return why.str();
}

void expect_glyphs_match_freetype(const Font_Face& face, FT_Face ft, const char* name) {
  EXPECT_EQ(face.numGlyphs, ft->num_glyphs) << name;
  int mismatched = 0;
  Glyph_Outline out;
  for (uint16_t g = 0; g < face.numGlyphs; ++g) {
    ASSERT_EQ(FT_Load_Glyph(ft, g, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING), 0) << name << " glyph " << g;
    EXPECT_EQ(hmtx_advance(face, g), ft->glyph->advance.x) << name << " glyph " << g;
    out.clear();
    ASSERT_EQ(font_glyph_outline(face, g, out), Parse_Error::None) << name << " glyph " << g;
    const std::string why = differs_from_freetype(out, ft->glyph->outline);
    if (!why.empty() && ++mismatched <= 5) ADD_FAILURE() << name << " glyph " << g << ": " << why;
  }
  EXPECT_EQ(mismatched, 0) << name;
}

TEST(ZarnCff, CantarellMatchesFreeType) {
  with_each_font_and_freetype(
      [](const char* path, const Installed_Font& font, FT_Face ft) {
        EXPECT_TRUE(font.face.has_cff);
        EXPECT_FALSE(font.face.has_cff2);
        expect_glyphs_match_freetype(font.face, ft, path);
      },
      {kCantarell});
}

// Rasterising flattens cubics for its pixel size: control points within 0.3
// pixels of the chord's midpoint, never finer than half a font unit.
TEST(ZarnCff, CurvesAreFlattenedForThePixelSize) {
  struct Case {
    uint16_t units_per_em;
    float size, flatness;
  };
  const Case cases[] = {
      {1000, 16, (300.0f / 16) * (300.0f / 16)}, {2048, 13, (0.3f * 2048 / 13) * (0.3f * 2048 / 13)},
      {1000, 2000, kCubicFlatness}, {0, 16, kCubicFlatness}, {1000, 0, kCubicFlatness},
      {1000, std::nanf(""), kCubicFlatness},
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(cubic_flatness_for_size(c.units_per_em, c.size), c.flatness) << c.units_per_em << " " << c.size;
  }
  // Cantarell's 'O' at 16 pixels: a few points per curve instead of one per
  // font unit, and the same box.
  Installed_Font font(kCantarell);
  ASSERT_TRUE(font.ok);
  const uint16_t o = uint16_t(cmap_lookup(font.face.cmap, 'O'));
  Glyph_Outline fine, coarse;
  ASSERT_EQ(font_glyph_outline(font.face, o, fine), Parse_Error::None);
  ASSERT_EQ(font_glyph_outline(font.face, o, coarse, cubic_flatness_for_size(font.face.unitsPerEm, 16)),
            Parse_Error::None);
  EXPECT_EQ(coarse.contour_ends.size(), fine.contour_ends.size());
  EXPECT_LT(coarse.points.size() * 10, fine.points.size());
  EXPECT_GE(coarse.points.size(), 8 * coarse.contour_ends.size());
  EXPECT_NEAR(coarse.xMin, fine.xMin, 20);
  EXPECT_NEAR(coarse.xMax, fine.xMax, 20);
  EXPECT_EQ(coarse.yMin, fine.yMin);
  EXPECT_EQ(coarse.yMax, fine.yMax);
}

// At a pixel size's flatness a cubic stops splitting once its control points
// are near its chord and between its ends; a curve that turns back, or bends
// more than the flatness, still splits.
TEST(ZarnCharstring, PixelFlatnessEndsNearlyStraightCurves) {
  struct Case {
    const char* what;
    float points[8];
    size_t min_points, max_points;
  };
  const Case cases[] = {
      {"straight, thirds", {0, 0, 100, 0, 200, 0, 300, 0}, 1, 1},
      {"within the flatness of the chord", {0, 0, 100, 8, 200, -8, 300, 0}, 1, 1},
      {"turns back past its end", {0, 0, 500, 0, -200, 0, 300, 0}, 2, 64},
      {"a bend of 100 units", {0, 0, 0, 100, 100, 100, 100, 0}, 4, 64},
  };
  for (const Case& c : cases) {
    Glyph_Outline out;
    Charstring_State state;
    state.outline = &out;
    state.flatness = 100;  // ten units
    const float* p = c.points;
    flatten_cubic(state, 0, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]);
    EXPECT_GE(out.points.size(), c.min_points) << c.what;
    EXPECT_LE(out.points.size(), c.max_points) << c.what;
    ASSERT_FALSE(out.points.empty()) << c.what;
    EXPECT_EQ(out.points.back().x, int32_t(p[6])) << c.what;
    // Every point of the bent curve stays on it: within ten units of the
    // circle-like arc's box.
    for (const Outline_Point& q : out.points) EXPECT_LE(q.y, 100) << c.what;
  }
}

// A small CFF2 font exercising every path operator, subroutines of both
// kinds, hint masks and blends, read by the engine and by FreeType.
Test_Font cff2_font() {
  Cff2_Parts parts;
  parts.regions = {{0, 16384, 16384}};
  parts.global_subrs = {charstring({600, 100, Op{kRmoveto}, 50, 0, 0, 50, Op{kRlineto}, Op{kReturn}})};
  parts.local_subrs = {charstring({100, 0, Op{kRmoveto}, 300, 500, -300, Op{kHlineto}, Op{kReturn}})};
  parts.charstrings = {
      charstring({50, 0, Op{kRmoveto}, 400, 700, -400, Op{kHlineto}}),
      charstring({-107, Op{kCallsubr}, -107, Op{kCallgsubr}}),
      charstring({50, 50, Op{kRmoveto}, 0, 100, 50, 50, 100, 0, Op{kRrcurveto}, 100, 50, 50, 100, Op{kVhcurveto},
                  100, 50, -50, -100, 20, Op{kHvcurveto}, 30, -40, 20, -30, -50, Op{kVvcurveto}, 10, -60, -20,
                  -10, -30, Op{kHhcurveto}}),
      charstring({10, 20, 30, 40, Op{kHstemhm}, 5, 6, Op{kHintmask}}),
      charstring({100, 100, 10, 20, 2, Op{kBlend}, Op{kRmoveto}, 200, 30, 1, Op{kBlend}, 300, Op{kHlineto}, 10,
                  10, 20, 20, 30, 0, 40, 50, Op{kRcurveline}, -100, 0, -20, 20, -20, 40, 0, 60, Op{kRlinecurve}}),
      charstring({0, 300, Op{kRmoveto}, 50, 20, 50, 20, 50, 0, 50, -20, 50, -20, 50, 0, 50, Op{kFlex}, 50, 50,
                  30, 50, 50, 50, 50, Op{kHflex}, 50, 20, 50, 10, 50, 50, -10, 50, 50, Op{kHflex1}, 50, 20, 50,
                  20, 50, 0, 50, -20, 50, -20, 50, Op{kFlex1}, -600, Op{kVlineto}})};
  // The hint mask: 3 hints (2 declared, 1 implicit) take one byte.
  parts.charstrings[3].push_back(0xE0);
  const ByteVec rest = charstring({100, 100, Op{kRmoveto}, 200, 300, -200, Op{kHlineto}});
  parts.charstrings[3].insert(parts.charstrings[3].end(), rest.begin(), rest.end());
  Test_Font f;
  f.cff2 = parts.build();
  f.glyphs.resize(parts.charstrings.size());
  f.advances = {500, 700, 600, 450, 800, 900};
  f.char_map = {{'A', 1}, {'B', 2}};
  return f;
}

TEST(ZarnCff, Cff2FontMatchesFreeType) {
  const ByteVec bytes = cff2_font().build();
  Font_Face face;
  ASSERT_TRUE(font_load_at(bytes, 0, nullptr, face));
  EXPECT_TRUE(face.has_cff2);
  EXPECT_TRUE(face.loca.empty());
  FT_Library lib;
  ASSERT_EQ(FT_Init_FreeType(&lib), 0);
  FT_Face ft;
  ASSERT_EQ(FT_New_Memory_Face(lib, bytes.data(), FT_Long(bytes.size()), 0, &ft), 0);
  expect_glyphs_match_freetype(face, ft, "cff2");
  FT_Done_Face(ft);
  FT_Done_FreeType(lib);
  font_destroy(face);
}

TEST(ZarnCff, OttoFontsPreferCff2) {
  const ByteVec cff = cff1_table({charstring({10, 20, Op{kRmoveto}, 30, Op{kHlineto}, Op{kEndchar}})}, {});
  Test_Font f = cff2_font();
  f.extra_tables = {{make_tag('C', 'F', 'F', ' '), cff}};
  ByteVec bytes = f.build();
  Font_Face face;
  ASSERT_TRUE(font_load_at(bytes, 0, nullptr, face));
  EXPECT_TRUE(face.has_cff2);
  EXPECT_FALSE(face.has_cff);
  font_destroy(face);
  // A broken CFF2 fails the font even with a CFF table beside it.
  f.cff2[0] = 3;
  bytes = f.build();
  EXPECT_FALSE(font_load_at(bytes, 0, nullptr, face));
  EXPECT_EQ(face.numGlyphs, 0);
}

}  // namespace
}  // namespace zarn
