#pragma once
// The tile chunk cache: pre-drawn blocks of tiles (at most 512 x 512 pixels
// each, at most 96 of them) kept in render textures, so that large tile
// layers cost a few quads a frame instead of one quad per cell.
//
// Once per frame, before any layer is drawn, TileCache_Prepare makes every
// chunk that meets the view current (redrawn only when its content version
// changed). While drawing, an owner asks TileCache_Draw for each chunk; only
// chunks prepared in this frame are drawn, and the owner draws the cells of
// any other chunk itself.
//
// Owners are nodes. Tile maps are walked here; any other kind plugs in its own
// walk with TileCache_RegisterOwner and calls TileCache_Ensure with its keys
// and a builder that draws a chunk's tiles at chunk-local coordinates.

#include <cstddef>
#include <cstdint>

#include <raylib.h>

#include "engine/base/reflect.h"
#include "engine/core/game_context.h"

struct Node;
struct Scene;

struct Tile_Chunk_Key {
  const void* owner = nullptr;  // the owning node
  const void* layer = nullptr;  // the layer inside the owner (a tile map: the node itself)
  uint64_t load = 0;            // the owner's load generation (0 for tile maps)
  int32_t cx = 0;
  int32_t cy = 0;
  bool operator==(const Tile_Chunk_Key&) const = default;
};

struct Tile_Chunk {
  RenderTexture2D target{};  // premultiplied colour, the chunk's pixel size
  uint64_t version = 0;      // content version it was drawn for
  uint64_t frame = 0;        // cache frame it was last prepared in
};

inline constexpr size_t TILE_CACHE_CAPACITY = 96;
inline constexpr int32_t TILE_CHUNK_PIXELS = 512;
// Owners with fewer visible cells draw them directly.
inline constexpr int64_t TILE_CACHE_MIN_CELLS = 2048;

// A scale factor of a tile owner, with 0 read as 1.
inline float TileCache_UnitIfZero(float v) { return v == 0 ? 1.0f : v; }

// Draws the tiles of chunk `key` at chunk-local coordinates into the bound
// chunk texture.
using TileCache_Builder = void (*)(void* data, const Tile_Chunk_Key& key);
// An owner kind's part of the preparation: ensures the chunks of `node` that
// meet `view` (world coordinates).
using TileCache_OwnerPrepare = void (*)(Node* node, GameContext* ctx, Rectangle view);

// Advances the cache frame and ensures the visible chunks of every enabled,
// renderable node without a material that owns chunks.
void TileCache_Prepare(Scene* scene, GameContext* ctx, Vector2 viewPosition, Vector2 viewSize);
// Makes the chunk current for this frame: reuses it when its version and size
// match, else (re)draws it through the builder. A full cache evicts the chunk
// prepared longest ago; when every chunk was prepared in this frame nothing is
// made (the owner draws the cells).
void TileCache_Ensure(const Tile_Chunk_Key& key, uint64_t version, int32_t width, int32_t height,
                      TileCache_Builder build, void* data);
// Draws the chunk (inside the premultiplied-alpha blend mode) when it exists,
// has `version` and was prepared in this frame; false otherwise.
bool TileCache_Draw(const Tile_Chunk_Key& key, uint64_t version, Color tint, Rectangle source, Rectangle dest,
                    float rotation, float alpha);
// Unloads and removes every chunk of an owner.
void TileCache_Evict(const void* owner);
// Unloads every chunk (game termination).
void TileCache_Clear();

// Switched off, owners draw every tile one by one (for comparisons and
// measurements); on by default.
void TileCache_SetOff(bool off);
bool TileCache_IsOff();

// Lets a node kind take part in the preparation (one walk per kind).
void TileCache_RegisterOwner(TypeId kind, TileCache_OwnerPrepare prepare);

// What the cache holds, for tests and statistics.
size_t TileCache_Count();
uint64_t TileCache_Frame();
int64_t TileCache_Builds();  // chunks drawn through a builder since start
const Tile_Chunk* TileCache_Find(const Tile_Chunk_Key& key);
