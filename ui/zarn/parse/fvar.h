// Font variation tables: the design space (fvar), the axis segment maps
// (avar) and the headers of the advance (HVAR) and font-wide metric (MVAR)
// variation tables. The engine keeps every face at its default instance;
// these records let a caller that sets coordinates vary outlines and advances.
#pragma once

#include <cstdint>
#include <memory_resource>
#include <span>
#include <vector>

#include "ui/zarn/parse/reader.h"

namespace zarn {

struct Fvar_Axis {
  uint32_t axisTag = 0;
  float minValue = 0, defaultValue = 0, maxValue = 0;
  uint16_t flags = 0;
  uint16_t axisNameID = 0;
};

struct Avar_Map {
  float fromCoordinate = 0;
  float toCoordinate = 0;
};

using Avar_Segment_Map = std::pmr::vector<Avar_Map>;

struct Hvar {
  Bytes data;
  uint32_t itemVariationStoreOffset = 0;
  uint32_t advanceWidthMappingOffset = 0;  // 0: advances indexed by glyph id
};

struct Mvar {
  Bytes data;
  uint16_t valueRecordSize = 0;
  uint16_t valueRecordCount = 0;
  uint32_t records_offset = 0;
  uint32_t itemVariationStoreOffset = 0;
};

// On failure out is empty and nothing stays allocated.
Parse_Error parse_fvar(Bytes table, std::pmr::memory_resource* allocator, std::pmr::vector<Fvar_Axis>& out);
Parse_Error parse_avar(Bytes table, std::pmr::memory_resource* allocator,
                       std::pmr::vector<Avar_Segment_Map>& out);
// Frees the point lists of the first count maps.
void avar_destroy_partial(std::pmr::vector<Avar_Segment_Map>& maps, size_t count);
Parse_Error parse_hvar(Bytes table, Hvar& out);
Parse_Error parse_mvar(Bytes table, Mvar& out);

// True when any coordinate is not 0 (a NaN counts as not 0): only then do the
// variation tables change anything.
bool coords_vary(std::span<const float> coords);

// The advance delta of a glyph in font units at the coordinates; any
// structure that does not fit in the table makes it 0.
int hvar_advance_delta(const Hvar& hvar, std::span<const float> coords, uint32_t glyph);

}  // namespace zarn
