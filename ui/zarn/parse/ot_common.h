// OpenType layout tables shared by substitution and positioning: header,
// scripts and language systems, features, lookups, coverage, class
// definitions and extension subtables, all read in place.
#pragma once

#include <cstdint>
#include <memory_resource>
#include <vector>

#include "ui/zarn/parse/reader.h"

namespace zarn {

struct Layout_Table {
  Bytes data;
  uint16_t scriptListOffset = 0;
  uint16_t featureListOffset = 0;
  uint16_t lookupListOffset = 0;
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
bool resolve_extension(Bytes table, size_t offset, uint16_t& type, uint32_t& wrapped);

constexpr uint32_t kTagLatn = make_tag('l', 'a', 't', 'n');
constexpr uint32_t kTagDFLT = make_tag('D', 'F', 'L', 'T');
constexpr uint32_t kTagDflt = make_tag('d', 'f', 'l', 't');

}  // namespace zarn
