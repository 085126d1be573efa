#pragma once
// The palettes under the layer list: IntGrid values, entity definitions, the
// tiles of a tileset, and the rule groups of an auto layer.

#include <cstdint>

struct EditorState;
struct Ldtk_DocLayer;

// Saves the picked tiles (two or more) as a group of the tileset.
void palette_save_selection(int64_t tilesetUid);
