// Glyph definitions: the glyph class table of GDEF, which tells bases,
// ligatures, marks and components apart.
#pragma once

#include <cstdint>

#include "ui/zarn/parse/reader.h"

namespace zarn {

enum class Glyph_Class : uint8_t { Unclassified = 0, Base = 1, Ligature = 2, Mark = 3, Component = 4 };

struct Gdef {
  Bytes data;
  uint16_t glyphClassDefOffset = 0;  // 0: the font classifies no glyph
};

// Reads the GDEF header (version 1.x).
Parse_Error new_gdef(Bytes table, Gdef& out);
// The class of a glyph; Unclassified without a class table or for a class
// value outside 1 to 4.
Glyph_Class gdef_glyph_class(const Gdef& gdef, uint16_t glyph);

}  // namespace zarn
