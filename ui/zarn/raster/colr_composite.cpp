/*
 * Renders a colour glyph by rasterising each layer outline to a coverage bitmap and compositing
 * those bitmaps, in layer order, onto one straight-alpha RGBA canvas sized to the union of their
 * rectangles. When the glyph yields version 1 brush layers, each pixel is painted with its layer's
 * solid, linear, radial or sweep brush and that layer's composite mode. Otherwise the version 0
 * layers are painted in flat palette colours with source over. composite_pixel does the
 * compositing and blend arithmetic in floats and rounds the result back to bytes.
 * raster_colr_glyph then packs the finished canvas into a colour atlas page.
 */
#include "ui/zarn/raster/colr_composite.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>

namespace zarn {

namespace {

struct Color3 {
  float r = 0, g = 0, b = 0;
};

// Luminosity as a weighted sum of the channels, used by the non-separable blend modes.
float lum(Color3 c) { return 0.3f * c.r + 0.59f * c.g + 0.11f * c.b; }
float sat(Color3 c) { return std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b}); }

// Brings channels back into 0..1 by scaling their distance from the luminosity, so the luminosity
// itself stays unchanged.
Color3 clip_color(Color3 c) {
  const float l = lum(c);
  const float n = std::min({c.r, c.g, c.b});
  const float x = std::max({c.r, c.g, c.b});
  if (n < 0) {
    // A negative minimum is lifted to 0 by shrinking every channel toward l by l/(l-n). For
    // example, l 0.2 and n -0.2 halve each channel's distance from 0.2.
    c = {l + (c.r - l) * l / (l - n), l + (c.g - l) * l / (l - n), l + (c.b - l) * l / (l - n)};
  }
  if (x > 1) {
    c = {l + (c.r - l) * (1 - l) / (x - l), l + (c.g - l) * (1 - l) / (x - l), l + (c.b - l) * (1 - l) / (x - l)};
  }
  return c;
}

Color3 set_lum(Color3 c, float l) {
  const float d = l - lum(c);
  return clip_color({c.r + d, c.g + d, c.b + d});
}

// Channels are sorted through pointers so the results are written back into their original r, g
// and b places. The minimum becomes 0, the maximum becomes s, and the middle channel keeps its
// relative position.
Color3 set_sat(Color3 c, float s) {
  float* ch[3] = {&c.r, &c.g, &c.b};
  std::sort(ch, ch + 3, [](const float* a, const float* b) { return *a < *b; });
  float& mn = *ch[0];
  float& mid = *ch[1];
  float& mx = *ch[2];
  if (mx > mn) {
    mid = (mid - mn) * s / (mx - mn);
    mx = s;
  } else {
    // A grey input has no hue to stretch, so it becomes black apart from the luminosity set_lum
    // adds later.
    mid = mx = 0;
  }
  mn = 0;
  return c;
}

// Applies one separable blend to a single channel, with cb the backdrop and cs the source, both in
// 0..1. Mode 15 keeps the darker channel, mode 16 the lighter, mode 21 takes the absolute
// difference and mode 22 the exclusion. Any unlisted mode falls to multiply.
float blend_separable(uint8_t mode, float cb, float cs) {
  switch (mode) {
    case 13:  // screen
      return cb + cs - cb * cs;
    case 14:  // overlay: hard light with the layers swapped
      return blend_separable(19, cs, cb);
    case 15:
      return std::min(cb, cs);
    case 16:
      return std::max(cb, cs);
    case 17:  // colour dodge
      // The early returns pin the edge cases before any division: a black backdrop stays black,
      // and a source of 1 gives full white instead of dividing by zero.
      if (cb == 0) return 0;
      if (cs >= 1) return 1;
      return std::min(1.0f, cb / (1 - cs));
    case 18:  // colour burn
      if (cb >= 1) return 1;
      if (cs == 0) return 0;
      return 1 - std::min(1.0f, (1 - cb) / cs);
    case 19:  // hard light
      return cs <= 0.5f ? cb * 2 * cs : blend_separable(13, cb, 2 * cs - 1);
    case 20: {  // soft light
      if (cs <= 0.5f) return cb - (1 - 2 * cs) * cb * (1 - cb);
      // The backdrop-dependent term uses a cubic for dark backdrops and a square root above 0.25.
      // The two pieces meet at 0.25, where both give 0.5.
      const float d = cb <= 0.25f ? ((16 * cb - 12) * cb + 4) * cb : std::sqrt(cb);
      return cb + (2 * cs - 1) * (d - cb);
    }
    case 21:
      return std::fabs(cb - cs);
    case 22:
      return cb + cs - 2 * cb * cs;
    default:  // 23 multiply
      return cb * cs;
  }
}

