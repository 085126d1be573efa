// The font file: sfnt header, table directory, font-wide metrics and the
// loading of every table into a Font_Face.
#pragma once

#include <cstdint>
#include <memory_resource>
#include <vector>

#include "ui/zarn/parse/cff.h"
#include "ui/zarn/parse/cmap.h"
#include "ui/zarn/parse/colr.h"
#include "ui/zarn/parse/fvar.h"
#include "ui/zarn/parse/gdef.h"
#include "ui/zarn/parse/glyf.h"
#include "ui/zarn/parse/gvar.h"
#include "ui/zarn/parse/ot_common.h"
#include "ui/zarn/parse/reader.h"

namespace zarn {

struct Table_Record {
  uint32_t tag = 0;
  uint32_t offset = 0;
  uint32_t length = 0;
};

struct Table_Index {
  uint32_t sfntVersion = 0;
  std::pmr::vector<Table_Record> records;
};

struct Hmtx {
  Bytes data;
  uint16_t numberOfHMetrics = 0;
  uint16_t numGlyphs = 0;
};

// Reference heights (font units, y up) that vertical hinting snaps to pixels.
struct Hint_Metrics {
  float descender = 0;
  float round_bottom = 0;
  float baseline = 0;
  float x_height = 0;
  float round_x_height = 0;
  float cap_height = 0;
  float round_cap_height = 0;
  float ascender = 0;
  bool valid = false;
};

struct Font_Face {
  uint16_t unitsPerEm = 0;
  uint16_t numGlyphs = 0;
  float ascender = 0;
  float descender = 0;
  float lineGap = 0;
  int16_t xMin = 0, yMin = 0, xMax = 0, yMax = 0;
  Bytes data;
  std::pmr::memory_resource* allocator = nullptr;
  Table_Index table_index;
  Cmap cmap;
  Hmtx hmtx;
  std::pmr::vector<uint32_t> loca;
  Bytes glyf;
  Cff cff;
  Cff2 cff2;
  Gsub gsub;
  Gpos gpos;
  Gdef gdef;
  bool has_cff = false;
  bool has_cff2 = false;
  bool has_gsub = false;
  bool has_gpos = false;
  bool has_gdef = false;
  bool has_colr = false;
  bool has_fvar = false;
  bool has_avar = false;
  bool has_gvar = false;
  bool has_hvar = false;
  bool has_mvar = false;
  std::pmr::vector<float> coords;
  Hint_Metrics hint;
  // Colour glyph tables; set only when both parse (has_colr).
  Colr colr;
  Cpal cpal;
  // Variation tables, read only when fvar parses.
  std::pmr::vector<Fvar_Axis> fvar_axes;
  std::pmr::vector<Avar_Segment_Map> avar;
  Gvar gvar;
  Hvar hvar;
  Mvar mvar;
};

Parse_Error find_table(const Table_Index& index, Bytes data, uint32_t tag, Bytes& out);
bool parse_table_index_at(Bytes data, size_t offset, std::pmr::memory_resource* allocator, Table_Index& out);
void table_index_destroy(Table_Index& index);

// Loads the font whose sfnt header is at offset. The bytes must outlive the
// face. On failure the face is all zero and nothing stays allocated.
bool font_load_at(Bytes data, size_t offset, std::pmr::memory_resource* allocator, Font_Face& face);
void font_destroy(Font_Face& face);

// Advance width of a glyph in font units from hmtx: 0 beyond numGlyphs.
int hmtx_advance(const Font_Face& face, uint32_t glyph);
// hmtx_advance plus the HVAR delta at the face's coordinates (when they vary).
int glyph_advance(const Font_Face& face, uint32_t glyph);

}  // namespace zarn
