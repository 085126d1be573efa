#pragma once
// Resizing an LDtk level on any side: the level moves by the shift of its
// top-left corner and every layer's content keeps its place in the world.
// Cells, hand-placed tiles and entities move by whole grid cells, the rest
// of the shift goes into the layer's pixel offset, and what falls outside
// the new bounds is dropped.

#include <cstdint>

struct Ldtk_Doc;

// Moves the level's top-left corner by (dx, dy) world pixels and gives it the
// new size (at least 1 x 1); gives the number of entities removed because
// they fell outside.
int64_t Ldtk_Doc_ResizeLevelBounds(Ldtk_Doc* doc, int64_t level, int64_t dx, int64_t dy, int64_t width, int64_t height);
