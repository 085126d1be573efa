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
// Whether a node draws only fully opaque pixels with the usual blending: a
// texture node whose texture has no transparent texel, with an opaque tint
// and no material. Blending such pixels changes nothing, so they are drawn
// with blending off, which costs a software rasteriser much less.
bool Render_DrawsOpaque(Node* node);
// Turns blending off for opaque drawing (true) or back on (false); what was
// drawn before goes out first. Nothing when it is so already.
void Render_SetOpaque(bool opaque);
// Pushes the accessibility UI scale for a UI node; false when none applies.
bool Render_BeginUIScale(Node* node);
