// The colour path of glyph rasterising: layers of a COLR glyph rasterised one
// by one, coloured with palette colours or version 1 brushes, composited into
// one straight-alpha RGBA canvas and packed into a colour atlas page.
#pragma once

#include <cstdint>
#include <memory_resource>
#include <span>
#include <vector>

#include "ui/zarn/parse/colr.h"
#include "ui/zarn/raster/scanline.h"
#include "ui/zarn/zarn.h"

namespace zarn {

struct Layer_Bitmap {
  Glyph_Bitmap bitmap;
  int offset_x = 0;
  int offset_y = 0;
  Rgba color;
};

struct Brush_Layer_Bitmap {
  Glyph_Bitmap bitmap;
  int offset_x = 0;
  int offset_y = 0;
  const Colr_Brush* brush = nullptr;
  uint8_t mode = 3;
};

// RGBA, straight alpha, row-major, top row first; (left, top) is its corner
// relative to the glyph origin, y down.
struct Color_Bitmap {
  int width = 0;
  int height = 0;
  int left = 0;
  int top = 0;
  std::pmr::vector<uint8_t> pixels;
};

// Whether raster_glyph takes the colour path for this glyph: the font has
// COLR and CPAL and the glyph a version 0 base glyph record.
bool colr_glyph_applies(const Font_Face& font, uint16_t glyph);

// The colour path of raster_glyph; the slot is colour (is_color) or all zero.
Raster_Glyph_Error raster_colr_glyph(const Font_Face& font, Glyph_Atlas& atlas, uint16_t glyph, float size,
                                     std::pmr::memory_resource* frame, Glyph_Slot& slot);

// The same up to the packing: the composited canvas of the glyph. Success
// with a 0 x 0 canvas means nothing to draw.
Raster_Glyph_Error composite_colr_glyph(const Font_Face& font, uint16_t glyph, float size,
                                        std::pmr::memory_resource* frame, Color_Bitmap& canvas);

// Palette colour of an index; the foreground index is opaque black.
Rgba palette_color(const Cpal& cpal, uint16_t index);
Rgba interpolate_stops(const Cpal& cpal, std::span<const Color_Stop> stops, float t);
// The brush's colour at pixel centre (px, py) of glyph pixel space (y down);
// scale is pixels per font unit.
Rgba brush_color(const Cpal& cpal, const Colr_Brush& brush, float scale, float px, float py);
// Composites one source colour with coverage k onto an RGBA pixel with a COLR
// composite mode (3 is source over). Coverage 0 leaves the pixel alone.
void composite_pixel(uint8_t* pixel, Rgba source, uint8_t coverage, uint8_t mode);

}  // namespace zarn
