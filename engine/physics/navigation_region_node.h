#pragma once
// The navigation region node: a grid of open and blocked cells baked over a
// rectangle of the world, on which agents plan their paths.

#include <cstdint>

#include <raylib.h>

#include "engine/core/node.h"

struct NavigationRegionNode : Node {
  Vector2 size{};  // baked area from the node's world position
  float cellSize = 0;
  bool usePhysics = false;   // static bodies' shapes block
  bool useTileMaps = false;  // solid tile maps' tiles block
  bool useLdtk = false;      // LDtk cells with a Solid rule block
  int64_t cells[2] = {};     // baked columns and rows
  uint8_t* blocked = nullptr;  // one byte per cell (heap): 0 open, 1 baked, 2 by a script
  bool baked = false;
  int64_t bakeVersion = 0;
  Vector2 bakedAt{};  // world position of cell (0, 0)'s corner
  float bakedCellSize = 0;  // cellSize, or larger when the bake had too many cells
};
TOVEK_DECLARE_TYPE(NavigationRegionNode);

// Bakes the grid: cells become blocked under static bodies' shapes, solid
// tile maps' painted tiles and LDtk Solid cells; cells a script blocked stay
// blocked when the size is unchanged. `ctx` (or the node's own) gives the scene.
void NavRegion_Bake(NavigationRegionNode* region, GameContext* ctx);
// Blocks (value 1) every open cell whose centre lies in the world rectangle,
// bounds included.
void region_block_rect(NavigationRegionNode* region, Vector2 min, Vector2 max);
// Blocks (value 2) or opens again the cells a script blocked over a world
// rectangle; bakes first when never baked.
void NavRegion_SetBlocked(NavigationRegionNode* region, Rectangle rect, bool blocked);

void NavigationRegionNode_DrawBounds(Node* node, GameContext* ctx);
void NavigationRegionNode_Ready(Node* node, GameContext* ctx);
void NavigationRegionNode_Destroy(Node* node, GameContext* ctx);

// The kind's row in the node-kind registry (engine/core/node_registry.h).
struct Node_KindHooks;
extern const Node_KindHooks NAVIGATION_REGION_NODE_KIND;