// Modes 24 to 27 mix hue, saturation and luminosity across the two colours. Mode 24 takes hue from
// the source, mode 25 saturation from the source, mode 26 hue and saturation from the source, and
// mode 27 luminosity from the source. Each takes everything else from the backdrop.
Color3 blend(uint8_t mode, Color3 cb, Color3 cs) {
  switch (mode) {
    case 24:
      return set_lum(set_sat(cs, sat(cb)), lum(cb));
    case 25:
      return set_lum(set_sat(cb, sat(cs)), lum(cb));
    case 26:
      return set_lum(cs, lum(cb));
    case 27:
      return set_lum(cb, lum(cs));
    default:
      return {blend_separable(mode, cb.r, cs.r), blend_separable(mode, cb.g, cs.g), blend_separable(mode, cb.b, cs.b)};
  }
}

// Clamps to 0..1 and rounds half up to a byte. For example, 0.5 gives 127.5 + 0.5 = 128.
uint8_t store(float v) { return uint8_t(std::trunc(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f)); }

// Scales the alpha byte by a stop's alpha with the same rounding. For example, 200 with 0.5 gives
// 100.
Rgba with_alpha(Rgba c, float alpha) {
  c.a = uint8_t(std::trunc(std::clamp(float(c.a) * alpha, 0.0f, 255.0f) + 0.5f));
  return c;
}

// Rasterises a layer glyph's plain outline; false when the layer is skipped.
bool rasterize_layer(const Font_Face& font, uint16_t glyph, float size, std::pmr::memory_resource* frame,
                     std::pmr::vector<Edge>& edges, Glyph_Bitmap& bitmap, int& offset_x, int& offset_y) {
  Glyph_Outline outline(frame);
  // A layer whose outline cannot be read, that has no contours, that fails to rasterise or that
  // rasterises to an empty bitmap is dropped. The glyph's other layers are still drawn.
  if (glyf_outline_impl(font.glyf, font.loca, glyph, outline, 0) != Parse_Error::None) return false;
  if (outline.contour_ends.empty()) return false;
  if (rasterize(outline, font.unitsPerEm, size, nullptr, edges, frame, bitmap, offset_x, offset_y) !=
      Raster_Error::None) {
    return false;
  }
  return bitmap.width > 0 && bitmap.height > 0;
}

