// The scanline rasteriser: outlines to 8-bit coverage bitmaps with four
// sub-scanlines per row, exact horizontal coverage and non-zero winding.
#pragma once

#include <cstdint>
#include <memory_resource>
#include <vector>

#include "ui/zarn/parse/glyf.h"
#include "ui/zarn/raster/outline.h"

namespace zarn {

enum class Raster_Error : uint8_t {
  None = 0,
  Bad_Input = 1,
  Too_Large = 2,
};

// Coverage, 0 empty to 255 covered, row-major, top row first.
struct Glyph_Bitmap {
  int width = 0;
  int height = 0;
  std::pmr::vector<uint8_t> pixels;
};

constexpr float kMaxBitmapSide = 4096.0f;

struct Crossing {
  float x = 0;
  int8_t dir = 0;
};

// offset_x, offset_y: the bitmap's top-left pixel relative to the glyph origin
// on the baseline (y down). edges is scratch, cleared here.
Raster_Error rasterize(const Glyph_Outline& outline, uint16_t unitsPerEm, float size, const Hint_Zones* zones,
                       std::pmr::vector<Edge>& edges, std::pmr::memory_resource* allocator, Glyph_Bitmap& out,
                       int& offset_x, int& offset_y);

// Fills the bitmap (already sized and zeroed) from edges relative to its
// top-left corner.
void rasterize_scanline(const std::pmr::vector<Edge>& edges, Glyph_Bitmap& bitmap,
                        std::pmr::memory_resource* allocator);

}  // namespace zarn
