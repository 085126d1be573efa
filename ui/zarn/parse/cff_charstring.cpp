/*
 * Turns Type 2 and CFF2 charstrings into glyph outlines made only of on-curve points, with each
 * cubic flattened into line segments. The two public entry points pick the glyph's charstring and
 * local subroutines, fill a Charstring_Context and hand it to run_glyph, which runs run_cs on a
 * fresh Charstring_State. run_cs pushes operands onto the shared stack and dispatches operators to
 * the path helpers, which move the current point and call emit_point, which also keeps int16
 * bounds. Subroutine calls recurse into run_cs on the same state and stack. For CFF2, blend and
 * vsindex use the region counts and scalars the context holds.
 */
#include "ui/zarn/parse/cff_charstring.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

namespace zarn {

namespace {

// Saturates to the int16 range so the bounding box stays valid for huge coordinates; NaN is
// filtered by the caller before this.
int16_t clamp_bound(float v) {
  if (v < -32768.0f) return -32768;
  if (v > 32767.0f) return 32767;
  return int16_t(v);
}

// Draws a cubic from the current point by the three relative offsets.
void curve_by(Charstring_State& s, float dx1, float dy1, float dx2, float dy2, float dx3, float dy3) {
  // The offsets chain: each control point is relative to the one before, so the end point is the
  // start plus all three offsets.
  const float x1 = s.x + dx1, y1 = s.y + dy1;
  const float x2 = x1 + dx2, y2 = y1 + dy2;
  const float x3 = x2 + dx3, y3 = y2 + dy3;
  flatten_cubic(s, 0, s.x, s.y, x1, y1, x2, y2, x3, y3);
  s.x = x3;
  s.y = y3;
}

void line_by(Charstring_State& s, float dx, float dy) {
  s.x += dx;
  s.y += dy;
  emit_point(s, s.x, s.y);
}

// Applies the optional leading width: only the first stack-clearing operator may carry it, and
// only when the stack holds exactly one value more than needed. For needed == 1 the single offset
// is applied by the caller, which indexes the stack's last value.
bool move_to(Charstring_State& s, int needed) {
  const float* a = s.stack;
  int64_t n = s.stack_count;
  if (!s.width_seen && n == needed + 1) {
    ++a;
    --n;
  }
  s.width_seen = true;
  if (n < needed) return false;
  // Any open contour ends before the new start point is emitted.
  close_contour(s);
  if (needed == 2) {
    s.x += a[n - 2];
    s.y += a[n - 1];
  }
  return true;
}

// hlineto / vlineto: alternating lines, the first horizontal when horizontal.
void alternating_lines(Charstring_State& s, bool horizontal) {
  for (int64_t i = 0; i < s.stack_count; ++i) {
    if (horizontal) {
      line_by(s, s.stack[i], 0);
    } else {
      line_by(s, 0, s.stack[i]);
    }
    horizontal = !horizontal;
  }
}

// hvcurveto / vhcurveto: alternating curves; the last may carry a fifth value.
void alternating_curves(Charstring_State& s, bool horizontal) {
  const float* a = s.stack;
  const int64_t n = s.stack_count;
  // Each curve takes four values; a fifth value, when exactly five remain, becomes the final
  // offset across the axis where the curve ends.
  if (n < 4) return;
  for (int64_t i = 0; i + 4 <= n; i += 4) {
    const float last = (n - i == 5) ? a[i + 4] : 0;
    if (horizontal) {
      curve_by(s, a[i], 0, a[i + 1], a[i + 2], last, a[i + 3]);
    } else {
      curve_by(s, 0, a[i], a[i + 1], a[i + 2], a[i + 3], last);
    }
    horizontal = !horizontal;
  }
}

// hhcurveto / vvcurveto: curves along one axis, an optional leading offset
// across it for the first curve.
void axis_curves(Charstring_State& s, bool horizontal) {
  const float* a = s.stack;
  int64_t n = s.stack_count;
  if (n < 4) return;
  float cross = 0;
  int64_t i = 0;
  // An odd count means a leading cross-axis offset, used only by the first curve; e.g. five values
  // give one curve starting with offset a[0] across the axis.
  if (n % 2 == 1) {
    cross = a[0];
    i = 1;
  }
  for (; i + 4 <= n; i += 4) {
    if (horizontal) {
      curve_by(s, a[i], cross, a[i + 1], a[i + 2], a[i + 3], 0);
    } else {
      curve_by(s, cross, a[i], a[i + 1], a[i + 2], 0, a[i + 3]);
    }
    cross = 0;
  }
}

void flex_ops(Charstring_State& s, uint8_t op) {
  const float* a = s.stack;
  const int64_t n = s.stack_count;
  switch (op) {
    case 35:  // flex
      // flex: twelve offsets draw two curves; the thirteenth value (flex depth) is required but
      // not used, as every flex is drawn as curves.
      if (n < 13) return;
      curve_by(s, a[0], a[1], a[2], a[3], a[4], a[5]);
      curve_by(s, a[6], a[7], a[8], a[9], a[10], a[11]);
      return;
    case 34: {  // hflex
      if (n < 7) return;
      curve_by(s, a[0], 0, a[1], a[2], a[3], 0);
      // The second curve returns to the starting height by negating the first curve's dy.
      curve_by(s, a[4], 0, a[5], -a[2], a[6], 0);
      return;
    }
    case 36: {  // hflex1
      if (n < 9) return;
      curve_by(s, a[0], a[1], a[2], a[3], a[4], 0);
      // The final dy brings the curve back to the starting y, cancelling the three dy values taken
      // so far.
      curve_by(s, a[5], 0, a[6], a[7], a[8], -(a[1] + a[3] + a[7]));
      return;
    }
    case 37: {  // flex1
      if (n < 11) return;
      float dx = 0, dy = 0;
      for (int k = 0; k < 10; k += 2) {
        dx += a[k];
        dy += a[k + 1];
      }
      // The last value is d6; it serves as dx6 when the summed dx dominates and as dy6 otherwise,
      // the other end coordinate returning to the start. E.g. sums dx=50, dy=3 give dx6=a[10],
      // dy6=-3.
      float dx6 = a[10], dy6 = a[10];
      if (std::fabs(dx) > std::fabs(dy)) {
        dy6 = -dy;
      } else {
        dx6 = -dx;
      }
      curve_by(s, a[0], a[1], a[2], a[3], a[4], a[5]);
      curve_by(s, a[6], a[7], a[8], a[9], dx6, dy6);
      return;
    }
    default: return;
  }
}

void path_op(Charstring_State& s, uint8_t op) {
  const float* a = s.stack;
  const int64_t n = s.stack_count;
  switch (op) {
    case 5:  // rlineto
      for (int64_t i = 0; i + 2 <= n; i += 2) line_by(s, a[i], a[i + 1]);
      break;
    case 6: alternating_lines(s, true); break;
    case 7: alternating_lines(s, false); break;
    case 8:  // rrcurveto
      for (int64_t i = 0; i + 6 <= n; i += 6) curve_by(s, a[i], a[i + 1], a[i + 2], a[i + 3], a[i + 4], a[i + 5]);
      break;
    case 24:  // rcurveline
      if (n == 2) {
        line_by(s, a[0], a[1]);
      } else if (n >= 8) {
        int64_t i = 0;
        // Curves are taken while at least eight values remain, so a trailing pair is left for the
        // final line; counts 3 to 7 draw nothing.
        for (; n - i - 6 >= 2; i += 6) curve_by(s, a[i], a[i + 1], a[i + 2], a[i + 3], a[i + 4], a[i + 5]);
        if (n - i == 2) line_by(s, a[i], a[i + 1]);
      }
      break;
    case 25:  // rlinecurve
      if (n == 6) {
        curve_by(s, a[0], a[1], a[2], a[3], a[4], a[5]);
      } else if (n >= 8) {
        int64_t i = 0;
        // Lines are taken while at least eight values remain, leaving six for the closing curve.
        for (; n - i >= 8; i += 2) line_by(s, a[i], a[i + 1]);
        if (n - i == 6) curve_by(s, a[i], a[i + 1], a[i + 2], a[i + 3], a[i + 4], a[i + 5]);
      }
      break;
    case 26: axis_curves(s, false); break;
    case 27: axis_curves(s, true); break;
    case 30: alternating_curves(s, false); break;
    case 31: alternating_curves(s, true); break;
    default: break;
  }
}

bool call_subr(Charstring_Context& c, Charstring_State& s, bool global, int depth) {
  if (s.stack_count < 1) return false;
  // The subroutine number is popped before the call, so the callee sees the rest of the caller's
  // stack; the magnitude limit keeps the int64 conversion defined.
  const float v = s.stack[--s.stack_count];
  if (!std::isfinite(v) || std::fabs(v) > 1e9f) return false;
  const Cff_Index* index = global ? c.global_subrs : (c.local_subrs ? &c.local_subrs->subrs : nullptr);
  if (index == nullptr) return false;
  const int64_t i = int64_t(std::trunc(v)) + (global ? c.global_bias : c.local_bias);
  Bytes sub;
  if (i < 0 || i >= index->count || cff_index_get(*index, i, sub) != Parse_Error::None) return false;
  return run_cs(c, s, sub, depth + 1);
}

bool blend(Charstring_Context& c, Charstring_State& s) {
  if (!c.is_cff2 || s.stack_count < 1) return false;
  const float nv = s.stack[--s.stack_count];
  // The count is checked before conversion: NaN, negative or larger than the stack is rejected.
  if (!(nv > -1.0f) || nv > float(kCharstringStack)) return false;
  const int64_t n = int64_t(std::trunc(nv));
  const int64_t k = c.region_count;
  const int64_t r = s.stack_count;
  // The stack holds n default values followed by n*k deltas, k per value; with n=2, k=3 the last 8
  // values are consumed and 2 remain.
  if (k < 0 || r < n * (k + 1)) return false;
  const int64_t base = r - n * (k + 1);
  // Without scalars or variations the deltas are just dropped, leaving the default values.
  if (c.has_variations && c.scalars != nullptr && int64_t(c.scalars->size()) >= k && n > 0) {
    for (int64_t i = 0; i < n; ++i) {
      float sum = 0;
      for (int64_t j = 0; j < k; ++j) sum += s.stack[r - n * k + i * k + j] * (*c.scalars)[size_t(j)];
      s.stack[base + i] += sum;
    }
  }
  s.stack_count = base + n;
  return true;
}

bool vsindex(Charstring_Context& c, Charstring_State& s) {
  if (!c.is_cff2 || s.stack_count < 1) return false;
  const float v = s.stack[--s.stack_count];
  if (!std::isfinite(v) || std::fabs(v) > 1e9f) return false;
  c.vsindex = int64_t(std::trunc(v));
  // An out-of-range index keeps the previous region count but still sets vsindex for the scalar
  // computation.
  if (c.vsindex >= 0 && size_t(c.vsindex) < c.region_counts.size()) c.region_count = c.region_counts[size_t(c.vsindex)];
  if (c.has_variations && c.cff2 != nullptr && c.scalars != nullptr) {
    cff2_compute_scalars(*c.cff2, c.vsindex, c.coords, *c.scalars);
  }
  return true;
}

}  // namespace

void emit_point(Charstring_State& s, float x, float y) {
  Glyph_Outline& o = *s.outline;
  // Once the budget is hit no more points are added and the flag makes run_cs stop with failure.
  if (o.points.size() >= size_t(kGlyphPointBudget)) {
    s.too_many_points = true;
    return;
  }
  // Clamps before converting so float-to-int conversion never overflows; NaN becomes 0. 2147483520
  // is the largest float below 2^31.
  const auto to_int = [](float v) {
    if (!(v > -2147483520.0f)) return int32_t(v != v ? 0 : INT32_MIN);
    if (v > 2147483520.0f) return INT32_MAX;
    return int32_t(v);
  };
  o.points.push_back(Outline_Point{to_int(x), to_int(y), true});
  const int16_t bx = clamp_bound(x == x ? x : 0), by = clamp_bound(y == y ? y : 0);
  if (!s.has_bounds) {
    s.bx_min = s.bx_max = bx;
    s.by_min = s.by_max = by;
    s.has_bounds = true;
    return;
  }
  if (bx < s.bx_min) s.bx_min = bx;
  if (bx > s.bx_max) s.bx_max = bx;
  if (by < s.by_min) s.by_min = by;
  if (by > s.by_max) s.by_max = by;
}

void close_contour(Charstring_State& s) {
  Glyph_Outline& o = *s.outline;
  // A contour end is recorded only when points were emitted since its moveto, so empty contours
  // leave no entry.
  if (s.contour_open && int64_t(o.points.size()) > s.contour_start) {
    o.contour_ends.push_back(uint16_t(o.points.size() - 1));
  }
  s.contour_open = false;
}

void flatten_cubic(Charstring_State& s, int depth, float x0, float y0, float x1, float y1, float x2, float y2,
                   float x3, float y3) {
  if (s.too_many_points) return;
  // Flatness is compared against the squared distances of both control points from the chord
  // midpoint; e.g. a chord from (0,0) to (100,0) with controls at (50,0) gives 0 and ends the
  // split at once.
  const float mx = (x0 + x3) / 2, my = (y0 + y3) / 2;
  const float d1 = (x1 - mx) * (x1 - mx) + (y1 - my) * (y1 - my);
  const float d2 = (x2 - mx) * (x2 - mx) + (y2 - my) * (y2 - my);
  // The depth cap bounds recursion at 2^17 leaf segments, and NaN distances stop instead of
  // recursing forever.
  if (depth > 16 || (d1 <= s.flatness && d2 <= s.flatness) || !(d1 == d1 && d2 == d2)) {
    emit_point(s, x3, y3);
    return;
  }
  // Flattening for a pixel size also stops when both control points lie
  // within the flatness of the chord itself, between its ends: a nearly
  // straight curve is one line however long it is.
  if (s.flatness > kCubicFlatness) {
    const float cx = x3 - x0, cy = y3 - y0, length = cx * cx + cy * cy;
    const auto near_chord = [&](float px, float py) {
      const float cross = cx * (py - y0) - cy * (px - x0);
      const float along = cx * (px - x0) + cy * (py - y0);
      // cross^2/length is the squared distance from the chord line, and along within [0, length]
      // keeps the point's projection between the ends.
      return along >= 0 && along <= length && cross * cross <= s.flatness * length;
    };
    if (length > s.flatness && near_chord(x1, y1) && near_chord(x2, y2)) {
      emit_point(s, x3, y3);
      return;
    }
  }
  // De Casteljau split at t = 0.5: (px, py) lies on the curve and the two halves are flattened in
  // order, so points come out along the curve.
  const float ax = (x0 + x1) / 2, ay = (y0 + y1) / 2;
  const float bx = (x1 + x2) / 2, by = (y1 + y2) / 2;
  const float cx = (x2 + x3) / 2, cy = (y2 + y3) / 2;
  const float dx = (ax + bx) / 2, dy = (ay + by) / 2;
  const float ex = (bx + cx) / 2, ey = (by + cy) / 2;
  const float px = (dx + ex) / 2, py = (dy + ey) / 2;
  flatten_cubic(s, depth + 1, x0, y0, ax, ay, dx, dy, px, py);
  flatten_cubic(s, depth + 1, px, py, ex, ey, cx, cy, x3, y3);
}

bool run_cs(Charstring_Context& c, Charstring_State& s, Bytes bytes, int depth) {
  if (depth > kCharstringMaxDepth) return false;
  Reader r{bytes};
  const auto push = [&s](float v) {
    if (s.stack_count >= kCharstringStack) {
      s.overflow = true;
    } else {
      s.stack[s.stack_count++] = v;
    }
  };
  while (true) {
    // Overflow and point-budget flags are checked after every token, so a failure deep in a
    // subroutine stops each caller too.
    if (s.overflow || s.too_many_points) return false;
    if (r.remaining() == 0) return true;
    uint8_t b0 = 0;
    read_u8(r, b0);
    if (is_cff_int_operand(b0)) {
      int32_t v = 0;
      if (read_cff_int_operand(r, b0, v) != Parse_Error::None) return false;
      push(float(v));
      continue;
    }
    if (b0 == 255) {
      uint32_t v = 0;
      if (read_u32(r, v) != Parse_Error::None) return false;
      // Operator 255 carries a 16.16 fixed-point number.
      push(float(int32_t(v)) / 65536.0f);
      continue;
    }
    // An operator: charged against the glyph's budget.
    if (--s.operators_left < 0) return false;
    switch (b0) {
      case 1:
      case 3:
      case 18:
      case 23:
        // Stem hints come in pairs; counting them here, and for hintmask, includes any implicit
        // vstem left on the stack before the mask.
        s.hint_count += s.stack_count / 2;
        s.width_seen = true;
        s.stack_count = 0;
        break;
      case 19:
      case 20:
        s.hint_count += s.stack_count / 2;
        s.width_seen = true;
        s.stack_count = 0;
        // The mask has one bit per hint, rounded up to whole bytes; e.g. 9 hints skip 2 bytes.
        if (r.skip(size_t((s.hint_count + 7) / 8)) != Parse_Error::None) return false;
        break;
      case 21:
      case 22:
      case 4: {
        if (!move_to(s, b0 == 21 ? 2 : 1)) return false;
        if (b0 == 22) s.x += s.stack[s.stack_count - 1];
        if (b0 == 4) s.y += s.stack[s.stack_count - 1];
        s.contour_start = int64_t(s.outline->points.size());
        s.contour_open = true;
        emit_point(s, s.x, s.y);
        s.stack_count = 0;
        break;
      }
      case 5:
      case 6:
      case 7:
      case 8:
      case 24:
      case 25:
      case 26:
      case 27:
      case 30:
      case 31:
        path_op(s, b0);
        s.stack_count = 0;
        break;
      case 12: {
        uint8_t b1 = 0;
        if (read_u8(r, b1) != Parse_Error::None) return false;
        flex_ops(s, b1);
        s.stack_count = 0;
        break;
      }
      case 10:
      case 29:
        // The stack is left as the subroutine leaves it, so values may pass across the call in
        // either direction.
        if (!call_subr(c, s, b0 == 29, depth)) return false;
        break;
      // return ends only this subroutine level; the caller keeps reading its own bytes.
      case 11: return true;
      case 14:
        close_contour(s);
        s.stack_count = 0;
        return true;
      case 15:
        if (!vsindex(c, s)) return false;
        break;
      case 16:
        if (!blend(c, s)) return false;
        break;
      default: break;  // 0, 2, 9, 13, 17: ignored, the stack kept
    }
  }
}

namespace {

Parse_Error run_glyph(Charstring_Context& c, Bytes charstring, Glyph_Outline& outline, float flatness) {
  Charstring_State s;
  s.outline = &outline;
  // NaN or too small a flatness falls back to the default tolerance.
  s.flatness = flatness == flatness && flatness > kCubicFlatness ? flatness : kCubicFlatness;
  bool ok = false;
  try {
    ok = run_cs(c, s, charstring, 0);
  } catch (const std::bad_alloc&) {
    return Parse_Error::Out_Of_Memory;
  }
  if (!ok) return Parse_Error::Malformed;
  // The glyph may end without endchar, so the last contour is closed here as well.
  close_contour(s);
  // With no points the outline's bounds fields are left as they were.
  if (s.has_bounds) {
    outline.xMin = s.bx_min;
    outline.yMin = s.by_min;
    outline.xMax = s.bx_max;
    outline.yMax = s.by_max;
  }
  return Parse_Error::None;
}

const Cff_Fd* choose_fd(const std::pmr::vector<Cff_Fd>& fds, Bytes table, uint32_t fdselect, uint16_t glyph) {
  if (fds.empty()) return nullptr;
  uint32_t d = 0;
  // FDSelect is consulted only when there is a choice; an out-of-range result falls back to the
  // first font dict.
  if (fds.size() > 1 && fdselect != 0) d = fdselect_lookup(table, fdselect, glyph);
  if (d >= fds.size()) d = 0;
  return &fds[d];
}

}  // namespace

float cubic_flatness_for_size(uint16_t unitsPerEm, float size) {
  if (!(size > 0) || unitsPerEm == 0) return kCubicFlatness;
  // A tolerance of 0.3 pixel converted to font units, then squared because flatten_cubic compares
  // squared distances; e.g. 1000 units per em at size 10 gives 30 units and flatness 900.
  const float tolerance = 0.3f * float(unitsPerEm) / size;
  return std::max(kCubicFlatness, tolerance * tolerance);
}

Parse_Error cff_glyph_outline(const Cff& cff, uint16_t glyph, Glyph_Outline& outline, float flatness) {
  if (glyph >= cff.num_glyphs) return Parse_Error::Invalid_Glyph;
  Bytes charstring;
  ZARN_TRY(cff_index_get(cff.charstrings, glyph, charstring));
  // An empty charstring yields an empty outline with no error.
  if (charstring.empty()) return Parse_Error::None;
  const Cff_Fd* local = &cff.private_fd;
  // Non-CID fonts always use the Top DICT's Private subroutines, so local is never null here.
  if (cff.is_cid && !cff.fd_array.empty()) local = choose_fd(cff.fd_array, cff.data, cff.fdselect_offset, glyph);
  Charstring_Context c;
  c.global_subrs = &cff.global_subrs;
  c.global_bias = cff.global_bias;
  c.local_subrs = local;
  c.local_bias = local->bias;
  return run_glyph(c, charstring, outline, flatness);
}

Parse_Error cff2_glyph_outline(const Cff2& cff2, uint16_t glyph, std::span<const float> coords,
                               Glyph_Outline& outline, std::pmr::memory_resource* frame, float flatness) {
  if (glyph >= cff2.num_glyphs) return Parse_Error::Invalid_Glyph;
  Bytes charstring;
  ZARN_TRY(cff_index_get(cff2.charstrings, glyph, charstring));
  if (charstring.empty()) return Parse_Error::None;
  // local is null only when the font has no font dicts; call_subr then rejects local calls.
  const Cff_Fd* local = cff2.fdselect_offset == 0 && !cff2.fd_array.empty()
                            ? &cff2.fd_array[0]
                            : choose_fd(cff2.fd_array, cff2.data, cff2.fdselect_offset, glyph);
  bool has_variations = false;
  // All-zero coordinates are the default instance, so scalar computation is skipped and blend
  // keeps the defaults.
  for (float v : coords) has_variations = has_variations || v != 0;
  if (frame == nullptr) frame = std::pmr::get_default_resource();
  std::pmr::vector<float> scalars(frame);
  try {
    scalars.reserve(16);
    // Scalars start at item variation data 0; a vsindex operator in the charstring recomputes them
    // for its own index.
    if (has_variations) cff2_compute_scalars(cff2, 0, coords, scalars);
  } catch (const std::bad_alloc&) {
    return Parse_Error::Out_Of_Memory;
  }
  Charstring_Context c;
  c.global_subrs = &cff2.global_subrs;
  c.global_bias = cff2.global_bias;
  c.local_subrs = local;
  c.local_bias = local ? local->bias : 0;
  c.is_cff2 = true;
  c.cff2 = &cff2;
  c.region_counts = cff2.region_counts;
  c.region_count = cff2.default_region_count;
  c.has_variations = has_variations;
  c.coords = coords;
  c.scalars = &scalars;
  return run_glyph(c, charstring, outline, flatness);
}

}  // namespace zarn