// Sizes the canvas around the layers and composites each covered pixel with
// paint(layer, column, row, pixel, coverage).
template <typename Layer, typename Paint>
Raster_Glyph_Error composite_layers(const std::pmr::vector<Layer>& layers, std::pmr::memory_resource* frame,
                                    Color_Bitmap& canvas, Paint paint) {
  // The canvas is reset on entry, so every early return reports an empty 0 x 0 canvas.
  canvas = Color_Bitmap{0, 0, 0, 0, std::pmr::vector<uint8_t>(frame)};
  if (layers.empty()) return Raster_Glyph_Error::None;
  // Bounds start from the first layer rather than from 0, so the canvas hugs the layers. For
  // example, layers spanning x -2..6 and 3..10 give left -2 and width 12.
  int left = layers[0].offset_x, top = layers[0].offset_y;
  int right = left + layers[0].bitmap.width, bottom = top + layers[0].bitmap.height;
  for (const Layer& l : layers) {
    left = std::min(left, l.offset_x);
    top = std::min(top, l.offset_y);
    right = std::max(right, l.offset_x + l.bitmap.width);
    bottom = std::max(bottom, l.offset_y + l.bitmap.height);
  }
  const int width = right - left, height = bottom - top;
  if (width <= 0 || height <= 0) return Raster_Glyph_Error::None;
  // Oversized or unallocatable canvases are reported as a raster error and leave the canvas at 0 x
  // 0, because width and height are assigned only after allocation succeeds.
  if (float(width) > kMaxBitmapSide || float(height) > kMaxBitmapSide) return Raster_Glyph_Error::Raster;
  try {
    canvas.pixels.assign(size_t(width) * size_t(height) * 4, 0);
  } catch (const std::bad_alloc&) {
    return Raster_Glyph_Error::Raster;
  }
  canvas.width = width;
  canvas.height = height;
  canvas.left = left;
  canvas.top = top;
  for (const Layer& l : layers) {
    for (int r = 0; r < l.bitmap.height; ++r) {
      const uint8_t* coverage = l.bitmap.pixels.data() + size_t(r) * size_t(l.bitmap.width);
      // Each layer row is placed at its offset relative to the canvas corner. Because the canvas
      // spans the union of all layers, the indices stay inside it.
      uint8_t* row = canvas.pixels.data() + (size_t(l.offset_y - top + r) * size_t(width)) * 4;
      for (int c = 0; c < l.bitmap.width; ++c) {
        // Zero coverage is skipped before the paint callback runs, so brush colours are never
        // computed for uncovered pixels.
        if (coverage[c] == 0) continue;
        paint(l, c, r, row + size_t(l.offset_x - left + c) * 4, coverage[c]);
      }
    }
  }
  return Raster_Glyph_Error::None;
}

}  // namespace

Rgba palette_color(const Cpal& cpal, uint16_t index) {
  // The foreground index is not looked up in the palette and always yields opaque black.
  if (index == kForegroundPaletteIndex) return {0, 0, 0, 255};
  return cpal_lookup(cpal, index);
}

Rgba interpolate_stops(const Cpal& cpal, std::span<const Color_Stop> stops, float t) {
  // Stops are assumed sorted by offset. A t at or outside the end offsets takes the end colour.
  if (stops.empty()) return {};
  const auto color = [&](const Color_Stop& s) { return with_alpha(palette_color(cpal, s.palette_index), s.alpha); };
  if (t <= stops.front().offset) return color(stops.front());
  if (t >= stops.back().offset) return color(stops.back());
  for (size_t i = 0; i + 1 < stops.size(); ++i) {
    const Color_Stop& a = stops[i];
    const Color_Stop& b = stops[i + 1];
    // The first pair whose range contains t is used.
    if (!(a.offset <= t && t <= b.offset)) continue;
    const float span = b.offset - a.offset;
    // A zero-width pair, meaning two stops at the same offset, yields the earlier stop's colour.
    // For example, stops at 0.2 and 0.6 with t 0.5 give f 0.75, so channels 0 and 200 mix to 150.
    const float f = span > 0 ? (t - a.offset) / span : 0.0f;
    const Rgba ca = color(a), cb = color(b);
    const auto mix = [f](uint8_t x, uint8_t y) {
      return uint8_t(std::trunc(std::clamp(float(x) + (float(y) - float(x)) * f, 0.0f, 255.0f) + 0.5f));
    };
    return {mix(ca.r, cb.r), mix(ca.g, cb.g), mix(ca.b, cb.b), mix(ca.a, cb.a)};
  }
  // Reached only when no pair brackets t, such as for a NaN t or unsorted stops.
  return color(stops.back());
}

