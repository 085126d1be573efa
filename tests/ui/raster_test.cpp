#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "tests/ui/freetype_oracle.h"
#include "tests/ui/zarn_test_support.h"
#include "ui/zarn/zarn.h"

namespace zarn {
namespace {

using namespace zarn_test;

Glyph_Outline outline_of(const std::vector<std::vector<Pt>>& contours, int x_min, int y_min, int x_max, int y_max) {
  Glyph_Outline o;
  for (const auto& c : contours) {
    for (const Pt& p : c) o.points.push_back({p.x, p.y, p.on});
    o.contour_ends.push_back(uint16_t(o.points.size() - 1));
  }
  o.xMin = int16_t(x_min), o.yMin = int16_t(y_min), o.xMax = int16_t(x_max), o.yMax = int16_t(y_max);
  return o;
}

struct Raster {
  Glyph_Bitmap bitmap;
  int ox = 0, oy = 0;
  Raster_Error error = Raster_Error::None;
  int at(int x, int y) const { return bitmap.pixels[size_t(y) * size_t(bitmap.width) + size_t(x)]; }
};

Raster run(const Glyph_Outline& o, float size, const Hint_Zones* zones = nullptr, uint16_t upem = 1000) {
  Raster r;
  std::pmr::vector<Edge> edges;
  r.error = rasterize(o, upem, size, zones, edges, std::pmr::get_default_resource(), r.bitmap, r.ox, r.oy);
  return r;
}

TEST(ZarnRaster, FillsRectanglesWithNonZeroWinding) {
  // Square 1000 x 700 at 10 px: 10 x 7 fully covered, top-left at (0, -7).
  const Raster square = run(outline_of({rect(0, 0, 1000, 700)}, 0, 0, 1000, 700), 10);
  ASSERT_EQ(square.error, Raster_Error::None);
  EXPECT_EQ(square.bitmap.width, 10);
  EXPECT_EQ(square.bitmap.height, 7);
  EXPECT_EQ(square.ox, 0);
  EXPECT_EQ(square.oy, -7);
  for (uint8_t v : square.bitmap.pixels) EXPECT_EQ(v, 255);

  // Two overlapping squares in the same direction: covered once.
  const Raster overlap = run(outline_of({rect(0, 0, 600, 1000), rect(400, 0, 1000, 1000)}, 0, 0, 1000, 1000), 10);
  EXPECT_EQ(overlap.at(5, 5), 255);
  // An inner square running the other way is a hole.
  std::vector<Pt> inner = rect(300, 300, 700, 700);
  std::reverse(inner.begin(), inner.end());
  const Raster hole = run(outline_of({rect(0, 0, 1000, 1000), inner}, 0, 0, 1000, 1000), 10);
  EXPECT_EQ(hole.at(5, 5), 0);
  EXPECT_EQ(hole.at(1, 1), 255);
  // Half a pixel of ink gives half coverage.
  const Raster half = run(outline_of({rect(0, 0, 450, 1000)}, 0, 0, 450, 1000), 10);
  EXPECT_EQ(half.bitmap.width, 5);
  EXPECT_NEAR(half.at(4, 3), 128, 1);
}

// Rows wider than 64 pixels are converted only at the columns edges touch,
// the runs between them filled whole: partial ends, full runs and a hole.
TEST(ZarnRaster, WideRowsFillRunsBetweenEdges) {
  // At 100 px for 1000 units a unit is a tenth of a pixel: ink from 0.2 to
  // 149.8 pixels, a hole from 40.5 to 90.5, ten rows.
  std::vector<Pt> hole = rect(405, 0, 905, 100);
  std::reverse(hole.begin(), hole.end());
  const Raster wide = run(outline_of({rect(2, 0, 1498, 100), hole}, 2, 0, 1498, 100), 100);
  ASSERT_EQ(wide.error, Raster_Error::None);
  ASSERT_EQ(wide.bitmap.width, 150);
  ASSERT_EQ(wide.bitmap.height, 10);
  const auto expected = [](int x) {
    if (x == 0 || x == 149) return 204;
    if (x == 40 || x == 90) return 128;
    return x > 40 && x < 90 ? 0 : 255;
  };
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 150; ++x) ASSERT_EQ(wide.at(x, y), expected(x)) << x << ", " << y;
  }
}

TEST(ZarnRaster, OffCurveOnlyContourRunsThroughMidpoints) {
  // Four control points at the corners: the curve touches the edge midpoints,
  // so the centre is inside and the corners stay empty.
  const std::vector<Pt> corners = {{0, 0, false}, {0, 1000, false}, {1000, 1000, false}, {1000, 0, false}};
  const Raster r = run(outline_of({corners}, 0, 0, 1000, 1000), 20);
  ASSERT_EQ(r.bitmap.width, 20);
  EXPECT_EQ(r.at(10, 10), 255);
  EXPECT_EQ(r.at(0, 0), 0);
  EXPECT_EQ(r.at(19, 19), 0);
  EXPECT_GT(r.at(0, 10), 0);
}

