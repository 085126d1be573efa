/*
 * Parses the variation tables fvar and avar into vectors, and records HVAR and MVAR header offsets
 * for reading those tables in place. It also computes a glyph's advance-width delta from HVAR's
 * item variation store at normalised coordinates. The fvar and avar bodies run through parse_list,
 * which gives the vector its allocator and empties it on any failure or bad_alloc.
 * hvar_advance_delta maps the glyph through the optional delta-set index map and sums each
 * region's delta weighted by its scalar at coords. It returns 0 whenever the data cannot be read.
 */
#include "ui/zarn/parse/fvar.h"

#include <new>

namespace zarn {

namespace {

// Major version 1, minor 0; any other version word is Unsupported.
constexpr uint32_t kVersion1 = 0x00010000;

Parse_Error read_version(Reader& r) {
  uint32_t version = 0;
  ZARN_TRY(read_u32(r, version));
  return version == kVersion1 ? Parse_Error::None : Parse_Error::Unsupported;
}

Parse_Error read_fixed(Reader& r, float& out) {
  uint32_t v = 0;
  ZARN_TRY(read_u32(r, v));
  // 16.16 fixed point, so 0x00018000 reads as 1.5.
  out = float(int32_t(v)) / 65536.0f;
  return Parse_Error::None;
}

Parse_Error read_f2dot14(Reader& r, float& out) {
  int16_t v = 0;
  ZARN_TRY(read_i16(r, v));
  out = float(v) / 16384.0f;
  return Parse_Error::None;
}

Parse_Error fvar_body(Bytes table, std::pmr::vector<Fvar_Axis>& out) {
  Reader r{table};
  ZARN_TRY(read_version(r));
  uint16_t axes_offset = 0, axis_count = 0, axis_size = 0;
  ZARN_TRY(read_u16(r, axes_offset));
  // Skips the reserved u16 between axesArrayOffset and axisCount.
  ZARN_TRY(r.skip(2));
  ZARN_TRY(read_u16(r, axis_count));
  ZARN_TRY(read_u16(r, axis_size));
  // Skips instanceCount and instanceSize, since named instances are not read.
  ZARN_TRY(r.skip(4));
  // An axis record must hold the 20 bytes read below; larger records are allowed and stepped over
  // by axis_size.
  if (axis_size < 20) return Parse_Error::Malformed;
  out.resize(axis_count);
  for (size_t i = 0; i < axis_count; ++i) {
    Fvar_Axis& axis = out[i];
    Reader a{table};
    // Each axis starts its own reader at axes_offset + i*axis_size, so any bytes beyond the 20
    // read are skipped.
    ZARN_TRY(a.seek(size_t(axes_offset) + i * axis_size));
    ZARN_TRY(read_u32(a, axis.axisTag));
    ZARN_TRY(read_fixed(a, axis.minValue));
    ZARN_TRY(read_fixed(a, axis.defaultValue));
    ZARN_TRY(read_fixed(a, axis.maxValue));
    ZARN_TRY(read_u16(a, axis.flags));
    ZARN_TRY(read_u16(a, axis.axisNameID));
  }
  return Parse_Error::None;
}

Parse_Error avar_body(Bytes table, std::pmr::vector<Avar_Segment_Map>& out) {
  Reader r{table};
  ZARN_TRY(read_version(r));
  uint16_t axis_count = 0;
  // Skips the reserved u16 after the version.
  ZARN_TRY(r.skip(2));
  ZARN_TRY(read_u16(r, axis_count));
  // Segment maps follow one another, each a u16 pair count followed by that many from/to F2Dot14
  // pairs.
  out.reserve(axis_count);
  for (uint16_t i = 0; i < axis_count; ++i) {
    uint16_t pairs = 0;
    ZARN_TRY(read_u16(r, pairs));
    // Each map uses the outer vector's memory resource.
    Avar_Segment_Map map(out.get_allocator().resource());
    map.resize(pairs);
    for (Avar_Map& m : map) {
      ZARN_TRY(read_f2dot14(r, m.fromCoordinate));
      ZARN_TRY(read_f2dot14(r, m.toCoordinate));
    }
    out.push_back(std::move(map));
  }
  return Parse_Error::None;
}

// The u32 at an absolute offset of the table.
Parse_Error read_u32_at(Bytes table, size_t at, uint32_t& out) {
  Reader r{table};
  ZARN_TRY(r.seek(at));
  return read_u32(r, out);
}

// Fills a fresh list with body; on failure (Out_Of_Memory when allocating
// throws) the list is left empty with nothing allocated.
template <typename T, typename Body>
Parse_Error parse_list(Bytes table, std::pmr::memory_resource* allocator, std::pmr::vector<T>& out, Body body) {
  if (allocator == nullptr) allocator = std::pmr::get_default_resource();
  out = std::pmr::vector<T>(allocator);
  Parse_Error err = Parse_Error::None;
  try {
    err = body(table, out);
  } catch (const std::bad_alloc&) {
    err = Parse_Error::Out_Of_Memory;
  }
  if (err != Parse_Error::None) out = std::pmr::vector<T>(allocator);
  return err;
}

}  // namespace

Parse_Error parse_fvar(Bytes table, std::pmr::memory_resource* allocator, std::pmr::vector<Fvar_Axis>& out) {
  return parse_list(table, allocator, out, fvar_body);
}

Parse_Error parse_avar(Bytes table, std::pmr::memory_resource* allocator,
                       std::pmr::vector<Avar_Segment_Map>& out) {
  return parse_list(table, allocator, out, [](Bytes t, std::pmr::vector<Avar_Segment_Map>& maps) {
    const Parse_Error err = avar_body(t, maps);
    // Maps already pushed are emptied before parse_list replaces the whole list.
    if (err != Parse_Error::None) avar_destroy_partial(maps, maps.size());
    return err;
  });
}

void avar_destroy_partial(std::pmr::vector<Avar_Segment_Map>& maps, size_t count) {
  // Replaces each of the first count maps with an empty vector on the same resource, which frees
  // its pairs.
  for (size_t i = 0; i < count && i < maps.size(); ++i) maps[i] = Avar_Segment_Map(maps[i].get_allocator().resource());
}

Parse_Error parse_hvar(Bytes table, Hvar& out) {
  out = Hvar{};
  Reader r{table};
  // The header is read into a local copy, and out is assigned only after every read succeeds, so a
  // failure leaves out at its defaults.
  Hvar h{table};
  ZARN_TRY(read_version(r));
  ZARN_TRY(read_u32(r, h.itemVariationStoreOffset));
  ZARN_TRY(read_u32(r, h.advanceWidthMappingOffset));
  out = h;
  return Parse_Error::None;
}

Parse_Error parse_mvar(Bytes table, Mvar& out) {
  out = Mvar{};
  Reader r{table};
  Mvar m{table};
  uint16_t store = 0;
  ZARN_TRY(read_version(r));
  ZARN_TRY(r.skip(2));
  ZARN_TRY(read_u16(r, m.valueRecordSize));
  ZARN_TRY(read_u16(r, m.valueRecordCount));
  ZARN_TRY(read_u16(r, store));
  // MVAR stores the store offset as a u16, widened here into the u32 field.
  m.itemVariationStoreOffset = store;
  // Value records start right after the 12-byte header.
  m.records_offset = 12;
  out = m;
  return Parse_Error::None;
}

// True when any coordinate is off the default; an empty span means the default instance.
bool coords_vary(std::span<const float> coords) {
  for (const float c : coords) {
    if (c != 0) return true;  // NaN compares unequal too
  }
  return false;
}

namespace {

Parse_Error hvar_delta_impl(const Hvar& hvar, std::span<const float> coords, uint32_t glyph, int& delta) {
  const Bytes t = hvar.data;
  uint32_t outer = 0, inner = glyph;
  // Without a mapping, outer stays 0 and inner is the glyph id itself.
  if (hvar.advanceWidthMappingOffset != 0) {
    Reader m{t};
    uint8_t entry_format = 0;
    uint16_t map_count = 0;
    // Skips the map's format byte to reach entryFormat and mapCount.
    ZARN_TRY(m.seek(size_t(hvar.advanceWidthMappingOffset) + 1));
    ZARN_TRY(read_u8(m, entry_format));
    ZARN_TRY(read_u16(m, map_count));
    if (map_count == 0) return Parse_Error::Malformed;
    // Bits 4-5 of entryFormat give the entry size minus one, and bits 0-3 give the inner-index bit
    // count minus one.
    const size_t entry_size = ((entry_format >> 4) & 3) + 1;
    // Glyph ids past the end of the map reuse its last entry.
    const uint32_t index = glyph < map_count ? glyph : map_count - 1u;
    ZARN_TRY(m.skip(size_t(index) * entry_size));
    uint32_t e = 0;
    for (size_t i = 0; i < entry_size; ++i) {
      uint8_t b = 0;
      ZARN_TRY(read_u8(m, b));
      e = (e << 8) | b;
    }
    const int inner_bits = (entry_format & 15) + 1;
    // Example: entry_format 0x13 gives 2-byte entries and 4 inner bits, so entry 0x0125 splits
    // into outer 0x12 and inner 5.
    inner = e & ((1u << inner_bits) - 1);
    outer = e >> inner_bits;
  }
  const size_t store = hvar.itemVariationStoreOffset;
  Reader s{t};
  uint16_t format = 0, data_count = 0;
  uint32_t region_list = 0, data_offset = 0;
  ZARN_TRY(s.seek(store));
  ZARN_TRY(read_u16(s, format));
  if (format != 1) return Parse_Error::Unsupported;
  ZARN_TRY(read_u32(s, region_list));
  ZARN_TRY(read_u16(s, data_count));
  // outer picks one ItemVariationData, whose u32 offset sits at store + 8 + 4*outer, after the
  // format, the region-list offset and the count.
  if (outer >= data_count) return Parse_Error::Malformed;
  ZARN_TRY(read_u32_at(t, store + 8 + size_t(outer) * 4, data_offset));

  Reader d{t};
  uint16_t item_count = 0, word_count = 0, region_index_count = 0;
  ZARN_TRY(d.seek(store + data_offset));
  ZARN_TRY(read_u16(d, item_count));
  ZARN_TRY(read_u16(d, word_count));
  ZARN_TRY(read_u16(d, region_index_count));
  // inner picks one delta row. The first word_count deltas of a row are i16 and the rest are i8.
  if (inner >= item_count || word_count > region_index_count) return Parse_Error::Malformed;
  const size_t indexes_at = d.pos;
  // Example: 3 region indexes with 1 word delta give a 4-byte row, 2 + 1 + 1.
  const size_t row_size = size_t(word_count) * 2 + (region_index_count - word_count);
  // Rows follow the array of region_index_count u16 region indexes.
  const size_t row_at = indexes_at + size_t(region_index_count) * 2 + size_t(inner) * row_size;

  Reader rl{t};
  uint16_t axis_count = 0, region_count = 0;
  ZARN_TRY(rl.seek(store + region_list));
  ZARN_TRY(read_u16(rl, axis_count));
  ZARN_TRY(read_u16(rl, region_count));
  // The coordinate count must match the region list's axis count.
  if (axis_count != coords.size()) return Parse_Error::Malformed;
  const size_t regions_at = rl.pos;

  int sum = 0;
  for (uint16_t p = 0; p < region_index_count; ++p) {
    Reader ri{t, indexes_at + size_t(p) * 2};
    uint16_t region = 0;
    ZARN_TRY(read_u16(ri, region));
    // Region indexes past the region list are skipped.
    if (region >= region_count) continue;
    // Each region holds axis_count records of start, peak and end as F2Dot14.
    Reader rr{t, regions_at + size_t(region) * axis_count * 6};
    float scalar = 1;
    for (uint16_t a = 0; a < axis_count && scalar != 0; ++a) {
      float start = 0, peak = 0, end = 0;
      ZARN_TRY(read_f2dot14(rr, start));
      ZARN_TRY(read_f2dot14(rr, peak));
      ZARN_TRY(read_f2dot14(rr, end));
      const float c = coords[a];
      // A zero peak leaves that axis neutral, and at the peak the factor is 1.
      if (peak == 0 || c == peak) continue;
      // Outside (start, end) the region contributes nothing. Between start and peak the factor
      // rises linearly, and between peak and end it falls. Example: start 0, peak 1 and c 0.5
      // halve the scalar.
      if (c <= start || c >= end) {
        scalar = 0;
      } else if (peak > c) {
        scalar = peak == start ? 0 : scalar * (c - start) / (peak - start);
      } else {
        scalar = end == peak ? 0 : scalar * (end - c) / (end - peak);
      }
    }
    if (scalar == 0) continue;
    Reader v{t};
    int value = 0;
    if (p < word_count) {
      int16_t w = 0;
      ZARN_TRY(v.seek(row_at + size_t(p) * 2));
      ZARN_TRY(read_i16(v, w));
      value = w;
    } else {
      int8_t b = 0;
      // Byte deltas follow the word deltas of the same row.
      ZARN_TRY(v.seek(row_at + size_t(word_count) * 2 + (p - word_count)));
      ZARN_TRY(read_i8(v, b));
      value = b;
    }
    // Each weighted delta is truncated toward zero before it is summed.
    sum += int(scalar * float(value));
  }
  delta = sum;
  return Parse_Error::None;
}

}  // namespace

int hvar_advance_delta(const Hvar& hvar, std::span<const float> coords, uint32_t glyph) {
  int delta = 0;
  // Any read or format failure yields a zero delta.
  if (hvar_delta_impl(hvar, coords, glyph, delta) != Parse_Error::None) return 0;
  return delta;
}

}  // namespace zarn
