// The font engine's entry points: reading font files, glyph outlines, vertical
// hinting and rasterising one glyph into the atlas.
#pragma once

#include <cstdint>
#include <memory_resource>
#include <string>
#include <vector>

#include "ui/zarn/parse/cff_charstring.h"
#include "ui/zarn/parse/sfnt.h"
#include "ui/zarn/raster/atlas.h"
#include "ui/zarn/raster/scanline.h"

namespace zarn {

// Reads a whole file; false when it cannot be opened or read.
bool read_font_file(const std::string& path, std::vector<uint8_t>& out);

// The outline of a glyph in font units; the caller clears it first. Cubic
// curves are flattened to the squared flatness (font units; see
// cubic_flatness_for_size).
Parse_Error font_glyph_outline(const Font_Face& font, uint16_t glyph, Glyph_Outline& outline,
                               float flatness = kCubicFlatness);

// Top (yMax) or bottom (yMin) of the glyph of a code point; found is false
// without a glyph, without an outline or without contours.
float sample_glyph_y_max(const Font_Face& font, uint32_t code_point, bool& found);
float sample_glyph_y_min(const Font_Face& font, uint32_t code_point, bool& found);
Hint_Metrics sample_hint_metrics(const Font_Face& font);

enum class Raster_Glyph_Error : uint8_t {
  None = 0,
  Bad_Size = 1,
  Outline = 2,
  Raster = 3,
  Atlas = 4,
};

// Rasterises a glyph at a pixel size (pixels per em) and packs it into the
// atlas. Success with an all-zero slot means nothing to draw. Scratch memory
// comes from the frame allocator.
Raster_Glyph_Error raster_glyph(const Font_Face& font, Glyph_Atlas& atlas, uint16_t glyph, float size,
                                std::pmr::memory_resource* frame, Glyph_Slot& slot);

}  // namespace zarn
