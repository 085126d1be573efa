// Colour glyph tables: COLR (version 0 layer records and version 1 paint
// graphs) and CPAL palettes, read in place from the table bytes.
#pragma once

#include <cstdint>
#include <memory_resource>
#include <vector>

#include "ui/zarn/parse/reader.h"

namespace zarn {

struct Colr {
  Bytes data;
  uint16_t version = 0;
  uint16_t numBaseGlyphRecords = 0;
  uint32_t baseGlyphRecordsOffset = 0;
  uint32_t layerRecordsOffset = 0;
  uint16_t numLayerRecords = 0;
  uint32_t baseGlyphListOffset = 0;
  uint32_t layerListOffset = 0;
  uint32_t clipListOffset = 0;
  uint32_t numBaseGlyphPaintRecords = 0;
  uint32_t numLayers = 0;
};

struct Cpal {
  Bytes data;
  uint16_t numPaletteEntries = 0;
  uint16_t numPalettes = 0;
  uint32_t colorRecordsArrayOffset = 0;
  uint32_t color_record_indices = 12;
};

struct Rgba {
  uint8_t r = 0, g = 0, b = 0, a = 0;
  bool operator==(const Rgba&) const = default;
};

struct Colr_Layer {
  uint16_t glyph = 0;
  uint16_t palette_index = 0;
};

enum class Colr_Brush_Kind : uint16_t { Solid = 0, Linear = 1, Radial = 2, Sweep = 3 };

struct Color_Stop {
  float offset = 0;
  uint16_t palette_index = 0;
  float alpha = 1;
};

using Color_Line = std::pmr::vector<Color_Stop>;

struct Colr_Brush {
  Colr_Brush_Kind kind = Colr_Brush_Kind::Solid;
  uint16_t palette_index = 0;
  float alpha = 1;
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  float r0 = 0, r1 = 0;
  float start_angle = 0, end_angle = 0;
  Color_Line stops;
};

struct Colr_Brush_Layer {
  uint16_t glyph = 0;
  Colr_Brush brush;
  uint8_t composite_mode = 3;
};

constexpr uint16_t kForegroundPaletteIndex = 0xFFFF;
// Links a paint graph may follow before the walk stops: bounds cycles.
constexpr int kMaxPaintDepth = 64;
// Paints one glyph may visit in all. Depth alone does not bound the work: a
// layer list whose layers reuse one wide layer list fans out geometrically.
// Past this budget the glyph fails as malformed.
constexpr int kGlyphPaintBudget = 16384;

Parse_Error new_colr(Bytes table, Colr& out);
Parse_Error new_cpal(Bytes table, Cpal& out);

// Palette 0's entry as RGBA; all zero when unavailable.
Rgba cpal_lookup(const Cpal& cpal, uint32_t entry);

// Version 0 base glyph record.
bool find_base_glyph_record(const Colr& colr, uint16_t glyph, uint16_t& first_layer, uint16_t& num_layers);
// Version 1 base glyph paint: the absolute offset of the glyph's root paint.
bool find_base_glyph_paint(const Colr& colr, uint16_t glyph, uint32_t& paint);

// Flat layers of a glyph: from its version 1 paint graph when it has one, else
// from its version 0 layer records.
Parse_Error colr_layers(const Colr& colr, uint16_t glyph, std::pmr::memory_resource* allocator,
                        std::pmr::vector<Colr_Layer>& out);
// Brush layers of a glyph's version 1 paint graph, gradients kept; empty when
// it has none. Malformed when the walk exceeds the paint budget.
Parse_Error colr_brush_layers(const Colr& colr, uint16_t glyph, std::pmr::memory_resource* allocator,
                              std::pmr::vector<Colr_Brush_Layer>& out);
void colr_brush_layers_destroy(std::pmr::vector<Colr_Brush_Layer>& layers);

}  // namespace zarn
