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
// `aseVersion` of a map whose Aseprite file could not be loaded (reported
// once; setting another tileset path tries again).
inline constexpr int64_t TILEMAP_ASE_LOAD_FAILED = -2;

// Keeps a map size within 1..TILEMAP_MAX_SIDE per side and TILEMAP_MAX_CELLS
// in all (the rows are cut when the product is too large).
void TileMapNode_ClampMapSize(int64_t size[2]);

// Clamps mapSize (above) and sizes the cells to it, keeping the existing
// cells by column and row and filling new ones with -1.
void TileMapNode_Layout(TileMapNode* map);

// Stores the tileset path, gives back the old tileset texture and loads the
// new one when the game's resources can; the path is kept either way.
void TileMapNode_SetTileset(TileMapNode* map, std::string_view path, GameContext* ctx);

// Stores one cell; ignored outside the grid or when the cell holds the value
// already. Raises the edit counter of the cell's chunk.
void TileMapNode_Set(TileMapNode* map, int64_t column, int64_t row, int32_t tile);
// The cell's tile index; -1 outside the grid.
int32_t TileMapNode_Get(TileMapNode* map, int64_t column, int64_t row);
// 4-connected flood fill of the start cell's value with `tile`.
void TileMapNode_Fill(TileMapNode* map, int64_t column, int64_t row, int32_t tile);
// (Re)builds the transient "<name>_Colliders" static body: one box per
// horizontal run of filled cells in each row.
void TileMapNode_BuildColliders(TileMapNode* map, GameContext* ctx);
// Takes the grid from the Aseprite tilemap layer named by `asepriteLayer`:
// builds a tileset texture of the tiles the layer uses, lays the grid out
// afresh and fills it; returns at once when the file's version is the one
// last taken.
void TileMapNode_SyncAseprite(TileMapNode* map, GameContext* ctx);
// Ensures the chunks of the map that meet `view` (world coordinates) in the
// tile chunk cache, when at least TILE_CACHE_MIN_CELLS cells are visible.
void TileMapNode_PrepareChunks(TileMapNode* map, Rectangle view);

void TileMapNode_Render(Node* node, GameContext* ctx);
void TileMapNode_Ready(Node* node, GameContext* ctx);
void TileMapNode_Destroy(Node* node, GameContext* ctx);

// A range of cells, ends exclusive.
struct TileMap_Cells {
  int64_t c0 = 0, r0 = 0, c1 = 0, r1 = 0;
  int64_t Count() const { return c1 > c0 && r1 > r0 ? (c1 - c0) * (r1 - r0) : 0; }
};
// The cells meeting a world rectangle; the whole grid without a view, for a
// rotated map or for a non-positive scale.
TileMap_Cells tilemap_visible_cells(const TileMapNode* map, const Rectangle* view);
// Cells per chunk along each axis: 512 pixels' worth of tiles, at least 1.
void tilemap_chunk_cells(const TileMapNode* map, int64_t* cw, int64_t* ch);
// The content version of a chunk: changes with the grid size, the tileset
// texture, the tile size and every edit of one of its cells.
uint64_t tilemap_chunk_version(const TileMapNode* map, int32_t cx, int32_t cy);
// Tileset columns: the tileset's (region) width in whole tiles, at least 1.
int64_t tilemap_tileset_columns(const TileMapNode* map);
enum class TileMap_DrawMode : uint8_t { ChunkLocal, World };
// Draws the non-empty cells of a range, one textured quad each: at
// chunk-local pixels relative to the range's chunk, or in the world through
// the node's transform with its tint.
void draw_cells(const TileMapNode* map, int64_t columns, const TileMap_Cells& cells, TileMap_DrawMode mode,
                int64_t chunkColumn = 0, int64_t chunkRow = 0);

// The kind's row in the node-kind registry (engine/core/node_registry.h).
struct Node_KindHooks;
extern const Node_KindHooks TILE_MAP_NODE_KIND;