Rgba brush_color(const Cpal& cpal, const Colr_Brush& brush, float s, float px, float py) {
  Rgba solid = palette_color(cpal, brush.palette_index);
  if (brush.kind == Colr_Brush_Kind::Solid) {
    // Only alphas below 1 scale the palette alpha, and a negative alpha counts as 0. An alpha
    // above 1 leaves it untouched.
    if (brush.alpha < 1) solid.a = uint8_t(std::trunc(std::max(0.0f, brush.alpha) * float(solid.a) + 0.5f));
    return solid;
  }
  const std::span<const Color_Stop> stops(brush.stops);
  // Brush geometry is in font units with y up. It is scaled to pixels and its y is negated to
  // match the y-down pixel centres passed in.
  const float x0 = brush.x0 * s, y0 = -brush.y0 * s, x1 = brush.x1 * s, y1 = -brush.y1 * s;
  switch (brush.kind) {
    case Colr_Brush_Kind::Linear: {
      const float dx = x1 - x0, dy = y1 - y0;
      const float d2 = dx * dx + dy * dy;
      if (d2 <= 0.000001f || stops.empty()) return solid;
      // Projects the pixel onto the line from point 0 to point 1. For example, a line from x 0 to
      // x 10 with px 2.5 gives t 0.25. Ends closer than about 0.001 px fall back to the solid
      // palette colour.
      const float t = std::clamp(((px - x0) * dx + (py - y0) * dy) / d2, 0.0f, 1.0f);
      return interpolate_stops(cpal, stops, t);
    }
    case Colr_Brush_Kind::Radial: {
      if (stops.empty()) return solid;
      const float r0 = brush.r0 * s, r1 = brush.r1 * s;
      const float ex = x1 - x0, ey = y1 - y0, dr = r1 - r0;
      const float qx = px - x0, qy = py - y0;
      // Solves |q - t·e| = r0 + t·dr, with q the pixel relative to centre 0, e the vector from
      // centre 0 to centre 1 and dr the change in radius. Expanding both sides gives a·t² + b·t +
      // k = 0 with these coefficients.
      const float a = ex * ex + ey * ey - dr * dr;
      const float b = -2 * (qx * ex + qy * ey + r0 * dr);
      const float k = qx * qx + qy * qy - r0 * r0;
      float t = 0;
      if (a != 0) {
        const float disc = b * b - 4 * a * k;
        // With no real root the pixel lies outside every circle of the gradient and gets
        // transparent black.
        if (disc < 0) return {};
        const float root = std::sqrt(disc);
        // The larger root is taken, so the circle drawn later wins wherever two circles cover the
        // pixel.
        t = std::max((-b + root) / (2 * a), (-b - root) / (2 * a));
      } else {
        // When a is zero the equation is linear. If b is also zero there is no t to solve for, so
        // the solid colour is used.
        if (b == 0) return solid;
        t = -k / b;
      }
      return interpolate_stops(cpal, stops, std::clamp(t, 0.0f, 1.0f));
    }
    case Colr_Brush_Kind::Sweep: {
      if (stops.empty() || brush.end_angle == brush.start_angle) return solid;
      // The y difference is negated to measure the angle counter-clockwise in font orientation,
      // and it is then wrapped into 0..2π.
      float theta = std::atan2(-(py - y0), px - x0);
      if (theta < 0) theta += 2 * std::numbers::pi_v<float>;
      // The angle is mapped linearly onto start..end, and anything outside that range clamps to
      // the end stops.
      const float t = (theta - brush.start_angle) / (brush.end_angle - brush.start_angle);
      return interpolate_stops(cpal, stops, std::clamp(t, 0.0f, 1.0f));
    }
    default:
      return {};
  }
}

