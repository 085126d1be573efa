#pragma once
// What the canvas draws beyond plain cells: the active layer's guide grid, a
// layer's parallax against the camera, the frame an animated tile shows, and
// where a level's background image goes in each of its placement modes.

#include <raylib.h>

#include <cstdint>
#include <string_view>
#include <vector>

struct Ldtk_DocTile;
struct Ldtk_TilesetCache;
struct LdtkJson;

// The guide grid of a layer definition ("guideGridWid", "guideGridHei", each
// used when at least 2): lines from the layer's origin over level `level`,
// none left of or above the level.
void level_draw_guide_grid(int64_t level, const LdtkJson* layerDef, float originX, float originY);

// The parallax of layer `layer` of level `level`: gives the scale and writes
// the offset (world pixels). Only a layer of the active level that is not
// the active layer moves; any other gets scale 1 and offset (0, 0).
float layer_parallax(int64_t level, int64_t layer, float offset[2]);
// Applies the parallax of a layer to what is drawn next (a point q lands at
// (q - P) * scale + P + offset, P the level's position); true when a
// transform was pushed, to be ended with level_parallax_end.
bool level_parallax_begin(int64_t level, int64_t layer);
void level_parallax_end();

// The source pixel position of a tile at `seconds` on the animation clock:
// its cached one, or for an animated tile that of the frame shown then
// (-1, -1 when the tileset has no columns).
void level_tile_src(const Ldtk_TilesetCache* tileset, const Ldtk_DocTile& tile, double seconds, int32_t src[2]);
// The animation clock: seconds since the program started.
double level_anim_seconds();

// One piece of a background image: a source rectangle of the image and the
// world rectangle it is drawn into.
struct Level_BgDraw {
  Rectangle src{};
  Rectangle dst{};
};
// The pieces of an iw x ih image placed by mode `mode` ("bgPos" text) and the
// pivots in the level at (px, py) of size w x h: one piece, or for Repeat
// the tiles that cover the level, clipped to it.
void level_bg_draws(std::string_view mode, double pivotX, double pivotY, double iw, double ih, double px, double py,
                    double w, double h, std::vector<Level_BgDraw>* out);
// Draws level `level`'s background image (a loaded texture).
void level_draw_bg_image(int64_t level, const Texture2D& texture);
