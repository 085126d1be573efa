/*
 * Parks a pooled node for reuse, optionally running its script's on_despawn first, and frees a
 * scene's pools while leaving their nodes in the scene with no pool.
 */
#include "engine/node_pool.h"

#include "engine/node.h"
#include "engine/node_manager.h"
#include "engine/scene.h"
#include "engine/script_manager.h"
#include "engine/signals.h"

void pool_park(Node_Pool* pool, Node* node, GameContext* ctx, bool despawn) {
  if (!pool || !node) return;
  if (despawn && node->isReady && ctx && ctx->scriptManager && Node_IsAlive(node)) {
    script_call_method(ctx->scriptManager, node, "on_despawn", EventValue{}, node, true);
  }
  // The despawn script may have destroyed the node or started removing it, so liveness is checked
  // again before the node is disabled and parked.
  if (!Node_IsAlive(node) || node->removing) return;
  node->enabled = false;
  node->poolSpawn = false;
  pool->free.push_back(node);
}

void Pools_Destroy(Scene* scene) {
  if (!scene) return;
  if (scene->pools.empty()) return;
  // Nodes outlive their pools as ordinary scene nodes.
  if (NodeManager* manager = scene->manager) {
    for (Node* node : manager->nodes) {
      if (node) node->pool = nullptr;
    }
    for (Node* node : manager->addition) node->pool = nullptr;
  }
  for (Node_Pool* pool : scene->pools) delete pool;
  scene->pools.clear();
}
