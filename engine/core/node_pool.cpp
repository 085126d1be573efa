/*
 * Keeps per-scene pools of component instances. Pool_Get finds or makes a scene's pool. Pool_Take
 * reuses the most recently parked instance or builds a new one from the component file, then
 * enables and places it. Pool_Release and SceneRemoveNode hand enabled pooled nodes to pool_park,
 * which disables them and puts them on the free list. Parking never touches `active`, so each
 * caller counts it down first. Pools_Destroy clears the nodes' `pool` back-pointers through the
 * node manager's lists, so it must run while those lists still hold the nodes.
 */
#include "engine/core/node_pool.h"

#include <algorithm>

#include "engine/scene_files/component.h"
#include "engine/core/game.h"
#include "engine/base/json_writer.h"
#include "engine/core/node.h"
#include "engine/core/node_manager.h"
#include "engine/core/scene.h"
#include "engine/core/scene_manager.h"
#include "engine/core/services.h"
#include "engine/script/script_manager.h"
#include "engine/core/signals.h"

namespace {

// Builds the smallest component record, {"component": "<name>"}, with the name escaped by
// Json_String. It parses the record into the temp allocator and reads it as an instance under
// `parent`, or under the scene's root when `parent` is nil.
Node* instantiate(Scene* scene, GameContext* ctx, std::string_view component, Node* parent) {
  std::string record = "{\"component\": ";
  Json_String(&record, component);
  record += "}";
  const JsonValue* value = Json_Parse(record, Temp_Allocator(), nullptr);
  return read_component_instance(scene, component, value, parent ? parent : scene->rootNode, ctx);
}

// Searches for the exact component name, one pool at a time; nil without a scene or when the scene
// has no such pool yet.
Node_Pool* find_pool(Scene* scene, std::string_view component) {
  if (!scene) return nullptr;
  for (Node_Pool* pool : scene->pools) {
    if (pool->component == component) return pool;
  }
  return nullptr;
}

}  // namespace

Node_Pool* Pool_Get(Scene* scene, std::string_view component) {
  if (!scene || component.empty()) return nullptr;
  if (Node_Pool* pool = find_pool(scene, component)) return pool;
  // The scene's `pools` list owns the new pool until Pools_Destroy deletes it.
  auto* pool = new Node_Pool();
  pool->component = std::string(component);
  scene->pools.push_back(pool);
  return pool;
}

void pool_bodies(Node* node, bool enable) {
  if (node) Services_Call<&Engine_Service::nodePooled>(node, enable);
}

void pool_park(Node_Pool* pool, Node* node, GameContext* ctx, bool despawn) {
  if (!pool || !node) return;
  // on_despawn runs only for a ready, living node when there is a script manager, and it runs
  // while the node is still enabled.
  if (despawn && node->isReady && ctx && ctx->scriptManager && Node_IsAlive(node)) {
    script_call_method(ctx->scriptManager, node, "on_despawn", EventValue{}, node, true);
  }
  // Checked again after the script, because on_despawn may remove the node; a node that died or
  // started removal is not parked.
  if (!Node_IsAlive(node) || node->removing) return;
  Services_Call<&Engine_Service::nodeParked>(node, ctx);
  // The node is disabled but not detached: it stays under its parent until a later take moves it.
  node->enabled = false;
  node->poolSpawn = false;
  pool_bodies(node, false);
  pool->free.push_back(node);
}

void Pools_Destroy(Scene* scene) {
  if (!scene || scene->pools.empty()) return;
  if (NodeManager* manager = scene->manager) {
    for (Node* node : manager->nodes) {
      // Clears every back-pointer so no node is left pointing at a deleted pool; from now on
      // SceneRemoveNode removes these nodes for real instead of parking them.
      if (node) node->pool = nullptr;
    }
    for (Node* node : manager->addition) node->pool = nullptr;
  }
  for (Node_Pool* pool : scene->pools) delete pool;
  scene->pools.clear();
}

