/*
 * Applies GPOS pair adjustments (type 2) and mark attachments (types 4, 5 and 6) to per-glyph
 * positions. gpos_apply_feature takes each lookup of the feature, prepared through layout_lookup
 * with prepare_positioning, which unwraps extension subtables and records flags and coverages per
 * subtable. At each glyph the lookup's subtables are tried in order until one applies. Adjustments
 * are added into the positions with 16-bit wraparound, and lookups of any other type change
 * nothing.
 */
#include "ui/zarn/parse/gpos.h"

#include <algorithm>
#include <bit>

namespace zarn {

namespace {

// The sum is taken in unsigned 16-bit arithmetic, so it wraps modulo 65536: 32767 plus 1 gives
// -32768.
int16_t wrap_add(int16_t a, int v) { return int16_t(uint16_t(uint16_t(a) + uint16_t(v))); }

void add_value(Glyph_Position& p, const Value_Record& v) {
  p.x_placement = wrap_add(p.x_placement, v.x_placement);
  p.y_placement = wrap_add(p.y_placement, v.y_placement);
  p.x_advance = wrap_add(p.x_advance, v.x_advance);
  p.y_advance = wrap_add(p.y_advance, v.y_advance);
}

// Each set bit of a value format adds one 16-bit field: format 0x0005 takes 4 bytes.
size_t value_size(uint16_t format) { return 2 * size_t(std::popcount(format)); }

// flags: bit 0 and bit 1 set when the first and the second class definition
// can be searched (class_def_sorted).
bool apply_pair(Bytes t, size_t sub, uint8_t flags, const std::pmr::vector<uint16_t>& run,
                std::pmr::vector<Glyph_Position>& pos, size_t j) {
  uint16_t format = 0, coverage = 0, vf1 = 0, vf2 = 0;
  if (!u16_at(t, sub, format) || !u16_at(t, sub + 2, coverage) || !u16_at(t, sub + 4, vf1) || !u16_at(t, sub + 6, vf2)) {
    return false;
  }
  // Only the first glyph of the pair is checked against the coverage; the caller keeps j + 1
  // inside the run.
  const int c = coverage_index(t, sub + coverage, run[j]);
  if (c < 0) return false;
  const size_t s1 = value_size(vf1), s2 = value_size(vf2);
  if (format == 1) {
    uint16_t set_count = 0, set_offset = 0, count = 0;
    // In format 1 the coverage index picks a pair set, whose records are scanned in order, and the
    // first record whose second glyph matches applies.
    if (!u16_at(t, sub + 8, set_count) || c >= set_count || !u16_at(t, sub + 10 + 2 * size_t(c), set_offset)) {
      return false;
    }
    const size_t set = sub + set_offset;
    if (!u16_at(t, set, count)) return false;
    for (uint16_t i = 0; i < count; ++i) {
      // Records are the second glyph followed by both value records: with vf1 0x0004 and vf2 0
      // each record takes 4 bytes.
      const size_t rec = set + 2 + size_t(i) * (2 + s1 + s2);
      uint16_t second = 0;
      // The scan stops at the first record that does not fit in the table.
      if (!u16_at(t, rec, second)) break;
      if (second != run[j + 1]) continue;
      add_value(pos[j], read_value_record(t, rec + 2, vf1));
      add_value(pos[j + 1], read_value_record(t, rec + 2 + s1, vf2));
      return true;
    }
    return false;
  }
  if (format == 2) {
    uint16_t def1 = 0, def2 = 0, count1 = 0, count2 = 0;
    if (!u16_at(t, sub + 8, def1) || !u16_at(t, sub + 10, def2) || !u16_at(t, sub + 12, count1) ||
        !u16_at(t, sub + 14, count2)) {
      return false;
    }
    // The flags prepared for this subtable choose between class_def_search and class_def_lookup
    // for each class definition.
    const int class1 = (flags & 1) ? class_def_search(t, sub + def1, run[j]) : class_def_lookup(t, sub + def1, run[j]);
    const int class2 =
        (flags & 2) ? class_def_search(t, sub + def2, run[j + 1]) : class_def_lookup(t, sub + def2, run[j + 1]);
    if (class1 < 0 || class2 < 0 || class1 >= count1 || class2 >= count2) return false;
    // Records form a matrix of count1 rows by count2 columns: class1 1, class2 2, count2 3 with
    // 4-byte records gives sub + 16 + 5 * 4 = sub + 36.
    const size_t rec = sub + 16 + (size_t(class1) * count2 + size_t(class2)) * (s1 + s2);
    // Written as a subtraction so the check cannot overflow.
    if (rec > t.size() || t.size() - rec < s1 + s2) return false;
    add_value(pos[j], read_value_record(t, rec, vf1));
    add_value(pos[j + 1], read_value_record(t, rec + s1, vf2));
    return true;
  }
  return false;
}

// The anchor of row `row`, column `mark_class` of an anchor matrix at array
// (count u16, then rows of class_count offsets relative to array).
bool matrix_anchor(Bytes t, size_t array, int row, uint16_t class_count, uint16_t mark_class, int16_t& x,
                   int16_t& y) {
  uint16_t offset = 0;
  // Anchor offsets are relative to the start of the array, and an offset of 0 means no anchor for
  // that class.
  if (!u16_at(t, array + 2 + (size_t(row) * class_count + mark_class) * 2, offset) || offset == 0) return false;
  return read_anchor(t, array + offset, x, y);
}

bool apply_mark(Bytes t, size_t sub, uint16_t type, const std::pmr::vector<uint16_t>& run,
                std::pmr::vector<Glyph_Position>& pos, const std::pmr::vector<int>& advances, size_t i) {
  uint16_t format = 0, mark_cov = 0, second_cov = 0, class_count = 0, mark_array = 0, second_array = 0;
  if (!u16_at(t, sub, format) || format != 1 || !u16_at(t, sub + 2, mark_cov) || !u16_at(t, sub + 4, second_cov) ||
      !u16_at(t, sub + 6, class_count) || !u16_at(t, sub + 8, mark_array) || !u16_at(t, sub + 10, second_array)) {
    return false;
  }
  // The glyph at i must be a covered mark; its coverage index selects its mark record.
  const int m = coverage_index(t, sub + mark_cov, run[i]);
  if (m < 0) return false;
  int a = -1;
  size_t base = 0;
  // Mark-to-mark (type 6) attaches only to the glyph just before.
  if (type == 6) {
    a = coverage_index(t, sub + second_cov, run[i - 1]);
    base = i - 1;
  } else {
    // Types 4 and 5 search backward through earlier glyphs: the first glyph in the second coverage
    // becomes the base, and the search fails at the first glyph in neither coverage. For base,
    // mark, mark with i = 2, k = 1 is a mark and is passed, and k = 0 becomes the base.
    for (size_t k = i; k-- > 0;) {
      const int in_second = coverage_index(t, sub + second_cov, run[k]);
      if (in_second >= 0) {
        a = in_second;
        base = k;
        break;
      }
      if (coverage_index(t, sub + mark_cov, run[k]) < 0) break;
    }
  }
  if (a < 0) return false;
  const size_t marks = sub + mark_array;
  uint16_t mark_count = 0, mark_class = 0, mark_anchor = 0;
  if (!u16_at(t, marks, mark_count) || m >= mark_count) return false;
  // Mark records are 4 bytes each: the mark class, then an anchor offset relative to the mark
  // array.
  if (!u16_at(t, marks + 2 + 4 * size_t(m), mark_class) || !u16_at(t, marks + 4 + 4 * size_t(m), mark_anchor)) {
    return false;
  }
  if (mark_class >= class_count) return false;
  int16_t mx = 0, my = 0, bx = 0, by = 0;
  if (!read_anchor(t, marks + mark_anchor, mx, my)) return false;
  const size_t second = sub + second_array;
  uint16_t count = 0;
  if (!u16_at(t, second, count) || a >= count) return false;
  // For a ligature, each entry of the second array points at an attach table holding a component
  // count and rows of anchors, and the row of the last component is used.
  if (type == 5) {
    uint16_t attach_offset = 0, components = 0;
    if (!u16_at(t, second + 2 + 2 * size_t(a), attach_offset)) return false;
    const size_t attach = second + attach_offset;
    if (!u16_at(t, attach, components) || components == 0) return false;
    if (!matrix_anchor(t, attach, components - 1, class_count, mark_class, bx, by)) return false;
  } else if (!matrix_anchor(t, second, a, class_count, mark_class, bx, by)) {
    return false;
  }
  // The placement is the base anchor minus the mark anchor, less the advance of every glyph from
  // the base up to the mark, counting both the font advance and adjustments already added. Base
  // anchor x 300, mark anchor x 50 and a base advance of 600 give dx = 250 - 600 = -350.
  long dx = long(bx) - mx;
  for (size_t k = base; k < i; ++k) dx -= advances[k] + pos[k].x_advance;
  // Both offsets are clamped to the 16-bit range before they are added.
  dx = std::clamp(dx, -32768L, 32767L);
  const int dy = std::clamp(int(by) - int(my), -32768, 32767);
  pos[i].x_placement = wrap_add(pos[i].x_placement, int(dx));
  pos[i].y_placement = wrap_add(pos[i].y_placement, dy);
  return true;
}

}  // namespace

// Fields are read in the order of the format bits; only the first four bits fill the record, and
// fields of higher bits are read past without being kept.
Value_Record read_value_record(Bytes t, size_t offset, uint16_t format) {
  Value_Record v;
  int16_t* fields[4] = {&v.x_placement, &v.y_placement, &v.x_advance, &v.y_advance};
  size_t at = offset;
  for (int bit = 0; bit < 8; ++bit) {
    if (!(format & (1u << bit))) continue;
    uint16_t value = 0;
    if (!u16_at(t, at, value)) continue;  // a field that does not fit reads as 0
    at += 2;
    if (bit < 4) *fields[bit] = int16_t(value);
  }
  return v;
}

// The anchor format is read but not checked, so every format yields only the coordinates at +2 and
// +4.
bool read_anchor(Bytes t, size_t offset, int16_t& x, int16_t& y) {
  uint16_t ux = 0, uy = 0, format = 0;
  if (!u16_at(t, offset, format) || !u16_at(t, offset + 2, ux) || !u16_at(t, offset + 4, uy)) return false;
  x = int16_t(ux);
  y = int16_t(uy);
  return true;
}

namespace {

// Extension subtables are replaced by the ones they wrap (the lookup taking
// the type of the last one); pair adjustments note which class definitions
// can be searched. Every supported type first checks the glyph at the
// position against the coverage at +2.
void prepare_positioning(Bytes t, Prepared_Lookup& lookup, std::vector<uint32_t>& coverages) {
  // Preparation changes the cached lookup itself, so later applications see the unwrapped
  // subtables and the type found here.
  Lookup_Info& info = lookup.info;
  if (info.lookup_type == 9) {
    std::pmr::vector<uint32_t> wrapped(info.subtables.get_allocator());
    for (const uint32_t sub : info.subtables) {
      uint16_t type = 0;
      uint32_t target = 0;
      // Extensions that cannot be resolved, or that wrap another extension, are dropped.
      if (!resolve_extension(t, sub, type, target) || type == 9) continue;
      wrapped.push_back(target);
      // With several wrapped subtables the lookup takes the type of the last one resolved.
      info.lookup_type = type;
    }
    if (wrapped.empty()) info.lookup_type = 0;  // applies nothing
    info.subtables = std::move(wrapped);
  }
  const uint16_t type = info.lookup_type;
  // Other types get no subtable flags or coverages.
  if (type != 2 && type != 4 && type != 5 && type != 6) return;
  for (const uint32_t sub : info.subtables) {
    uint8_t flags = 0;
    uint16_t format = 0, coverage = 0, def1 = 0, def2 = 0;
    if (type == 2 && u16_at(t, sub, format) && format == 2 && u16_at(t, sub + 8, def1) && u16_at(t, sub + 10, def2)) {
      flags = uint8_t((class_def_sorted(t, sub + def1) ? 1 : 0) | (class_def_sorted(t, sub + def2) ? 2 : 0));
    }
    // One flag byte is pushed for each subtable, so subtable_flags[s] stays aligned with
    // subtables[s] in gpos_apply_feature.
    lookup.subtable_flags.push_back(flags);
    // A subtable whose coverage offset does not fit in the table adds no coverage.
    if (u16_at(t, sub + 2, coverage)) coverages.push_back(sub + coverage);
  }
}

}  // namespace

void gpos_apply_feature(const Gpos& gpos, const std::pmr::vector<uint16_t>& run,
                        std::pmr::vector<Glyph_Position>& positions, const std::pmr::vector<int>& advances,
                        uint32_t script, uint32_t language, uint32_t feature, std::pmr::memory_resource* /*frame*/) {
  // Runs whose three vectors differ in length are left unchanged.
  if (run.size() != positions.size() || advances.size() != run.size()) return;
  const Bytes t = gpos.data;
  for (const uint16_t index : layout_feature_lookups(gpos, script, language, feature)) {
    const Prepared_Lookup& lookup = layout_lookup(gpos, index, prepare_positioning);
    if (!lookup.ok) continue;
    const std::pmr::vector<uint32_t>& subtables = lookup.info.subtables;
    const uint16_t type = lookup.info.lookup_type;
    if (type == 2) {
      // Every adjacent pair is tried as first and second glyph; pairs may overlap.
      for (size_t j = 0; j + 1 < run.size(); ++j) {
        if (!lookup.may_start(run[j])) continue;
        for (size_t s = 0; s < subtables.size(); ++s) {
          // The first subtable that applies ends the search for this pair.
          if (apply_pair(t, subtables[s], lookup.subtable_flags[s], run, positions, j)) break;
        }
      }
    } else if (type == 4 || type == 5 || type == 6) {
      // Starts at 1 because every attachment needs a glyph before the mark.
      for (size_t i = 1; i < run.size(); ++i) {
        if (!lookup.may_start(run[i])) continue;
        for (const uint32_t sub : subtables) {
          if (apply_mark(t, sub, type, run, positions, advances, i)) break;
        }
      }
    }
  }
}

}  // namespace zarn
