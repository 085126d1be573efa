/*
 * Connects the font parsers to the rasteriser: reading font files, choosing the outline source for
 * a glyph, sampling reference letters for vertical hinting, and rasterising one glyph into the
 * atlas. Along raster_glyph, the size is checked and colour glyphs go to the COLR path. The
 * outline is flattened to a size-based tolerance, then built into a bitmap with the hint zones
 * from font.hint and packed as alpha into the atlas. The hint zones are only applied once
 * sample_hint_metrics' result has been stored in font.hint.
 */
#include "ui/zarn/zarn.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <memory_resource>

#include "ui/zarn/parse/cff_charstring.h"
#include "ui/zarn/raster/colr_composite.h"

namespace zarn {

// Reads 64 KiB chunks until a short read; end of file returns true, a read error clears out and
// returns false.
bool read_font_file(const std::string& path, std::vector<uint8_t>& out) {
  out.clear();
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  bool ok = true;
  uint8_t buffer[65536];
  for (;;) {
    const size_t n = std::fread(buffer, 1, sizeof buffer, file);
    out.insert(out.end(), buffer, buffer + n);
    if (n < sizeof buffer) {
      ok = std::ferror(file) == 0;
      break;
    }
  }
  std::fclose(file);
  if (!ok) out.clear();
  return ok;
}

namespace {

// A varied glyf outline; its bounds are those of the moved points.
Parse_Error glyf_outline_var(const Font_Face& font, uint16_t glyph, Glyph_Outline& outline) {
  ZARN_TRY(glyf_outline_var_impl(font.glyf, font.loca, font.gvar, font.coords, glyph, outline, 0));
  // An empty glyph keeps the bounds the loader gave it, since there are no points to measure.
  if (outline.points.empty()) return Parse_Error::None;
  int32_t x_min = INT32_MAX, y_min = INT32_MAX, x_max = INT32_MIN, y_max = INT32_MIN;
  for (const Outline_Point& p : outline.points) {
    x_min = std::min(x_min, p.x);
    y_min = std::min(y_min, p.y);
    x_max = std::max(x_max, p.x);
    y_max = std::max(y_max, p.y);
  }
  // The bounds fields are 16-bit, so a moved point beyond that range is pinned, e.g. 40000 becomes
  // 32767.
  const auto clamp16 = [](int32_t v) { return int16_t(std::clamp<int32_t>(v, -32768, 32767)); };
  outline.xMin = clamp16(x_min);
  outline.yMin = clamp16(y_min);
  outline.xMax = clamp16(x_max);
  outline.yMax = clamp16(y_max);
  return Parse_Error::None;
}

}  // namespace

// CFF2 takes precedence over CFF, and glyf uses gvar only when the coordinates actually vary;
// otherwise the plain glyf outline is read.
Parse_Error font_glyph_outline(const Font_Face& font, uint16_t glyph, Glyph_Outline& outline, float flatness) {
  if (font.has_cff2) {
    // The CFF2 reader gets the outline's own memory resource, so its scratch comes from wherever
    // the caller allocated the outline.
    return cff2_glyph_outline(font.cff2, glyph, font.coords, outline, outline.points.get_allocator().resource(),
                              flatness);
  }
  if (font.has_cff) return cff_glyph_outline(font.cff, glyph, outline, flatness);
  if (font.has_gvar && coords_vary(font.coords)) return glyf_outline_var(font, glyph, outline);
  return glyf_outline_impl(font.glyf, font.loca, glyph, outline, 0);
}

namespace {

float sample_glyph_bound(const Font_Face& font, uint32_t code_point, bool top, bool& found) {
  found = false;
  const uint32_t glyph = cmap_lookup(font.cmap, code_point);
  // Glyph 0 (no mapping) and ids beyond 16 bits count as not found.
  if (glyph == 0 || glyph > 0xFFFF) return 0;
  Glyph_Outline outline;
  // A glyph with no contours, such as a blank, has no meaningful top or bottom and counts as not
  // found.
  if (font_glyph_outline(font, uint16_t(glyph), outline) != Parse_Error::None || outline.contour_ends.empty()) return 0;
  found = true;
  return top ? float(outline.yMax) : float(outline.yMin);
}

}  // namespace

float sample_glyph_y_max(const Font_Face& font, uint32_t code_point, bool& found) {
  return sample_glyph_bound(font, code_point, true, found);
}

float sample_glyph_y_min(const Font_Face& font, uint32_t code_point, bool& found) {
  return sample_glyph_bound(font, code_point, false, found);
}

// Every one of the seven samples must be found; otherwise a default-constructed Hint_Metrics is
// returned instead of a partial one.
Hint_Metrics sample_hint_metrics(const Font_Face& font) {
  Hint_Metrics m;
  bool all = true;
  // A round reference falls back to its second letter.
  const auto either = [&](uint32_t first, uint32_t second, bool top) {
    bool found = false;
    float v = sample_glyph_bound(font, first, top, found);
    // Example: a font lacking 'o' still gets round_bottom and round_x_height from 'O'.
    if (!found && second != 0) v = sample_glyph_bound(font, second, top, found);
    all = all && found;
    return v;
  };
  m.cap_height = either('H', 0, true);
  m.x_height = either('x', 0, true);
  m.ascender = either('l', 0, true);
  m.descender = either('p', 0, false);
  m.round_bottom = either('o', 'O', false);
  m.round_x_height = either('o', 'O', true);
  m.round_cap_height = either('O', 'o', true);
  if (!all) return Hint_Metrics{};
  m.baseline = 0;
  m.valid = true;
  return m;
}

Raster_Glyph_Error raster_glyph(const Font_Face& font, Glyph_Atlas& atlas, uint16_t glyph, float size,
                                std::pmr::memory_resource* frame, Glyph_Slot& slot) {
  slot = Glyph_Slot{};
  // The negated test also rejects NaN; the upper limit keeps scaled coordinates finite.
  if (!(size > 0) || size > 1000000.0f) return Raster_Glyph_Error::Bad_Size;
  if (frame == nullptr) frame = std::pmr::get_default_resource();
  // Colour glyphs are handled entirely by the COLR path, before any of the stack scratch below is
  // set up.
  if (colr_glyph_applies(font, glyph)) return raster_colr_glyph(font, atlas, glyph, size, frame, slot);
  // The scratch lists of one glyph at UI sizes fit on the stack; bigger
  // glyphs continue in the frame allocator.
  alignas(std::max_align_t) std::byte stack[32768];
  // The monotonic buffer frees nothing until this function returns; once the 32 KiB are used,
  // further blocks come from frame.
  std::pmr::monotonic_buffer_resource scratch(stack, sizeof stack, frame);
  frame = &scratch;
  std::pmr::vector<Edge> edges(frame);
  edges.reserve(256);
  Glyph_Outline outline(frame);
  // Curves are flattened as finely as the pixel size shows, not to the font
  // unit: a 16-pixel glyph needs a few points per curve, not hundreds.
  if (font_glyph_outline(font, glyph, outline, cubic_flatness_for_size(font.unitsPerEm, size)) != Parse_Error::None) {
    return Raster_Glyph_Error::Outline;
  }
  // A glyph without contours succeeds with an all-zero slot.
  if (outline.contour_ends.empty()) return Raster_Glyph_Error::None;
  Hint_Zones zones;
  if (font.hint.valid && font.unitsPerEm != 0) zones = build_hint_zones(font.hint, font.unitsPerEm, size);
  Glyph_Bitmap bitmap;
  int offset_x = 0, offset_y = 0;
  if (rasterize(outline, font.unitsPerEm, size, zones.valid ? &zones : nullptr, edges, frame, bitmap, offset_x,
                offset_y) != Raster_Error::None) {
    return Raster_Glyph_Error::Raster;
  }
  // rasterize also succeeds with an empty bitmap when the scaled bounds have no area.
  if (bitmap.width <= 0 || bitmap.height <= 0) return Raster_Glyph_Error::None;
  const float offset[2] = {float(offset_x), float(offset_y)};
  // The uint16_t casts cannot truncate, since rasterize refuses bitmaps wider or taller than
  // kMaxBitmapSide (4096).
  if (atlas_pack_alpha(atlas, bitmap.pixels, uint16_t(bitmap.width), uint16_t(bitmap.height), offset, slot) !=
      Atlas_Error::None) {
    // On failure the slot is reset so callers never see a partly filled one.
    slot = Glyph_Slot{};
    return Raster_Glyph_Error::Atlas;
  }
  return Raster_Glyph_Error::None;
}

}  // namespace zarn
