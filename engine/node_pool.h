#pragma once
// Pools of reusable component instances: a removed pooled node is parked
// (disabled, kept in the tree) instead of destroyed, and taken again later.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/game_context.h"

struct Node;
struct Scene;

struct Node_Pool {
  std::string component;    // component file the instances come from
  std::vector<Node*> free;  // parked instances
  int64_t active = 0;       // instances taken and in use
  int64_t created = 0;      // instances alive in all
  int64_t max = 0;          // 0 = no limit
};

// Parks a node in its pool; `despawn` asks for the script's "on_despawn".
void pool_park(Node_Pool* pool, Node* node, GameContext* ctx, bool despawn);
// Frees all pools of a scene.
void Pools_Destroy(Scene* scene);