TEST(ZarnRaster, SizeLimits) {
  // 4096 wide is accepted, 4097 is not.
  EXPECT_EQ(run(outline_of({rect(0, 0, 4096, 10)}, 0, 0, 4096, 10), 1000).bitmap.width, 4096);
  EXPECT_EQ(run(outline_of({rect(0, 0, 4097, 10)}, 0, 0, 4097, 10), 1000).error, Raster_Error::Too_Large);
  // A bitmap size far beyond an int is refused before any conversion.
  const Raster huge = run(outline_of({rect(-30000, -30000, 30000, 30000)}, -30000, -30000, 30000, 30000), 1.0e6f, nullptr, 16);
  EXPECT_EQ(huge.error, Raster_Error::Too_Large);
  EXPECT_EQ(run(outline_of({rect(0, 0, 10, 10)}, 0, 0, 10, 10), 0).error, Raster_Error::Bad_Input);

  Test_Font f;
  f.glyphs = {{}, simple_glyph({rect(0, 0, 500, 500)}), {}};
  const ByteVec bytes = f.build();
  Font_Face face;
  ASSERT_TRUE(font_load_at(bytes, 0, nullptr, face));
  Glyph_Atlas atlas = atlas_make(nullptr);
  Glyph_Slot slot;
  for (float size : {0.0f, -2.0f, 1000000.5f, NAN}) {
    EXPECT_EQ(raster_glyph(face, atlas, 1, size, nullptr, slot), Raster_Glyph_Error::Bad_Size) << size;
  }
  // 1,000,000 passes the size test and then meets the bitmap limit.
  EXPECT_EQ(raster_glyph(face, atlas, 1, 1000000.0f, nullptr, slot), Raster_Glyph_Error::Raster);
  // A blank glyph succeeds with an all-zero slot; a missing one fails.
  EXPECT_EQ(raster_glyph(face, atlas, 2, 16, nullptr, slot), Raster_Glyph_Error::None);
  EXPECT_EQ(slot.width, 0);
  EXPECT_EQ(raster_glyph(face, atlas, 3, 16, nullptr, slot), Raster_Glyph_Error::Outline);
  // A glyph wider than a page is refused by the atlas.
  EXPECT_EQ(raster_glyph(face, atlas, 1, 2100, nullptr, slot), Raster_Glyph_Error::Atlas);
  ASSERT_EQ(raster_glyph(face, atlas, 1, 16, nullptr, slot), Raster_Glyph_Error::None);
  EXPECT_EQ(slot.width, 8);
  EXPECT_EQ(slot.offset[1], -8.0f);
  font_destroy(face);
}

// A font with the hinting reference letters: x-height 500, o overshooting by
// 10 units, caps 700, O by 12.
Test_Font hinting_font(bool with_h) {
  Test_Font f;
  f.glyphs = {{},
              simple_glyph({rect(0, 0, 500, 700)}),
              simple_glyph({rect(0, 0, 400, 500)}),
              simple_glyph({rect(0, 0, 100, 750)}),
              simple_glyph({rect(0, -200, 400, 500)}),
              simple_glyph({rect(0, -10, 400, 510)}),
              simple_glyph({rect(0, -12, 500, 712)})};
  f.char_map = {{'H', 1}, {'O', 6}, {'l', 3}, {'o', 5}, {'p', 4}, {'x', 2}};
  if (!with_h) f.char_map.erase(f.char_map.begin());
  return f;
}

TEST(ZarnRaster, VerticalHintingSnapsReferenceHeights) {
  const ByteVec bytes = hinting_font(true).build();
  Font_Face face;
  ASSERT_TRUE(font_load_at(bytes, 0, nullptr, face));
  face.hint = sample_hint_metrics(face);
  ASSERT_TRUE(face.hint.valid);
  EXPECT_EQ(face.hint.x_height, 500);
  EXPECT_EQ(face.hint.round_x_height, 510);
  EXPECT_EQ(face.hint.descender, -200);
  EXPECT_EQ(face.hint.round_cap_height, 712);
  // At 15 px the x-height is 7.5 px: hinted, the top row is fully covered;
  // unhinted it is half covered.
  const Hint_Zones zones = build_hint_zones(face.hint, 1000, 15);
  for (uint16_t glyph : {2, 5}) {
    Glyph_Outline o;
    ASSERT_EQ(font_glyph_outline(face, glyph, o), Parse_Error::None);
    const Raster hinted = run(o, 15, &zones);
    EXPECT_EQ(hinted.oy, -8) << glyph;
    EXPECT_EQ(hinted.at(2, 0), 255) << glyph;  // overshoot of 0.15 px flattened
    const Raster plain = run(o, 15);
    EXPECT_EQ(plain.at(2, 0), glyph == 2 ? 128 : 191) << glyph;  // 2 or 3 of 4 sub-scanlines
  }
  // A larger overshoot keeps whole pixels: at 100 px "o" is 1 px above x.
  const Hint_Zones big = build_hint_zones(face.hint, 1000, 100);
  EXPECT_EQ(map_height(&big, 51.0f), 51.0f);
  EXPECT_EQ(map_height(&big, 50.0f), 50.0f);
  EXPECT_EQ(map_height(nullptr, 7.3f), 7.3f);
  font_destroy(face);

  const ByteVec no_h = hinting_font(false).build();
  ASSERT_TRUE(font_load_at(no_h, 0, nullptr, face));
  const Hint_Metrics none = sample_hint_metrics(face);
  EXPECT_FALSE(none.valid);
  EXPECT_EQ(none.x_height, 0);
  font_destroy(face);
}

