#pragma once
// The inspector's "Tile Map" section: the painting tools the viewport's tile
// painter uses and the tile to paint. Main thread only.

struct EditorState;
struct Node;

// The section, for a tile map; nothing for other kinds.
void Inspector_TileMap(EditorState* state, Node* node);
