#pragma once
// What drawing needs to know of particular node kinds: the camera a scene is
// drawn through, texture identities for batching, materials and UI scaling.

#include <cstdint>

#include <raylib.h>
#include <rlgl.h>

#include "engine/core/game_context.h"

struct Node;
struct Scene;

struct Render_Camera {
  Camera2D view{};
  Rectangle visible{};       // the virtual screen seen through the view, in world units
  uint32_t targetLayers = 0;  // bit n: Layer(n+1) is drawn through the camera
};

// The scene's current camera as a view over a virtual screen of `size`;
// false when the scene has no enabled current camera.
bool Render_SceneCamera(Scene* scene, Vector2 size, Render_Camera* out);
// The GPU texture a node draws alone with (for batching), or 0.
uint32_t Render_BatchTextureId(Node* node);
// Pushes the accessibility UI scale for a UI node; false when none applies.
bool Render_BeginUIScale(Node* node);
