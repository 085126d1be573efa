/*
 * Converts glyph outline points into straight pixel edges for the rasteriser. build_hint_zones
 * scales eight reference heights and picks a pixel-aligned target for each. map_height then moves
 * any scaled height piecewise-linearly between those targets. flatten_contour walks one closed
 * contour of on- and off-curve points, scales x, hints and flips y, and hands each quadratic
 * segment to emit_quadratic, which subdivides it until it is flat enough. Every emitting path
 * stops adding edges once the list holds kMaxEdges.
 */
#include "ui/zarn/raster/outline.h"

#include <cmath>

namespace zarn {

namespace {

// std::round sends halves away from zero, so 2.5 becomes 3 and -2.5 becomes -3.
float round_half_away(float v) { return std::round(v); }

// Outline coordinates are kept as 64-bit values so that the sums in the midpoint arithmetic cannot
// overflow.
struct Unit_Point {
  int64_t x = 0, y = 0;
  bool on = false;
};

}  // namespace

Hint_Zones build_hint_zones(const Hint_Metrics& m, uint16_t unitsPerEm, float size) {
  Hint_Zones z;
  // A zero unitsPerEm returns zones with valid false, which map_height treats as identity.
  if (unitsPerEm == 0) return z;
  const float s = size / float(unitsPerEm);
  const auto plain = [&](int i, float value) { z.zones[i] = {value * s, round_half_away(value * s)}; };
  plain(0, m.descender);
  plain(2, m.baseline);
  plain(3, m.x_height);
  plain(5, m.cap_height);
  plain(7, m.ascender);
  // Overshoots under half a pixel are flattened onto their plain zone; larger
  // ones keep a whole number of pixels.
  {
    // For example, baseline 0 with round_bottom -10 units at 0.02 px per unit gives depth 0.2,
    // which flattens onto the baseline's target. At 0.1 px per unit, depth 1.0 puts the round
    // bottom one pixel below it.
    const float depth = m.baseline * s - m.round_bottom * s;
    const float d = depth >= 0.5f ? round_half_away(depth) : 0.0f;
    z.zones[1] = {m.round_bottom * s, round_half_away(m.baseline * s) - d};
  }
  const auto above = [&](int i, float plain_value, float round_value) {
    // For example, a round x-height 0.4 px above the plain one maps onto the same pixel row, while
    // a difference of 0.7 px keeps a whole pixel above it.
    const float height = round_value * s - plain_value * s;
    const float d = height >= 0.5f ? round_half_away(height) : 0.0f;
    z.zones[i] = {round_value * s, round_half_away(plain_value * s) + d};
  };
  above(4, m.x_height, m.round_x_height);
  above(6, m.cap_height, m.round_cap_height);
  z.valid = true;
  return z;
}

float map_height(const Hint_Zones* zones, float y) {
  if (zones == nullptr || !zones->valid) return y;
  const Hint_Zone* z = zones->zones;
  // Below the lowest zone, heights shift by the descender's rounding offset rather than being
  // scaled.
  if (y <= z[0].from) return y - z[0].from + z[0].to;
  // Zones are assumed to be in ascending from order. The first zone at or above y bounds the
  // interpolation interval.
  for (int k = 1; k < 8; ++k) {
    if (y > z[k].from) continue;
    // When two zones share a source height, the interval has no width, so the lower zone's target
    // is used instead of dividing by zero.
    if (z[k].from == z[k - 1].from) return z[k - 1].to;
    // For example, zones from 0 to 0 and from 9.6 to 10 map y 4.8 to t 0.5, which gives 5.0.
    const float t = (y - z[k - 1].from) / (z[k].from - z[k - 1].from);
    return z[k - 1].to + t * (z[k].to - z[k - 1].to);
  }
  return y - z[7].from + z[7].to;
}

void emit_quadratic(std::pmr::vector<Edge>& edges, Vec2 p0, Vec2 c, Vec2 p2, int depth) {
  for (;;) {
    if (edges.size() >= kMaxEdges) return;
    // The offset from the chord midpoint to the control point is twice the curve's bulge. The
    // threshold, a squared offset of 0.25, therefore accepts curves that deviate up to 0.25 px
    // from their chord.
    const float mx = (p0.x + p2.x) * 0.5f - c.x, my = (p0.y + p2.y) * 0.5f - c.y;
    // The negated test also takes the straight road for NaN coordinates.
    if (!(mx * mx + my * my > 0.25f) || depth >= kMaxQuadraticDepth) {
      edges.push_back({p0.x, p0.y, p2.x, p2.y});
      return;
    }
    const Vec2 m01{(p0.x + c.x) * 0.5f, (p0.y + c.y) * 0.5f};
    const Vec2 m12{(c.x + p2.x) * 0.5f, (c.y + p2.y) * 0.5f};
    const Vec2 m{(m01.x + m12.x) * 0.5f, (m01.y + m12.y) * 0.5f};
    // The left half is handled by recursion and the right half by the loop. The depth counter
    // still grows on both, so recursion stays bounded by kMaxQuadraticDepth.
    emit_quadratic(edges, p0, m01, m, depth + 1);
    p0 = m;
    c = m12;
    ++depth;
  }
}

void flatten_contour(std::span<const Outline_Point> points, float scale_x, float scale_y, float y_offset,
                     const Hint_Zones* zones, std::pmr::vector<Edge>& edges) {
  const size_t n = points.size();
  if (n < 2) return;
  // Scratch points draw from the same memory resource as the edge list.
  std::pmr::vector<Unit_Point> pts(edges.get_allocator().resource());
  bool any_on = false;
  for (const Outline_Point& p : points) any_on = any_on || p.on_curve;
  if (any_on) {
    pts.reserve(n);
    for (const Outline_Point& p : points) pts.push_back({p.x, p.y, p.on_curve});
  } else {
    // Only control points: the curve passes through the midpoints.
    pts.reserve(2 * n);
    for (size_t i = 0; i < n; ++i) {
      const Outline_Point& a = points[i];
      const Outline_Point& b = points[(i + 1) % n];
      pts.push_back({a.x, a.y, false});
      // Halfway points are computed in 64 bits, and integer division truncates them toward zero.
      pts.push_back({(int64_t(a.x) + b.x) / 2, (int64_t(a.y) + b.y) / 2, true});
    }
  }
  const auto to_px = [&](int64_t x, int64_t y) {
    // x is only scaled. y is scaled, hinted while still y-up, and then subtracted from y_offset to
    // flip it to y down.
    return Vec2{float(x) * scale_x, y_offset - map_height(zones, float(y) * scale_y)};
  };
  const size_t count = pts.size();
  size_t start = 0;
  while (!pts[start].on) ++start;
  Unit_Point pen = pts[start];
  bool has_control = false;
  Unit_Point control;
  // Walking count steps from the starting on-curve point ends on that same point, which closes the
  // contour. For example, on A, off B, on C emits one curve A-B-C and one line C-A.
  for (size_t step = 1; step <= count; ++step) {
    const Unit_Point& p = pts[(start + step) % count];
    if (p.on) {
      if (has_control) {
        emit_quadratic(edges, to_px(pen.x, pen.y), to_px(control.x, control.y), to_px(p.x, p.y));
      } else {
        const Vec2 a = to_px(pen.x, pen.y), b = to_px(p.x, p.y);
        if (edges.size() < kMaxEdges) edges.push_back({a.x, a.y, b.x, b.y});
      }
      pen = p;
      has_control = false;
    } else if (has_control) {
      // Two consecutive control points imply an on-curve point halfway between them. That point
      // ends the current curve and starts the next one.
      const Unit_Point mid{(control.x + p.x) / 2, (control.y + p.y) / 2, true};
      emit_quadratic(edges, to_px(pen.x, pen.y), to_px(control.x, control.y), to_px(mid.x, mid.y));
      pen = mid;
      control = p;
    } else {
      control = p;
      has_control = true;
    }
  }
}

}  // namespace zarn