// Unhinted coverage against FreeType's grey rendering without hinting: same
// bitmap origin and size (but for 1/64-pixel rounding, below); per pixel
// within 64/255 and mean within 4/255 (four sub-scanlines quantise
// near-horizontal edges), except at overlapping contours where FreeType
// over-counts (at most 1 pixel in 1000).
TEST(ZarnRaster, MatchesFreeTypeGreyRendering) {
  with_each_font_and_freetype([](const char* path, const Installed_Font& font, FT_Face ft) {
    const Font_Face& face = font.face;
    int glyphs = 0, worst = 0, quantised_boxes = 0;
    long pixels = 0, overlap_pixels = 0;
    double mean_sum = 0;
    for (int size : {13, 16, 18, 24, 48}) {
      ASSERT_EQ(FT_Set_Pixel_Sizes(ft, 0, FT_UInt(size)), 0);
      for (uint32_t c = 0x21; c < 0x7F; ++c) {
        const uint32_t glyph = cmap_lookup(face.cmap, c);
        ASSERT_EQ(FT_Load_Glyph(ft, glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP), 0);
        ASSERT_EQ(FT_Render_Glyph(ft->glyph, FT_RENDER_MODE_NORMAL), 0);
        const FT_Bitmap& fb = ft->glyph->bitmap;
        // Curves flattened for the pixel size, as raster_glyph draws them.
        Glyph_Outline o;
        ASSERT_EQ(font_glyph_outline(face, uint16_t(glyph), o, cubic_flatness_for_size(face.unitsPerEm, float(size))),
                  Parse_Error::None);
        const Raster r = run(o, float(size), nullptr, face.unitsPerEm);
        // FreeType rounds scaled coordinates to 1/64 pixel before taking the
        // bitmap box; the engine keeps them exact. The boxes may differ only
        // where an edge of the glyph box lies within 1/64 of a pixel line.
        const float scale = float(size) / float(face.unitsPerEm);
        const auto near_line = [](float v) { return std::fabs(v - std::round(v)) <= 1.0f / 64.0f; };
        const bool box_same = r.bitmap.width == int(fb.width) && r.bitmap.height == int(fb.rows) &&
                              r.ox == ft->glyph->bitmap_left && r.oy == -ft->glyph->bitmap_top;
        if (!box_same) {
          ++quantised_boxes;
          EXPECT_TRUE(near_line(o.xMin * scale) || near_line(o.xMax * scale) || near_line(o.yMin * scale) ||
                      near_line(o.yMax * scale))
              << path << " U+" << c << " at " << size;
        }
        // Compare over the union of both boxes, in pixels from the origin.
        const int x0 = std::min(r.ox, ft->glyph->bitmap_left), y0 = std::min(r.oy, -ft->glyph->bitmap_top);
        const int x1 = std::max(r.ox + r.bitmap.width, ft->glyph->bitmap_left + int(fb.width));
        const int y1 = std::max(r.oy + r.bitmap.height, -ft->glyph->bitmap_top + int(fb.rows));
        const auto ours = [&](int x, int y) {
          x -= r.ox, y -= r.oy;
          return x >= 0 && y >= 0 && x < r.bitmap.width && y < r.bitmap.height ? r.at(x, y) : 0;
        };
        const auto theirs = [&](int x, int y) {
          x -= ft->glyph->bitmap_left, y += ft->glyph->bitmap_top;
          return x >= 0 && y >= 0 && x < int(fb.width) && y < int(fb.rows) ? int(fb.buffer[y * fb.pitch + x]) : 0;
        };
        long sum = 0;
        for (int y = y0; y < y1; ++y) {
          for (int x = x0; x < x1; ++x) {
            const int d = std::abs(ours(x, y) - theirs(x, y));
            sum += d;
            ++pixels;
            // Where contours overlap inside one pixel FreeType adds up their
            // partial areas and reports more ink than there is; the engine
            // covers the union. Such pixels are counted, not held to 64.
            if (d > 64 && theirs(x, y) > ours(x, y)) {
              ++overlap_pixels;
              continue;
            }
            worst = std::max(worst, d);
          }
        }
        const int n = (x1 - x0) * (y1 - y0);
        if (n > 0) mean_sum += double(sum) / n;
        ++glyphs;
      }
    }
    EXPECT_LE(worst, 64) << path;
    EXPECT_LE(quantised_boxes * 20, glyphs) << path;
    EXPECT_LE(overlap_pixels * 1000, pixels) << path;
    EXPECT_LE(mean_sum / glyphs, 4.0) << path;
  }, {kOpenSans, kDejaVuSans, kInter, kCantarell});
}

}  // namespace
}  // namespace zarn
