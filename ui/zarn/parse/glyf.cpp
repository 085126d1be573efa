/*
 * Turns loca and glyf data into glyph outlines. parse_loca expands the offset table into byte
 * offsets. glyf_outline_impl reads a glyph's header through glyf_glyph_header and then either
 * appends a simple glyph's points and contour ends, or, for a composite, recursively appends each
 * referenced glyph and transforms only the points that glyph added. Points from every level gather
 * in one outline, and one budget counter passed down the recursion limits points plus components
 * while the depth argument limits nesting.
 */
#include "ui/zarn/parse/glyf.h"

#include <new>

namespace zarn {

Parse_Error parse_loca(Bytes table, int indexToLocFormat, uint16_t numGlyphs, std::pmr::memory_resource* allocator,
                       std::pmr::vector<uint32_t>& out) {
  // A null allocator falls back to the process default resource.
  if (allocator == nullptr) allocator = std::pmr::get_default_resource();
  const size_t count = size_t(numGlyphs) + 1;
  // Only format 1 means 32-bit offsets; any other value is read as the short format.
  const size_t entry = indexToLocFormat == 1 ? 4 : 2;
  out = std::pmr::vector<uint32_t>(allocator);
  // Dividing instead of multiplying cannot overflow: with short entries and numGlyphs 3, count is
  // 4 and the table needs at least 8 bytes.
  if (table.size() / entry < count) return Parse_Error::Malformed;
  try {
    out.resize(count);
  } catch (const std::bad_alloc&) {
    return Parse_Error::Out_Of_Memory;
  }
  Reader r{table};
  for (size_t i = 0; i < count; ++i) {
    if (entry == 4) {
      ZARN_TRY(read_u32(r, out[i]));
    } else {
      uint16_t v = 0;
      ZARN_TRY(read_u16(r, v));
      // Short entries hold half the byte offset: a stored 0x1234 becomes offset 0x2468.
      out[i] = uint32_t(v) * 2;
    }
  }
  return Parse_Error::None;
}

Parse_Error glyf_glyph_header(Bytes glyf, const std::pmr::vector<uint32_t>& loca, uint16_t glyph,
                              Glyph_Outline& outline, int depth, Reader& r, int16_t& contours) {
  contours = 0;
  // A composite that refers to itself, directly or through others, runs into this depth limit and
  // fails as malformed.
  if (depth >= 17) return Parse_Error::Malformed;
  // The glyph needs both its own entry and the next one, which marks where its data ends.
  if (size_t(glyph) + 1 >= loca.size()) return Parse_Error::Invalid_Glyph;
  const uint32_t start = loca[glyph], end = loca[size_t(glyph) + 1];
  if (end < start) return Parse_Error::Invalid_Glyph;
  // Equal offsets mean a glyph without data: success with contours 0 and the outline bounds left
  // untouched.
  if (end == start) return Parse_Error::None;
  if (end > glyf.size()) return Parse_Error::Malformed;
  const Bytes bytes = glyf.subspan(start, end - start);
  // The header is 10 bytes; the reads below return their own error when it is cut short.
  if (bytes.size() < 4) return Parse_Error::Malformed;
  r = Reader{bytes};
  int16_t n = 0, x_min = 0, y_min = 0, x_max = 0, y_max = 0;
  ZARN_TRY(read_i16(r, n));
  ZARN_TRY(read_i16(r, x_min));
  ZARN_TRY(read_i16(r, y_min));
  ZARN_TRY(read_i16(r, x_max));
  ZARN_TRY(read_i16(r, y_max));
  // Only the top-level glyph sets the bounds; the bounds of components are read and discarded.
  if (depth == 0) {
    outline.xMin = x_min;
    outline.yMin = y_min;
    outline.xMax = x_max;
    outline.yMax = y_max;
  }
  contours = n;
  return Parse_Error::None;
}

Parse_Error glyf_outline_impl(Bytes glyf, const std::pmr::vector<uint32_t>& loca, uint16_t glyph,
                              Glyph_Outline& outline, int depth, int* budget) {
  int fresh_budget = kGlyphPointBudget;
  if (budget == nullptr) budget = &fresh_budget;
  Reader r;
  int16_t contours = 0;
  ZARN_TRY(glyf_glyph_header(glyf, loca, glyph, outline, depth, r, contours));
  try {
    // A contour count of 0, or a negative count other than -1, succeeds with nothing added.
    if (contours > 0) return parse_simple_glyph(r, contours, outline, budget);
    if (contours == -1) return parse_composite_glyph(glyf, loca, r, outline, depth, budget);
  } catch (const std::bad_alloc&) {
    return Parse_Error::Out_Of_Memory;
  }
  return Parse_Error::None;
}

Parse_Error parse_simple_glyph(Reader& r, int16_t numberOfContours, Glyph_Outline& outline, int* budget) {
  // Points already in the outline come from earlier components, so each contour end is shifted by
  // their number.
  const size_t base = outline.points.size();
  uint16_t last = 0;
  for (int i = 0; i < numberOfContours; ++i) {
    uint16_t end = 0;
    ZARN_TRY(read_u16(r, end));
    last = static_cast<uint16_t>(base + end);
    outline.contour_ends.push_back(last);
  }
  // The point count comes from the last contour end only: ends 3 and 7 with base 0 give 8 points.
  const long count = long(last) - long(base) + 1;
  if (count < 1 || count > 65535) return Parse_Error::Malformed;
  if (count > *budget) return Parse_Error::Malformed;
  *budget -= int(count);
  uint16_t instruction_length = 0;
  ZARN_TRY(read_u16(r, instruction_length));
  // Hinting instructions are skipped, not kept.
  ZARN_TRY(r.skip(instruction_length));

  std::pmr::vector<uint8_t> flags(outline.points.get_allocator().resource());
  flags.reserve(size_t(count));
  while (long(flags.size()) < count) {
    uint8_t flag = 0;
    ZARN_TRY(read_u8(r, flag));
    flags.push_back(flag);
    // Flag bit 0x08 repeats the flag: a flag followed by a repeat byte 3 covers 4 points, and a
    // repeat that would pass count is malformed.
    if (flag & 0x08) {
      uint8_t repeat = 0;
      ZARN_TRY(read_u8(r, repeat));
      if (long(flags.size()) + repeat > count) return Parse_Error::Malformed;
      flags.insert(flags.end(), repeat, flag);
    }
  }
  outline.points.resize(base + size_t(count));
  for (long i = 0; i < count; ++i) outline.points[base + size_t(i)].on_curve = flags[size_t(i)] & 0x01;

  // Coordinates are deltas from the previous point, summed in 32 bits. With the short bit set, one
  // byte is read and the same bit gives its sign (set means positive); without it, the same bit
  // set means a delta of 0 and no bytes, otherwise a signed 16-bit delta follows. Example: x
  // deltas 10, then a short byte 5 with the same bit clear, give x values 10 and 5.
  const auto read_coordinates = [&](uint8_t short_bit, uint8_t same_bit, bool is_x) -> Parse_Error {
    int32_t value = 0;
    for (long i = 0; i < count; ++i) {
      const uint8_t flag = flags[size_t(i)];
      if (flag & short_bit) {
        uint8_t d = 0;
        ZARN_TRY(read_u8(r, d));
        value += (flag & same_bit) ? int32_t(d) : -int32_t(d);
      } else if (!(flag & same_bit)) {
        int16_t d = 0;
        ZARN_TRY(read_i16(r, d));
        value += d;
      }
      Outline_Point& p = outline.points[base + size_t(i)];
      (is_x ? p.x : p.y) = value;
    }
    return Parse_Error::None;
  };
  // All x values are stored before all y values, so the x pass must run first; x uses bits 0x02
  // and 0x10, y uses 0x04 and 0x20.
  ZARN_TRY(read_coordinates(0x02, 0x10, true));
  ZARN_TRY(read_coordinates(0x04, 0x20, false));
  return Parse_Error::None;
}

Parse_Error read_component(Reader& r, Component& c, bool& more) {
  c = Component{};
  more = false;
  ZARN_TRY(read_u16(r, c.flags));
  ZARN_TRY(read_u16(r, c.glyphIndex));
  // Only components whose arguments are x and y offsets are handled; point-matching components
  // return Unsupported.
  if (!(c.flags & 0x0002)) return Parse_Error::Unsupported;
  // Bit 0x0001 selects 16-bit offsets; otherwise they are signed bytes.
  if (c.flags & 0x0001) {
    int16_t dx = 0, dy = 0;
    ZARN_TRY(read_i16(r, dx));
    ZARN_TRY(read_i16(r, dy));
    c.dx = dx;
    c.dy = dy;
  } else {
    int8_t dx = 0, dy = 0;
    ZARN_TRY(read_i8(r, dx));
    ZARN_TRY(read_i8(r, dy));
    c.dx = dx;
    c.dy = dy;
  }
  const auto f2dot14 = [&](float& out) -> Parse_Error {
    int16_t v = 0;
    ZARN_TRY(read_i16(r, v));
    // F2Dot14 holds 1.0 as 16384, so a stored 0x2000 gives 0.5.
    out = float(v) / 16384.0f;
    return Parse_Error::None;
  };
  // Bit 0x0008 gives one scale for both axes, 0x0040 separate x and y scales, 0x0080 a full 2 by 2
  // matrix; with none set the identity defaults of Component stay.
  if (c.flags & 0x0008) {
    ZARN_TRY(f2dot14(c.xscale));
    c.yscale = c.xscale;
  } else if (c.flags & 0x0040) {
    ZARN_TRY(f2dot14(c.xscale));
    ZARN_TRY(f2dot14(c.yscale));
  } else if (c.flags & 0x0080) {
    ZARN_TRY(f2dot14(c.xscale));
    ZARN_TRY(f2dot14(c.scale01));
    ZARN_TRY(f2dot14(c.scale10));
    ZARN_TRY(f2dot14(c.yscale));
  }
  // Bit 0x0020 says another component record follows.
  more = (c.flags & 0x0020) != 0;
  return Parse_Error::None;
}

void transform_points(Glyph_Outline& outline, size_t first, const Component& c) {
  // Every point from first to the end belongs to the component just read, including points added
  // by its own nested components.
  for (size_t i = first; i < outline.points.size(); ++i) {
    Outline_Point& p = outline.points[i];
    const float x = float(p.x), y = float(p.y);
    const float nx = c.scale10 * y + c.xscale * x;
    const float ny = c.yscale * y + c.scale01 * x;
    // Truncation saturates: a hostile transform cannot overflow the cast.
    const auto trunc = [](float v) -> int32_t {
      // Only a NaN fails v == v, and it becomes 0. The limits keep 65536 of headroom, so adding an
      // offset that fits in 16 bits cannot overflow.
      if (!(v == v)) return 0;
      if (v >= 2147483520.0f) return INT32_MAX - 65536;
      if (v <= -2147483520.0f) return INT32_MIN + 65536;
      return int32_t(v);
    };
    p.x = trunc(nx) + c.dx;
    p.y = trunc(ny) + c.dy;
  }
}

Parse_Error parse_composite_glyph(Bytes glyf, const std::pmr::vector<uint32_t>& loca, Reader& r,
                                  Glyph_Outline& outline, int depth, int* budget) {
  bool more = true;
  while (more) {
    Component c;
    ZARN_TRY(read_component(r, c, more));
    // Each component costs one unit even when it adds no points, so a composite of many empty
    // components still ends.
    if (*budget <= 0) return Parse_Error::Malformed;
    *budget -= 1;
    // Records where this component's points start, so only they get its transform.
    const size_t first = outline.points.size();
    ZARN_TRY(glyf_outline_impl(glyf, loca, c.glyphIndex, outline, depth + 1, budget));
    transform_points(outline, first, c);
  }
  return Parse_Error::None;
}

void outline_destroy(Glyph_Outline& outline) {
  // Assigning fresh vectors on the same resource releases the storage that clear() would keep.
  outline.points = std::pmr::vector<Outline_Point>(outline.points.get_allocator().resource());
  outline.contour_ends = std::pmr::vector<uint16_t>(outline.contour_ends.get_allocator().resource());
  outline.xMin = outline.yMin = outline.xMax = outline.yMax = 0;
}

}  // namespace zarn
