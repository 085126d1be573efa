#include "engine/tile_map_node.h"

#include <algorithm>
#include <new>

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

void TileMapNode_Layout(TileMapNode* map) {
  if (!map) return;
  map->mapSize[0] = std::max<int64_t>(map->mapSize[0], 1);
  map->mapSize[1] = std::max<int64_t>(map->mapSize[1], 1);
  int64_t width = map->mapSize[0], height = map->mapSize[1];
  // The layout the present cells were made for: the recorded one when it
  // covers them, else rows as wide as the new map.
  int64_t oldWidth = map->builtSize[0], oldHeight = map->builtSize[1];
  if (oldWidth <= 0 || oldHeight <= 0 || oldWidth * oldHeight != (int64_t)map->tiles.size()) {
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

// Drawing cell by cell and from cached chunks comes with the tile map renderer.
void TileMapNode_Render(Node*, GameContext*) {}

// Building colliders and loading the tileset come with the tile map subsystem.
void TileMapNode_Ready(Node*, GameContext*) {}

// Releasing the tileset and the collider body comes with the tile map subsystem.
void TileMapNode_Destroy(Node*, GameContext*) {}
