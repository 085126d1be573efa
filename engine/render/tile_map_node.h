#pragma once
// The tile map node: a grid of tile indexes into one tileset texture.

#include <cstdint>
#include <memory_resource>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <raylib.h>

#include "engine/core/node.h"
#include "engine/resources/shared_texture.h"

struct Ase_Resource;
struct StaticBodyNode;

struct TileMapNode : Node {
  std::string_view tilesetPath;  // tileset image, or an Aseprite file
  SharedTexture* tileset = nullptr;    // shared, one reference held
  int64_t tileSize[2] = {};      // pixels
  int64_t mapSize[2] = {};       // columns and rows, each at least 1
  bool solid = false;            // build colliders on ready
  Color tint{};
  std::string_view asepriteLayer;  // Aseprite tilemap layer to take the cells from
  Ase_Resource* aseRes = nullptr;
  int64_t aseVersion = 0;
  std::pmr::vector<int32_t> tiles{&allocator};  // row by row; -1 is an empty cell
  StaticBodyNode* staticBody = nullptr;
  int64_t builtSize[2] = {};  // mapSize the cells were last laid out for
  int64_t cacheVersion = 0;   // raised by every change that invalidates all chunks
  std::pmr::unordered_map<uint64_t, int64_t> chunkVer{&allocator};  // by TileMap_ChunkKey
};
TOVEK_DECLARE_TYPE(TileMapNode);

// The key of chunk (cx, cy) in `chunkVer`.
inline uint64_t TileMap_ChunkKey(int32_t cx, int32_t cy) { return (uint64_t)(uint32_t)cx << 32 | (uint32_t)cy; }

// The largest map a tile map holds: each side at most 16384 tiles and the
// whole grid at most 16,777,216 cells (64 MiB of cells), whatever a file asks.
inline constexpr int64_t TILEMAP_MAX_SIDE = 16384;
inline constexpr int64_t TILEMAP_MAX_CELLS = 16777216;

// Keeps a map size within 1..TILEMAP_MAX_SIDE per side and TILEMAP_MAX_CELLS
// in all (the rows are cut when the product is too large).
void TileMapNode_ClampMapSize(int64_t size[2]);

// Clamps mapSize (above) and sizes the cells to it, keeping the existing
// cells by column and row and filling new ones with -1.
void TileMapNode_Layout(TileMapNode* map);

// Stores the tileset path, gives back the old tileset texture and loads the
// new one when the game's resources can; the path is kept either way.
void TileMapNode_SetTileset(TileMapNode* map, std::string_view path, GameContext* ctx);

void TileMapNode_Render(Node* node, GameContext* ctx);
void TileMapNode_Ready(Node* node, GameContext* ctx);
void TileMapNode_Destroy(Node* node, GameContext* ctx);

// The kind's row in the node-kind registry (engine/core/node_registry.h).
struct Node_KindHooks;
extern const Node_KindHooks TILE_MAP_NODE_KIND;
