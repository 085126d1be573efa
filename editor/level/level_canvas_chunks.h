#pragma once
// Zoomed-out drawing of a layer's tiles through images kept between frames.
// When a tile covers less than two screen pixels the canvas draws each
// square chunk of a layer from an image of its tiles (two texels a tile),
// made once and, after an edit that says where it changed the tiles, made
// again only over the part the edit touched, instead of drawing every tile
// of a view that may hold hundreds of thousands. The images together keep
// at most a cap of memory besides those of the current view: making one past
// it frees the least recently drawn first. Layers with animated tiles are
// drawn tile by tile at every zoom.

#include <raylib.h>

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "editor/level/level_canvas_cull.h"

struct Ldtk_TilesetCache;

// The memory the chunk images may keep, beyond those the current frame draws
// (the whole of a fitted 1024 x 1024-cell level of 16 px tiles takes 16 MiB
// a layer).
constexpr int64_t LEVEL_CHUNK_BYTES_CAP = int64_t(256) << 20;

// Which kept images go first: each image's bytes and the frame it was last
// drawn in. To make room for `bytes` more under `cap`, the least recently
// drawn go first (the older key first among those drawn in the same frame);
// never one drawn in the current frame, so the view's images stay even when
// they alone pass the cap.
class Level_ChunkLru {
 public:
  void add(uint64_t key, int64_t bytes, int64_t frame);
  void drawn(uint64_t key, int64_t frame);
  void remove(uint64_t key);
  // The keys to free, in order (they are removed here).
  std::vector<uint64_t> evict(int64_t bytes, int64_t cap, int64_t frame);
  int64_t bytes() const { return total_; }
  size_t size() const { return entries_.size(); }
  void clear();

 private:
  struct Entry {
    int64_t bytes = 0;
    int64_t drawn = 0;
  };
  std::map<uint64_t, Entry> entries_;
  std::set<std::pair<int64_t, uint64_t>> order_;  // (frame drawn, key)
  int64_t total_ = 0;
};

// Whether the layer's tiles are drawn from chunk images at this zoom.
bool level_chunks_apply(const Ldtk_TilesetCache* tileset, float zoom);
// A canvas frame begins: images drawn from now on count as drawn in it.
void level_chunks_begin_frame();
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
// layer is too large for one texture (the caller then draws its cells). The
// image follows the cell edits the layer logged over their boxes only; any
// other change makes it again from every cell.
bool level_cells_apply(float cell, float zoom);
bool level_cells_draw(int64_t level, int64_t layer, std::array<float, 2> origin, float factor);

// How many chunk images were made (or made again over an edit's part)
// since the last reset, and how many cells the value images read.
int64_t level_chunks_made();
int64_t level_cells_read();
// The memory the chunk images keep now, and the cap (tests lower it; a
// reset puts it back).
int64_t level_chunks_bytes();
void level_chunks_set_cap(int64_t bytes);
// Frees every image (a closed document, the end of a benchmark).
void level_chunks_reset();
