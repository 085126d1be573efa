/*
 * Turns a scene's current camera node into a Render_Camera: the view, the axis-aligned world box
 * the virtual screen covers, and the target layer bits. Also answers per-node questions for
 * batching and opaque drawing, and switches blending with a flush so queued draws keep the state
 * they were recorded under.
 */
#include "engine/render/render_kinds.h"

#include <algorithm>
#include <cmath>

#include "engine/render/camera_node.h"
#include "engine/render/material.h"
#include "engine/core/node.h"
#include "engine/core/scene.h"
#include "engine/sprites/texture_node.h"
#include "engine/widgets/ui_element.h"

namespace {

// Inverts the Camera2D mapping: subtract the offset, divide by zoom, rotate back by the rotation,
// then add the target. With zoom 2, offset (100,50), target (10,10) and no rotation, screen
// (100,50) gives (10,10).
Vector2 screen_to_world(const Camera2D& view, Vector2 p) {
  float zoom = view.zoom > 0.0001f ? view.zoom : 1.0f;
  float x = (p.x - view.offset.x) / zoom, y = (p.y - view.offset.y) / zoom;
  float r = -view.rotation * (float)(M_PI / 180.0);
  float c = std::cos(r), s = std::sin(r);
  return Vector2{x * c - y * s + view.target.x, x * s + y * c + view.target.y};
}

}  // namespace

bool Render_SceneCamera(Scene* scene, Vector2 size, Render_Camera* out) {
  CameraNode* camera = scene ? scene->camera : nullptr;
  if (!camera || !camera->enabled || !camera->isCurrent) return false;
  // The player's screen-shake factor comes from the camera's game.
  Camera2D view = CameraNode_View(camera, Camera_ScreenShake(camera->gameContext), size);
  out->view = view;
  // All four corners are mapped because a rotated view covers a tilted rectangle, and the min/max
  // box of its corners encloses it.
  Vector2 corners[4] = {screen_to_world(view, {0, 0}), screen_to_world(view, {size.x, 0}),
                        screen_to_world(view, {0, size.y}), screen_to_world(view, {size.x, size.y})};
  float x0 = corners[0].x, x1 = corners[0].x, y0 = corners[0].y, y1 = corners[0].y;
  for (const Vector2& c : corners) {
    x0 = std::min(x0, c.x);
    x1 = std::max(x1, c.x);
    y0 = std::min(y0, c.y);
    y1 = std::max(y1, c.y);
  }
  out->visible = Rectangle{x0, y0, x1 - x0, y1 - y0};
  out->targetLayers = (uint32_t)camera->targetLayers.bits;
  return true;
}

uint32_t Render_BatchTextureId(Node* node) {
  TextureNode* t = Node_As<TextureNode>(node);
  // A node with a material draws through its own shader, so it never shares a texture batch.
  if (!t || node->material || !t->texture) return 0;
  return t->texture->gpu.id;
}

bool Render_DrawsOpaque(Node* node) {
  TextureNode* t = Node_As<TextureNode>(node);
  if (!t || node->render != TextureNode_Render || node->material || !t->texture || !t->texture->opaque) return false;
  const Color tint = t->tint;
  return tint.a == 255 || (tint.r == 0 && tint.g == 0 && tint.b == 0 && tint.a == 0);  // all zero: drawn white
}

namespace {
// The blending state last set here, so repeated calls with the same value cost nothing.
bool blendingOff = false;
}  // namespace

void Render_SetOpaque(bool opaque) {
  if (opaque == blendingOff) return;
  // Vertices already queued are drawn under the old blend state before it changes.
  rlDrawRenderBatchActive();
  if (opaque) rlDisableColorBlend();
  else rlEnableColorBlend();
  blendingOff = opaque;
}

bool Render_BeginUIScale(Node* node) { return UI_BeginScaled(node); }
