/*
 * Reads COLR and CPAL headers in place and turns a colour glyph into a flat list of layers or a
 * list of brush layers. colr_layers prefers the glyph's version 1 paint graph and falls back to
 * version 0 layer records, while colr_brush_layers uses only the paint graph. Both graph paths run
 * a Walk, which recurses from the root paint and carries the outline glyph g down from a
 * PaintGlyph to the fill beneath it. It emits one entry for each fill reached with an outline.
 * Recursion is cut off at kMaxPaintDepth, and a shared paint budget fails the glyph as malformed
 * once it runs out.
 */
#include "ui/zarn/parse/colr.h"

#include <new>
#include <numbers>

#include "ui/zarn/parse/ot_common.h"

namespace zarn {

namespace {

// True when length bytes start at offset, written so that offset + length cannot overflow.
bool fits(Bytes t, size_t offset, size_t length) { return offset <= t.size() && t.size() - offset >= length; }

// These helpers return 0 when the read falls outside t, so callers that must tell a zero from a
// missing value check with fits first.
uint8_t u8_at(Bytes t, size_t offset) {
  Reader r{t, offset};
  uint8_t v = 0;
  read_u8(r, v);
  return v;
}
uint16_t u16_or0(Bytes t, size_t offset) {
  uint16_t v = 0;
  u16_at(t, offset, v);
  return v;
}
int16_t i16_or0(Bytes t, size_t offset) { return int16_t(u16_or0(t, offset)); }
uint32_t u32_or0(Bytes t, size_t offset) {
  uint32_t v = 0;
  u32_at(t, offset, v);
  return v;
}
// Reads a 24-bit big-endian offset, the width that Paint tables use for their child links.
uint32_t u24_at(Bytes t, size_t offset) {
  Reader r{t, offset};
  uint32_t v = 0;
  read_be<uint32_t, 3>(r, v);
  return v;
}
// F2Dot14 is a signed 16-bit value over 16384, so 0x4000 reads as 1.0 and 0xC000 as -1.0.
float f2dot14_at(Bytes t, size_t offset) { return float(i16_or0(t, offset)) / 16384.0f; }

// Binary search of sorted records (glyph id first) of record_size bytes.
bool find_record(Bytes t, size_t first, uint32_t count, size_t record_size, uint16_t glyph, size_t& record) {
  // Records must be sorted by glyph id, and callers check that all count records fit before
  // searching.
  uint32_t lo = 0, hi = count;
  while (lo < hi) {
    const uint32_t mid = lo + (hi - lo) / 2;
    const size_t at = first + size_t(mid) * record_size;
    const uint16_t id = u16_or0(t, at);
    if (id == glyph) {
      record = at;
      return true;
    }
    if (id < glyph) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return false;
}

// One walk over a glyph's paint graph, for flat layers or for brushes.
struct Walk {
  const Colr& colr;
  std::pmr::memory_resource* allocator;
  // Exactly one of layers and brushes is set, and it selects flat-layer or brush output throughout
  // the walk.
  std::pmr::vector<Colr_Layer>* layers = nullptr;
  std::pmr::vector<Colr_Brush_Layer>* brushes = nullptr;
  // Composite mode given to the next emitted brush. It is reset to 3 after each brush and set by
  // PaintComposite for its source branch.
  uint8_t pending_mode = 3;
  // Paints left to visit, shared by the whole recursion.
  int budget = kGlyphPaintBudget;
  bool over_budget = false;

  void walk(size_t p, uint16_t g, int depth);
  void emit_layer(uint16_t g, uint16_t palette_index);
  void emit_brush(uint16_t g, Colr_Brush&& brush);
  Color_Line read_color_line(size_t offset, bool variable);
  void walk_gradient(size_t p, uint8_t format, uint16_t g);
};

void Walk::emit_layer(uint16_t g, uint16_t palette_index) {
  // 0xFFFF means no PaintGlyph lies above this fill yet, so there is no outline to paint and
  // nothing is emitted.
  if (g == 0xFFFF) return;
  layers->push_back({g, palette_index});
}

void Walk::emit_brush(uint16_t g, Colr_Brush&& brush) {
  if (g == 0xFFFF) return;
  // Only the first brush under a composite source takes its mode, and later ones revert to 3.
  brushes->push_back({g, std::move(brush), pending_mode});
  pending_mode = 3;
}

Color_Line Walk::read_color_line(size_t offset, bool variable) {
  Color_Line line(allocator);
  const Bytes t = colr.data;
  // A ColorLine is a u8 extend byte and a u16 stop count, followed by 6-byte stops, or 10-byte
  // stops in the variable form whose trailing bytes are skipped. A short or empty line returns no
  // stops, and callers then emit no brush.
  if (!fits(t, offset, 3)) return line;
  const uint16_t count = u16_or0(t, offset + 1);
  const size_t stride = variable ? 10 : 6;
  if (count == 0 || !fits(t, offset + 3, stride * count)) return line;
  line.resize(count);
  for (uint16_t i = 0; i < count; ++i) {
    const size_t at = offset + 3 + stride * i;
    line[i] = {f2dot14_at(t, at), u16_or0(t, at + 2), f2dot14_at(t, at + 4)};
  }
  return line;
}

void Walk::walk_gradient(size_t p, uint8_t format, uint16_t g) {
  const Bytes t = colr.data;
  const bool variable = (format & 1) == 1;
  if (layers != nullptr) {
    if (!fits(t, p, 4)) return;
    // Flat layers keep only the gradient's first stop colour. Its palette index sits 5 bytes into
    // the line, after the extend byte, the count and the stop offset.
    const size_t line = p + u24_at(t, p + 1);
    if (fits(t, line, 9) && u16_or0(t, line + 1) != 0) emit_layer(g, u16_or0(t, line + 5));
    return;
  }
  // Byte counts checked before the field reads below, one for each kind.
  static constexpr size_t kNeed[3] = {14, 16, 12};
  // Formats 4/5 give kind 0 (linear), 6/7 give kind 1 (radial) and 8/9 give kind 2 (sweep).
  const int kind = (format - 4) / 2;
  if (!fits(t, p, kNeed[kind])) return;
  Colr_Brush brush;
  brush.stops = read_color_line(p + u24_at(t, p + 1), variable);
  if (brush.stops.empty()) return;
  brush.palette_index = brush.stops.front().palette_index;
  brush.alpha = 1;
  brush.x0 = i16_or0(t, p + 4);
  brush.y0 = i16_or0(t, p + 6);
  if (kind == 0) {
    brush.kind = Colr_Brush_Kind::Linear;
    brush.x1 = i16_or0(t, p + 8);
    brush.y1 = i16_or0(t, p + 10);
  } else if (kind == 1) {
    brush.kind = Colr_Brush_Kind::Radial;
    brush.r0 = u16_or0(t, p + 8);
    brush.x1 = i16_or0(t, p + 10);
    brush.y1 = i16_or0(t, p + 12);
    brush.r1 = u16_or0(t, p + 14);
  } else {
    brush.kind = Colr_Brush_Kind::Sweep;
    // Sweep angles are stored as F2Dot14 half-turns, so 1.0 becomes pi radians.
    brush.start_angle = f2dot14_at(t, p + 8) * std::numbers::pi_v<float>;
    brush.end_angle = f2dot14_at(t, p + 10) * std::numbers::pi_v<float>;
  }
  emit_brush(g, std::move(brush));
}

void Walk::walk(size_t p, uint16_t g, int depth) {
  const Bytes t = colr.data;
  // Out-of-range offsets and overly deep links end the branch quietly; only running out of budget
  // turns into an error.
  if (over_budget || depth > kMaxPaintDepth || p >= t.size()) return;
  // Each visited paint costs one, so a layer list reused many times stops at kGlyphPaintBudget.
  if (--budget < 0) {
    over_budget = true;
    return;
  }
  const uint8_t format = u8_at(t, p);
  switch (format) {
    case 1: {  // PaintColrLayers
      // PaintColrLayers holds a u8 count and a u32 first index into the LayerList. The LayerList's
      // entries are u32 offsets relative to the list, stored after its u32 count.
      if (!fits(t, p, 6) || colr.layerListOffset == 0) return;
      const uint8_t count = u8_at(t, p + 1);
      const uint32_t first = u32_or0(t, p + 2);
      const size_t list = colr.layerListOffset;
      for (uint32_t i = 0; i < count && !over_budget; ++i) {
        uint32_t offset = 0;
        // Stops at the first entry past the end of the table.
        if (!u32_at(t, list + 4 + 4 * (size_t(first) + i), offset)) break;
        walk(list + offset, g, depth + 1);
      }
      return;
    }
    case 2:
    case 3:  // PaintSolid, PaintVarSolid
      if (layers != nullptr) {
        if (fits(t, p, 3)) emit_layer(g, u16_or0(t, p + 1));
      } else if (fits(t, p, 5)) {
        Colr_Brush brush;
        brush.stops = Color_Line(allocator);
        brush.palette_index = u16_or0(t, p + 1);
        brush.alpha = f2dot14_at(t, p + 3);
        emit_brush(g, std::move(brush));
      }
      return;
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
      walk_gradient(p, format, g);
      return;
    case 10:  // PaintGlyph
      if (!fits(t, p, 6)) return;
      // PaintGlyph sets g to its glyph id for everything under its child paint, so the fill below
      // emits a layer for that outline.
      walk(p + u24_at(t, p + 1), u16_or0(t, p + 4), depth + 1);
      return;
    case 11: {  // PaintColrGlyph
      uint32_t paint = 0;
      // PaintColrGlyph restarts at another base glyph's root paint and keeps the current g. The
      // depth limit bounds cycles through it.
      if (fits(t, p, 3) && find_base_glyph_paint(colr, u16_or0(t, p + 1), paint)) walk(paint, g, depth + 1);
      return;
    }
    case 32: {  // PaintComposite
      if (!fits(t, p, 8)) return;
      // The backdrop (offset at p+5) is walked before the source (p+1), so output stays in
      // back-to-front order. In brush mode, the source's first brush takes the mode byte at p+4,
      // and the outer pending mode is restored afterwards.
      walk(p + u24_at(t, p + 5), g, depth + 1);
      if (brushes != nullptr) {
        const uint8_t saved = pending_mode;
        pending_mode = u8_at(t, p + 4);
        walk(p + u24_at(t, p + 1), g, depth + 1);
        pending_mode = saved;
      } else {
        walk(p + u24_at(t, p + 1), g, depth + 1);
      }
      return;
    }
    default:
      // Transforms, translations, scales and rotations pass to their child
      // without being applied; skews and unknown formats end the branch.
      if (format >= 12 && format <= 27 && fits(t, p, 4)) walk(p + u24_at(t, p + 1), g, depth + 1);
      return;
  }
}

}  // namespace

Parse_Error new_colr(Bytes table, Colr& out) {
  // out is reset first so that an unsupported version leaves it empty. data keeps the table bytes,
  // which every later lookup reads.
  out = Colr{};
  out.data = table;
  Reader r{table};
  ZARN_TRY(read_u16(r, out.version));
  if (out.version > 1) {
    out = Colr{};
    return Parse_Error::Unsupported;
  }
  ZARN_TRY(read_u16(r, out.numBaseGlyphRecords));
  ZARN_TRY(read_u32(r, out.baseGlyphRecordsOffset));
  ZARN_TRY(read_u32(r, out.layerRecordsOffset));
  ZARN_TRY(read_u16(r, out.numLayerRecords));
  // Version 0 ends after its five header fields, and the version 1 offsets stay 0.
  if (out.version == 0) return Parse_Error::None;
  ZARN_TRY(read_u32(r, out.baseGlyphListOffset));
  ZARN_TRY(read_u32(r, out.layerListOffset));
  ZARN_TRY(read_u32(r, out.clipListOffset));
  // Each list starts with a u32 count; an offset past the table leaves that count at 0.
  if (out.baseGlyphListOffset != 0) out.numBaseGlyphPaintRecords = u32_or0(table, out.baseGlyphListOffset);
  if (out.layerListOffset != 0) out.numLayers = u32_or0(table, out.layerListOffset);
  return Parse_Error::None;
}

Parse_Error new_cpal(Bytes table, Cpal& out) {
  out = Cpal{};
  out.data = table;
  Reader r{table};
  uint16_t version = 0;
  ZARN_TRY(read_u16(r, version));
  if (version > 1) {
    out = Cpal{};
    return Parse_Error::Unsupported;
  }
  ZARN_TRY(read_u16(r, out.numPaletteEntries));
  ZARN_TRY(read_u16(r, out.numPalettes));
  // Skips numColorRecords; cpal_lookup checks each record against the table size instead.
  ZARN_TRY(r.skip(2));
  ZARN_TRY(read_u32(r, out.colorRecordsArrayOffset));
  return Parse_Error::None;
}

Rgba cpal_lookup(const Cpal& cpal, uint32_t entry) {
  // Only palette 0 is read. Its first colour record index is the u16 at color_record_indices,
  // which is 12, right after the header fields read by new_cpal.
  if (cpal.numPalettes == 0 || entry >= cpal.numPaletteEntries) return {};
  uint16_t first = 0;
  if (!u16_at(cpal.data, cpal.color_record_indices, first)) return {};
  // The record index wraps at 65536, like the u16 it stands for.
  const uint32_t record = (uint32_t(first) + entry) % 65536u;
  const size_t at = size_t(cpal.colorRecordsArrayOffset) + 4 * size_t(record);
  if (!fits(cpal.data, at, 4)) return {};
  // Colour records are stored as blue, green, red, alpha and are reordered into Rgba's r, g, b, a.
  return {u8_at(cpal.data, at + 2), u8_at(cpal.data, at + 1), u8_at(cpal.data, at), u8_at(cpal.data, at + 3)};
}

bool find_base_glyph_record(const Colr& colr, uint16_t glyph, uint16_t& first_layer, uint16_t& num_layers) {
  first_layer = num_layers = 0;
  const uint32_t count = colr.numBaseGlyphRecords;
  // All records must fit before the binary search reads them.
  if (count == 0 || !fits(colr.data, colr.baseGlyphRecordsOffset, 6 * size_t(count))) return false;
  size_t record = 0;
  if (!find_record(colr.data, colr.baseGlyphRecordsOffset, count, 6, glyph, record)) return false;
  first_layer = u16_or0(colr.data, record + 2);
  num_layers = u16_or0(colr.data, record + 4);
  return true;
}

bool find_base_glyph_paint(const Colr& colr, uint16_t glyph, uint32_t& paint) {
  paint = 0;
  const uint32_t count = colr.numBaseGlyphPaintRecords;
  const size_t list = colr.baseGlyphListOffset;
  if (colr.version == 0 || list == 0 || count == 0 || !fits(colr.data, list + 4, 6 * size_t(count))) return false;
  size_t record = 0;
  if (!find_record(colr.data, list + 4, count, 6, glyph, record)) return false;
  // Paint offsets in a base glyph paint record are relative to the BaseGlyphList, so the list
  // offset is added to make them absolute.
  paint = uint32_t(list + u32_or0(colr.data, record + 2));
  return true;
}

Parse_Error colr_layers(const Colr& colr, uint16_t glyph, std::pmr::memory_resource* allocator,
                        std::pmr::vector<Colr_Layer>& out) {
  if (allocator == nullptr) allocator = std::pmr::get_default_resource();
  out = std::pmr::vector<Colr_Layer>(allocator);
  try {
    uint32_t paint = 0;
    if (find_base_glyph_paint(colr, glyph, paint)) {
      out.reserve(8);
      Walk walk{colr, allocator, &out};
      walk.walk(paint, 0xFFFF, 0);
      // A walk over budget discards its partial layers.
      if (walk.over_budget) {
        out.clear();
        return Parse_Error::Malformed;
      }
      return Parse_Error::None;
    }
    uint16_t first = 0, count = 0;
    // A glyph with neither a paint nor layer records yields an empty list and no error.
    if (!find_base_glyph_record(colr, glyph, first, count) || count == 0) return Parse_Error::None;
    out.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
      // Layer record indices wrap at 65536, and each record holds a glyph id then a palette index.
      const size_t at = size_t(colr.layerRecordsOffset) + 4 * ((uint32_t(first) + i) % 65536u);
      if (!fits(colr.data, at, 4)) {
        out = std::pmr::vector<Colr_Layer>(allocator);
        return Parse_Error::Malformed;
      }
      out[i] = {u16_or0(colr.data, at), u16_or0(colr.data, at + 2)};
    }
  } catch (const std::bad_alloc&) {
    out = std::pmr::vector<Colr_Layer>(allocator);
    return Parse_Error::Out_Of_Memory;
  }
  return Parse_Error::None;
}

Parse_Error colr_brush_layers(const Colr& colr, uint16_t glyph, std::pmr::memory_resource* allocator,
                              std::pmr::vector<Colr_Brush_Layer>& out) {
  if (allocator == nullptr) allocator = std::pmr::get_default_resource();
  out = std::pmr::vector<Colr_Brush_Layer>(allocator);
  uint32_t paint = 0;
  // A glyph without a version 1 paint gives an empty list, even when it has version 0 layers.
  if (!find_base_glyph_paint(colr, glyph, paint)) return Parse_Error::None;
  try {
    out.reserve(8);
    Walk walk{colr, allocator, nullptr, &out};
    walk.walk(paint, 0xFFFF, 0);
    if (walk.over_budget) {
      colr_brush_layers_destroy(out);
      return Parse_Error::Malformed;
    }
  } catch (const std::bad_alloc&) {
    colr_brush_layers_destroy(out);
    return Parse_Error::Out_Of_Memory;
  }
  return Parse_Error::None;
}

void colr_brush_layers_destroy(std::pmr::vector<Colr_Brush_Layer>& layers) {
  layers.clear();
  // clear destroys each brush along with its stops, and shrink_to_fit then asks to release the
  // vector's own storage.
  layers.shrink_to_fit();
}

}  // namespace zarn
