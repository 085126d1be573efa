#pragma once
// Small helpers shared by the kinds' create procedures and the registry's
// factories.

#include <string_view>

#include "engine/core/node.h"
#include "engine/core/scene.h"

// A fresh record of kind T in the scene's node arena, named `name` (no name
// when empty); nil without a scene or node manager.
template <typename T>
T* Kind_New(Scene* scene, std::string_view name = {}) {
  if (!scene || !scene->manager) return nullptr;
  T* node = CreateNode<T>(scene->manager);
  if (node && !name.empty()) Node_SetName(node, name);
  return node;
}

// Adds the node under `parent` (the root when nil) through the scene's own
// addNode procedure.
inline void Kind_Place(Scene* scene, Node* node, Node* parent) {
  if (!scene || !node) return;
  if (scene->addNode) scene->addNode(scene, node, parent);
  else SceneAddNode(scene, node, parent);
}