Node* Pool_Take(Scene* scene, GameContext* ctx, std::string_view component, Node* parent, Vector2 position,
                const char* where) {
  Node_Pool* pool = Pool_Get(scene, component);
  if (!pool) return nullptr;
  if (!parent) parent = scene->rootNode;
  Node* instance = nullptr;
  while (!pool->free.empty()) {
    // Takes from the back, so the most recently parked instance is reused first. Stale entries
    // (dead, being removed, or now owned by another pool) are dropped from the list and the search
    // goes on.
    Node* candidate = pool->free.back();
    pool->free.pop_back();
    if (!Node_IsAlive(candidate) || candidate->removing || candidate->pool != pool) continue;
    instance = candidate;
    // A parked instance keeps its old parent and is moved only when the caller asks for a
    // different one.
    if (instance->parent != parent) AddChild(scene->manager, parent, instance);
    break;
  }
  if (!instance) {
    // At the cap with nothing parked, for example max 3 and created 3, the take gives nil without
    // a warning.
    if (pool->max > 0 && pool->created >= pool->max) return nullptr;
    instance = instantiate(scene, ctx, component, parent);
    if (!instance) {
      Script_Problem(SCRIPT_WARNING, "%sPool.take: no component \"%s\"", where ? where : "", pool->component.c_str());
      return nullptr;
    }
    instance->pool = pool;
    instance->transient = true;
    ++pool->created;
  }
  instance->position = position;
  instance->enabled = true;
  ++pool->active;
  // The global transform is rebuilt from the parent's before the bodies are switched on, so they
  // start at the new position and not where the instance was parked. Without a parent the identity
  // transform is used.
  Node* p = instance->parent;
  Node_SetGlobalPositions(instance, p ? p->globalPosition : Vector2{0, 0}, p ? p->globalScale : Vector2{1, 1},
                          p ? p->globalRotation : 0);
  pool_bodies(instance, true);
  instance->poolSpawn = true;
  return instance;
}

bool Pool_Release(Node* node, GameContext* ctx) {
  // Gives false for nodes that are not pooled or are already parked (disabled), so a second
  // release does not count `active` down twice.
  if (!node || !node->pool || !node->enabled) return false;
  if (node->pool->active > 0) --node->pool->active;
  pool_park(node->pool, node, ctx, true);
  return true;
}

void Pool_Prewarm(Scene* scene, GameContext* ctx, std::string_view component, int64_t count) {
  Node_Pool* pool = Pool_Get(scene, component);
  // Does nothing when the pool already has `count` instances, which covers any count of 0 or less.
  if (!pool || pool->created >= count) return;
  // Keeps making instances until `created` reaches `count` or the cap. With created 2, count 5 and
  // max 4, two instances are made and the loop ends at the cap.
  while (pool->max == 0 || pool->created < pool->max) {
    Node* instance = instantiate(scene, ctx, component, scene->rootNode);
    if (!instance) return;
    instance->pool = pool;
    instance->transient = true;
    ++pool->created;
    // Parks each new instance here rather than through pool_park, so it gets no on_despawn and no
    // nodeParked call. An instance that is not alive after being made still counts in `created`
    // but never goes on the free list.
    if (Node_IsAlive(instance) && !instance->removing) {
      instance->enabled = false;
      instance->poolSpawn = false;
      pool_bodies(instance, false);
      pool->free.push_back(instance);
    }
    if (pool->created >= count) return;
  }
}

void Pool_SetMax(Scene* scene, std::string_view component, int64_t max) {
  // Values below 1 mean no cap. A cap lower than `created` leaves existing instances alone and
  // only stops Pool_Take from making new ones.
  if (Node_Pool* pool = Pool_Get(scene, component)) pool->max = max < 1 ? 0 : max;
}

void Pool_Stats(Scene* scene, std::string_view component, int64_t out[3]) {
  // Uses find_pool rather than Pool_Get, so asking for stats never creates a pool.
  Node_Pool* pool = find_pool(scene, component);
  out[0] = pool ? pool->active : 0;
  out[1] = pool ? (int64_t)pool->free.size() : 0;
  out[2] = pool ? pool->created : 0;
}
