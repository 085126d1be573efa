#include "engine/core/scene_run.h"

#include <span>
#include <utility>

#include <lua.hpp>

#include "engine/core/game.h"
#include "engine/core/scene.h"
#include "engine/script/script_globals.h"
#include "engine/script/script_manager.h"
#include "engine/core/signals.h"
#include "engine/core/services.h"

Node* uiInputNode = nullptr;

namespace {

void call_script_update(Node* node, GameContext* ctx, float dt) {
  auto* instance = static_cast<ScriptInstance*>(node->scriptInstance);
  ScriptInstance_CallUpdate(instance, ctx ? ctx->scriptManager : nullptr, dt);
}

// The part of a node's visit before its own update: its pause state (and its
// body's with it), its context, its ready and spawn calls. Returns the pause
// mode its children inherit; `inactive` tells whether the node updates.
Pause_Mode enter_node(Scene* scene, Node* node, GameContext* ctx, bool parentPaused, Pause_Mode parentMode,
                      bool* inactive) {
  Pause_Mode mode = node->pauseMode == Pause_Mode::Inherit ? parentMode : node->pauseMode;
  *inactive = node->paused || (mode == Pause_Mode::Pausable && parentPaused);
  // Stores only on a change: a line left clean needs no write-back.
  if (node->pausedNow != *inactive) node->pausedNow = *inactive;
  if (node->pausedNow != node->bodyPaused) {
    Services_Call<&Engine_Service::nodePaused>(node, *inactive);
    node->bodyPaused = node->pausedNow;
  }
  if (ctx && node->gameContext != ctx) node->gameContext = ctx;
  if (!node->isReady) Scene_ReadyNode(scene, node, ctx);
  if (node->poolSpawn) {
    node->poolSpawn = false;
    if (ctx && ctx->scriptManager && Node_IsAlive(node)) {
      script_call_method(ctx->scriptManager, node, "on_spawn", EventValue{}, node, true);
    }
  }
  return mode;
}

void run_node(Node* node, GameContext* ctx, float dt, bool inactive) {
  if (inactive) return;
  if (node->isUI) uiInputNode = node;
  if (node->update) node->update(node, ctx, dt);
  if (node->scriptInstance) call_script_update(node, ctx, dt);
  uiInputNode = nullptr;
}

// The update walk over the scene's flat walk order: the recursive walk's
// visits in the same order with the same arguments, without a children copy
// per node. Each node's children are visited as they were when its own update
// began; so while no children array changes, the order lists exactly what the
// recursive walk visits. Once one changes (a callback added, removed or moved
// a node), the rest of the frame is the recursive walk's: every node still to
// visit hangs from a node already entered, whose children, as copied before
// the change, are the order's.
void update_walk(Scene* scene, GameContext* ctx, bool treePaused, float dt) {
  Node_WalkOrder* order = &scene->manager->walkOrder;
  Node_WalkOrderOf(order, scene->rootNode);
  // Borrowed for the walk: a callback that asks for the order again (a
  // nested frame) rebuilds it instead of changing the array walked here.
  std::vector<Node_WalkOrder::Entry> entries = std::move(order->entries);
  const uint64_t version = order->version;
  order->version = 0;
  const size_t n = entries.size();
  auto* modes = static_cast<Pause_Mode*>(Arena_Alloc(Temp_Arena(), n ? n : 1, alignof(Pause_Mode)));
  size_t i = 0;
  if (!modes) {
    update_tree(scene, scene->rootNode, ctx, treePaused, Pause_Mode::Pausable, dt);
    i = n;
  }
  auto parent_state = [&](const Node_WalkOrder::Entry& e, bool* paused, Pause_Mode* mode) {
    if (e.parent < 0) {
      *paused = treePaused;
      *mode = Pause_Mode::Pausable;
    } else {
      *paused = entries[(size_t)e.parent].node->pausedNow;
      *mode = modes[e.parent];
    }
  };
  constexpr size_t AHEAD = NODE_WALK_AHEAD;
  while (i < n && Node_TreeVersion() == version) {
    if (i + AHEAD < n) Node_Prefetch(entries[i + AHEAD].node, 2);
    const Node_WalkOrder::Entry e = entries[i];
    Node* node = e.node;
    if (!node->enabled) {
      i = (size_t)e.end;
      continue;
    }
    bool parentPaused, inactive;
    Pause_Mode parentMode;
    parent_state(e, &parentPaused, &parentMode);
    const Pause_Mode mode = enter_node(scene, node, ctx, parentPaused, parentMode, &inactive);
    modes[i] = mode;
    if (Node_TreeVersion() != version) {
      // Its ready or spawn call changed the tree: its children are taken as
      // they are now, as the recursive walk takes them.
      std::span<Node*> children = GetChildrenTemp(node);
      run_node(node, ctx, dt, inactive);
      for (Node* child : children) update_tree(scene, child, ctx, node->pausedNow, mode, dt);
      i = (size_t)e.end;
      break;
    }
    run_node(node, ctx, dt, inactive);
    ++i;
  }
  for (; i < n; i = (size_t)entries[i].end) {
    bool parentPaused;
    Pause_Mode parentMode;
    parent_state(entries[i], &parentPaused, &parentMode);
    update_tree(scene, entries[i].node, ctx, parentPaused, parentMode, dt);
  }
  if (order->version == 0) {
    order->entries = std::move(entries);
    order->version = version;
  }
}

}  // namespace

