#pragma once
// The tile painter in the viewport: a selected tile map's cells painted,
// erased or flood-filled with the mouse, one undo step per stroke. The tool
// and the tile come from the inspector's tile-map section. Main thread
// only.

#include <cstdint>

struct EditorState;
struct Node;
struct Viewport_Mouse;
struct ImDrawList;

struct Tile_Tool {
  int mode = 0;        // 0 off, 1 paint, 2 erase, 3 fill
  int32_t tile = 0;    // the tile index painted
  bool painting = false;  // a stroke is in progress
  int64_t lastCol = 0, lastRow = 0;  // the cell the stroke reached last
};
extern Tile_Tool GlobalTiles;

// Whether the painter owns the frame: a tile map primary with a tool chosen.
bool TilePainter_Applies(Node* primary);
// One frame of the painter (it always takes the frame): the map's outline and
// the hovered cell drawn on `draw` when given; the left button paints with
// the tool along the line from the last cell, the right one erases.
void Viewport_TilePaint(EditorState* state, const Viewport_Mouse& mouse, ImDrawList* draw);
// A tool button's click: its mode, or off when it is the current one.
void TileTools_Toggle(int mode);
