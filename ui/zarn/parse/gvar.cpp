/*
 * Parses the gvar header into per-glyph offsets, and turns one glyph's variation data at given
 * normalized coordinates into point deltas that glyf_outline_var_impl adds to outline points or to
 * composite component offsets. parse_gvar must run first. deltas_body reads the glyph's byte range
 * from glyph_offsets and decodes shared and private point lists with decode_packed_points and
 * delta runs with decode_packed_deltas. It weights each tuple with compute_tuple_weight and, where
 * a tuple names only some points, fills the rest through iup_contours. Every delta list holds n
 * entries plus four trailing metric slots, and allocation failures come back as Out_Of_Memory.
 */
#include "ui/zarn/parse/gvar.h"

#include <cmath>
#include <new>

namespace zarn {

// Reads the fixed header fields in order, then glyph_count + 1 offsets, so glyph i's data spans
// offsets[i] up to offsets[i+1]. Results build up in the local g and are moved into out only after
// every read succeeds; out was reset first, so a failed parse leaves it with an empty offset list.
Parse_Error parse_gvar(Bytes table, std::pmr::memory_resource* allocator, Gvar& out) {
  if (allocator == nullptr) allocator = std::pmr::get_default_resource();
  out = Gvar{};
  out.glyph_offsets = std::pmr::vector<uint32_t>(allocator);
  Reader r{table};
  uint32_t version = 0;
  ZARN_TRY(read_u32(r, version));
  // Only version 1.0 is accepted, and any other version is reported as Unsupported rather than
  // Malformed.
  if (version != 0x00010000) return Parse_Error::Unsupported;
  // g keeps the whole table span, because the shared tuple offset and the data array offset are
  // both measured from the start of the table.
  Gvar g{table};
  uint16_t glyph_count = 0, flags = 0;
  ZARN_TRY(read_u16(r, g.axisCount));
  ZARN_TRY(read_u16(r, g.sharedTupleCount));
  ZARN_TRY(read_u32(r, g.sharedTuplesOffset));
  ZARN_TRY(read_u16(r, glyph_count));
  ZARN_TRY(read_u16(r, flags));
  ZARN_TRY(read_u32(r, g.glyphVariationDataArrayOffset));
  std::pmr::vector<uint32_t> offsets(allocator);
  try {
    // glyph_count is 16-bit, so this is at most 65536 entries, and a failed allocation is turned
    // into an error code instead of escaping.
    offsets.resize(size_t(glyph_count) + 1);
  } catch (const std::bad_alloc&) {
    return Parse_Error::Out_Of_Memory;
  }
  for (uint32_t& offset : offsets) {
    // Flag bit 0 selects 32-bit offsets; otherwise each offset is stored halved in 16 bits, so a
    // stored 0x1234 becomes 0x2468.
    if (flags & 1) {
      ZARN_TRY(read_u32(r, offset));
    } else {
      uint16_t half = 0;
      ZARN_TRY(read_u16(r, half));
      offset = uint32_t(half) * 2;
    }
  }
  g.glyph_offsets = std::move(offsets);
  out = std::move(g);
  return Parse_Error::None;
}

// Multiplies one factor per axis. An axis whose peak is 0 contributes 1, and any axis outside the
// tuple's region makes the whole weight 0. Without bounds the region runs from 0 to the peak: with
// peak 0.5, coordinate 0.25 gives 0.5, and 0.75 or -0.25 give 0. With bounds the factor rises from
// start to peak and falls to end: with start 0.2, peak 0.6 and end 1.0, coordinate 0.4 gives 0.5.
// Axes past the shorter of peak and coords are ignored.
float compute_tuple_weight(std::span<const float> peak, std::span<const float> start, std::span<const float> end,
                           std::span<const float> coords, bool intermediate) {
  float weight = 1;
  for (size_t i = 0; i < coords.size() && i < peak.size(); ++i) {
    const float p = peak[i], c = coords[i];
    if (p == 0) continue;
    // A zero coordinate, or one on the other side of zero from the peak, lies outside the region.
    if (c == 0 || (c < 0) != (p < 0)) return 0;
    float factor = 1;
    // Bounds are used only when both lists reach this axis; otherwise the axis falls back to the
    // zero-to-peak rule below.
    if (intermediate && i < start.size() && i < end.size()) {
      const float s = start[i], e = end[i];
      // Coordinates at or beyond either bound give 0, so both bounds are exclusive.
      if (c <= s || c >= e) return 0;
      if (c == p) {
        factor = 1;
      } else if (c < p) {
        factor = (c - s) / (p - s);
      } else {
        factor = (e - c) / (e - p);
      }
    } else if (c == p) {
      factor = 1;
    } else if (std::fabs(c) > std::fabs(p)) {
      return 0;
    } else {
      factor = c / p;
    }
    weight *= factor;
  }
  return weight;
}

// The first byte is a count, and 0 means every point. When its high bit is set, it joins the next
// byte into a 15-bit count, so 0x81 0x02 gives 258. Runs follow: each control byte holds the run
// length minus one in its low 7 bits, and its high bit selects 16-bit over 8-bit values. Each
// value is added to the previous point number, so 3, 2, 5 decode to points 3, 5 and 10. consumed
// is the number of bytes read.
bool decode_packed_points(Bytes bytes, std::pmr::vector<uint16_t>& points, bool& all_points, size_t& consumed) {
  points.clear();
  all_points = false;
  consumed = 0;
  Reader r{bytes};
  uint8_t first = 0;
  if (read_u8(r, first) != Parse_Error::None) return false;
  if (first == 0) {
    all_points = true;
    consumed = 1;
    return true;
  }
  size_t count = first;
  if (first & 0x80) {
    uint8_t second = 0;
    if (read_u8(r, second) != Parse_Error::None) return false;
    count = (size_t(first & 0x7F) << 8) | second;
  }
  uint16_t sum = 0;
  while (points.size() < count) {
    uint8_t control = 0;
    if (read_u8(r, control) != Parse_Error::None) return false;
    const int run = (control & 0x7F) + 1;
    for (int i = 0; i < run && points.size() < count; ++i) {
      uint16_t value = 0;
      if (control & 0x80) {
        if (read_u16(r, value) != Parse_Error::None) return false;
      } else {
        uint8_t b = 0;
        if (read_u8(r, b) != Parse_Error::None) return false;
        value = b;
      }
      // The running sum is kept in 16 bits, so a total past 65535 wraps instead of failing.
      sum = uint16_t(sum + value);
      points.push_back(sum);
    }
  }
  consumed = r.pos;
  return true;
}

// Reads runs until count deltas exist. The control byte's top two bits pick 8-bit deltas (0),
// 16-bit deltas (1) or zeros with no data bytes (2), and kind 3 is rejected. The low six bits give
// the run length minus one, from 1 to 64. Once count deltas exist, the rest of a run is not read,
// so consumed can end inside a run.
bool decode_packed_deltas(Bytes bytes, size_t count, std::pmr::vector<int16_t>& deltas, size_t& consumed) {
  deltas.clear();
  consumed = 0;
  Reader r{bytes};
  while (deltas.size() < count) {
    uint8_t control = 0;
    if (read_u8(r, control) != Parse_Error::None) return false;
    const int run = (control & 0x3F) + 1;
    const int kind = control >> 6;
    if (kind == 3) return false;
    for (int i = 0; i < run && deltas.size() < count; ++i) {
      int16_t value = 0;
      if (kind == 0) {
        int8_t b = 0;
        if (read_i8(r, b) != Parse_Error::None) return false;
        value = b;
      } else if (kind == 1) {
        if (read_i16(r, value) != Parse_Error::None) return false;
      }
      deltas.push_back(value);
    }
  }
  consumed = r.pos;
  return true;
}

namespace {

// The delta of an untouched coordinate v between touched c1 and c2.
float interpolate(float v, float c1, float c2, float d1, float d2) {
  // When both touched neighbours share a coordinate, their delta is used only if the two deltas
  // agree; otherwise the result is 0.
  if (c1 == c2) return d1 == d2 ? d1 : 0;
  if (c1 > c2) {
    std::swap(c1, c2);
    std::swap(d1, d2);
  }
  // Outside the neighbours' span the nearer delta is copied. Inside it the delta is linear: with
  // c1 10, c2 30, d1 0 and d2 8, v 20 gives 4.
  if (v <= c1) return d1;
  if (v >= c2) return d2;
  return d1 + (d2 - d1) * (v - c1) / (c2 - c1);
}

}  // namespace

// Handles each contour in ends on its own, clamping its end to the last point. A contour with no
// touched point keeps zero deltas. One with a single touched point moves wholly by that point's
// delta, and a fully touched contour is left unchanged. Otherwise each untouched point is
// interpolated, per axis, between the previous and next touched points, wrapping around the
// contour. If any of the three lists is shorter than n, nothing happens.
void iup_contours(const Outline_Point* points, size_t n, std::span<const uint16_t> ends, std::span<float> tdx,
                  std::span<float> tdy, std::span<const uint8_t> touched) {
  if (n == 0 || tdx.size() < n || tdy.size() < n || touched.size() < n) return;
  size_t start = 0;
  for (const uint16_t contour_end : ends) {
    const size_t end = std::min<size_t>(contour_end, n - 1);
    // An end that goes backwards stops the walk and leaves every later contour unchanged.
    if (end < start) return;
    size_t touched_count = 0, last_touched = 0, first_touched = 0;
    for (size_t i = start; i <= end; ++i) {
      if (!touched[i]) continue;
      if (touched_count == 0) first_touched = i;
      last_touched = i;
      ++touched_count;
    }
    const size_t size = end - start + 1;
    if (touched_count == 1) {
      for (size_t i = start; i <= end; ++i) {
        tdx[i] = tdx[first_touched];
        tdy[i] = tdy[first_touched];
      }
    } else if (touched_count > 1 && touched_count < size) {
      // Walk each gap between consecutive touched points, wrapping around.
      size_t prev = last_touched;
      // prev starts at the contour's last touched point, so points before the first touched one
      // wrap around to it as their previous neighbour.
      for (size_t i = start; i <= end; ++i) {
        if (touched[i]) {
          prev = i;
          continue;
        }
        size_t next = i;
        // This loop ends because this branch runs only when at least two points in the contour are
        // touched.
        do {
          next = next == end ? start : next + 1;
        } while (!touched[next]);
        tdx[i] = interpolate(float(points[i].x), float(points[prev].x), float(points[next].x), tdx[prev], tdx[next]);
        tdy[i] = interpolate(float(points[i].y), float(points[prev].y), float(points[next].y), tdy[prev], tdy[next]);
      }
    }
    // The next contour starts after the stored end, not the clamped one.
    start = size_t(contour_end) + 1;
  }
}

namespace {

// Values are 2.14 fixed point, so raw 8192 becomes 0.5 and raw -16384 becomes -1.
Parse_Error read_tuple(Reader& r, size_t count, std::pmr::vector<float>& out) {
  out.resize(count);
  for (float& v : out) {
    int16_t raw = 0;
    ZARN_TRY(read_i16(r, raw));
    v = float(raw) / 16384.0f;
  }
  return Parse_Error::None;
}

// Adds each tuple's weighted deltas into dx and dy, which the caller has already sized to n + 4
// and zeroed. The glyph header gives the tuple count and the offset of the serialized data. Each
// tuple header then gives its data size and a peak, either inline or taken from the shared tuple
// array, plus optional intermediate bounds.
Parse_Error deltas_body(const Gvar& gvar, uint16_t glyph, std::span<const float> coords, const Outline_Point* points,
                        size_t n, std::span<const uint16_t> ends, std::pmr::vector<float>& dx,
                        std::pmr::vector<float>& dy) {
  std::pmr::memory_resource* temp = dx.get_allocator().resource();
  const size_t total = n + 4;
  // A glyph past the offset array, or one with an empty data range, gets no deltas and is not an
  // error.
  if (size_t(glyph) + 1 >= gvar.glyph_offsets.size()) return Parse_Error::None;
  // coords must hold exactly one value per axis.
  if (gvar.axisCount != coords.size()) return Parse_Error::Malformed;
  const uint32_t start = gvar.glyphVariationDataArrayOffset + gvar.glyph_offsets[glyph];
  const uint32_t end = gvar.glyphVariationDataArrayOffset + gvar.glyph_offsets[size_t(glyph) + 1];
  if (end <= start) return Parse_Error::None;
  if (end > gvar.data.size()) return Parse_Error::Malformed;
  const Bytes data = gvar.data.subspan(start, end - start);
  Reader h{data};
  uint16_t tuple_count = 0, data_offset = 0;
  ZARN_TRY(read_u16(h, tuple_count));
  ZARN_TRY(read_u16(h, data_offset));
  if (data_offset > data.size()) return Parse_Error::Malformed;
  const Bytes serialized = data.subspan(data_offset);

  std::pmr::vector<uint16_t> shared(temp), own(temp);
  bool shared_all = true;
  size_t data_pos = 0;
  // Bit 0x8000 of the count means shared point numbers open the serialized data, and they apply to
  // every tuple without its own list. Without them, shared_all stays true, which stands for all
  // points.
  if (tuple_count & 0x8000) {
    if (!decode_packed_points(serialized, shared, shared_all, data_pos)) return Parse_Error::Malformed;
  }
  const size_t axes = gvar.axisCount;
  std::pmr::vector<float> peak(temp), lo(temp), hi(temp), tdx(temp), tdy(temp);
  std::pmr::vector<uint8_t> touched(temp);
  std::pmr::vector<int16_t> xs(temp), ys(temp);
  // Only the low 12 bits are the tuple count; the remaining bits are flags.
  for (int t = 0; t < (tuple_count & 0x0FFF); ++t) {
    uint16_t size = 0, index = 0;
    ZARN_TRY(read_u16(h, size));
    ZARN_TRY(read_u16(h, index));
    if (index & 0x8000) {
      ZARN_TRY(read_tuple(h, axes, peak));
    } else {
      const size_t shared_index = index & 0x0FFF;
      if (shared_index >= gvar.sharedTupleCount) return Parse_Error::Malformed;
      Reader s{gvar.data};
      // Shared tuples are stored back to back with one 2-byte value per axis, so with 2 axes tuple
      // 3 starts 12 bytes in.
      ZARN_TRY(s.seek(size_t(gvar.sharedTuplesOffset) + shared_index * axes * 2));
      ZARN_TRY(read_tuple(s, axes, peak));
    }
    const bool intermediate = (index & 0x4000) != 0;
    if (intermediate) {
      ZARN_TRY(read_tuple(h, axes, lo));
      ZARN_TRY(read_tuple(h, axes, hi));
    }
    const float weight = compute_tuple_weight(peak, lo, hi, coords, intermediate);
    // data_pos advances by every tuple's size, including tuples whose weight is 0, so the next
    // tuple's data stays aligned.
    if (data_pos > serialized.size() || serialized.size() - data_pos < size) return Parse_Error::Malformed;
    Bytes bytes = serialized.subspan(data_pos, size);
    data_pos += size;

    const std::pmr::vector<uint16_t>* list = shared_all ? nullptr : &shared;
    // Bit 0x2000 means this tuple carries its own point numbers, which replace the shared list for
    // this tuple only.
    if (index & 0x2000) {
      bool own_all = false;
      size_t used = 0;
      if (!decode_packed_points(bytes, own, own_all, used)) return Parse_Error::Malformed;
      list = own_all ? nullptr : &own;
      bytes = bytes.subspan(used);
    }
    // Without a list, the deltas cover all n points plus the four metric points.
    const size_t count = list ? list->size() : total;
    size_t used = 0;
    if (!decode_packed_deltas(bytes, count, xs, used)) return Parse_Error::Malformed;
    // The y deltas follow straight after the x deltas in the same tuple data.
    if (!decode_packed_deltas(bytes.subspan(used), count, ys, used)) return Parse_Error::Malformed;
    // Deltas are decoded before this check, so bad data in a tuple that does not apply still fails
    // the whole glyph.
    if (weight == 0) continue;
    if (list == nullptr) {
      for (size_t k = 0; k < std::min(xs.size(), total); ++k) {
        dx[k] += float(xs[k]) * weight;
        dy[k] += float(ys[k]) * weight;
      }
      continue;
    }
    tdx.assign(total, 0);
    tdy.assign(total, 0);
    touched.assign(total, 0);
    for (size_t j = 0; j < list->size(); ++j) {
      const uint16_t p = (*list)[j];
      // Point numbers past the last metric slot are skipped.
      if (p >= total) continue;
      tdx[p] = xs[j];
      tdy[p] = ys[j];
      touched[p] = 1;
    }
    // Without points, as for components, no inference runs and untouched entries keep a zero
    // delta. Metric slots past n are never filled in by iup_contours.
    if (points != nullptr) iup_contours(points, n, ends, tdx, tdy, touched);
    for (size_t k = 0; k < total; ++k) {
      dx[k] += tdx[k] * weight;
      dy[k] += tdy[k] * weight;
    }
  }
  return Parse_Error::None;
}

// Rounds half away from zero; out-of-range values saturate.
int32_t round_delta(float v) {
  // NaN fails v == v and gives 0.
  if (!(v == v)) return 0;
  if (v > 1e9f) return 1000000000;
  if (v < -1e9f) return -1000000000;
  return int32_t(std::lround(v));
}

}  // namespace

// Both vectors are sized to n + 4 and zeroed before accumulating, so the caller can index n + 4
// entries even when the glyph has no variation data, and a failed allocation in any scratch vector
// comes back as Out_Of_Memory.
Parse_Error gvar_point_deltas(const Gvar& gvar, uint16_t glyph, std::span<const float> coords,
                              const Outline_Point* points, size_t n, std::span<const uint16_t> ends,
                              std::pmr::vector<float>& dx, std::pmr::vector<float>& dy) {
  try {
    dx.assign(n + 4, 0);
    dy.assign(n + 4, 0);
    return deltas_body(gvar, glyph, coords, points, n, ends, dx, dy);
  } catch (const std::bad_alloc&) {
    return Parse_Error::Out_Of_Memory;
  }
}

// Parses the glyph header and then handles two cases. A simple glyph has its points appended and
// each one shifted by its rounded delta. A composite has every component record read, each offset
// shifted by the delta at that component's position, and then recurses into each component glyph,
// transforming the points that call appended. The budget pointer is shared across the recursion,
// so nested components draw on one allowance; a null budget starts a fresh one.
Parse_Error glyf_outline_var_impl(Bytes glyf, const std::pmr::vector<uint32_t>& loca, const Gvar& gvar,
                                  std::span<const float> coords, uint16_t glyph, Glyph_Outline& outline, int depth,
                                  int* budget) {
  int fresh_budget = kGlyphPointBudget;
  if (budget == nullptr) budget = &fresh_budget;
  Reader r;
  int16_t contours = 0;
  ZARN_TRY(glyf_glyph_header(glyf, loca, glyph, outline, depth, r, contours));
  std::pmr::memory_resource* temp = outline.points.get_allocator().resource();
  try {
    std::pmr::vector<float> dx(temp), dy(temp);
    if (contours > 0) {
      // m and k mark where this glyph's points and contour ends begin, since outline may already
      // hold points from earlier components.
      const size_t m = outline.points.size(), k = outline.contour_ends.size();
      ZARN_TRY(parse_simple_glyph(r, contours, outline, budget));
      const size_t n = outline.points.size() - m;
      std::pmr::vector<uint16_t> ends(temp);
      // Contour ends are rebased onto this glyph's first point, because iup_contours indexes from
      // there.
      for (size_t i = k; i < outline.contour_ends.size(); ++i) ends.push_back(uint16_t(outline.contour_ends[i] - m));
      ZARN_TRY(gvar_point_deltas(gvar, glyph, coords, outline.points.data() + m, n, ends, dx, dy));
      // Only the first n deltas move points; the four metric deltas are not applied here.
      for (size_t i = 0; i < n; ++i) {
        outline.points[m + i].x += round_delta(dx[i]);
        outline.points[m + i].y += round_delta(dy[i]);
      }
    } else if (contours == -1) {
      std::pmr::vector<Component> components(temp);
      components.reserve(4);
      for (bool more = true; more;) {
        Component c;
        ZARN_TRY(read_component(r, c, more));
        // Each component costs one unit of the shared budget, so an endless component list stops
        // with Malformed.
        if (*budget <= 0) return Parse_Error::Malformed;
        *budget -= 1;
        components.push_back(c);
      }
      // Components have no contours, so no points are passed and each component's delta is used as
      // decoded.
      ZARN_TRY(gvar_point_deltas(gvar, glyph, coords, nullptr, components.size(), {}, dx, dy));
      for (size_t i = 0; i < components.size(); ++i) {
        components[i].dx += round_delta(dx[i]);
        components[i].dy += round_delta(dy[i]);
      }
      for (const Component& c : components) {
        const size_t first = outline.points.size();
        // depth grows by one per nesting level and is handed to glyf_glyph_header.
        ZARN_TRY(glyf_outline_var_impl(glyf, loca, gvar, coords, c.glyphIndex, outline, depth + 1, budget));
        transform_points(outline, first, c);
      }
    }
  } catch (const std::bad_alloc&) {
    return Parse_Error::Out_Of_Memory;
  }
  return Parse_Error::None;
}

}  // namespace zarn
