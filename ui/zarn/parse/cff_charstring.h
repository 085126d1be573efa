// Type 2 charstrings (and their CFF2 dialect) run into glyph outlines: curves
// are flattened into short lines, so the outline holds on-curve points only.
#pragma once

#include <cstdint>
#include <memory_resource>
#include <span>
#include <vector>

#include "ui/zarn/parse/cff.h"
#include "ui/zarn/parse/glyf.h"

namespace zarn {

// Operators (subroutine calls included) one glyph may run. The nesting limit
// only stops call cycles; subroutines that call each other many times over
// are stopped by this budget and fail the glyph as malformed.
constexpr int64_t kCharstringOperatorBudget = 100000;
constexpr int kCharstringMaxDepth = 10;
constexpr int kCharstringStack = 513;
// A cubic stops splitting once both control points lie within this squared
// distance (font units) of its chord's midpoint: half a unit, the finest the
// integer outline holds. Rasterising passes a coarser one for its pixel size.
constexpr float kCubicFlatness = 0.25f;

struct Charstring_Context {
  const Cff_Index* global_subrs = nullptr;
  int64_t global_bias = 0;
  const Cff_Fd* local_subrs = nullptr;  // null: no local subroutines
  int64_t local_bias = 0;
  bool is_cff2 = false;
  const Cff2* cff2 = nullptr;
  std::span<const uint16_t> region_counts;
  int64_t vsindex = 0;
  int64_t region_count = 0;
  bool has_variations = false;
  std::span<const float> coords;
  std::pmr::vector<float>* scalars = nullptr;
};

struct Charstring_State {
  float x = 0, y = 0;
  float stack[kCharstringStack] = {};
  int64_t stack_count = 0;
  bool overflow = false;
  bool width_seen = false;
  int64_t hint_count = 0;
  Glyph_Outline* outline = nullptr;
  bool contour_open = false;
  int64_t contour_start = 0;
  int16_t bx_min = 0, by_min = 0, bx_max = 0, by_max = 0;
  bool has_bounds = false;
  int64_t operators_left = kCharstringOperatorBudget;
  bool too_many_points = false;  // the outline reached kGlyphPointBudget
  float flatness = kCubicFlatness;
};

bool run_cs(Charstring_Context& context, Charstring_State& state, Bytes charstring, int depth);
void emit_point(Charstring_State& state, float x, float y);
void close_contour(Charstring_State& state);
void flatten_cubic(Charstring_State& state, int depth, float x0, float y0, float x1, float y1, float x2, float y2,
                   float x3, float y3);

// The squared flatness for curves drawn at a pixel size: control points
// within 0.3 pixels of the chord's midpoint, never finer than kCubicFlatness.
float cubic_flatness_for_size(uint16_t unitsPerEm, float size);

// The outline of a glyph of a CFF table.
Parse_Error cff_glyph_outline(const Cff& cff, uint16_t glyph, Glyph_Outline& outline,
                              float flatness = kCubicFlatness);
// The outline of a glyph of a CFF2 table at the normalised variation
// coordinates coords (empty or all zero: the default instance). frame holds
// the blend scalars.
Parse_Error cff2_glyph_outline(const Cff2& cff2, uint16_t glyph, std::span<const float> coords,
                               Glyph_Outline& outline, std::pmr::memory_resource* frame = nullptr,
                               float flatness = kCubicFlatness);

}  // namespace zarn
