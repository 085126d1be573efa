#include "engine/core/scene_run.h"

#include <lua.hpp>

#include "engine/core/game.h"
#include "engine/physics/physics_nodes.h"
#include "engine/physics/physics_world.h"
#include "engine/core/scene.h"
#include "engine/script/script_globals.h"
#include "engine/script/script_manager.h"
#include "engine/core/signals.h"
#include "engine/core/services.h"

Node* uiInputNode = nullptr;

namespace {

Game* game_of(GameContext* ctx) { return ctx ? ctx->game : nullptr; }

void call_script_update(Node* node, GameContext* ctx, float dt) {
  auto* instance = static_cast<ScriptInstance*>(node->scriptInstance);
  ScriptInstance_CallUpdate(instance, ctx ? ctx->scriptManager : nullptr, dt);
}

}  // namespace

void update_tree(Scene* scene, Node* node, GameContext* ctx, bool parentPaused, Pause_Mode parentMode, float dt) {
  if (!node || !node->enabled) return;
  Pause_Mode mode = node->pauseMode == Pause_Mode::Inherit ? parentMode : node->pauseMode;
  bool inactive = node->paused || (mode == Pause_Mode::Pausable && parentPaused);
  // Stores only on a change: a line left clean needs no write-back.
  if (node->pausedNow != inactive) node->pausedNow = inactive;
  if (node->pausedNow != node->bodyPaused) {
    if (PhysicsBodyId* body = Node_PhysicsBody(node, false); body && Node_IsAlive(node)) {
      PhysicsWorld* physics = Physics_Current();
      if (PhysicsBody_IsValid(physics, *body)) {
        if (inactive) PhysicsBody_Disable(physics, *body);
        else PhysicsBody_Enable(physics, *body);
      }
    }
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
  std::span<Node*> children = GetChildrenTemp(node);
  Node_PrefetchChildren(node);
  if (!inactive) {
    if (node->isUI) uiInputNode = node;
    if (node->update) node->update(node, ctx, dt);
    if (node->scriptInstance) call_script_update(node, ctx, dt);
    uiInputNode = nullptr;
  }
  for (Node* child : children) update_tree(scene, child, ctx, node->pausedNow, mode, dt);
}

void Scene_UpdateNodeHirearchy(Scene* scene, Node* node, GameContext* ctx, float dt) {
  Game* game = game_of(ctx);
  bool treePaused = game && game->treePaused;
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
  Game* game = game_of(ctx);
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
  Scene_Render(scene, ctx, dt);
  Services_Call<&Engine_Service::drawOver>(ctx);
}
