/*
 * Applies scene changes. The ChangeScene_ functions only record the next scene; ProcessSceneChange
 * later exits and unloads the current scene, switches, then loads and enters the new one.
 */
#include "engine/core/game.h"
#include "engine/base/log.h"
#include "engine/core/node.h"
#include "engine/core/services.h"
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
    // onExit runs before Scene_Unload, while the old tree still exists.
    if (old->onExit) old->onExit(old, ctx);
    Scene_Unload(old, ctx);
  }
  Scene* scene = manager->nextScene;
  manager->currentScene = scene;
  // Cleared before loading, so a change asked for during the new scene's setup or onEnter is kept
  // for the next call.
  manager->nextScene = nullptr;
  if (ctx) {
    ctx->scene = scene;
    if (ctx->game) ctx->game->activeDropdown = nullptr;
  }
  // Every registered scene is told whether it is now the one shown.
  for (auto& [name, s] : manager->scenes) Services_Call<&Engine_Service::sceneShown>(s, s == scene);
  // A change to the current scene unloads it above and so loads it afresh here.
  if (!scene->isLoaded) Scene_Load(scene, ctx);
  if (scene->onEnter) scene->onEnter(scene, ctx);
}
