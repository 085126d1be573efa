#include "engine/core/game.h"
#include "engine/base/log.h"
#include "engine/core/node.h"
#include "engine/physics/physics_nodes.h"
#include "engine/core/scene.h"
#include "engine/core/scene_manager.h"

void ChangeScene_ByName(SceneManager* manager, const std::string& name) {
  if (!manager) return;
  auto it = manager->scenes.find(name);
  if (it == manager->scenes.end()) {
    Log_Error("Scene: %s, not found", name.c_str());
    return;
  }
  manager->nextScene = it->second;
}

void ChangeScene_ByPtr(SceneManager* manager, Scene* scene) {
  if (!scene) {
    Log_Error("Cannot change scene. Scene is nil");
    return;
  }
  if (manager) manager->nextScene = scene;
}

void ProcessSceneChange(SceneManager* manager, GameContext* ctx) {
  if (!manager || !manager->nextScene) return;
  if (Scene* old = manager->currentScene) {
    if (old->onExit) old->onExit(old, ctx);
    Scene_Unload(old, ctx);
  }
  Scene* scene = manager->nextScene;
  manager->currentScene = scene;
  manager->nextScene = nullptr;
  if (ctx) {
    ctx->scene = scene;
    if (ctx->game) ctx->game->activeDropdown = nullptr;
  }
  // Only the current scene's bodies take part in the simulation.
  for (auto& [name, s] : manager->scenes) {
    if (!s->manager) continue;
    bool current = s == scene;
    for (Node* node : s->manager->nodes) {
      if (node) Node_SetPhysicsEnabled(node, current);
    }
    for (Node* node : s->manager->addition) Node_SetPhysicsEnabled(node, current);
  }
  if (!scene->isLoaded) Scene_Load(scene, ctx);
  if (scene->onEnter) scene->onEnter(scene, ctx);
}
