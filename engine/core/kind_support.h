#pragma once
// Small helpers shared by the kinds' create procedures and the registry's
// factories.

#include <algorithm>
#include <cmath>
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

// The axis-aligned box of a w x h rectangle whose point `anchor` (from its
// top-left corner) sits at `at`, turned by `degrees` about that point.
inline Rectangle Kind_TurnedBox(Vector2 at, float w, float h, Vector2 anchor, float degrees) {
  Vector2 corners[4] = {
      {-anchor.x, -anchor.y}, {w - anchor.x, -anchor.y}, {-anchor.x, h - anchor.y}, {w - anchor.x, h - anchor.y}};
  float r = degrees * (float)(M_PI / 180.0);
  float c = std::cos(r), s = std::sin(r);
  float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
  for (Vector2 p : corners) {
    Vector2 q = degrees != 0 ? Vector2{p.x * c - p.y * s, p.x * s + p.y * c} : p;
    x0 = std::min(x0, q.x);
    y0 = std::min(y0, q.y);
    x1 = std::max(x1, q.x);
    y1 = std::max(y1, q.y);
  }
  return Rectangle{at.x + x0, at.y + y0, x1 - x0, y1 - y0};
}
