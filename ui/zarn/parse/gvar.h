// Glyph variations: the gvar header, and TrueType outlines with the point
// deltas of a variation position applied.
#pragma once

#include <cstdint>
#include <memory_resource>
#include <span>
#include <vector>

#include "ui/zarn/parse/glyf.h"
#include "ui/zarn/parse/reader.h"

namespace zarn {

struct Gvar {
  Bytes data;
  uint16_t axisCount = 0;
  uint32_t sharedTuplesOffset = 0;
  uint16_t sharedTupleCount = 0;
  std::pmr::vector<uint32_t> glyph_offsets;  // glyphCount + 1, relative to the data array
  uint32_t glyphVariationDataArrayOffset = 0;
};

// On failure out owns nothing.
Parse_Error parse_gvar(Bytes table, std::pmr::memory_resource* allocator, Gvar& out);

// glyf_outline_impl with the glyph's variations at coords applied to the
// points (simple glyphs) or component offsets (composites).
Parse_Error glyf_outline_var_impl(Bytes glyf, const std::pmr::vector<uint32_t>& loca, const Gvar& gvar,
                                  std::span<const float> coords, uint16_t glyph, Glyph_Outline& outline, int depth,
                                  int* budget = nullptr);

// Deltas of n points (or components) plus the 4 metric points. points and
// ends (contour ends relative to the first point) are given for simple
// glyphs so that untouched points are inferred; both lists get n + 4 entries.
Parse_Error gvar_point_deltas(const Gvar& gvar, uint16_t glyph, std::span<const float> coords,
                              const Outline_Point* points, size_t n, std::span<const uint16_t> ends,
                              std::pmr::vector<float>& dx, std::pmr::vector<float>& dy);

float compute_tuple_weight(std::span<const float> peak, std::span<const float> start, std::span<const float> end,
                           std::span<const float> coords, bool intermediate);

// all_points is true (points empty) for the "every point" form.
bool decode_packed_points(Bytes bytes, std::pmr::vector<uint16_t>& points, bool& all_points, size_t& consumed);
bool decode_packed_deltas(Bytes bytes, size_t count, std::pmr::vector<int16_t>& deltas, size_t& consumed);

// Fills the tuple deltas of untouched points from their touched neighbours.
void iup_contours(const Outline_Point* points, size_t n, std::span<const uint16_t> ends, std::span<float> tdx,
                  std::span<float> tdy, std::span<const uint8_t> touched);

}  // namespace zarn
