#pragma once
// The game's scenes by name, the current scene and the scene a pending change
// switches to.

#include <map>
#include <memory>
#include <string>
#include <vector>

struct Scene;

struct SceneManager {
  std::map<std::string, Scene*> scenes;
  Scene* currentScene = nullptr;
  Scene* nextScene = nullptr;
  // Every scene record the manager made, replaced ones included: a replaced
  // record stays valid (empty) until the game ends.
  std::vector<std::unique_ptr<Scene>> records;
};

struct GameContext;

// Only sets nextScene; ProcessSceneChange applies it.
void ChangeScene_ByName(SceneManager* manager, const std::string& name);
void ChangeScene_ByPtr(SceneManager* manager, Scene* scene);
// Applies a pending change: exit and unload the current scene, switch,
// switch physics bodies to the new scene's, load and enter it.
void ProcessSceneChange(SceneManager* manager, GameContext* ctx);
