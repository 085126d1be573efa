// TrueType outlines: loca offsets and the glyf reader for simple and
// composite glyphs.
#pragma once

#include <cstdint>
#include <memory_resource>
#include <vector>

#include "ui/zarn/parse/reader.h"

namespace zarn {

struct Outline_Point {
  int32_t x = 0;
  int32_t y = 0;
  bool on_curve = false;
};

struct Glyph_Outline {
  std::pmr::vector<Outline_Point> points;
  std::pmr::vector<uint16_t> contour_ends;
  int16_t xMin = 0, yMin = 0, xMax = 0, yMax = 0;

  Glyph_Outline() = default;
  explicit Glyph_Outline(std::pmr::memory_resource* allocator) : points(allocator), contour_ends(allocator) {}
  void clear() {
    points.clear();
    contour_ends.clear();
    xMin = yMin = xMax = yMax = 0;
  }
};

struct Component {
  uint16_t glyphIndex = 0;
  int32_t dx = 0, dy = 0;
  float xscale = 1, scale01 = 0, scale10 = 0, yscale = 1;
  uint16_t flags = 0;
};

// The most points plus components one glyph may expand to. Nesting depth only
// bounds cycles; a composite that fans out (each level referencing the one
// below many times) is stopped by this budget and fails as malformed.
constexpr int kGlyphPointBudget = 65535;

Parse_Error parse_loca(Bytes table, int indexToLocFormat, uint16_t numGlyphs, std::pmr::memory_resource* allocator,
                       std::pmr::vector<uint32_t>& out);

// Checks the loca entry of a glyph and reads its header: contours is its
// numberOfContours (0 for a glyph without data) and, at depth 0, the bounds go
// into the outline. The reader is left just after the header.
Parse_Error glyf_glyph_header(Bytes glyf, const std::pmr::vector<uint32_t>& loca, uint16_t glyph,
                              Glyph_Outline& outline, int depth, Reader& reader, int16_t& contours);
// budget: points and components this glyph may still add; null starts a fresh
// budget of kGlyphPointBudget.
Parse_Error glyf_outline_impl(Bytes glyf, const std::pmr::vector<uint32_t>& loca, uint16_t glyph,
                              Glyph_Outline& outline, int depth, int* budget = nullptr);
Parse_Error parse_simple_glyph(Reader& reader, int16_t numberOfContours, Glyph_Outline& outline, int* budget);
Parse_Error parse_composite_glyph(Bytes glyf, const std::pmr::vector<uint32_t>& loca, Reader& reader,
                                  Glyph_Outline& outline, int depth, int* budget);
Parse_Error read_component(Reader& reader, Component& component, bool& more);
void transform_points(Glyph_Outline& outline, size_t first, const Component& component);
void outline_destroy(Glyph_Outline& outline);

}  // namespace zarn
