#pragma once
// The inspector's "Tile Map" section: the tileset image, tile and map sizes,
// the painting tools the viewport's tile painter uses, and the tileset as a
// palette of tiles to paint with. Main thread only.

#include <cstdint>

#include <raylib.h>

struct EditorState;
struct Node;

// The palette's grid: the tileset's columns and rows of tiles and the tiles
// shown on one line of a panel `availableWidth` wide (32-pixel buttons, 2
// apart). No tiles when a tile side is below 1.
struct Tile_Palette {
  int64_t columns = 0;
  int64_t rows = 0;
  int perLine = 1;
};
Tile_Palette TileMap_PaletteLayout(Vector2 tileset, const int64_t tileSize[2], float availableWidth);
// A palette click: the tile to paint, switching to painting unless a tool
// that paints is on.
void TileMap_PickTile(int64_t tile);
// The section, for a tile map; nothing for other kinds.
void Inspector_TileMap(EditorState* state, Node* node);
