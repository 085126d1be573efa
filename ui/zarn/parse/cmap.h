// The character map: one Unicode subtable (format 4 or 12) decoded at load.
#pragma once

#include <cstdint>
#include <memory_resource>
#include <vector>

#include "ui/zarn/parse/reader.h"

namespace zarn {

enum class Cmap_Kind : uint8_t { None = 0, Format_4 = 1, Format_12 = 2 };

struct Cmap_Group {
  uint32_t startCharCode = 0;
  uint32_t endCharCode = 0;
  uint32_t startGlyphID = 0;
};

struct Cmap {
  Cmap_Kind kind = Cmap_Kind::None;
  std::pmr::vector<uint16_t> endCode;
  std::pmr::vector<uint16_t> startCode;
  std::pmr::vector<int16_t> idDelta;
  // 0, or 1 + the index in glyphIdArray of the segment's first glyph id.
  std::pmr::vector<uint16_t> idRangeOffset;
  std::pmr::vector<uint16_t> glyphIdArray;
  std::pmr::vector<Cmap_Group> groups;
};

// On error the Cmap is empty.
Parse_Error parse_cmap(Bytes table, std::pmr::memory_resource* allocator, Cmap& out);
Parse_Error parse_cmap_format_4(Bytes subtable, std::pmr::memory_resource* allocator, Cmap& out);
Parse_Error parse_cmap_format_12(Bytes subtable, std::pmr::memory_resource* allocator, Cmap& out);
uint32_t cmap_lookup(const Cmap& cmap, uint32_t code_point);
void cmap_destroy(Cmap& cmap);

}  // namespace zarn
