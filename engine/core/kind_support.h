#pragma once
// Small helpers shared by the kinds' create procedures and the registry's
// factories.

#include <initializer_list>
#include <memory_resource>
#include <new>
#include <string_view>
#include <vector>

#include "engine/core/node.h"
#include "engine/core/scene.h"

// Colours the factories share: opaque white, and the light text of the game UI.
inline constexpr Color KIND_WHITE{255, 255, 255, 255};
inline constexpr Color KIND_UI_TEXT{238, 240, 246, 255};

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

// Appends texts copied into the node's memory; a list that cannot grow stays short.
inline void Kind_PushTexts(Node* node, std::pmr::vector<std::string_view>& list,
                           std::initializer_list<std::string_view> texts) {
  try {
    for (std::string_view text : texts) list.push_back(Node_CopyString(node, text));
  } catch (const std::bad_alloc&) {
  }
}