void composite_pixel(uint8_t* pixel, Rgba source, uint8_t coverage, uint8_t mode) {
  // A zero coverage returns before the mode is examined, so even mode 0 leaves uncovered pixels
  // unchanged.
  if (coverage == 0) return;
  if (mode == 0) {
    pixel[0] = pixel[1] = pixel[2] = pixel[3] = 0;
    return;
  }
  // Effective source alpha combines coverage and colour alpha, with 65025 = 255². For example,
  // coverage 255 with alpha 128 gives about 0.502.
  const float as = float(coverage) * float(source.a) / 65025.0f;
  if (as == 0) return;
  const Color3 cs{source.r / 255.0f, source.g / 255.0f, source.b / 255.0f};
  const Color3 cb{pixel[0] / 255.0f, pixel[1] / 255.0f, pixel[2] / 255.0f};
  const float ab = pixel[3] / 255.0f;
  // Unknown modes above 27 behave as source over.
  if (mode > 27) mode = 3;
  Color3 co;
  float ao = 0;
  const auto mix = [](Color3 x, float fx, Color3 y, float fy) {
    return Color3{x.r * fx + y.r * fy, x.g * fx + y.g * fy, x.b * fx + y.b * fy};
  };
  const auto divide = [](Color3 c, float d) { return Color3{c.r / d, c.g / d, c.b / d}; };
  switch (mode) {
    // Modes 1 to 12 are Porter-Duff operators: 1 replaces the pixel, 2 keeps it, 4 puts the
    // backdrop over the source, 5 to 8 are the in and out forms, 9 and 10 the atop forms, 11 xor
    // and 12 plus.
    case 1: co = cs; ao = as; break;
    case 2: return;
    case 3:
      // The result is un-premultiplied by dividing by the output alpha. When the output alpha
      // would be 0, the pixel is left as it was.
      ao = as + ab * (1 - as);
      if (ao <= 0) return;
      co = divide(mix(cs, as, cb, (1 - as) * ab), ao);
      break;
    case 4:
      ao = as + ab * (1 - as);
      if (ao <= 0) return;
      co = divide(mix(cb, ab, cs, (1 - ab) * as), ao);
      break;
    case 5: co = cs; ao = as * ab; break;
    case 6: co = cb; ao = as * ab; break;
    case 7: co = cs; ao = as * (1 - ab); break;
    case 8: co = cb; ao = ab * (1 - as); break;
    // An empty backdrop means source atop keeps it empty, so the pixel is left unchanged.
    case 9:
      if (ab == 0) return;
      co = mix(cs, as, cb, 1 - as);
      ao = ab;
      break;
    case 10: co = mix(cb, ab, cs, 1 - ab); ao = as; break;
    case 11:
      ao = as * (1 - ab) + ab * (1 - as);
      if (ao <= 0) return;
      co = divide(mix(cs, as * (1 - ab), cb, ab * (1 - as)), ao);
      break;
    case 12:
      // Plus adds the colours and the alphas, each capped at 1.
      co = {std::min(1.0f, cs.r + cb.r), std::min(1.0f, cs.g + cb.g), std::min(1.0f, cs.b + cb.b)};
      ao = std::min(1.0f, as + ab);
      break;
    default: {  // 13 .. 27: blend, then source over with the blended colour
      const Color3 b = blend(mode, cb, cs);
      ao = as + ab * (1 - as);
      // The blended colour replaces the source colour in a source-over mix, weighted by the source
      // alpha. Because as is above 0 here, ao cannot be 0.
      co = divide(mix(cb, (1 - as) * ab, b, as), ao);
      break;
    }
  }
  pixel[0] = store(co.r);
  pixel[1] = store(co.g);
  pixel[2] = store(co.b);
  pixel[3] = store(ao);
}

bool colr_glyph_applies(const Font_Face& font, uint16_t glyph) {
  uint16_t first = 0, count = 0;
  return font.has_colr && find_base_glyph_record(font.colr, glyph, first, count);
}

