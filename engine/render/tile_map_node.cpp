#include "engine/render/tile_map_node.h"

#include <algorithm>
#include <new>

#include "engine/core/kind_support.h"
#include "engine/core/node_registry.h"
#include "engine/scene_files/scene_blocks.h"

TOVEK_RECORD(TileMapNode,
             TOVEK_BASE(Node),
             TOVEK_FIELD(tilesetPath, ""),
             TOVEK_FIELD(tileset, ""),
             TOVEK_FIELD(tileSize, ""),
             TOVEK_FIELD(mapSize, ""),
             TOVEK_FIELD(solid, R"(gui:"true")"),
             TOVEK_FIELD(tint, R"(gui:"true")"),
             TOVEK_FIELD(asepriteLayer, R"(gui:"true")"),
             TOVEK_FIELD(aseRes, ""),
             TOVEK_FIELD(aseVersion, ""),
             TOVEK_FIELD(tiles, ""),
             TOVEK_FIELD(staticBody, ""),
             TOVEK_FIELD(builtSize, ""),
             TOVEK_FIELD(cacheVersion, ""),
             TOVEK_FIELD(chunkVer, ""));

void TileMapNode_ClampMapSize(int64_t size[2]) {
  size[0] = std::clamp<int64_t>(size[0], 1, TILEMAP_MAX_SIDE);
  size[1] = std::clamp<int64_t>(size[1], 1, TILEMAP_MAX_SIDE);
  // Both sides are at most 2^14 here, so the product cannot overflow.
  if (size[0] * size[1] > TILEMAP_MAX_CELLS) size[1] = TILEMAP_MAX_CELLS / size[0];
}

void TileMapNode_Layout(TileMapNode* map) {
  if (!map) return;
  TileMapNode_ClampMapSize(map->mapSize);
  int64_t width = map->mapSize[0], height = map->mapSize[1];
  // The layout the present cells were made for: the recorded one when it
  // covers them, else rows as wide as the new map.
  int64_t oldWidth = map->builtSize[0], oldHeight = map->builtSize[1];
  int64_t oldCells = 0;
  if (oldWidth <= 0 || oldHeight <= 0 || __builtin_mul_overflow(oldWidth, oldHeight, &oldCells) ||
      oldCells != (int64_t)map->tiles.size()) {
    oldWidth = width;
    oldHeight = map->tiles.empty() ? 0 : ((int64_t)map->tiles.size() + width - 1) / width;
  }
  try {
    std::pmr::vector<int32_t> cells((size_t)(width * height), -1, &map->allocator);
    for (int64_t row = 0; row < std::min(height, oldHeight); ++row) {
      for (int64_t column = 0; column < std::min(width, oldWidth); ++column) {
        size_t from = (size_t)(row * oldWidth + column);
        if (from < map->tiles.size()) cells[(size_t)(row * width + column)] = map->tiles[from];
      }
    }
    map->tiles.swap(cells);
  } catch (const std::bad_alloc&) {
    return;  // out of node memory: the cells stay as they were
  }
  map->builtSize[0] = width;
  map->builtSize[1] = height;
  ++map->cacheVersion;
}

void TileMapNode_SetTileset(TileMapNode* map, std::string_view path, GameContext*) {
  if (!map) return;
  map->tilesetPath = Node_CopyString(map, path);
  // The resource manager unloads the old texture once nothing holds it.
  if (map->tileset && map->tileset->refs > 0) --map->tileset->refs;
  map->tileset = nullptr;
  // Loading the new tileset goes through the game's resources once they
  // exist; the path is kept either way.
  ++map->cacheVersion;
}

// Drawing cell by cell and from cached chunks comes with the tile map renderer.
void TileMapNode_Render(Node*, GameContext*) {}

// Building colliders and loading the tileset come with the tile map subsystem.
void TileMapNode_Ready(Node*, GameContext*) {}

// Releasing the tileset and the collider body comes with the tile map subsystem.
void TileMapNode_Destroy(Node*, GameContext*) {}

// --- Registry row -------------------------------------------------------------

namespace {

Node* factory_tilemap(Scene* scene, Node* parent) {
  auto* node = Kind_New<TileMapNode>(scene, "TileMap");
  if (!node) return nullptr;
  node->tileSize[0] = 32;
  node->tileSize[1] = 32;
  node->mapSize[0] = 20;
  node->mapSize[1] = 12;
  node->tint = KIND_WHITE;
  TileMapNode_Layout(node);
  node->render = TileMapNode_Render;
  node->ready = TileMapNode_Ready;
  node->onDestroy = TileMapNode_Destroy;
  Kind_Place(scene, node, parent);
  return node;
}

bool tile_map_bounds(Node* node, Rectangle* out) {
  auto* m = static_cast<TileMapNode*>(node);
  Vector2 s = node->globalScale;
  float sx = s.x == 0 ? 1 : s.x, sy = s.y == 0 ? 1 : s.y;
  float w = (float)m->mapSize[0] * (float)m->tileSize[0] * sx, h = (float)m->mapSize[1] * (float)m->tileSize[1] * sy;
  // The (0, 0) corner in node space sits at the position; a flipped axis
  // extends the other way.
  Vector2 anchor{w < 0 ? std::fabs(w) : 0, h < 0 ? std::fabs(h) : 0};
  *out = Kind_TurnedBox(node->globalPosition, std::fabs(w), std::fabs(h), anchor, node->globalRotation);
  return true;
}

constexpr std::string_view KIND_KEYWORDS[] = {"tilemap"};

}  // namespace

constexpr Node_KindHooks TILE_MAP_NODE_KIND{
    .factory = factory_tilemap,
    .keywords = KIND_KEYWORDS,
    .bounds = tile_map_bounds,
    .writeBlock = SceneBlock_WriteTileMap,
    .readBlock = SceneBlock_ReadTileMap,
    .scriptTypeName = "TileMapNode",
};
