#pragma once
// Composing one frame of an Aseprite document into RGBA pixels: which layers
// draw and in which order (layer order, groups, cel z-index), pixels of every
// colour depth and tilemap layers, and the blend modes that put a source
// pixel onto the canvas.
//
// Pixels are 32-bit words with red in bits 0-7, green 8-15, blue 16-23 and
// alpha 24-31.

#include <cstdint>
#include <span>

#include "engine/sprites/aseprite_file.h"

// (backdrop, source, opacity 0..255) -> the new backdrop pixel.
using Ase_Blend_Proc = uint32_t (*)(uint32_t backdrop, uint32_t source, int opacity);

inline constexpr int ASE_BLEND_COUNT = 19;
// Blending as if the backdrop were opaque.
extern const Ase_Blend_Proc OLD_BLENDERS[ASE_BLEND_COUNT];
// Fading between plain normal blending and the mode by the backdrop's alpha.
extern const Ase_Blend_Proc NEW_BLENDERS[ASE_BLEND_COUNT];

uint32_t blend_normal(uint32_t backdrop, uint32_t source, int opacity);
// A weighted move from p towards q (weight 0..255).
uint32_t blend_merge(uint32_t p, uint32_t q, int weight);

// Blends `count` RGBA source pixels (bytes r, g, b, a) onto `dst` exactly as
// `blend` would, through a loop specialised for the common modes (Normal,
// Multiply); false, with nothing written, for a mode without one.
bool Ase_BlendRowFast(Ase_Blend_Proc blend, uint32_t* dst, const uint8_t* src, int64_t count, int opacity);

// The rounded product of two 8-bit quantities (arithmetic for negative ones).
inline int Ase_Mul8(int a, int b) {
  int t = a * b + 128;
  return (t + (t >> 8)) >> 8;
}

struct Ase_Render_Options {
  std::span<const bool> visible;  // per-layer overrides; empty: the layers' own flags
  bool old_blenders = false;
};

// Composes every drawable layer under `parent` (-1: the top level) of frame
// `frame` onto `canvas` (width × height pixels of the document). Anything
// that cannot be drawn is skipped.
void render_children(const Ase_Document* doc, int64_t frame, int64_t parent, uint32_t* canvas,
                     const Ase_Render_Options* options);

// Tileset flag: tile 0 is the empty tile.
inline constexpr uint32_t ASE_TILESET_EMPTY_TILE_0 = 4;

// The colour of one pixel of the document's depth at `src` (RGBA as is, grey
// and alpha as grey, grey, grey, alpha; indexed through the palette); false
// for a skipped pixel (the transparent index, unless a background layer's
// image pixel, or an index beyond the palette).
bool Ase_ReadPixel(const Ase_Document* doc, const uint8_t* src, bool background, bool tile, uint32_t* out);
// The pixels of tile `index` of a tileset; nil for the empty tile, an index
// beyond the tileset or a tile past the end of the real buffer.
const uint8_t* Ase_TilePixels(const Ase_Document* doc, const Ase_Tileset& ts, int64_t index);
// The source pixel of destination pixel (x, y) of a placed tile: flipped
// along x and y, then transposed by the diagonal flag; false when the
// transposed pixel falls outside the square of the smaller tile side.
inline bool Ase_TileSource(const Ase_Tile& tile, int64_t tw, int64_t th, int64_t x, int64_t y, int64_t* sc,
                           int64_t* sr) {
  *sc = tile.xflip ? tw - 1 - x : x;
  *sr = tile.yflip ? th - 1 - y : y;
  if (tile.dflip) {
    int64_t square = tw < th ? tw : th;
    if (*sr >= square || *sc >= square) return false;
    int64_t t = *sr;
    *sr = *sc;
    *sc = t;
  }
  return true;
}
