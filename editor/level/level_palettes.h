#pragma once
// The palettes under the layer list: IntGrid values, entity definitions, the
// tiles of a tileset, and the rule groups of an auto layer.

#include <cstdint>

struct EditorState;
struct Ldtk_DocLayer;
struct Ldtk_LayerDefCache;

void level_palette_intgrid(Ldtk_DocLayer* layer, const Ldtk_LayerDefCache* def);
void level_palette_entities();
void level_palette_tiles(Ldtk_DocLayer* layer);
void level_palette_auto(EditorState* state, const Ldtk_LayerDefCache* def);
// Saves the picked tiles (two or more) as a group of the tileset.
void palette_save_selection(int64_t tilesetUid);
// The tileset cell (column, row) under a palette point: (point - grid
// origin) / step, truncated, clamped to the tileset.
void level_palette_cell(float px, float py, float gx, float gy, float step, int64_t columns, int64_t rows,
                        int64_t out[2]);
