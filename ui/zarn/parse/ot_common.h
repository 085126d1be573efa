// OpenType layout tables shared by substitution and positioning: header,
// scripts and language systems, features, lookups, coverage, class
// definitions and extension subtables, all read in place.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <memory_resource>
#include <vector>

#include "ui/zarn/parse/reader.h"

namespace zarn {

struct Layout_Index;

struct Layout_Table {
  Bytes data;
  uint16_t scriptListOffset = 0;
  uint16_t featureListOffset = 0;
  uint16_t lookupListOffset = 0;
  // What the stages read of the table once and keep (layout_index); shared
  // by copies of the record, made on first use.
  mutable std::shared_ptr<Layout_Index> index;
};
using Gsub = Layout_Table;
using Gpos = Layout_Table;

struct Lookup_Info {
  uint16_t lookup_type = 0;
  uint16_t lookup_flag = 0;
  uint16_t mark_filtering_set = 0;
  std::pmr::vector<uint32_t> subtables;  // absolute offsets in the table
  bool owns_subtables = false;
};

// One lookup as a stage applies it, read once: its header and subtables
// (after the stage's own preparation) and the glyphs a match can start at.
struct Prepared_Lookup {
  bool ok = false;  // read_lookup_info succeeded
  Lookup_Info info;
  std::vector<uint64_t> first_glyphs;  // one bit per glyph id
  std::vector<uint8_t> subtable_flags;  // the stage's own facts, one per subtable

  // False only when no subtable of the lookup can apply at this glyph.
  bool may_start(uint16_t glyph) const {
    const size_t word = glyph >> 6;
    return word < first_glyphs.size() && ((first_glyphs[word] >> (glyph & 63)) & 1) != 0;
  }
};

// Readies a lookup just read for its stage and lists the coverage tables
// (absolute offsets) one of which holds the glyph at every position where
// the lookup can apply.
using Prepare_Lookup = void (*)(Bytes table, Prepared_Lookup& lookup, std::vector<uint32_t>& coverages);

struct Layout_Index {
  struct Feature {
    uint32_t script = 0, language = 0, feature = 0;
    std::vector<uint16_t> lookups;
  };
  std::deque<Feature> features;  // entries stay in place as more are added
  std::vector<Prepared_Lookup> lookups;  // by lookup index, sized once
  std::vector<uint8_t> prepared;          // by lookup index: 1 once read
};

// The lookups of a feature as resolve_feature_lookups gives them, resolved
// once per table.
const std::vector<uint16_t>& layout_feature_lookups(const Layout_Table& layout, uint32_t script, uint32_t language,
                                                    uint32_t feature);
// The lookup at an index, read and prepared once per table.
const Prepared_Lookup& layout_lookup(const Layout_Table& layout, uint16_t index, Prepare_Lookup prepare);
// Sets the bit of every glyph a coverage table can hold.
void add_coverage_glyphs(Bytes table, size_t offset, std::vector<uint64_t>& glyphs);

// Checked reads at an absolute offset of a table; false past its end.
inline bool u16_at(Bytes table, size_t offset, uint16_t& value) {
  Reader r{table, offset};
  return read_u16(r, value) == Parse_Error::None;
}
inline bool u32_at(Bytes table, size_t offset, uint32_t& value) {
  Reader r{table, offset};
  return read_u32(r, value) == Parse_Error::None;
}

Parse_Error new_layout_table(Bytes table, Layout_Table& out);
inline Parse_Error new_gsub(Bytes table, Gsub& out) { return new_layout_table(table, out); }
inline Parse_Error new_gpos(Bytes table, Gpos& out) { return new_layout_table(table, out); }

Parse_Error read_langsys_features(Bytes table, size_t offset, std::pmr::memory_resource* allocator,
                                  std::pmr::vector<uint16_t>& out);
Parse_Error find_lang_feature_indices(Bytes table, uint16_t scriptListOffset, uint32_t script, uint32_t language,
                                      std::pmr::memory_resource* allocator, std::pmr::vector<uint16_t>& out);
std::pmr::vector<uint16_t> resolve_feature_lookups(const Layout_Table& layout, uint32_t script, uint32_t language,
                                                   uint32_t feature, std::pmr::memory_resource* allocator);
Parse_Error read_lookup_info(Bytes table, uint16_t lookupListOffset, uint16_t index,
                             std::pmr::memory_resource* allocator, Lookup_Info& out);

// Coverage index of a glyph, or -1.
int coverage_index(Bytes table, size_t offset, uint16_t glyph);
// Class of a glyph for substitution (0 when unusable).
int class_of(Bytes table, size_t offset, uint16_t glyph);
// Class of a glyph for positioning (-1 when the definition is unusable).
int class_def_lookup(Bytes table, size_t offset, uint16_t glyph);
// Whether a class definition's ranges fit the table and ascend without
// overlapping, so that class_def_search finds what class_def_lookup does.
bool class_def_sorted(Bytes table, size_t offset);
// class_def_lookup by binary search; only for a class_def_sorted definition.
int class_def_search(Bytes table, size_t offset, uint16_t glyph);
bool resolve_extension(Bytes table, size_t offset, uint16_t& type, uint32_t& wrapped);

constexpr uint32_t kTagLatn = make_tag('l', 'a', 't', 'n');
constexpr uint32_t kTagDFLT = make_tag('D', 'F', 'L', 'T');
constexpr uint32_t kTagDflt = make_tag('d', 'f', 'l', 't');

}  // namespace zarn
