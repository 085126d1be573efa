/*
 * Reads the GDEF header and answers glyph class queries by looking a glyph up in the class
 * definition through class_of.
 */
#include "ui/zarn/parse/gdef.h"

#include "ui/zarn/parse/ot_common.h"

namespace zarn {

Parse_Error new_gdef(Bytes table, Gdef& out) {
  out = Gdef{};
  uint16_t major = 0, offset = 0;
  if (!u16_at(table, 0, major) || major != 1) return Parse_Error::Unsupported;
  if (!u16_at(table, 4, offset)) return Parse_Error::Malformed;
  out.data = table;
  // An offset at or past the table end is stored as 0, so every later query answers Unclassified.
  out.glyphClassDefOffset = offset < table.size() ? offset : 0;
  return Parse_Error::None;
}

Glyph_Class gdef_glyph_class(const Gdef& gdef, uint16_t glyph) {
  if (gdef.glyphClassDefOffset == 0) return Glyph_Class::Unclassified;
  const int value = class_of(gdef.data, gdef.glyphClassDefOffset, glyph);
  return value >= 1 && value <= 4 ? Glyph_Class(value) : Glyph_Class::Unclassified;
}

}  // namespace zarn
