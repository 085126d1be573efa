#pragma once
// Zoomed-out drawing of a layer's tiles through images kept between frames.
// When a tile covers less than two screen pixels the canvas draws each
// square chunk of a layer from an image of its tiles (two texels a tile),
// made once and made again only when the tiles in it changed, instead of
// drawing every tile of a view that may hold hundreds of thousands.
// Layers with animated tiles are drawn tile by tile at every zoom.

#include <raylib.h>

#include <array>
#include <cstdint>

#include "editor/level/level_canvas_cull.h"

struct Ldtk_TilesetCache;

// Whether the layer's tiles are drawn from chunk images at this zoom.
bool level_chunks_apply(const Ldtk_TilesetCache* tileset, float zoom);
// Brings the chunk images of layer `layer` of level `level` that meet
// `view` (layer coordinates through its parallax) up to date. Called before
// the canvas begins drawing into its own texture, since each image is drawn
// into a texture of its own.
void level_chunks_prepare(int64_t level, int64_t layer, const Texture2D& texture, const Ldtk_TilesetCache* tileset,
                          std::array<float, 2> origin, Level_ViewRect view);
// Draws the chunk images that meet `view` at `opacity`; false when the
// layer has none ready (the caller then draws its tiles).
bool level_chunks_draw(int64_t level, int64_t layer, std::array<float, 2> origin, Level_ViewRect view, float opacity);

// The same for an IntGrid layer's value squares: whether they are drawn as
// one image of a texel a cell at this zoom (cells of `cell` pixels), and
// the drawing, at `factor` of each value's colour alpha; false when the
// layer is too large for one texture (the caller then draws its cells).
bool level_cells_apply(float cell, float zoom);
bool level_cells_draw(int64_t level, int64_t layer, std::array<float, 2> origin, float factor);

// How many chunk images were made since the last reset.
int64_t level_chunks_made();
// Frees every image (a closed document, the end of a benchmark).
void level_chunks_reset();
