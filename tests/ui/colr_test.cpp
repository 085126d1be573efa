// Colour glyphs: COLR version 0 layers and version 1 paint graphs with CPAL
// colours, their compositing, and FreeType's rendering of version 0 glyphs.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <tuple>
#include <memory_resource>

#include "tests/ui/freetype_oracle.h"
#include "tests/ui/zarn_test_support.h"
#include "ui/zarn/parse/colr.h"
#include "ui/zarn/raster/colr_composite.h"
#include "ui/zarn/zarn.h"

namespace zarn {
namespace {

using namespace zarn_test;

// Base glyph 1 uses three layers starting at index 0: glyphs 2, 3 and 4 in palette entries 0, 1
// and 2.
Colr_Table three_layers() {
  Colr_Table c;
  c.bases = {{1, 0, 3}};
  c.layers = {{2, 0}, {3, 1}, {4, 2}};
  return c;
}

Rgba pixel_at(const Color_Bitmap& canvas, int x, int y) {
  // Pixels are row-major RGBA. For example, (2, 1) on a 20-wide canvas starts at byte (20 + 2) * 4
  // = 88.
  const uint8_t* p = canvas.pixels.data() + (size_t(y) * size_t(canvas.width) + size_t(x)) * 4;
  return {p[0], p[1], p[2], p[3]};
}

TEST(ZarnColr, TablesLoadOnlyTogether) {
  {
    Built_Font font(colour_test_font(three_layers()));
    EXPECT_TRUE(font.face.has_colr);
    EXPECT_EQ(cpal_lookup(font.face.cpal, 2), (Rgba{0, 0, 255, 255}));
    EXPECT_EQ(cpal_lookup(font.face.cpal, 5), Rgba{});  // beyond the palette
  }
  Built_Font no_cpal(colour_test_font(three_layers(), false));
  // Without CPAL the face reports no colour support, even though COLR itself is present.
  EXPECT_FALSE(no_cpal.face.has_colr);
  ByteVec v2 = three_layers().build();
  // A version of 2 is recognised but rejected as Unsupported, not Malformed.
  v2[1] = 2;
  Colr colr;
  EXPECT_EQ(new_colr(v2, colr), Parse_Error::Unsupported);
  ByteVec v1 = Colr_Table{1}.build();
  EXPECT_EQ(new_colr(std::span(v1).first(20), colr), Parse_Error::Malformed);
  EXPECT_EQ(colr.layerListOffset, 0u);
  Cpal cpal;
  const ByteVec palette = cpal_table(kTestPalette);
  EXPECT_EQ(new_cpal(std::span(palette).first(10), cpal), Parse_Error::Malformed);
}

TEST(ZarnColr, VersionZeroLayerIndicesWrap) {
  Colr_Table c;
  // The first layer index is 65535 and the base has three layers, so the records read are 65535, 0
  // and 1 after wrapping.
  c.bases = {{1, 65535, 3}};
  // The filler glyph 6 makes any unwrapped or wrong index visible as a different glyph.
  c.layers.resize(65536, {6, 0});
  c.layers[65535] = {2, 0};
  c.layers[0] = {3, 1};
  c.layers[1] = {4, 2};
  const ByteVec table = c.build();
  Colr colr;
  ASSERT_EQ(new_colr(table, colr), Parse_Error::None);
  std::pmr::vector<Colr_Layer> layers;
  ASSERT_EQ(colr_layers(colr, 1, nullptr, layers), Parse_Error::None);
  ASSERT_EQ(layers.size(), 3u);
  EXPECT_EQ(layers[0].glyph, 2);
  EXPECT_EQ(layers[1].glyph, 3);
  EXPECT_EQ(layers[2].glyph, 4);
  // A layer record past the table fails the glyph.
  Colr_Table bad;
  // The base claims two layers while only one record exists.
  bad.bases = {{1, 0, 2}};
  bad.layers = {{2, 0}};
  const ByteVec bad_table = bad.build();
  ASSERT_EQ(new_colr(bad_table, colr), Parse_Error::None);
  EXPECT_EQ(colr_layers(colr, 1, nullptr, layers), Parse_Error::Malformed);
}

// One version 1 glyph (glyph 1) with the given root paint and layer list.
Colr_Table v1_glyph(const ByteVec& paint, std::vector<ByteVec> layer_paints = {}) {
  // The version 0 record has zero layers, so only the paint graph can contribute layers.
  Colr_Table c;
  c.version = 1;
  c.bases = {{1, 0, 0}};
  c.base_paints = {{1, paint}};
  c.layer_paints = std::move(layer_paints);
  return c;
}

// Each case lists the expected flat layers and brush layers in drawing order. The mode is the
// composite mode each layer is drawn with.
struct Walk_Case {
  const char* name;
  ByteVec paint;
  std::vector<std::pair<uint16_t, uint16_t>> flat;               // (glyph, palette index)
  std::vector<std::tuple<uint16_t, Colr_Brush_Kind, uint8_t, size_t>> brushes;  // glyph, kind, mode, stops
};

TEST(ZarnColr, PaintGraphsWalkIntoLayers) {
  const std::vector<Stop> three = {{0, 0}, {0x2000, 1}, {0x4000, 2}};
  // Every case shares one layer list: a skew over glyph 2 solid 0, then glyph 3 solid 1. Mode 3
  // (source over) appears wherever no composite applies. In the composite case the backdrop comes
  // first, followed by the source with its mode 12. The skew case walks both layers but keeps only
  // glyph 3. A gradient with no glyph, or a nested colour glyph, yields nothing, while a
  // translation passes its child through.
  const std::vector<Walk_Case> cases = {
      {"linear", paint_glyph(2, paint_linear(three, 0, 0, 1000, 0)), {{2, 0}},
       {{2, Colr_Brush_Kind::Linear, 3, 3}}},
      {"composite", paint_composite(paint_glyph(4, paint_solid(2)), 12, paint_glyph(2, paint_solid(0))),
       {{2, 0}, {4, 2}}, {{2, Colr_Brush_Kind::Solid, 3, 0}, {4, Colr_Brush_Kind::Solid, 12, 0}}},
      {"no glyph", paint_translate(10, 10, paint_linear(three, 0, 0, 10, 0)), {}, {}},
      {"skew cuts", paint_colr_layers(2, 0), {{3, 1}}, {{3, Colr_Brush_Kind::Solid, 3, 0}}},
      {"transform passes", paint_translate(100, 0, paint_glyph(3, paint_radial(three, 0, 0, 0, 0, 0, 500))),
       {{3, 0}}, {{3, Colr_Brush_Kind::Radial, 3, 3}}},
      {"colr glyph", paint_glyph(5, paint_colr_glyph(7)), {}, {}},
  };
  for (const Walk_Case& wc : cases) {
    SCOPED_TRACE(wc.name);
    const ByteVec table =
        v1_glyph(wc.paint, {paint_skew(0x1000, paint_glyph(2, paint_solid(0))), paint_glyph(3, paint_solid(1))})
            .build();
    Colr colr;
    ASSERT_EQ(new_colr(table, colr), Parse_Error::None);
    std::pmr::vector<Colr_Layer> flat;
    ASSERT_EQ(colr_layers(colr, 1, nullptr, flat), Parse_Error::None);
    ASSERT_EQ(flat.size(), wc.flat.size());
    for (size_t i = 0; i < flat.size(); ++i) {
      EXPECT_EQ(flat[i].glyph, wc.flat[i].first);
      EXPECT_EQ(flat[i].palette_index, wc.flat[i].second);
    }
    std::pmr::vector<Colr_Brush_Layer> brushes;
    ASSERT_EQ(colr_brush_layers(colr, 1, nullptr, brushes), Parse_Error::None);
    ASSERT_EQ(brushes.size(), wc.brushes.size());
    for (size_t i = 0; i < brushes.size(); ++i) {
      const auto& [glyph, kind, mode, stops] = wc.brushes[i];
      EXPECT_EQ(brushes[i].glyph, glyph);
      EXPECT_EQ(brushes[i].brush.kind, kind);
      EXPECT_EQ(brushes[i].composite_mode, mode);
      EXPECT_EQ(brushes[i].brush.stops.size(), stops);
    }
    // Destroying the brush layers also empties the vector.
    colr_brush_layers_destroy(brushes);
    EXPECT_TRUE(brushes.empty());
  }
}

TEST(ZarnColr, VariableColorLinesUseTheirStride) {
  const ByteVec table =
      v1_glyph(paint_glyph(2, paint_linear({{0, 0, 0x2000}, {0x4000, 2, 0x4000}}, 0, 0, 1000, 0, true))).build();
  Colr colr;
  ASSERT_EQ(new_colr(table, colr), Parse_Error::None);
  std::pmr::vector<Colr_Brush_Layer> brushes;
  ASSERT_EQ(colr_brush_layers(colr, 1, nullptr, brushes), Parse_Error::None);
  ASSERT_EQ(brushes.size(), 1u);
  ASSERT_EQ(brushes[0].brush.stops.size(), 2u);
  EXPECT_FLOAT_EQ(brushes[0].brush.stops[0].alpha, 0.5f);
  EXPECT_FLOAT_EQ(brushes[0].brush.stops[1].offset, 1.0f);
  EXPECT_EQ(brushes[0].brush.stops[1].palette_index, 2);
  EXPECT_FLOAT_EQ(brushes[0].brush.x1, 1000.0f);
}

TEST(ZarnColr, SelfReferenceStopsAtTheDepthLimit) {
  // Glyph 1: layers [glyph 3 in green, glyph 1 again].
  Colr_Table c = v1_glyph(paint_colr_layers(2, 0), {paint_glyph(3, paint_solid(1)), paint_colr_glyph(1)});
  const ByteVec table = c.build();
  Colr colr;
  ASSERT_EQ(new_colr(table, colr), Parse_Error::None);
  std::pmr::vector<Colr_Layer> flat;
  // Reaching the depth limit ends the recursion without failing the glyph.
  ASSERT_EQ(colr_layers(colr, 1, nullptr, flat), Parse_Error::None);
  // Each round trip takes two links (layer, referenced glyph), 64 in all.
  EXPECT_EQ(flat.size(), size_t(kMaxPaintDepth / 2));
}

// levels of layer lists, each layer of a level referring to all eight of the
// next: 8^levels paths without any cycle.
Colr_Table fan_out(int levels) {
  std::vector<ByteVec> layer_paints;
  for (int level = 0; level < levels; ++level) {
    for (int i = 0; i < 8; ++i) {
      // Level L occupies layer indices 8L to 8L+7, and each of them points at the eight layers of
      // the next level. The last level holds the leaves, glyph 3 in palette entry 1.
      layer_paints.push_back(level + 1 < levels ? paint_colr_layers(8, uint32_t(8 * (level + 1)))
                                                : paint_glyph(3, paint_solid(1)));
    }
  }
  return v1_glyph(paint_colr_layers(8, 0), layer_paints);
}

TEST(ZarnColr, PaintBudgetFailsWideGraphs) {
  // Two levels give 8 * 8 = 64 leaves, within the budget. Six levels give 8^6 = 262144 paths,
  // which must fail.
  for (const int levels : {2, 6}) {
    SCOPED_TRACE(levels);
    Built_Font font(colour_test_font(fan_out(levels)));
    std::pmr::vector<Colr_Layer> flat;
    std::pmr::vector<Colr_Brush_Layer> brushes;
    Glyph_Atlas atlas = atlas_make(nullptr);
    Glyph_Slot slot;
    const Raster_Glyph_Error raster = raster_glyph(font.face, atlas, 1, 20, nullptr, slot);
    if (levels == 2) {
      ASSERT_EQ(colr_layers(font.face.colr, 1, nullptr, flat), Parse_Error::None);
      EXPECT_EQ(flat.size(), 64u);
      EXPECT_EQ(colr_brush_layers(font.face.colr, 1, nullptr, brushes), Parse_Error::None);
      EXPECT_EQ(raster, Raster_Glyph_Error::None);
      EXPECT_TRUE(slot.is_color);
    } else {
      // On failure both walks clear their outputs, and rastering reports an error and leaves an
      // empty slot.
      EXPECT_EQ(colr_layers(font.face.colr, 1, nullptr, flat), Parse_Error::Malformed);
      EXPECT_TRUE(flat.empty());
      EXPECT_EQ(colr_brush_layers(font.face.colr, 1, nullptr, brushes), Parse_Error::Malformed);
      EXPECT_TRUE(brushes.empty());
      EXPECT_NE(raster, Raster_Glyph_Error::None);
      EXPECT_EQ(slot.width, 0);
    }
    atlas_destroy(atlas);
  }
}

TEST(ZarnColr, InterpolateStopsHoldsTheEnds) {
  Cpal cpal;
  const ByteVec table = cpal_table(kTestPalette);
  ASSERT_EQ(new_cpal(table, cpal), Parse_Error::None);
  // Before the first stop the first colour holds, and after the last stop the last colour holds.
  // At 0.5, halfway between the stops, red and blue each average 255 and 0 to 128. Alpha lies
  // between 255 and the last stop's half alpha (128), giving 192.
  const std::vector<Color_Stop> stops = {{0.25f, 0, 1.0f}, {0.75f, 2, 0.5f}};
  const std::vector<std::pair<float, Rgba>> cases = {
      {0.0f, {255, 0, 0, 255}}, {0.25f, {255, 0, 0, 255}}, {0.5f, {128, 0, 128, 192}},
      {0.75f, {0, 0, 255, 128}}, {1.0f, {0, 0, 255, 128}}};
  for (const auto& [t, want] : cases) EXPECT_EQ(interpolate_stops(cpal, stops, t), want) << t;
  // With no stops, the result is transparent.
  EXPECT_EQ(interpolate_stops(cpal, {}, 0.5f), Rgba{});
  const std::vector<Color_Stop> foreground = {{0, kForegroundPaletteIndex, 1.0f}};
  // The foreground index resolves to opaque black here.
  EXPECT_EQ(interpolate_stops(cpal, foreground, 0.5f), (Rgba{0, 0, 0, 255}));
}

struct Mode_Case {
  uint8_t mode;
  Rgba backdrop, source;
  uint8_t coverage;
  Rgba want;
};

TEST(ZarnColr, CompositeModes) {
  const Rgba clear{}, red{255, 0, 0, 255}, blue{0, 0, 255, 255}, grey{128, 128, 128, 255};
  // Mode numbers follow the COLR version 1 composite modes, for example 0 clear, 3 source over, 12
  // plus, 13 screen, 23 multiply and 27 luminosity.
  const std::vector<Mode_Case> cases = {
      {0, red, clear, 255, clear},                       // clear, even with a transparent source
      {0, red, blue, 0, red},                            // uncovered pixels keep what they have
      {1, red, {0, 0, 255, 128}, 255, {0, 0, 255, 128}},  // source
      {2, red, blue, 255, red},                          // destination
      {3, red, blue, 128, {127, 0, 128, 255}},            // source over at half coverage
      {3, clear, blue, 255, blue},
      {4, red, blue, 255, red},                           // destination over
      {5, clear, blue, 255, {0, 0, 255, 0}},              // source in
      {8, red, blue, 255, {255, 0, 0, 0}},                // destination out
      {9, clear, blue, 255, clear},                       // source atop: transparent backdrop stays
      {11, red, blue, 255, red},                          // xor of two opaque pixels: nothing, left as it is
      {12, red, blue, 255, {255, 0, 255, 255}},           // plus
      {23, clear, {255, 255, 255, 128}, 255, {0, 0, 0, 128}},  // multiply over transparent: black
      {23, grey, red, 255, {128, 0, 0, 255}},
      {13, grey, red, 255, {255, 128, 128, 255}},          // screen
      {27, red, grey, 255, {255, 74, 74, 255}},            // luminosity, clipped
      {40, red, blue, 255, blue},                          // unknown modes draw source over
  };
  for (const Mode_Case& mc : cases) {
    uint8_t pixel[4] = {mc.backdrop.r, mc.backdrop.g, mc.backdrop.b, mc.backdrop.a};
    // The pixel is updated in place, and coverage scales how much the source contributes. For
    // example, mode 3 at coverage 128 mixes opaque blue about halfway into red.
    composite_pixel(pixel, mc.source, mc.coverage, mc.mode);
    EXPECT_EQ((Rgba{pixel[0], pixel[1], pixel[2], pixel[3]}), mc.want) << "mode " << int(mc.mode);
  }
}

TEST(ZarnColr, VersionZeroLayersStackInOrder) {
  Colr_Table c = three_layers();
  // Glyph 6 uses layers 3 and 4. Its foreground layer draws black, and its out-of-range palette
  // entry adds nothing.
  c.bases.push_back({6, 3, 2});
  c.layers.push_back({2, kForegroundPaletteIndex});
  c.layers.push_back({3, 9});  // beyond the palette: nothing visible
  Built_Font font(colour_test_font(c));
  Color_Bitmap canvas;
  ASSERT_EQ(composite_colr_glyph(font.face, 1, 20, nullptr, canvas), Raster_Glyph_Error::None);
  ASSERT_EQ(canvas.width, 20);
  ASSERT_EQ(canvas.height, 20);
  EXPECT_EQ(canvas.left, 0);
  // The canvas top is the negated bitmap top, so a 20-pixel glyph sitting on the baseline gives
  // -20.
  EXPECT_EQ(canvas.top, -20);
  EXPECT_EQ(pixel_at(canvas, 1, 1), (Rgba{255, 0, 0, 255}));
  EXPECT_EQ(pixel_at(canvas, 5, 10), (Rgba{0, 255, 0, 255}));
  EXPECT_EQ(pixel_at(canvas, 10, 10), (Rgba{0, 0, 255, 255}));
  // Column 8 is half covered by the blue layer's edge over opaque green.
  EXPECT_EQ(pixel_at(canvas, 8, 10), (Rgba{0, 127, 128, 255}));

  ASSERT_EQ(composite_colr_glyph(font.face, 6, 20, nullptr, canvas), Raster_Glyph_Error::None);
  EXPECT_EQ(pixel_at(canvas, 10, 10), (Rgba{0, 0, 0, 255}));

  Glyph_Atlas atlas = atlas_make(nullptr);
  Glyph_Slot slot;
  ASSERT_EQ(raster_glyph(font.face, atlas, 1, 20, nullptr, slot), Raster_Glyph_Error::None);
  EXPECT_TRUE(slot.is_color);
  EXPECT_EQ(slot.width, 20);
  EXPECT_EQ(slot.offset[1], -20.0f);
  // A colour glyph goes to a colour page, and no alpha page is created.
  ASSERT_EQ(atlas.color_pages.size(), 1u);
  EXPECT_TRUE(atlas.alpha_pages.empty());
  atlas_destroy(atlas);
}

TEST(ZarnColr, VersionZeroMatchesFreeType) {
  Colr_Table c = three_layers();
  c.bases.push_back({5, 3, 2});
  c.layers.push_back({5, 2});
  c.layers.push_back({3, 3});
  Test_Font tf = colour_test_font(c);
  // The char map gives FreeType cmap entries for both glyphs.
  tf.char_map = {{'A', 1}, {'B', 5}};
  Built_Font font(tf);
  FT_Library lib;
  ASSERT_EQ(FT_Init_FreeType(&lib), 0);
  FT_Face ft;
  ASSERT_EQ(FT_New_Memory_Face(lib, font.bytes.data(), FT_Long(font.bytes.size()), 0, &ft), 0);
  for (const uint16_t glyph : {uint16_t(1), uint16_t(5)}) {
    for (const int size : {13, 20, 37}) {
      SCOPED_TRACE(testing::Message() << "glyph " << glyph << " size " << size);
      ASSERT_EQ(FT_Set_Pixel_Sizes(ft, 0, FT_UInt(size)), 0);
      // Loading with colour layers, no hinting and no embedded bitmaps makes FreeType rasterise
      // the same unhinted outlines that are composited here.
      ASSERT_EQ(FT_Load_Glyph(ft, glyph, FT_LOAD_COLOR | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP), 0);
      ASSERT_EQ(FT_Render_Glyph(ft->glyph, FT_RENDER_MODE_NORMAL), 0);
      const FT_Bitmap& fb = ft->glyph->bitmap;
      ASSERT_EQ(fb.pixel_mode, FT_PIXEL_MODE_BGRA);
      Color_Bitmap canvas;
      ASSERT_EQ(composite_colr_glyph(font.face, glyph, float(size), nullptr, canvas), Raster_Glyph_Error::None);
      ASSERT_EQ(canvas.width, int(fb.width));
      ASSERT_EQ(canvas.height, int(fb.rows));
      EXPECT_EQ(canvas.left, ft->glyph->bitmap_left);
      EXPECT_EQ(canvas.top, -ft->glyph->bitmap_top);
      // FreeType stores premultiplied BGRA; compare premultiplied values.
      double total = 0;
      int worst = 0;
      for (int y = 0; y < canvas.height; ++y) {
        for (int x = 0; x < canvas.width; ++x) {
          const uint8_t* f = fb.buffer + y * fb.pitch + x * 4;
          const Rgba ours = pixel_at(canvas, x, y);
          // Our pixels are premultiplied and reordered to BGRA, so each channel matches FreeType's
          // byte at the same position.
          const int mine[4] = {ours.b * ours.a / 255, ours.g * ours.a / 255, ours.r * ours.a / 255, ours.a};
          for (int ch = 0; ch < 4; ++ch) {
            const int d = std::abs(mine[ch] - int(f[ch]));
            worst = std::max(worst, d);
            total += d;
          }
        }
      }
      // Edge antialiasing may differ by up to 64 in one channel, but the mean difference per
      // channel must stay at most 4.
      EXPECT_LE(worst, 64);
      EXPECT_LE(total / (4.0 * canvas.width * canvas.height), 4.0);
    }
  }
  FT_Done_Face(ft);
  FT_Done_FreeType(lib);
}

TEST(ZarnColr, VersionOneBrushesGiveComputedPixels) {
  // Glyph 1: a red square under a horizontal red-to-blue gradient in the
  // middle square, shifted by a translation that is not applied.
  const ByteVec gradient = paint_glyph(3, paint_linear({{0, 0}, {0x4000, 2}}, 200, 0, 800, 0));
  // Mode 3 draws the translated gradient over glyph 2, which is red at alpha 0x2000, half, giving
  // 128.
  Built_Font font(colour_test_font(v1_glyph(paint_composite(paint_translate(300, 0, gradient), 3,
                                                   paint_glyph(2, paint_solid(0, 0x2000))))));
  Color_Bitmap canvas;
  ASSERT_EQ(composite_colr_glyph(font.face, 1, 20, nullptr, canvas), Raster_Glyph_Error::None);
  ASSERT_EQ(canvas.width, 20);
  // Outside the gradient: red at half alpha.
  EXPECT_EQ(pixel_at(canvas, 1, 1), (Rgba{255, 0, 0, 128}));
  // Inside: the gradient's t at the pixel centre, over the red backdrop.
  for (int x = 4; x < 16; ++x) {
    // The gradient spans pixels 4 to 16 and is sampled at pixel centres. At x = 4, t = 0.5 / 12 ≈
    // 0.042, which gives red 244 and blue 11.
    const float t = ((float(x) + 0.5f) - 4.0f) / 12.0f;
    const float r = std::trunc(255.0f + (0.0f - 255.0f) * t + 0.5f), b = std::trunc(0.0f + 255.0f * t + 0.5f);
    EXPECT_EQ(pixel_at(canvas, x, 10), (Rgba{uint8_t(r), 0, uint8_t(b), 255})) << x;
  }

  // Mode 0 cuts a hole; multiply over transparent pixels gives black.
  Built_Font hole(colour_test_font(
      v1_glyph(paint_composite(paint_glyph(3, paint_solid(2, 0)), 0, paint_glyph(2, paint_solid(1))))));
  ASSERT_EQ(composite_colr_glyph(hole.face, 1, 20, nullptr, canvas), Raster_Glyph_Error::None);
  EXPECT_EQ(pixel_at(canvas, 1, 1), (Rgba{0, 255, 0, 255}));
  EXPECT_EQ(pixel_at(canvas, 10, 10), Rgba{});
  // Multiply with palette 3 over glyph 4 in green: where only the backdrop lies, the green stays.
  // Over transparent pixels the result is black at the source's alpha.
  Built_Font multiply(colour_test_font(
      v1_glyph(paint_composite(paint_glyph(2, paint_solid(3)), 23, paint_glyph(4, paint_solid(1))))));
  ASSERT_EQ(composite_colr_glyph(multiply.face, 1, 20, nullptr, canvas), Raster_Glyph_Error::None);
  EXPECT_EQ(pixel_at(canvas, 1, 1), (Rgba{0, 0, 0, 128}));
  EXPECT_EQ(pixel_at(canvas, 10, 10), (Rgba{0, 255, 0, 255}));

  // A radial pixel without a real solution is transparent; a sweep from 0 to
  // pi holds its last stop below the centre line.
  Cpal& cpal = font.face.cpal;
  Colr_Brush radial{Colr_Brush_Kind::Radial, 0, 1, 0, 0, 1000, 0, 100, 100, 0, 0,
                    Color_Line({{0, 0, 1}, {1, 2, 1}})};
  EXPECT_EQ(brush_color(cpal, radial, 0.02f, 10, -10), Rgba{});
  Colr_Brush sweep{Colr_Brush_Kind::Sweep, 0, 1, 500, 500, 0, 0, 0, 0, 0, std::numbers::pi_v<float>,
                   Color_Line({{0, 0, 1}, {1, 2, 1}})};
  // A 0 to pi sweep at 45 degrees is a quarter of the way from red to blue: red 255 * 0.75 rounds
  // to 191 and blue 63.75 rounds to 64.
  EXPECT_EQ(brush_color(cpal, sweep, 0.02f, 15, -15), (Rgba{191, 0, 64, 255}));  // 45 degrees up right
  EXPECT_EQ(brush_color(cpal, sweep, 0.02f, 5, -5), (Rgba{0, 0, 255, 255}));     // below the centre
  Colr_Brush flat_line{Colr_Brush_Kind::Linear, 1, 1, 10, 10, 10, 10, 0, 0, 0, 0,
                       Color_Line({{0, 1, 0.25f}, {1, 2, 1}})};
  EXPECT_EQ(brush_color(cpal, flat_line, 0.02f, 0, 0), (Rgba{0, 255, 0, 255}));
}

TEST(ZarnColr, WhichGlyphsTakeTheColourPath) {
  // The root paint is a translation over a bare solid, so its walk yields no layers.
  Colr_Table c = v1_glyph(paint_translate(5, 5, paint_solid(0)));  // walks to nothing
  c.bases[0].num_layers = 1;
  c.bases.push_back({2, 0, 1});
  c.layers = {{3, 0}};
  // Glyph 6 has a paint but no version 0 record.
  c.base_paints.push_back({6, paint_glyph(3, paint_solid(0))});  // no version 0 record
  Built_Font font(colour_test_font(c));
  Glyph_Atlas atlas = atlas_make(nullptr);
  Glyph_Slot slot;
  ASSERT_EQ(raster_glyph(font.face, atlas, 1, 20, nullptr, slot), Raster_Glyph_Error::None);
  // Glyph 1's version 1 paint wins over its one version 0 layer. The glyph draws nothing, because
  // a walk to nothing still counts as the colour path.
  EXPECT_EQ(slot.width, 0);  // version 0 layers are not used
  ASSERT_EQ(raster_glyph(font.face, atlas, 6, 20, nullptr, slot), Raster_Glyph_Error::None);
  EXPECT_FALSE(slot.is_color);  // its own outline, in one colour
  // Glyph 6 falls back to its own outline rastered in one colour.
  EXPECT_EQ(slot.width, 4);
  ASSERT_EQ(raster_glyph(font.face, atlas, 2, 20, nullptr, slot), Raster_Glyph_Error::None);
  // Glyph 2 has only a version 0 record, so its layers are drawn in colour.
  EXPECT_TRUE(slot.is_color);
  atlas_destroy(atlas);
}

TEST(ZarnColr, CanvasSideLimit) {
  for (const int right : {4096, 4097}) {
    Test_Font f = colour_test_font(three_layers());
    f.glyphs[3] = simple_glyph({rect(0, 0, 10, 10)});
    // The second layer ends at right. At size 1000 this makes the canvas exactly 4096 wide, or one
    // pixel over.
    f.glyphs[4] = simple_glyph({rect(right - 10, 0, right, 10)});
    Colr_Table c;
    c.bases = {{1, 0, 2}};
    c.layers = {{3, 0}, {4, 1}};
    f.extra_tables[0] = {kTagColr, c.build()};
    Built_Font font(f);
    Color_Bitmap canvas;
    const Raster_Glyph_Error err = composite_colr_glyph(font.face, 1, 1000, nullptr, canvas);
    if (right == 4096) {
      EXPECT_EQ(err, Raster_Glyph_Error::None);
      EXPECT_EQ(canvas.width, 4096);
    } else {
      // A canvas over the side limit fails with a raster error and is left zero wide.
      EXPECT_EQ(err, Raster_Glyph_Error::Raster);
      EXPECT_EQ(canvas.width, 0);
    }
  }
}

// The colour font of the mutation test draws both its glyphs in colour, so
// its damaged copies exercise the colour path.
TEST(ZarnColr, SampleFontDrawsInColour) {
  const ByteVec bytes = colour_sample_font();
  Font_Face face;
  // The font is loaded directly, so it must be released with font_destroy after the atlas.
  ASSERT_TRUE(font_load_at(bytes, 0, nullptr, face));
  Glyph_Atlas atlas = atlas_make(nullptr);
  for (const uint16_t glyph : {uint16_t(1), uint16_t(2)}) {
    Glyph_Slot slot;
    EXPECT_EQ(raster_glyph(face, atlas, glyph, 24, nullptr, slot), Raster_Glyph_Error::None);
    EXPECT_TRUE(slot.is_color) << glyph;
    EXPECT_GT(slot.width, 0) << glyph;
  }
  atlas_destroy(atlas);
  font_destroy(face);
}

}  // namespace
}  // namespace zarn
