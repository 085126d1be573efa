/*
 * Loads an sfnt font into a Font_Face and answers advance-width queries from it. font_load_at
 * clears the face, then load_body reads the table directory at the given offset. It next reads the
 * required tables head, maxp, hhea, cmap and hmtx, then either loca and glyf or a CFF2 or CFF
 * outline table; any missing or failing one fails the whole load. The optional layout, colour and
 * variation tables only set their has_ flags. Any failure, including std::bad_alloc, ends in
 * font_destroy, so the face is left reset. hmtx_advance and glyph_advance later read the hmtx
 * slice kept in the face.
 */
#include "ui/zarn/parse/sfnt.h"

#include <new>

namespace zarn {

namespace {

constexpr uint32_t kTrueType = 0x00010000;
constexpr uint32_t kTagTrue = make_tag('t', 'r', 'u', 'e');
constexpr uint32_t kTagTyp1 = make_tag('t', 'y', 'p', '1');
constexpr uint32_t kTagOtto = make_tag('O', 'T', 'T', 'O');
constexpr uint32_t kTagTtcf = make_tag('t', 't', 'c', 'f');

// Fields are read in head's order; the values read into unused16 and the skipped bytes only move
// the cursor. Bounding-box fields may already be written when a later check fails; the caller
// clears the face in that case.
bool read_head(Bytes table, Font_Face& face, int16_t& index_to_loc) {
  Reader r{table};
  uint32_t magic = 0;
  uint16_t units = 0, unused16 = 0;
  int16_t glyph_format = 0;
  if (table.size() < 12) return false;
  if (r.seek(12) != Parse_Error::None || read_u32(r, magic) != Parse_Error::None || magic != 0x5F0F3CF5) return false;
  if (read_u16(r, unused16) != Parse_Error::None || read_u16(r, units) != Parse_Error::None) return false;
  // unitsPerEm must lie in 16..16384 inclusive; a font declaring 8 fails the load.
  if (units < 16 || units > 16384) return false;
  if (r.skip(16) != Parse_Error::None) return false;
  if (read_i16(r, face.xMin) != Parse_Error::None || read_i16(r, face.yMin) != Parse_Error::None ||
      read_i16(r, face.xMax) != Parse_Error::None || read_i16(r, face.yMax) != Parse_Error::None) {
    return false;
  }
  if (read_u16(r, unused16) != Parse_Error::None || read_u16(r, unused16) != Parse_Error::None) return false;
  if (r.skip(2) != Parse_Error::None) return false;
  // The cast makes a negative format such as -1 read as 65535, so only 0 and 1 pass.
  if (read_i16(r, index_to_loc) != Parse_Error::None || uint16_t(index_to_loc) > 1) return false;
  if (read_i16(r, glyph_format) != Parse_Error::None || glyph_format != 0) return false;
  face.unitsPerEm = units;
  return true;
}

bool read_maxp(Bytes table, Font_Face& face) {
  Reader r{table};
  uint32_t version = 0;
  if (read_u32(r, version) != Parse_Error::None) return false;
  // numGlyphs sits right after the version in both accepted versions, so one read serves both.
  if (version != 0x00010000 && version != 0x00005000) return false;
  return read_u16(r, face.numGlyphs) == Parse_Error::None;
}

bool read_hhea(Bytes table, Font_Face& face, uint16_t& number_of_h_metrics) {
  Reader r{table};
  int16_t ascender = 0, descender = 0, line_gap = 0, metric_format = 0;
  if (r.seek(4) != Parse_Error::None || read_i16(r, ascender) != Parse_Error::None ||
      read_i16(r, descender) != Parse_Error::None || read_i16(r, line_gap) != Parse_Error::None) {
    return false;
  }
  // Cursor ends at 12 + 12 + 8 = 32, where the metric format is read, followed by numberOfHMetrics
  // at 34.
  if (r.seek(12) != Parse_Error::None || r.skip(12) != Parse_Error::None || r.skip(8) != Parse_Error::None) return false;
  if (read_i16(r, metric_format) != Parse_Error::None || metric_format != 0) return false;
  if (read_u16(r, number_of_h_metrics) != Parse_Error::None) return false;
  face.ascender = ascender;
  face.descender = descender;
  face.lineGap = line_gap;
  return true;
}

// Optional variation tables; without a parsing fvar the others are ignored.
// The coordinates start at the default instance, one 0 per axis.
void load_variations(Font_Face& face) {
  Bytes table;
  // One Bytes variable is reused for each lookup, so each parse call must consume it before the
  // next find.
  const auto find = [&](uint32_t tag) { return find_table(face.table_index, face.data, tag, table) == Parse_Error::None; };
  if (!find(make_tag('f', 'v', 'a', 'r'))) return;
  face.has_fvar = parse_fvar(table, face.allocator, face.fvar_axes) == Parse_Error::None;
  if (!face.has_fvar) return;
  face.coords.assign(face.fvar_axes.size(), 0.0f);
  // Each of these tables is independent: one that is absent or fails only leaves its own flag
  // false.
  if (find(make_tag('a', 'v', 'a', 'r'))) face.has_avar = parse_avar(table, face.allocator, face.avar) == Parse_Error::None;
  if (find(make_tag('g', 'v', 'a', 'r'))) face.has_gvar = parse_gvar(table, face.allocator, face.gvar) == Parse_Error::None;
  if (find(make_tag('H', 'V', 'A', 'R'))) face.has_hvar = parse_hvar(table, face.hvar) == Parse_Error::None;
  if (find(make_tag('M', 'V', 'A', 'R'))) face.has_mvar = parse_mvar(table, face.mvar) == Parse_Error::None;
}

bool load_body(Bytes data, size_t offset, std::pmr::memory_resource* allocator, Font_Face& face) {
  // Only the first four bytes of data are checked, whatever the offset, so data that begins with
  // the collection tag is refused.
  if (data.size() >= 4) {
    Reader r{data};
    uint32_t tag = 0;
    if (read_u32(r, tag) == Parse_Error::None && tag == kTagTtcf) return false;
  }
  // The face keeps a view of the caller's bytes, not a copy; every later slice points into them.
  face.data = data;
  face.allocator = allocator;
  if (!parse_table_index_at(data, offset, allocator, face.table_index)) return false;
  const Table_Index& index = face.table_index;

  Bytes head, maxp, hhea, table;
  int16_t index_to_loc = 0;
  // maxp and hhea must be read before the hmtx check below, which needs numGlyphs and
  // numberOfHMetrics.
  if (find_table(index, data, make_tag('h', 'e', 'a', 'd'), head) != Parse_Error::None) return false;
  if (!read_head(head, face, index_to_loc)) return false;
  if (find_table(index, data, make_tag('m', 'a', 'x', 'p'), maxp) != Parse_Error::None) return false;
  if (!read_maxp(maxp, face)) return false;
  uint16_t number_of_h_metrics = 0;
  if (find_table(index, data, make_tag('h', 'h', 'e', 'a'), hhea) != Parse_Error::None) return false;
  if (!read_hhea(hhea, face, number_of_h_metrics)) return false;

  if (find_table(index, data, make_tag('c', 'm', 'a', 'p'), table) != Parse_Error::None) return false;
  if (parse_cmap(table, allocator, face.cmap) != Parse_Error::None) return false;

  if (find_table(index, data, make_tag('h', 'm', 't', 'x'), table) != Parse_Error::None) return false;
  // This guarantees numGlyphs - number_of_h_metrics below is not negative and that at least one
  // full record exists.
  if (number_of_h_metrics < 1 || number_of_h_metrics > face.numGlyphs) return false;
  // Full records come first, then bare side bearings; with 3 records and 10 glyphs that is 4*3 +
  // 2*7 = 26 bytes.
  const size_t hmtx_size = 4 * size_t(number_of_h_metrics) + 2 * size_t(face.numGlyphs - number_of_h_metrics);
  if (table.size() < hmtx_size) return false;
  face.hmtx = Hmtx{table, number_of_h_metrics, face.numGlyphs};

  const uint32_t version = index.sfntVersion;
  // The outline format follows sfntVersion: TrueType versions need loca and glyf, while any other
  // accepted version (such as the one tagged OTTO) tries CFF2 first, then CFF.
  if (version == kTrueType || version == kTagTrue || version == kTagTyp1) {
    if (find_table(index, data, make_tag('l', 'o', 'c', 'a'), table) != Parse_Error::None) return false;
    if (parse_loca(table, index_to_loc, face.numGlyphs, allocator, face.loca) != Parse_Error::None) return false;
    if (find_table(index, data, make_tag('g', 'l', 'y', 'f'), face.glyf) != Parse_Error::None) return false;
  } else if (find_table(index, data, make_tag('C', 'F', 'F', '2'), table) == Parse_Error::None) {
    // A broken CFF2 fails the font; there is no fallback to a CFF table.
    if (new_cff2(table, allocator, face.cff2) != Parse_Error::None) return false;
    face.has_cff2 = true;
  } else {
    if (find_table(index, data, make_tag('C', 'F', 'F', ' '), table) != Parse_Error::None) return false;
    if (new_cff(table, allocator, face.cff) != Parse_Error::None) return false;
    face.has_cff = true;
  }
  // Optional tables: one that does not parse is left out.
  if (find_table(index, data, make_tag('G', 'S', 'U', 'B'), table) == Parse_Error::None) {
    face.has_gsub = new_gsub(table, face.gsub) == Parse_Error::None;
    // The record is reset so that a partly filled one does not stay in the face.
    if (!face.has_gsub) face.gsub = Gsub{};
  }
  if (find_table(index, data, make_tag('G', 'P', 'O', 'S'), table) == Parse_Error::None) {
    face.has_gpos = new_gpos(table, face.gpos) == Parse_Error::None;
    if (!face.has_gpos) face.gpos = Gpos{};
  }
  if (find_table(index, data, make_tag('G', 'D', 'E', 'F'), table) == Parse_Error::None) {
    face.has_gdef = new_gdef(table, face.gdef) == Parse_Error::None;
    if (!face.has_gdef) face.gdef = Gdef{};
  }
  // Colour glyphs need both tables; either failing leaves the font without them.
  Bytes cpal;
  if (find_table(index, data, make_tag('C', 'O', 'L', 'R'), table) == Parse_Error::None &&
      find_table(index, data, make_tag('C', 'P', 'A', 'L'), cpal) == Parse_Error::None) {
    // Both are parsed into locals and copied into the face only when both succeed.
    Colr colr;
    Cpal palette;
    const bool colr_ok = new_colr(table, colr) == Parse_Error::None;
    const bool cpal_ok = new_cpal(cpal, palette) == Parse_Error::None;
    if (colr_ok && cpal_ok) {
      face.colr = colr;
      face.cpal = palette;
      face.has_colr = true;
    }
  }
  // coords is rebuilt on the face's allocator; without a parsing fvar it stays empty.
  face.coords = std::pmr::vector<float>(allocator);
  load_variations(face);
  return true;
}

}  // namespace

// This is a linear scan in directory order, so with duplicate tags the first record wins. A
// present tag whose range does not fit data still returns None, with an empty span.
Parse_Error find_table(const Table_Index& index, Bytes data, uint32_t tag, Bytes& out) {
  for (const Table_Record& rec : index.records) {
    if (rec.tag != tag) continue;
    out = slice(data, rec.offset, rec.length);
    return Parse_Error::None;
  }
  out = {};
  return Parse_Error::Table_Missing;
}

bool parse_table_index_at(Bytes data, size_t offset, std::pmr::memory_resource* allocator, Table_Index& out) {
  if (allocator == nullptr) allocator = std::pmr::get_default_resource();
  // out is reset first, so every return leaves a defined index.
  out = Table_Index{0, std::pmr::vector<Table_Record>(allocator)};
  Reader r{data};
  uint32_t version = 0;
  uint16_t num_tables = 0;
  const auto fail = [&] {
    table_index_destroy(out);
    return false;
  };
  if (r.seek(offset) != Parse_Error::None || read_u32(r, version) != Parse_Error::None) return fail();
  if (version != kTrueType && version != kTagTrue && version != kTagTyp1 && version != kTagOtto) return fail();
  // The remaining six header bytes are skipped without being checked.
  if (read_u16(r, num_tables) != Parse_Error::None || r.skip(6) != Parse_Error::None) return fail();
  // Allocation failure becomes a false return instead of escaping the parser.
  try {
    out.records.reserve(num_tables);
  } catch (const std::bad_alloc&) {
    return fail();
  }
  for (uint16_t i = 0; i < num_tables; ++i) {
    Table_Record rec;
    uint32_t checksum = 0;
    // The checksum is read only to move the cursor; it is not compared.
    if (read_u32(r, rec.tag) != Parse_Error::None || read_u32(r, checksum) != Parse_Error::None ||
        read_u32(r, rec.offset) != Parse_Error::None || read_u32(r, rec.length) != Parse_Error::None) {
      return fail();
    }
    // The sum is taken in 64 bits so that, for example, offset 0xFFFFFFF0 plus length 0x20 cannot
    // wrap to a small value and pass.
    if (uint64_t(rec.offset) + rec.length > data.size()) return fail();
    out.records.push_back(rec);
  }
  // sfntVersion is set only once every record has been accepted.
  out.sfntVersion = version;
  return true;
}

void table_index_destroy(Table_Index& index) { index = Table_Index{}; }

bool font_load_at(Bytes data, size_t offset, std::pmr::memory_resource* allocator, Font_Face& face) {
  // The face is cleared first so that tables left from an earlier load are released before reuse.
  font_destroy(face);
  if (allocator == nullptr) allocator = std::pmr::get_default_resource();
  bool ok = false;
  try {
    // Allocations made through the pmr containers may throw std::bad_alloc; it is turned into a
    // plain failure here.
    ok = load_body(data, offset, allocator, face);
  } catch (const std::bad_alloc&) {
    ok = false;
  }
  if (!ok) font_destroy(face);
  return ok;
}

void font_destroy(Font_Face& face) {
  // Parsed tables release what they hold before the assignment below zeroes every field and flag.
  cmap_destroy(face.cmap);
  cff_destroy(face.cff);
  cff2_destroy(face.cff2);
  table_index_destroy(face.table_index);
  face = Font_Face{};
}

int hmtx_advance(const Font_Face& face, uint32_t glyph) {
  const Hmtx& h = face.hmtx;
  if (glyph >= h.numGlyphs || h.numberOfHMetrics == 0) return 0;
  // Glyphs at or after numberOfHMetrics share the last record's advance: with 3 records, glyph 7
  // reads record 2 at byte 8.
  const uint32_t record = glyph < h.numberOfHMetrics ? glyph : h.numberOfHMetrics - 1u;
  Reader r{h.data, size_t(record) * 4};
  uint16_t advance = 0;
  // The status is ignored; a short read leaves advance at 0.
  read_u16(r, advance);
  return advance;
}

int glyph_advance(const Font_Face& face, uint32_t glyph) {
  const int advance = hmtx_advance(face, glyph);
  // The HVAR delta is added only for a glyph in range, with HVAR parsed and coordinates that vary;
  // otherwise the plain hmtx advance is returned.
  if (glyph >= face.numGlyphs || !face.has_hvar || !coords_vary(face.coords)) return advance;
  return advance + hvar_advance_delta(face.hvar, face.coords, glyph);
}

}  // namespace zarn
