/*
 * Reads the layout structures shared by substitution and positioning: the header, script and
 * language records, feature and lookup lists, coverage tables and class definitions. A feature's
 * lookups are found by going from script to language system, to feature indices, to lookup
 * indices, falling back to the default language and then the default script.
 * layout_feature_lookups and layout_lookup cache their results in a Layout_Index attached to the
 * Layout_Table on first use, and layout_lookup prepares each lookup once. Most readers go through
 * u16_at and u32_at and treat a failed read as malformed or empty.
 */
#include "ui/zarn/parse/ot_common.h"

#include <new>

namespace zarn {

// Accepts only versions 1.0 and 1.1, with the three 16-bit list offsets following the version. out
// is reset first, and the table span is kept even when a later offset read fails.
Parse_Error new_layout_table(Bytes table, Layout_Table& out) {
  out = Layout_Table{};
  uint32_t version = 0;
  if (!u32_at(table, 0, version) || (version != 0x00010000 && version != 0x00010001)) return Parse_Error::Unsupported;
  out.data = table;
  if (!u16_at(table, 4, out.scriptListOffset)) return Parse_Error::Malformed;
  if (!u16_at(table, 6, out.featureListOffset)) return Parse_Error::Malformed;
  if (!u16_at(table, 8, out.lookupListOffset)) return Parse_Error::Malformed;
  return Parse_Error::None;
}

// The count sits at offset + 4, and the 16-bit feature indices follow from offset + 6. The count
// is checked against the remaining bytes before out is sized, so the reads in the loop stay inside
// the table.
Parse_Error read_langsys_features(Bytes table, size_t offset, std::pmr::memory_resource* allocator,
                                  std::pmr::vector<uint16_t>& out) {
  out = std::pmr::vector<uint16_t>(allocator);
  uint16_t count = 0;
  if (offset > table.size() || table.size() - offset < 6 || !u16_at(table, offset + 4, count)) {
    return Parse_Error::Malformed;
  }
  if ((table.size() - offset - 6) / 2 < count) return Parse_Error::Malformed;
  out.resize(count);
  for (uint16_t i = 0; i < count; ++i) u16_at(table, offset + 6 + 2 * size_t(i), out[i]);
  return Parse_Error::None;
}

// Finds the script record whose tag equals script and returns the feature indices of the matching
// language system. The default language tag goes straight to the default language system when one
// exists; any other tag searches the language records and then falls back to the default system. A
// missing script, or one with no match and no default, returns None with out empty, so callers
// test for emptiness rather than for an error.
Parse_Error find_lang_feature_indices(Bytes table, uint16_t scriptListOffset, uint32_t script, uint32_t language,
                                      std::pmr::memory_resource* allocator, std::pmr::vector<uint16_t>& out) {
  out = std::pmr::vector<uint16_t>(allocator);
  const size_t list = scriptListOffset;
  uint16_t script_count = 0;
  if (!u16_at(table, list, script_count)) return Parse_Error::Malformed;
  for (uint16_t i = 0; i < script_count; ++i) {
    uint32_t tag = 0;
    uint16_t offset = 0;
    const size_t rec = list + 2 + 6 * size_t(i);
    if (!u32_at(table, rec, tag) || !u16_at(table, rec + 4, offset)) return Parse_Error::Malformed;
    if (tag != script) continue;
    const size_t script_table = list + offset;
    uint16_t default_langsys = 0, langsys_count = 0;
    if (!u16_at(table, script_table, default_langsys) || !u16_at(table, script_table + 2, langsys_count)) {
      return Parse_Error::Malformed;
    }
    if (language == kTagDflt && default_langsys != 0) {
      return read_langsys_features(table, script_table + default_langsys, allocator, out);
    }
    for (uint16_t k = 0; k < langsys_count; ++k) {
      uint32_t lang_tag = 0;
      uint16_t lang_offset = 0;
      const size_t lrec = script_table + 4 + 6 * size_t(k);
      if (!u32_at(table, lrec, lang_tag) || !u16_at(table, lrec + 4, lang_offset)) return Parse_Error::Malformed;
      if (lang_tag == language) return read_langsys_features(table, script_table + lang_offset, allocator, out);
    }
    if (default_langsys != 0) return read_langsys_features(table, script_table + default_langsys, allocator, out);
    return Parse_Error::None;
  }
  return Parse_Error::None;
}

// Returns lookup indices for one feature in feature-list order, with repeats when several listed
// features share the tag. The feature index list falls back in three steps: the requested
// language, then the script's default language, then the default script's default language unless
// script already is the default. Read failures give an empty or partly filled result, never an
// error.
std::pmr::vector<uint16_t> resolve_feature_lookups(const Layout_Table& layout, uint32_t script, uint32_t language,
                                                   uint32_t feature, std::pmr::memory_resource* allocator) {
  std::pmr::vector<uint16_t> result(allocator);
  result.reserve(8);
  const Bytes table = layout.data;
  std::pmr::vector<uint16_t> features(allocator);
  if (find_lang_feature_indices(table, layout.scriptListOffset, script, language, allocator, features) !=
      Parse_Error::None) {
    return result;
  }
  if (features.empty() && find_lang_feature_indices(table, layout.scriptListOffset, script, kTagDflt, allocator,
                                                    features) != Parse_Error::None) {
    return result;
  }
  if (features.empty() && script != kTagDFLT &&
      find_lang_feature_indices(table, layout.scriptListOffset, kTagDFLT, kTagDflt, allocator, features) !=
          Parse_Error::None) {
    return result;
  }
  const size_t list = layout.featureListOffset;
  uint16_t feature_count = 0;
  if (!u16_at(table, list, feature_count)) return result;
  for (const uint16_t index : features) {
    // Indices past the feature list, and features with another tag, are skipped.
    if (index >= feature_count) continue;
    uint32_t tag = 0;
    uint16_t offset = 0;
    const size_t rec = list + 2 + 6 * size_t(index);
    if (!u32_at(table, rec, tag) || !u16_at(table, rec + 4, offset) || tag != feature) continue;
    const size_t feature_table = list + offset;
    uint16_t count = 0;
    if (!u16_at(table, feature_table, count) || !u16_at(table, feature_table + 2, count)) continue;
    // A feature whose lookup index array would run past the table is skipped whole.
    if (feature_table + 4 > table.size() || (table.size() - feature_table - 4) / 2 < count) continue;
    for (uint16_t k = 0; k < count; ++k) {
      uint16_t lookup = 0;
      u16_at(table, feature_table + 4 + 2 * size_t(k), lookup);
      result.push_back(lookup);
    }
  }
  return result;
}

// Fills out with the lookup's type, flag and absolute subtable offsets. Each stored subtable
// offset is relative to the lookup table and is rebased by adding the lookup's position, so 0x20
// under a lookup at 0x100 becomes 0x120. The mark filtering set is read after the subtable
// offsets, and only when flag bit 0x0010 is set.
Parse_Error read_lookup_info(Bytes table, uint16_t lookupListOffset, uint16_t index,
                             std::pmr::memory_resource* allocator, Lookup_Info& out) {
  out = Lookup_Info{};
  out.subtables = std::pmr::vector<uint32_t>(allocator);
  const size_t list = lookupListOffset;
  uint16_t count = 0, offset = 0, subtable_count = 0;
  if (!u16_at(table, list, count) || index >= count) return Parse_Error::Malformed;
  if (!u16_at(table, list + 2 + 2 * size_t(index), offset)) return Parse_Error::Malformed;
  const size_t lookup = list + offset;
  if (!u16_at(table, lookup, out.lookup_type)) return Parse_Error::Malformed;
  if (!u16_at(table, lookup + 2, out.lookup_flag)) return Parse_Error::Malformed;
  if (!u16_at(table, lookup + 4, subtable_count)) return Parse_Error::Malformed;
  // A count the table cannot hold is refused before anything is allocated.
  if ((table.size() - lookup - 6) / 2 < subtable_count) return Parse_Error::Malformed;
  try {
    out.subtables.resize(subtable_count);
  } catch (const std::bad_alloc&) {
    return Parse_Error::Out_Of_Memory;
  }
  // owns_subtables is true exactly when the subtable list is non-empty.
  out.owns_subtables = subtable_count > 0;
  for (uint16_t i = 0; i < subtable_count; ++i) {
    uint16_t sub = 0;
    if (!u16_at(table, lookup + 6 + 2 * size_t(i), sub)) return Parse_Error::Malformed;
    out.subtables[i] = uint32_t(lookup + sub);
  }
  if (out.lookup_flag & 0x0010) {
    if (!u16_at(table, lookup + 6 + 2 * size_t(subtable_count), out.mark_filtering_set)) return Parse_Error::Malformed;
  }
  return Parse_Error::None;
}

// Returns glyph's coverage index, or -1. Format 1 is a sorted glyph array searched by bisection,
// and the index is the array position. Format 2 is sorted ranges, each with the index of its first
// glyph: a range 10..15 starting at index 4 gives glyph 12 index 6. Entry counts are checked
// against the table size first. An empty table or an unknown format gives -1, and both searches
// rely on sorted entries.
int coverage_index(Bytes table, size_t offset, uint16_t glyph) {
  uint16_t format = 0, count = 0;
  if (!u16_at(table, offset, format) || !u16_at(table, offset + 2, count) || count == 0) return -1;
  const size_t base = offset + 4;
  if (format == 1) {
    if ((table.size() - base) / 2 < count) return -1;
    int lo = 0, hi = int(count) - 1;
    while (lo <= hi) {
      const int mid = (lo + hi) / 2;
      uint16_t g = 0;
      u16_at(table, base + 2 * size_t(mid), g);
      if (g < glyph) {
        lo = mid + 1;
      } else if (g > glyph) {
        hi = mid - 1;
      } else {
        return mid;
      }
    }
    return -1;
  }
  if (format == 2) {
    if ((table.size() - base) / 6 < count) return -1;
    int lo = 0, hi = int(count) - 1;
    while (lo <= hi) {
      const int mid = (lo + hi) / 2;
      uint16_t start = 0, end = 0, start_index = 0;
      const size_t rec = base + 6 * size_t(mid);
      u16_at(table, rec, start);
      u16_at(table, rec + 2, end);
      u16_at(table, rec + 4, start_index);
      if (glyph < start) {
        hi = mid - 1;
      } else if (glyph > end) {
        lo = mid + 1;
      } else {
        return int(start_index) + (glyph - start);
      }
    }
  }
  return -1;
}

// Returns glyph's class, giving 0 for unlisted glyphs and for any unreadable table. Format 1 is a
// start glyph followed by one class per consecutive glyph, so start 100 with count 3 covers glyphs
// 100 to 102. Format 2 bisects sorted ranges and gives 0 at the first record it cannot read.
int class_of(Bytes table, size_t offset, uint16_t glyph) {
  uint16_t format = 0;
  if (!u16_at(table, offset, format)) return 0;
  if (format == 1) {
    uint16_t start = 0, count = 0;
    if (!u16_at(table, offset + 2, start) || !u16_at(table, offset + 4, count)) return 0;
    const uint16_t end = uint16_t(start + count);  // 16 bits, as stored ranges wrap
    if (glyph < start || glyph >= end) return 0;
    uint16_t value = 0;
    return u16_at(table, offset + 6 + 2 * size_t(glyph - start), value) ? value : 0;
  }
  if (format == 2) {
    uint16_t count = 0;
    if (!u16_at(table, offset + 2, count)) return 0;
    int lo = 0, hi = int(count) - 1;
    while (lo <= hi) {
      const int mid = (lo + hi) / 2;
      uint16_t start = 0, end = 0, value = 0;
      const size_t rec = offset + 4 + 6 * size_t(mid);
      if (!u16_at(table, rec, start) || !u16_at(table, rec + 2, end) || !u16_at(table, rec + 4, value)) return 0;
      if (glyph < start) {
        hi = mid - 1;
      } else if (glyph > end) {
        lo = mid + 1;
      } else {
        return value;
      }
    }
  }
  return 0;
}

// Works like class_of but keeps failure apart. It gives -1 for an unreadable header, an unknown
// format or a format 2 array that overruns the table, and 0 for a glyph no entry covers. Format 2
// is scanned in order, so unsorted ranges still work and the first matching range wins.
int class_def_lookup(Bytes table, size_t offset, uint16_t glyph) {
  uint16_t format = 0, second = 0;
  if (!u16_at(table, offset, format) || !u16_at(table, offset + 2, second)) return -1;
  if (format == 1) {
    uint16_t count = 0;
    if (!u16_at(table, offset + 4, count)) return -1;
    if (glyph < second || glyph - second >= count) return 0;
    uint16_t value = 0;
    return u16_at(table, offset + 6 + 2 * size_t(glyph - second), value) ? value : -1;
  }
  if (format == 2) {
    const uint16_t count = second;
    if (offset + 4 > table.size() || (table.size() - offset - 4) / 6 < count) return -1;
    for (uint16_t i = 0; i < count; ++i) {
      uint16_t start = 0, end = 0, value = 0;
      const size_t rec = offset + 4 + 6 * size_t(i);
      u16_at(table, rec, start);
      u16_at(table, rec + 2, end);
      u16_at(table, rec + 4, value);
      if (start <= glyph && glyph <= end) return value;
    }
    return 0;
  }
  return -1;
}

namespace {

// The index is created on first use through a const reference. Copies of a Layout_Table made after
// that share the same index through the shared pointer.
Layout_Index& index_of(const Layout_Table& layout) {
  if (!layout.index) layout.index = std::make_shared<Layout_Index>();
  return *layout.index;
}

}  // namespace

// Returns the cached lookup list for a script, language and feature triple, resolving and storing
// it on the first request. Every triple seen so far is searched in order. Scratch memory for
// resolving lives only for this call; the result is copied into a plain vector held by the index.
const std::vector<uint16_t>& layout_feature_lookups(const Layout_Table& layout, uint32_t script, uint32_t language,
                                                    uint32_t feature) {
  Layout_Index& index = index_of(layout);
  for (const Layout_Index::Feature& f : index.features) {
    if (f.script == script && f.language == language && f.feature == feature) return f.lookups;
  }
  std::pmr::monotonic_buffer_resource scratch;
  const std::pmr::vector<uint16_t> lookups = resolve_feature_lookups(layout, script, language, feature, &scratch);
  index.features.push_back({script, language, feature, std::vector<uint16_t>(lookups.begin(), lookups.end())});
  return index.features.back().lookups;
}

// Returns the prepared form of one lookup, building it at most once per index. An index outside
// the lookup list returns the shared empty kMissing. The first request reads the lookup info, then
// lets prepare report coverage offsets, whose glyphs are set in first_glyphs. If the info read
// fails, ok stays false and prepare is skipped. Because prepared is marked before reading, a
// request for the same lookup from inside prepare gets the unfinished entry instead of preparing
// it again.
const Prepared_Lookup& layout_lookup(const Layout_Table& layout, uint16_t lookup_index, Prepare_Lookup prepare) {
  Layout_Index& index = index_of(layout);
  static const Prepared_Lookup kMissing;
  uint16_t count = 0;
  if (!u16_at(layout.data, layout.lookupListOffset, count) || lookup_index >= count) return kMissing;
  // Sized once for the whole list: the entries handed out stay in place
  // while nested lookups are read.
  if (index.lookups.size() != count) {
    // Replacing the list drops every earlier entry, which happens only when the stored size
    // differs from the table's lookup count.
    index.lookups = std::vector<Prepared_Lookup>(count);
    index.prepared.assign(count, 0);
  }
  Prepared_Lookup& lookup = index.lookups[lookup_index];
  if (index.prepared[lookup_index]) return lookup;
  index.prepared[lookup_index] = 1;
  lookup.ok = read_lookup_info(layout.data, layout.lookupListOffset, lookup_index,
                               std::pmr::get_default_resource(), lookup.info) == Parse_Error::None;
  if (!lookup.ok) return lookup;
  std::vector<uint32_t> coverages;
  prepare(layout.data, lookup, coverages);
  for (const uint32_t coverage : coverages) add_coverage_glyphs(layout.data, coverage, lookup.first_glyphs);
  return lookup;
}

// Sets one bit per glyph in a bitset of 64-bit words, with glyph g at word g >> 6 and bit g & 63,
// so glyph 130 sets bit 2 of word 2. The vector grows as needed. Reversed ranges, and tables that
// fail the size check, add nothing.
void add_coverage_glyphs(Bytes table, size_t offset, std::vector<uint64_t>& glyphs) {
  const auto add = [&](uint32_t first, uint32_t last) {
    if (first > last) return;
    if (glyphs.size() <= (last >> 6)) glyphs.resize((last >> 6) + 1, 0);
    for (uint32_t g = first; g <= last; ++g) glyphs[g >> 6] |= uint64_t(1) << (g & 63);
  };
  // Every glyph coverage_index can find: all entries of a list, all ranges.
  uint16_t format = 0, count = 0;
  if (!u16_at(table, offset, format) || !u16_at(table, offset + 2, count) || count == 0) return;
  const size_t base = offset + 4;
  if (format == 1 && (table.size() - base) / 2 >= count) {
    for (uint16_t i = 0; i < count; ++i) {
      uint16_t g = 0;
      u16_at(table, base + 2 * size_t(i), g);
      add(g, g);
    }
  } else if (format == 2 && (table.size() - base) / 6 >= count) {
    for (uint16_t i = 0; i < count; ++i) {
      uint16_t start = 0, end = 0;
      u16_at(table, base + 6 * size_t(i), start);
      u16_at(table, base + 6 * size_t(i) + 2, end);
      add(start, end);
    }
  }
}

// Reports whether class_def_search may bisect this class definition. Format 1 always qualifies.
// Format 2 qualifies only when its range array fits the table and the ranges are non-empty, in
// order and non-overlapping, so 1..3 then 4..9 passes but 1..5 then 5..9 fails. Unreadable or
// unknown formats give false.
bool class_def_sorted(Bytes table, size_t offset) {
  uint16_t format = 0, count = 0;
  if (!u16_at(table, offset, format) || !u16_at(table, offset + 2, count)) return false;
  if (format == 1) return true;
  if (format != 2 || offset + 4 > table.size() || (table.size() - offset - 4) / 6 < count) return false;
  int previous_end = -1;
  for (uint16_t i = 0; i < count; ++i) {
    uint16_t start = 0, end = 0;
    u16_at(table, offset + 4 + 6 * size_t(i), start);
    u16_at(table, offset + 6 + 6 * size_t(i), end);
    if (int(start) <= previous_end || end < start) return false;
    previous_end = end;
  }
  return true;
}

// Bisects format 2 range records read straight from the table bytes, so the range array must
// already be known to fit and be sorted, as class_def_sorted checks. Any other format goes to
// class_def_lookup. A glyph that no range covers gets class 0.
int class_def_search(Bytes table, size_t offset, uint16_t glyph) {
  uint16_t format = 0;
  if (!u16_at(table, offset, format)) return -1;
  if (format != 2) return class_def_lookup(table, offset, glyph);
  uint16_t count = 0;
  u16_at(table, offset + 2, count);
  const uint8_t* ranges = table.data() + offset + 4;
  // Reads a big-endian 16-bit value.
  const auto u16 = [](const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); };
  int lo = 0, hi = int(count) - 1;
  while (lo <= hi) {
    const int mid = (lo + hi) / 2;
    const uint8_t* rec = ranges + 6 * size_t(mid);
    if (glyph < u16(rec)) {
      hi = mid - 1;
    } else if (glyph > u16(rec + 2)) {
      lo = mid + 1;
    } else {
      return u16(rec + 4);
    }
  }
  return 0;
}

// Reads an extension subtable: format must be 1, followed by the wrapped lookup type and a 32-bit
// offset measured from this subtable. On success, type and wrapped hold that type and the absolute
// offset. On failure, including a target outside the table, both are 0 and the result is false.
bool resolve_extension(Bytes table, size_t offset, uint16_t& type, uint32_t& wrapped) {
  type = 0;
  wrapped = 0;
  uint16_t format = 0, ext_type = 0;
  uint32_t ext_offset = 0;
  if (!u16_at(table, offset, format) || format != 1 || !u16_at(table, offset + 2, ext_type) ||
      !u32_at(table, offset + 4, ext_offset)) {
    return false;
  }
  const uint32_t target = uint32_t(offset) + ext_offset;
  if (target >= table.size()) return false;
  type = ext_type;
  wrapped = target;
  return true;
}

}  // namespace zarn
