#pragma once
// Drawing parts of the level node shared with the tile chunk cache and the
// tests: chunk ranges, the chunk builder and the tile drawer.

#include <cstdint>
#include <memory_resource>
#include <span>
#include <unordered_set>

#include <raylib.h>

#include "engine/ldtk/ldtk_project.h"
#include "engine/render/tile_cache.h"

// A range of 512-pixel chunks of a layer, ends exclusive.
struct LdtkChunkRange {
  int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

struct LdtkChunkXY {
  int64_t x = 0, y = 0;
  bool operator==(const LdtkChunkXY&) const = default;
};
struct LdtkChunkXYHash {
  size_t operator()(const LdtkChunkXY& c) const {
    return std::hash<uint64_t>()((uint64_t)c.x * 0x9E3779B97F4A7C15ull ^ (uint64_t)c.y);
  }
};
using LdtkChunkSet = std::pmr::unordered_set<LdtkChunkXY, LdtkChunkXYHash>;

// What a chunk is built from.
struct LdtkChunkSource {
  const LdtkLayerInstance* layer = nullptr;
  const LdtkTilesetDef* tileset = nullptr;
};

// The tileset a layer draws with: by uid, else by image path; none without.
LdtkTilesetDef* ldtk_layer_tileset(LdtkLevelNode* node, const LdtkLayerInstance* layer);
// The chunks of a layer drawn at `position` with `scale` that meet `view`
// (the whole layer, one cell more each way, without culling). False, with the
// whole range, for a scale at or below zero. Counts saturate instead of
// overflowing for absurd layer sizes.
bool ldtk_visible_chunks(const LdtkLayerInstance* layer, bool cull, Vector2 position, Vector2 scale, Rectangle view,
                         LdtkChunkRange* range);
// Draws the still tiles of one chunk at chunk-local pixels, white with each
// tile's alpha; the layer's offset, tint and opacity come when it is drawn.
void ldtk_build_chunk(const LdtkChunkSource& source, const Tile_Chunk_Key& key);
// Draws tiles at `position` + px * `scale`: animated ones at their current
// frame, tinted with the tint's colour at tile alpha times opacity, culled
// against the render view. With a chunk set, only tiles of chunks in it
// (animated only) or not in it (otherwise).
void ldtk_draw_tiles(std::span<const LdtkTileInstance> tiles, const LdtkTilesetDef* tileset, Color tint,
                     const LdtkChunkSet* chunks, bool animatedOnly, Vector2 position, Vector2 scale, float opacity);
// The animation clock in seconds; none means the time since the window opened.
void Ldtk_SetAnimationClock(double (*clock)());
// Lets the tile cache prepare the chunks of level nodes.
void Ldtk_RegisterChunkOwner();