Raster_Glyph_Error composite_colr_glyph(const Font_Face& font, uint16_t glyph, float size,
                                        std::pmr::memory_resource* frame, Color_Bitmap& canvas) {
  // A null frame resource falls back to the default resource for every scratch vector and the
  // canvas.
  if (frame == nullptr) frame = std::pmr::get_default_resource();
  canvas = Color_Bitmap{0, 0, 0, 0, std::pmr::vector<uint8_t>(frame)};
  if (font.unitsPerEm == 0) return Raster_Glyph_Error::Outline;
  std::pmr::vector<Edge> edges(frame);
  try {
    // Brushes first: a version 1 paint graph that yields brush layers.
    std::pmr::vector<Colr_Brush_Layer> brushes(frame);
    // A brush-graph parse error fails the whole glyph. It does not fall back to the version 0
    // layers.
    if (colr_brush_layers(font.colr, glyph, frame, brushes) != Parse_Error::None) return Raster_Glyph_Error::Outline;
    // When brush layers exist they alone decide the result. The version 0 layer list is read only
    // when the paint graph yields none.
    if (!brushes.empty()) {
      std::pmr::vector<Brush_Layer_Bitmap> bitmaps(frame);
      for (const Colr_Brush_Layer& layer : brushes) {
        Brush_Layer_Bitmap b{Glyph_Bitmap{0, 0, std::pmr::vector<uint8_t>(frame)}, 0, 0, &layer.brush,
                             layer.composite_mode};
        // One edge buffer is handed to every layer's rasterise call. Skipped layers are simply
        // absent from the bitmaps list.
        if (!rasterize_layer(font, layer.glyph, size, frame, edges, b.bitmap, b.offset_x, b.offset_y)) continue;
        bitmaps.push_back(std::move(b));
      }
      // Pixels per font unit, which brush_color uses to bring the brush geometry into pixel space.
      const float s = size / float(font.unitsPerEm);
      return composite_layers(bitmaps, frame, canvas,
                              [&](const Brush_Layer_Bitmap& l, int c, int r, uint8_t* pixel, uint8_t k) {
                                // Mode 0 needs no colour, since composite_pixel clears covered
                                // pixels regardless of the source. The brush is sampled at the
                                // pixel centre in glyph pixel space, that is the layer offset plus
                                // column or row plus 0.5.
                                const Rgba color = l.mode == 0 ? Rgba{}
                                                               : brush_color(font.cpal, *l.brush, s,
                                                                             float(l.offset_x + c) + 0.5f,
                                                                             float(l.offset_y + r) + 0.5f);
                                composite_pixel(pixel, color, k, l.mode);
                              });
    }
    std::pmr::vector<Colr_Layer> layers(frame);
    if (colr_layers(font.colr, glyph, frame, layers) != Parse_Error::None) return Raster_Glyph_Error::Outline;
    std::pmr::vector<Layer_Bitmap> bitmaps(frame);
    for (const Colr_Layer& layer : layers) {
      Layer_Bitmap b{Glyph_Bitmap{0, 0, std::pmr::vector<uint8_t>(frame)}, 0, 0,
                     palette_color(font.cpal, layer.palette_index)};
      if (!rasterize_layer(font, layer.glyph, size, frame, edges, b.bitmap, b.offset_x, b.offset_y)) continue;
      bitmaps.push_back(std::move(b));
    }
    // Version 0 layers are always composited with source over (mode 3) in their palette colour.
    return composite_layers(bitmaps, frame, canvas, [](const Layer_Bitmap& l, int, int, uint8_t* pixel, uint8_t k) {
      composite_pixel(pixel, l.color, k, 3);
    });
  } catch (const std::bad_alloc&) {
    // Any allocation failure discards a partly painted canvas and is reported as an outline error.
    canvas = Color_Bitmap{0, 0, 0, 0, std::pmr::vector<uint8_t>(frame)};
    return Raster_Glyph_Error::Outline;
  }
}

Raster_Glyph_Error raster_colr_glyph(const Font_Face& font, Glyph_Atlas& atlas, uint16_t glyph, float size,
                                     std::pmr::memory_resource* frame, Glyph_Slot& slot) {
  slot = Glyph_Slot{};
  Color_Bitmap canvas;
  if (const Raster_Glyph_Error err = composite_colr_glyph(font, glyph, size, frame, canvas);
      err != Raster_Glyph_Error::None) {
    return err;
  }
  // A successful empty canvas leaves the slot zeroed, meaning there is nothing to draw.
  if (canvas.width <= 0 || canvas.height <= 0) return Raster_Glyph_Error::None;
  // The canvas corner relative to the glyph origin becomes the slot's pen offset.
  const float offset[2] = {float(canvas.left), float(canvas.top)};
  if (atlas_pack_rgba(atlas, canvas.pixels, uint16_t(canvas.width), uint16_t(canvas.height), offset, slot) !=
      Atlas_Error::None) {
    // Packing failure zeroes the slot again, because atlas_pack may already have written into it.
    slot = Glyph_Slot{};
    return Raster_Glyph_Error::Atlas;
  }
  return Raster_Glyph_Error::None;
}

}  // namespace zarn
