// The font engine's entry points: reading font files, glyph outlines, vertical
// hinting and rasterising one glyph into the atlas.
#pragma once

#include <cstdint>
#include <memory_resource>
#include <string>
#include <vector>

#include "ui/zarn/parse/sfnt.h"

namespace zarn {

// Reads a whole file; false when it cannot be opened or read.
bool read_font_file(const std::string& path, std::vector<uint8_t>& out);

}  // namespace zarn
