#pragma once
// The cells of an Aseprite tilemap layer as a tile map takes them: a compact
// tileset image holding each distinct tile reference (tile with its flips)
// once, and the cel's cells as ids into that image.

#include <cstdint>
#include <string_view>
#include <vector>

#include <raylib.h>

#include "engine/sprites/aseprite_file.h"

struct Ase_TilemapGrid {
  Image image{};                 // `tilesPerRow` tiles per row, transparent background; the caller unloads it
  int64_t tilesPerRow = 1;       // k, the smallest with k × k at least the reference count
  int64_t tileW = 0, tileH = 0;  // the layer's tileset tile size
  int64_t references = 0;        // distinct tile references
  int64_t celColumns = 0, celRows = 0;  // the cel's size in tiles; 0 × 0 without a cel
  int64_t offsetColumn = 0, offsetRow = 0;  // the cel's position in whole tiles, at least 0
  std::vector<int32_t> cells;    // celColumns × celRows ids, row by row; -1 for no tile
};

// Builds the grid of the first tilemap layer named `layer` (exact) with a
// valid tileset, from its cel in frame 0 (the last such cel). False when there
// is no such layer, or (with `error` set) when the tileset image would be too
// large to build.
bool Ase_TilemapLayerGrid(const Ase_Document* doc, std::string_view layer, Ase_TilemapGrid* out,
                          const char** error = nullptr);
