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
};
TOVEK_DECLARE_TYPE(NavigationRegionNode);

void NavigationRegionNode_DrawBounds(Node* node, GameContext* ctx);
void NavigationRegionNode_Ready(Node* node, GameContext* ctx);
void NavigationRegionNode_Destroy(Node* node, GameContext* ctx);

// The kind's row in the node-kind registry (engine/core/node_registry.h).
struct Node_KindHooks;
extern const Node_KindHooks NAVIGATION_REGION_NODE_KIND;