void update_tree(Scene* scene, Node* node, GameContext* ctx, bool parentPaused, Pause_Mode parentMode, float dt) {
  if (!node || !node->enabled) return;
  bool inactive;
  const Pause_Mode mode = enter_node(scene, node, ctx, parentPaused, parentMode, &inactive);
  std::span<Node*> children = GetChildrenTemp(node);
  Node_PrefetchChildren(node);
  run_node(node, ctx, dt, inactive);
  for (Node* child : children) update_tree(scene, child, ctx, node->pausedNow, mode, dt);
}

void Scene_UpdateNodeHirearchy(Scene* scene, Node* node, GameContext* ctx, float dt) {
  Game* game = GameContext_Game(ctx);
  bool treePaused = game && game->treePaused;
  if (scene && scene->manager && node && node == scene->rootNode) {
    update_walk(scene, ctx, treePaused, dt);
    return;
  }
  update_tree(scene, node, ctx, treePaused, Pause_Mode::Pausable, dt);
}

void RunScene(Scene* scene, GameContext* ctx, float dt) {
  if (!scene || !scene->manager) return;
  if (!scene->isLoaded) Scene_Load(scene, ctx);
  if (ctx) ctx->camera = scene->camera;
  ProcessNodeQueues(scene->manager, ctx);
  // Readies every enabled node that is not ready yet, parents first; skipped
  // while every stored node is ready.
  if (scene->manager->unready > 0) Scene_CallReady(scene, scene->rootNode, ctx);
  Game* game = GameContext_Game(ctx);
  bool frozen = game && game->frozen;
  if (scene->update && !frozen) scene->update(scene, ctx, dt);
  if (!scene->rootNode) return;
  Node_PlaceTree(&scene->manager->walkOrder, scene->rootNode);
  if (!frozen) {
    Services_Call<&Engine_Service::beforeTree>(scene, ctx, dt);
    // Global scripts update before the tree, unless the game is paused.
    if (ctx && ctx->scriptManager && !(game && game->treePaused)) Globals_Update(ctx->scriptManager, dt);
    Scene_UpdateNodeHirearchy(scene, scene->rootNode, ctx, dt);
    Services_Call<&Engine_Service::afterTree>(scene, ctx, dt);
  }
  // Drawing brings the world transforms up to date as it collects the nodes
  // (a frozen frame gets the same values again).
  Services_Call<&Engine_Service::drawScene>(scene, ctx, dt);
  Services_Call<&Engine_Service::drawOver>(ctx);
}
