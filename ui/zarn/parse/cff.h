// CFF and CFF2 tables: INDEX structures, the DICTs the outline reader needs,
// local subroutines per font dictionary, FDSelect and, for CFF2, the item
// variation store that supplies blend scalars.
#pragma once

#include <cstdint>
#include <memory_resource>
#include <span>
#include <vector>

#include "ui/zarn/parse/reader.h"

namespace zarn {

struct Cff_Index {
  int64_t count = 0;
  std::pmr::vector<uint32_t> offsets;  // count + 1, as stored (1-based)
  Bytes data;                          // the object data area
};

struct Cff_Fd {
  Cff_Index subrs;
  int64_t bias = 0;
};

struct Cff {
  Bytes data;
  int64_t num_glyphs = 0;
  Cff_Index charstrings;
  Cff_Index global_subrs;
  int64_t global_bias = 0;
  Cff_Fd private_fd;  // local subroutines of the Top DICT's Private DICT
  int64_t charstring_type = 2;
  bool is_cid = false;
  std::pmr::vector<Cff_Fd> fd_array;
  uint32_t fdselect_offset = 0;
};

struct Cff2 {
  Bytes data;
  int64_t num_glyphs = 0;
  Cff_Index charstrings;
  Cff_Index global_subrs;
  int64_t global_bias = 0;
  std::pmr::vector<Cff_Fd> fd_array;
  uint32_t fdselect_offset = 0;
  int64_t default_region_count = 0;
  std::pmr::vector<uint16_t> region_counts;
  uint32_t ivs_offset = 0;
  std::pmr::vector<uint32_t> item_data_offsets;
};

// What the outline reader takes from a Top DICT (CFF or CFF2).
struct Cff_Top_Dict {
  uint32_t charstrings = 0;
  uint32_t private_size = 0;
  uint32_t private_offset = 0;
  bool has_private = false;
  int64_t charstring_type = 2;
  bool has_ros = false;
  uint32_t fdarray = 0;
  uint32_t fdselect = 0;
  uint32_t vstore = 0;
};

// True when b0 starts an integer operand encoded alike in DICTs and
// charstrings (28: i16; 32 to 254: one or two bytes).
inline bool is_cff_int_operand(uint8_t b0) { return b0 == 28 || (b0 >= 32 && b0 <= 254); }
// Reads the rest of such an operand after b0; Malformed when it is cut short.
Parse_Error read_cff_int_operand(Reader& reader, uint8_t b0, int32_t& value);

// Bias of a subroutine INDEX with count objects.
int64_t cff_subr_bias(int64_t count);

Parse_Error read_cff_index(Bytes table, size_t pos, std::pmr::memory_resource* allocator, bool cff2_form,
                           Cff_Index& out, size_t& end);
Parse_Error cff_index_get(const Cff_Index& index, int64_t i, Bytes& out);

bool parse_top_dict(Bytes dict, Cff_Top_Dict& out);
bool parse_cff2_top_dict(Bytes dict, Cff_Top_Dict& out);
bool parse_private_dict(Bytes dict, uint32_t& subrs_offset);
bool parse_font_dict_private(Bytes dict, uint32_t& private_size, uint32_t& private_offset);

Parse_Error new_cff(Bytes table, std::pmr::memory_resource* allocator, Cff& out);
Parse_Error new_cff2(Bytes table, std::pmr::memory_resource* allocator, Cff2& out);
void parse_cff2_varstore(Bytes table, uint32_t offset, std::pmr::memory_resource* allocator, Cff2& cff2);
uint32_t fdselect_lookup(Bytes table, uint32_t offset, uint32_t glyph);
// Blend scalars of the item variation data vsindex at the normalised
// coordinates coords (one per fvar axis).
void cff2_compute_scalars(const Cff2& cff2, int64_t vsindex, std::span<const float> coords,
                          std::pmr::vector<float>& scalars);

void cff_destroy(Cff& cff);
void cff2_destroy(Cff2& cff2);

}  // namespace zarn
