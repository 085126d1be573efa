#include "ui/zarn/parse/glyf.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/ui/freetype_oracle.h"
#include "tests/ui/zarn_test_support.h"
#include "ui/zarn/parse/sfnt.h"
#include "ui/zarn/zarn.h"

namespace zarn {
namespace {

using namespace zarn_test;

struct GlyfFont : Built_Font {
  using Built_Font::Built_Font;
  Parse_Error outline(uint16_t glyph, Glyph_Outline& out) {
    out.clear();
    return glyf_outline_impl(face.glyf, face.loca, glyph, out, 0);
  }
};

TEST(ZarnGlyf, SimpleGlyphsAndGlyphIdLimits) {
  Test_Font f;
  f.glyphs = {{}, simple_glyph({rect(0, 0, 100, 200), {{10, 10}, {20, 30, false}, {30, 10}}}), {}};
  f.glyphs[2] = ByteVec{0, 0, 0, 1, 0, 2, 0, 3, 0, 4};  // numberOfContours 0
  GlyfFont font(f);
  Glyph_Outline out;
  ASSERT_EQ(font.outline(1, out), Parse_Error::None);
  ASSERT_EQ(out.points.size(), 7u);
  EXPECT_EQ(out.contour_ends[0], 3);
  EXPECT_EQ(out.contour_ends[1], 6);
  EXPECT_EQ(out.points[5].x, 20);
  EXPECT_EQ(out.points[5].y, 30);
  EXPECT_FALSE(out.points[5].on_curve);
  EXPECT_EQ(out.yMax, 200);
  // Empty glyph: success, bounds stay 0. Zero contours: nothing added.
  ASSERT_EQ(font.outline(0, out), Parse_Error::None);
  EXPECT_TRUE(out.points.empty());
  EXPECT_EQ(out.xMax, 0);
  ASSERT_EQ(font.outline(2, out), Parse_Error::None);
  EXPECT_TRUE(out.points.empty());
  EXPECT_EQ(font.outline(3, out), Parse_Error::Invalid_Glyph);
}

TEST(ZarnGlyf, CompositeTransformAndFlags) {
  Test_Font f;
  f.glyphs = {{}, simple_glyph({{{101, 40}, {101, 60}, {121, 40}}})};
  // Scale 0.5 shifted by (-100, 50): (101, 40) -> (-50, 70).
  f.glyphs.push_back(composite_glyph({{1, -100, 50, 0x2000}}));
  // SCALE and TWO_BY_TWO both set: the single scale wins (0.5, not 1).
  f.glyphs.push_back(composite_glyph({{1, 0, 0, 0x2000, 0x0080}}));
  GlyfFont font(f);
  Glyph_Outline out;
  ASSERT_EQ(font.outline(2, out), Parse_Error::None);
  EXPECT_EQ(out.points[0].x, -50);
  EXPECT_EQ(out.points[0].y, 70);
  ASSERT_EQ(font.outline(3, out), Parse_Error::None);
  EXPECT_EQ(out.points[0].x, 50);
  EXPECT_EQ(out.points[0].y, 20);
}

TEST(ZarnGlyf, NestingDepthAndPointBudget) {
  Test_Font f;
  f.glyphs = {{}, simple_glyph({rect(0, 0, 10, 10)})};
  // Glyph 1 + k nests k levels of single-component composites.
  for (int k = 1; k <= 17; ++k) f.glyphs.push_back(composite_glyph({{uint16_t(k)}}));
  const uint16_t self = uint16_t(f.glyphs.size());
  f.glyphs.push_back(composite_glyph({{self}}));
  // Fan-out: 200 references to a glyph of 200 references to a 4-point
  // square is 160,000 points from a handful of bytes.
  const uint16_t fan1 = uint16_t(f.glyphs.size());
  f.glyphs.push_back(composite_glyph(std::vector<Comp>(200, Comp{1})));
  f.glyphs.push_back(composite_glyph(std::vector<Comp>(200, Comp{fan1})));
  GlyfFont font(f);
  Glyph_Outline out;
  EXPECT_EQ(font.outline(1 + 16, out), Parse_Error::None);
  EXPECT_EQ(out.points.size(), 4u);
  EXPECT_EQ(font.outline(1 + 17, out), Parse_Error::Malformed);
  EXPECT_EQ(font.outline(self, out), Parse_Error::Malformed);
  EXPECT_EQ(font.outline(fan1, out), Parse_Error::None);
  EXPECT_EQ(out.points.size(), 800u);
  EXPECT_EQ(font.outline(fan1 + 1, out), Parse_Error::Malformed);
}

TEST(ZarnGlyf, BrokenSimpleGlyphsFail) {
  const ByteVec good = simple_glyph({rect(0, 0, 10, 10)});
  ByteVec repeat = good;
  // Flags start after 10 header + 2 end + 2 instruction length bytes:
  // a repeat of 5 on the first of 4 points.
  repeat.at(14) = 0x09;
  repeat.at(15) = 5;
  ByteVec truncated = good;
  truncated.resize(truncated.size() - 1);
  ByteVec instructions = good;
  set16(instructions, 12, 400);
  for (const ByteVec& glyph : {repeat, truncated, instructions}) {
    Test_Font f;
    f.glyphs = {{}, glyph};
    GlyfFont font(f);
    Glyph_Outline out;
    EXPECT_EQ(font.outline(1, out), Parse_Error::Malformed);
  }
  // Decreasing loca offsets.
  std::pmr::vector<uint32_t> loca{0, 8, 4};
  Glyph_Outline out;
  const ByteVec glyf(16, 0);
  EXPECT_EQ(glyf_outline_impl(glyf, loca, 1, out, 0), Parse_Error::Invalid_Glyph);
  loca = {0, 40};
  EXPECT_EQ(glyf_outline_impl(glyf, loca, 0, out, 0), Parse_Error::Malformed);
}

TEST(ZarnGlyf, LocaFormats) {
  const ByteVec short_loca = {0, 0, 0, 5, 0, 9, 0xAA};
  std::pmr::vector<uint32_t> loca;
  ASSERT_EQ(parse_loca(short_loca, 0, 2, nullptr, loca), Parse_Error::None);
  EXPECT_EQ(loca, (std::pmr::vector<uint32_t>{0, 10, 18}));
  EXPECT_EQ(parse_loca(short_loca, 1, 2, nullptr, loca), Parse_Error::Malformed);
  EXPECT_EQ(parse_loca(short_loca, 0, 3, nullptr, loca), Parse_Error::Malformed);
}

// Every glyph of the installed fonts: glyph ids, advances and outline points
// as FreeType reads them unscaled.
TEST(ZarnGlyf, MatchesFreeTypeOnInstalledFonts) {
  with_each_font_and_freetype([](const char* path, const Installed_Font& font, FT_Face ft) {
    const Font_Face& face = font.face;
    ASSERT_EQ(FT_Select_Charmap(ft, FT_ENCODING_UNICODE), 0);
    EXPECT_EQ(face.numGlyphs, ft->num_glyphs) << path;
    int mismatched_ids = 0;
    for (uint32_t c = 0; c < 0x20000; ++c) {
      if (cmap_lookup(face.cmap, c) != FT_Get_Char_Index(ft, c)) ++mismatched_ids;
    }
    EXPECT_EQ(mismatched_ids, 0) << path;
    int mismatched_glyphs = 0, rounded_composites = 0;
    Glyph_Outline out;
    for (uint16_t g = 0; g < face.numGlyphs; ++g) {
      ASSERT_EQ(FT_Load_Glyph(ft, g, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING), 0);
      EXPECT_EQ(hmtx_advance(face, g), ft->glyph->advance.x) << path << " glyph " << g;
      out.clear();
      ASSERT_EQ(glyf_outline_impl(face.glyf, face.loca, g, out, 0), Parse_Error::None) << path << " glyph " << g;
      const FT_Outline& o = ft->glyph->outline;
      // FreeType moves a simple glyph so that its left edge sits at the left
      // side bearing of hmtx; the engine keeps the glyf coordinates.
      const auto lsb = [&] {
        Reader r{face.hmtx.data, g < face.hmtx.numberOfHMetrics ? 4u * g + 2
                                                                 : 4u * face.hmtx.numberOfHMetrics +
                                                                       2u * (g - face.hmtx.numberOfHMetrics)};
        int16_t v = 0;
        read_i16(r, v);
        return int(v);
      };
      if (!out.points.empty() && out.xMin != lsb()) {
        const int shift = out.xMin - lsb();
        for (Outline_Point& p : out.points) p.x -= shift;
      }
      bool same = size_t(o.n_points) == out.points.size() && size_t(o.n_contours) == out.contour_ends.size();
      // Scaled components: FreeType rounds the transformed coordinates where
      // the engine truncates them toward zero, so those may differ by 1.
      const bool composite = face.loca[g] + 2 <= face.glyf.size() && face.loca[g + 1] > face.loca[g] &&
                             face.glyf[face.loca[g]] == 0xFF && face.glyf[face.loca[g] + 1] == 0xFF;
      bool near = same && composite;
      for (size_t i = 0; near && i < out.points.size(); ++i) {
        near = std::abs(o.points[i].x - out.points[i].x) <= 1 && std::abs(o.points[i].y - out.points[i].y) <= 1 &&
               bool(o.tags[i] & 1) == out.points[i].on_curve;
      }
      for (size_t i = 0; same && i < out.points.size(); ++i) {
        same = o.points[i].x == out.points[i].x && o.points[i].y == out.points[i].y &&
               bool(o.tags[i] & 1) == out.points[i].on_curve;
      }
      for (size_t i = 0; same && i < out.contour_ends.size(); ++i) same = o.contours[i] == out.contour_ends[i];
      if (!same) ++mismatched_glyphs;
      if (!same && near) ++rounded_composites;
    }
    // Only glyphs built from scaled components may differ, by one unit.
    EXPECT_EQ(mismatched_glyphs, rounded_composites) << path;
    EXPECT_LE(rounded_composites, 8) << path;
  });
}

}  // namespace
}  // namespace zarn
