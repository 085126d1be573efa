#include "ui/zarn/raster/scanline.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>

namespace zarn {

Raster_Error rasterize(const Glyph_Outline& outline, uint16_t unitsPerEm, float size, const Hint_Zones* zones,
                       std::pmr::vector<Edge>& edges, std::pmr::memory_resource* allocator, Glyph_Bitmap& out,
                       int& offset_x, int& offset_y) {
  out = Glyph_Bitmap{0, 0, std::pmr::vector<uint8_t>(allocator)};
  offset_x = offset_y = 0;
  if (!(size > 0) || unitsPerEm == 0) return Raster_Error::Bad_Input;
  const float s = size / float(unitsPerEm);
  const float top = -map_height(zones, float(outline.yMax) * s);
  const float bottom = -map_height(zones, float(outline.yMin) * s);
  const float left = std::floor(float(outline.xMin) * s);
  const float right = std::ceil(float(outline.xMax) * s);
  const float top_row = std::floor(top);
  const float bottom_row = std::ceil(bottom);
  const float width_f = right - left;
  const float height_f = bottom_row - top_row;
  // Sizes are checked as floats: converting a huge or non-finite size to an
  // integer first would be undefined.
  if (!(width_f > 0) || !(height_f > 0)) return Raster_Error::None;
  if (width_f > kMaxBitmapSide || height_f > kMaxBitmapSide) return Raster_Error::Too_Large;
  const int width = int(width_f), height = int(height_f);
  try {
    out.pixels.resize(size_t(width) * size_t(height));  // zeroed
  } catch (const std::bad_alloc&) {
    return Raster_Error::Too_Large;
  }
  out.width = width;
  out.height = height;

  edges.clear();
  size_t begin = 0;
  for (const uint16_t end : outline.contour_ends) {
    const size_t first = begin;
    begin = size_t(end) + 1;
    if (end < first || end >= outline.points.size()) continue;
    flatten_contour(std::span(outline.points).subspan(first, end - first + 1), s, s, -top_row, zones, edges);
  }
  if (edges.size() >= kMaxEdges) {
    out = Glyph_Bitmap{0, 0, std::pmr::vector<uint8_t>(allocator)};
    return Raster_Error::Too_Large;
  }
  for (Edge& e : edges) {
    e.x0 -= left;
    e.x1 -= left;
  }
  rasterize_scanline(edges, out, allocator);
  offset_x = int(left);
  offset_y = int(top_row);
  return Raster_Error::None;
}

namespace {

uint8_t coverage_byte(float coverage) { return uint8_t(std::clamp(coverage * 255.0f, 0.0f, 255.0f) + 0.5f); }

}  // namespace

void rasterize_scanline(const std::pmr::vector<Edge>& edges, Glyph_Bitmap& bitmap,
                        std::pmr::memory_resource* allocator) {
  const int width = bitmap.width;
  const float width_f = float(width);
  // Per column: the partial coverage of the row, then the change of the
  // full-pixel coverage from the column before. Both are cleared as each row
  // is converted.
  std::pmr::vector<float> columns(2 * size_t(width) + 1, 0.0f, allocator);
  float* const coverage = columns.data();
  float* const full = columns.data() + width;
  // One bit per column a span wrote to in the current row: the columns
  // between them hold the running coverage alone, filled as whole runs.
  // Narrow rows are cheaper to convert whole.
  const bool sparse = width > 64;
  std::pmr::vector<uint64_t> touched(sparse ? (size_t(width) + 63) / 64 : 0, 0, allocator);
  const auto mark = [&](int x) {
    if (sparse) touched[size_t(x) >> 6] |= uint64_t(1) << (x & 63);
  };
  // Edges sorted by their top let each sub-scanline stop at the first edge
  // that starts below it.
  std::pmr::vector<Edge> sorted(allocator);
  sorted.reserve(edges.size());
  for (const Edge& e : edges) {
    if (e.y0 == e.y1 || !(e.y0 == e.y0) || !(e.y1 == e.y1)) continue;
    sorted.push_back(e);
  }
  std::sort(sorted.begin(), sorted.end(),
            [](const Edge& a, const Edge& b) { return std::min(a.y0, a.y1) < std::min(b.y0, b.y1); });
  // At most one crossing per edge, each edge active at most once: both lists
  // are sized once and filled by index.
  std::pmr::vector<Crossing> crossing_list(sorted.size(), Crossing{}, allocator);
  std::pmr::vector<const Edge*> active_list(sorted.size(), nullptr, allocator);
  Crossing* const crossings = crossing_list.data();
  const Edge** const active = active_list.data();
  size_t active_count = 0;
  // A position on the row, clamped to the bitmap (so far-away or non-finite
  // crossings convert safely) without changing any covered span.
  const auto clamp_x = [&](float x) {
    if (!(x > 0)) return 0.0f;
    return x < width_f ? x : width_f;
  };
  // Edges whose span holds the current sub-scanline; sub-scanlines only move
  // down, so edges join in sorted order and leave once they end above.
  size_t next = 0;
  for (int y = 0; y < bitmap.height; ++y) {
    for (int j = 0; j < 4; ++j) {
      const float sy = float(y) + (float(j) + 0.5f) * 0.25f;
      while (next < sorted.size() && std::min(sorted[next].y0, sorted[next].y1) <= sy) active[active_count++] = &sorted[next++];
      size_t count = 0, kept = 0;
      for (size_t a = 0; a < active_count; ++a) {
        const Edge* e = active[a];
        if (!(sy < std::max(e->y0, e->y1))) continue;  // ended above: drop it
        active[kept++] = e;
        const float x = e->x0 + (e->x1 - e->x0) * (sy - e->y0) / (e->y1 - e->y0);
        crossings[count++] = {x, int8_t(e->y0 < e->y1 ? 1 : -1)};
      }
      active_count = kept;
      if (count < 2) continue;
      for (size_t i = 1; i < count; ++i) {
        const Crossing c = crossings[i];
        size_t k = i;
        while (k > 0 && crossings[k - 1].x > c.x) {
          crossings[k] = crossings[k - 1];
          --k;
        }
        crossings[k] = c;
      }
      int winding = 0;
      float prev = 0;
      for (size_t i = 0; i < count; ++i) {
        const Crossing c = crossings[i];
        if (winding != 0 && prev < c.x) {
          const float a = clamp_x(prev), b = clamp_x(c.x);
          if (a < b) {
            const int first = int(a);
            const int last = std::min(int(b), width - 1);
            mark(first);
            if (first == last) {
              coverage[first] += (b - a) * 0.25f;
            } else {
              // The end columns get their partial overlap; the columns in
              // between are covered fully, added through the running sum.
              coverage[first] += (float(first + 1) - a) * 0.25f;
              const float tail = b - float(last);
              if (tail > 0) coverage[last] += tail * 0.25f;
              mark(last);
              if (first + 1 < last) {
                full[first + 1] += 0.25f;
                full[last] -= 0.25f;
                mark(first + 1);
              }
            }
          }
        }
        winding += c.dir;
        prev = c.x;
      }
    }
    // Column by column the byte is trunc(clamp((coverage + running sum of
    // full) × 255, 0, 255) + 0.5); between touched columns both lists are 0,
    // so a run takes the byte of the running sum alone (the row starts at 0).
    uint8_t* row = bitmap.pixels.data() + size_t(y) * size_t(width);
    float running = 0;
    if (!sparse) {
      for (int x = 0; x < width; ++x) {
        running += full[x];
        row[x] = coverage_byte(coverage[x] + running);
        coverage[x] = 0;
        full[x] = 0;
      }
      continue;
    }
    int x = 0;
    const auto fill_to = [&](int end) {
      if (end > x) {
        const uint8_t value = coverage_byte(running);
        if (value != 0) std::memset(row + x, value, size_t(end - x));
      }
    };
    for (size_t w = 0; w < touched.size(); ++w) {
      uint64_t bits = touched[w];
      touched[w] = 0;
      while (bits != 0) {
        const int c = int(w * 64) + std::countr_zero(bits);
        bits &= bits - 1;
        fill_to(c);
        running += full[c];
        row[c] = coverage_byte(coverage[c] + running);
        coverage[c] = 0;
        full[c] = 0;
        x = c + 1;
      }
    }
    fill_to(width);
  }
}

}  // namespace zarn
