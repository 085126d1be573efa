#pragma once
// Pools of reusable component instances: a removed pooled node is parked
// (disabled, bodies off, kept in the tree) instead of destroyed, and taken
// again later. Scripts reach them through the global table `Pool`
// (engine/script/lua_pool.cpp).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <raylib.h>

#include "engine/core/game_context.h"

struct Node;
struct Scene;

struct Node_Pool {
  std::string component;    // component file the instances come from
  std::vector<Node*> free;  // parked instances, most recently parked last
  int64_t active = 0;       // instances taken and in use
  int64_t created = 0;      // instances of this pool that still exist
  int64_t max = 0;          // cap on `created`; 0 = no cap
};

// The scene's pool for a component (made on first use); nil for "".
Node_Pool* Pool_Get(Scene* scene, std::string_view component);
// Parks a node in its pool; `despawn` asks for the script's "on_despawn".
void pool_park(Node_Pool* pool, Node* node, GameContext* ctx, bool despawn);
// Switches the physics bodies of a subtree on (reset to the node's place,
// still) or off.
void pool_bodies(Node* node, bool enable);
// Frees all pools of a scene; their nodes stay in the scene as plain nodes.
void Pools_Destroy(Scene* scene);

// The pool operations; `where` prefixes the warning of a failed take (the
// calling script's position).
Node* Pool_Take(Scene* scene, GameContext* ctx, std::string_view component, Node* parent, Vector2 position,
                const char* where);
bool Pool_Release(Node* node, GameContext* ctx);
void Pool_Prewarm(Scene* scene, GameContext* ctx, std::string_view component, int64_t count);
void Pool_SetMax(Scene* scene, std::string_view component, int64_t max);
// active, parked (free list length) and created; zeros without a pool.
void Pool_Stats(Scene* scene, std::string_view component, int64_t out[3]);
