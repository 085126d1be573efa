// Turning glyph outlines into pixel edges: vertical hint zones, contour
// flattening and adaptive subdivision of quadratic segments.
#pragma once

#include <cstdint>
#include <memory_resource>
#include <span>
#include <vector>

#include "ui/zarn/parse/glyf.h"
#include "ui/zarn/parse/sfnt.h"

namespace zarn {

// One flattened line in bitmap pixels, y down.
struct Edge {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

struct Hint_Zone {
  float from = 0;
  float to = 0;
};

// Descender, round bottom, baseline, x-height, round x-height, cap height,
// round cap height, ascender: scaled reference heights (y up) and where each
// one moves to.
struct Hint_Zones {
  Hint_Zone zones[8];
  bool valid = false;
};

struct Vec2 {
  float x = 0, y = 0;
};

Hint_Zones build_hint_zones(const Hint_Metrics& metrics, uint16_t unitsPerEm, float size);
// Maps a scaled height (pixels, y up) through the zones; identity without zones.
float map_height(const Hint_Zones* zones, float y);

// Flattening stops subdividing at this depth and at this many edges in a list;
// a glyph that needs more edges is refused by the rasteriser.
constexpr int kMaxQuadraticDepth = 16;
constexpr size_t kMaxEdges = size_t(1) << 18;

void flatten_contour(std::span<const Outline_Point> points, float scale_x, float scale_y, float y_offset,
                     const Hint_Zones* zones, std::pmr::vector<Edge>& edges);
void emit_quadratic(std::pmr::vector<Edge>& edges, Vec2 p0, Vec2 control, Vec2 p2, int depth = 0);

}  // namespace zarn
