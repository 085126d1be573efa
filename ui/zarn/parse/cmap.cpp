/*
 * Picks the best Unicode subtable of a cmap table, decodes its format 4 or format 12 body into a
 * Cmap's vectors, and maps code points through them in cmap_lookup. parse_cmap scores each
 * encoding record, keeps the highest-scoring offset, and dispatches on the format word found
 * there. Both decoders run through decode, so any error or allocation failure leaves the map empty
 * with kind None. The format 4 decoder rewrites idRangeOffset into 1-based indices into
 * glyphIdArray, and cmap_lookup relies on that form.
 */
#include "ui/zarn/parse/cmap.h"

#include <new>

namespace zarn {

namespace {

// Ranks an encoding record for parse_cmap, where the higher score wins and 0 rejects the record.
// For example, (3,10) at 100 beats (0,6) at 99 and (0,4) at 98, and all of these beat (3,1) at 50.
int encoding_score(uint16_t platform, uint16_t encoding) {
  if (platform == 3) {
    if (encoding == 10) return 100;
    if (encoding == 1) return 50;
    return 0;
  }
  if (platform == 0) {
    switch (encoding) {
      case 6: return 99;
      case 4: return 98;
      case 3: return 49;
      case 2: return 48;
      case 1: return 47;
      case 0: return 46;
      default: return 0;
    }
  }
  return 0;
}

// Reads count big-endian u16 values, each cast to T, so int16_t idDelta gets the two's-complement
// value. The size check rejects counts that the remaining bytes cannot hold, before resize
// allocates anything.
template <typename T>
Parse_Error read_array(Reader& r, std::pmr::vector<T>& out, size_t count) {
  if (r.remaining() / 2 < count) return Parse_Error::Malformed;
  out.resize(count);
  for (size_t i = 0; i < count; ++i) {
    uint16_t v = 0;
    ZARN_TRY(read_u16(r, v));
    out[i] = static_cast<T>(v);
  }
  return Parse_Error::None;
}

Parse_Error format_4_body(Bytes subtable, std::pmr::memory_resource* allocator, Cmap& out) {
  Reader r{subtable};
  uint16_t format = 0, length = 0, seg_count_x2 = 0;
  ZARN_TRY(read_u16(r, format));
  ZARN_TRY(read_u16(r, length));
  // length bounds the glyphIdArray read below, so it may not run past the subtable.
  if (length > subtable.size()) return Parse_Error::Malformed;
  ZARN_TRY(r.skip(2));
  ZARN_TRY(read_u16(r, seg_count_x2));
  // segCountX2 must be even and nonzero, because an empty endCode would leave nothing for back()
  // below.
  if (seg_count_x2 == 0 || seg_count_x2 % 2 != 0) return Parse_Error::Malformed;
  const size_t seg_count = seg_count_x2 / 2;
  // Skips searchRange, entrySelector and rangeShift, which the linear lookup never uses.
  ZARN_TRY(r.skip(6));
  out.endCode = std::pmr::vector<uint16_t>(allocator);
  out.startCode = std::pmr::vector<uint16_t>(allocator);
  out.idDelta = std::pmr::vector<int16_t>(allocator);
  out.idRangeOffset = std::pmr::vector<uint16_t>(allocator);
  out.glyphIdArray = std::pmr::vector<uint16_t>(allocator);
  ZARN_TRY(read_array(r, out.endCode, seg_count));
  // The last segment must end at 0xFFFF, so cmap_lookup's scan finds a segment for every 16-bit
  // code point.
  if (out.endCode.back() != 0xFFFF) return Parse_Error::Malformed;
  // Skips the reserved pad between endCode and startCode.
  ZARN_TRY(r.skip(2));
  ZARN_TRY(read_array(r, out.startCode, seg_count));
  ZARN_TRY(read_array(r, out.idDelta, seg_count));
  ZARN_TRY(read_array(r, out.idRangeOffset, seg_count));
  // glyphIdArray takes whatever lies between the idRangeOffset array and the declared length, and
  // is empty when length stops short of that point.
  const size_t glyph_count = length > r.pos ? (length - r.pos) / 2 : 0;
  ZARN_TRY(read_array(r, out.glyphIdArray, glyph_count));
  for (size_t i = 0; i < seg_count; ++i) {
    const uint16_t range = out.idRangeOffset[i];
    if (range == 0) continue;
    // The raw offset counts bytes from this segment's own idRangeOffset entry. Subtracting the
    // 2*(seg_count-i) bytes to the end of that array leaves a byte offset into glyphIdArray.
    // Example: seg_count 4, i 1 and range 10 give v = 4, which is glyph index 2 and is stored as
    // 3.
    const long v = long(range) - 2 * long(seg_count - i);
    if (v < 0 || v % 2 != 0) return Parse_Error::Malformed;
    out.idRangeOffset[i] = static_cast<uint16_t>(v / 2 + 1);
  }
  out.kind = Cmap_Kind::Format_4;
  return Parse_Error::None;
}

Parse_Error format_12_body(Bytes subtable, std::pmr::memory_resource* allocator, Cmap& out) {
  Reader r{subtable};
  uint32_t length = 0, num_groups = 0;
  ZARN_TRY(r.skip(4));
  ZARN_TRY(read_u32(r, length));
  if (length > subtable.size()) return Parse_Error::Malformed;
  ZARN_TRY(r.skip(4));
  ZARN_TRY(read_u32(r, num_groups));
  // Every group takes 12 bytes: a count the table cannot hold is malformed
  // before anything is allocated for it.
  if (r.remaining() / 12 < num_groups) return Parse_Error::Malformed;
  out.groups = std::pmr::vector<Cmap_Group>(allocator);
  out.groups.reserve(num_groups);
  for (uint32_t i = 0; i < num_groups; ++i) {
    Cmap_Group g;
    ZARN_TRY(read_u32(r, g.startCharCode));
    ZARN_TRY(read_u32(r, g.endCharCode));
    ZARN_TRY(read_u32(r, g.startGlyphID));
    if (g.endCharCode < g.startCharCode) return Parse_Error::Malformed;
    // Each group must start after the previous one ends, keeping the groups strictly ascending for
    // cmap_lookup's binary search.
    if (i > 0 && g.startCharCode <= out.groups.back().endCharCode) return Parse_Error::Malformed;
    out.groups.push_back(g);
  }
  out.kind = Cmap_Kind::Format_12;
  return Parse_Error::None;
}

// Runs a decoder and leaves the map empty unless it succeeds.
template <typename F>
Parse_Error decode(F body, Bytes subtable, std::pmr::memory_resource* allocator, Cmap& out) {
  if (allocator == nullptr) allocator = std::pmr::get_default_resource();
  Parse_Error err;
  try {
    err = body(subtable, allocator, out);
  } catch (const std::bad_alloc&) {
    err = Parse_Error::Out_Of_Memory;
  }
  // Partial vectors from a failed body are released here, and kind stays None.
  if (err != Parse_Error::None) cmap_destroy(out);
  return err;
}

}  // namespace

Parse_Error parse_cmap_format_4(Bytes subtable, std::pmr::memory_resource* allocator, Cmap& out) {
  return decode(format_4_body, subtable, allocator, out);
}

Parse_Error parse_cmap_format_12(Bytes subtable, std::pmr::memory_resource* allocator, Cmap& out) {
  return decode(format_12_body, subtable, allocator, out);
}

Parse_Error parse_cmap(Bytes table, std::pmr::memory_resource* allocator, Cmap& out) {
  // Clearing out first makes every early return leave an empty map.
  cmap_destroy(out);
  Reader r{table};
  uint16_t version = 0, num_tables = 0;
  if (read_u16(r, version) != Parse_Error::None || version != 0) return Parse_Error::Malformed;
  if (read_u16(r, num_tables) != Parse_Error::None) return Parse_Error::Malformed;
  if (num_tables == 0) return Parse_Error::Unsupported;
  int best = 0;
  uint32_t best_offset = 0;
  for (uint16_t i = 0; i < num_tables; ++i) {
    uint16_t platform = 0, encoding = 0;
    uint32_t offset = 0;
    ZARN_TRY(read_u16(r, platform));
    ZARN_TRY(read_u16(r, encoding));
    ZARN_TRY(read_u32(r, offset));
    const int score = encoding_score(platform, encoding);
    // The strict comparison keeps the first record on ties.
    if (score > best) {
      best = score;
      best_offset = offset;
    }
  }
  if (best == 0) return Parse_Error::Unsupported;
  Reader sub{table};
  uint16_t format = 0;
  if (sub.seek(best_offset) != Parse_Error::None || read_u16(sub, format) != Parse_Error::None) {
    return Parse_Error::Malformed;
  }
  // The subtable runs to the end of the cmap table, and each decoder bounds itself by its own
  // length field.
  const Bytes subtable = slice_from(table, best_offset);
  if (format == 12) return parse_cmap_format_12(subtable, allocator, out);
  if (format == 4) return parse_cmap_format_4(subtable, allocator, out);
  return Parse_Error::Unsupported;
}

uint32_t cmap_lookup(const Cmap& cmap, uint32_t c) {
  switch (cmap.kind) {
    case Cmap_Kind::Format_4: {
      // Format 4 covers 16-bit code points only.
      if (c > 0xFFFF) return 0;
      for (size_t i = 0; i < cmap.endCode.size(); ++i) {
        // Segments are scanned in order. The first segment whose endCode reaches c is the only
        // candidate, so a c below its startCode is unmapped.
        if (cmap.endCode[i] < c) continue;
        if (c < cmap.startCode[i]) return 0;
        const uint16_t range = cmap.idRangeOffset[i];
        // idDelta is added modulo 65536. For example, c 0x41 with delta -29 (0xFFE3) gives
        // (0x41+0xFFE3)&0xFFFF = 0x24.
        if (range == 0) return (c + uint32_t(uint16_t(cmap.idDelta[i]))) & 0xFFFF;
        // range-1 is the index of the segment's first glyph id, and c's distance from startCode is
        // added to it.
        const size_t index = size_t(range - 1) + (c - cmap.startCode[i]);
        if (index >= cmap.glyphIdArray.size()) return 0;
        const uint16_t g = cmap.glyphIdArray[index];
        // Glyph 0 from the array means missing and is not shifted by idDelta.
        if (g == 0) return 0;
        return (g + uint32_t(uint16_t(cmap.idDelta[i]))) & 0xFFFF;
      }
      return 0;
    }
    case Cmap_Kind::Format_12: {
      // Code points at or above 0x80000000 are rejected.
      if (int32_t(c) < 0) return 0;
      size_t lo = 0, hi = cmap.groups.size();
      while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        const Cmap_Group& g = cmap.groups[mid];
        if (g.endCharCode < c) {
          lo = mid + 1;
        } else if (c >= g.startCharCode) {
          return c - g.startCharCode + g.startGlyphID;
        } else {
          hi = mid;
        }
      }
      return 0;
    }
    case Cmap_Kind::None: break;
  }
  return 0;
}

// Assigning a fresh Cmap releases every vector and resets kind to None.
void cmap_destroy(Cmap& cmap) { cmap = Cmap{}; }

}  // namespace zarn
