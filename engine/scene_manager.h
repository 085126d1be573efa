#pragma once
// The game's scenes by name, the current scene and the scene a pending change
// switches to.

#include <vector>

struct Scene;

struct SceneManager {
  std::vector<Scene*> scenes;
  Scene* currentScene = nullptr;
  Scene* nextScene = nullptr;
};
