/*
 * Frames the editor camera by building a world box and passing it to Viewport_FitBox, which
 * centres viewTarget on the box and sets viewZoom so the box fits. Scene and selection framing get
 * the box from nodes_bounds, which grows it over the corners of each qualifying node's bounds
 * quad. Game-view framing builds a box of the virtual resolution around the point the scene camera
 * looks at.
 */
#include "editor/scene/view_framing.h"

#include <algorithm>

#include "editor/scene/viewport_tools.h"
#include "editor/shell/editor_state.h"
#include "engine/core/game.h"
#include "engine/core/node_manager.h"
#include "engine/core/scene.h"
#include "engine/render/camera_node.h"

namespace {

// The first corner seeds both min and max through `found`, so the box contains the origin only
// when some corner puts it there.
void take(const Bounds_Quad& quad, Vector2* min, Vector2* max, bool* found) {
  for (const Vector2& p : quad.p) {
    if (!*found) {
      *min = *max = p;
      *found = true;
      continue;
    }
    *min = Vector2{std::min(min->x, p.x), std::min(min->y, p.y)};
    *max = Vector2{std::max(max->x, p.x), std::max(max->y, p.y)};
  }
}

}  // namespace

Vector2 Editor_VirtualSize(const EditorState* state) {
  if (state->game) return state->game->virtualSize;
  return Vector2{state->project.virtual_width, state->project.virtual_height};
}

bool nodes_bounds(EditorState* state, bool selectedOnly, Vector2* min, Vector2* max) {
  *min = *max = Vector2{0, 0};
  Scene* scene = state->scene;
  if (!scene || !scene->manager) return false;
  bool found = false;
  for (Node* node : scene->manager->nodes) {
    if (!node || node == scene->rootNode || Node_As<CameraNode>(node)) continue;
    if (selectedOnly) {
      if (std::find(state->selection.begin(), state->selection.end(), node) == state->selection.end()) continue;
    } else if (!node->enabled || !node->renderable) {
      continue;
    }
    take(Node_Bounds(state, node), min, max, &found);
  }
  if (!found) *min = *max = Vector2{0, 0};
  return found;
}

void Viewport_FitBox(EditorState* state, Vector2 min, Vector2 max, float margin) {
  const Vector2 size{max.x - min.x, max.y - min.y};
  // Only a box with no extent on either axis is skipped. A box 0 wide and 100 tall still fits,
  // with its zero side counted as 1.
  if (size.x <= 0 && size.y <= 0) return;
  const bool shown = state->viewportSize.x > 0 && state->viewportSize.y > 0;
  const Vector2 view = shown ? state->viewportSize : Vector2{800, 450};
  // A 400x100 box in an 800x450 view gives min(2, 4.5) × 0.9 = 1.8.
  const float zoom = std::min(view.x / std::max(size.x, 1.0f), view.y / std::max(size.y, 1.0f)) * margin;
  state->viewZoom = std::clamp(zoom, 0.1f, 10.0f);
  state->viewTarget = Vector2{(min.x + max.x) / 2, (min.y + max.y) / 2};
}

void Viewport_FitScene(EditorState* state) {
  Vector2 min, max;
  if (nodes_bounds(state, false, &min, &max)) Viewport_FitBox(state, min, max, 0.9f);
}

void Viewport_FitSelection(EditorState* state) {
  Vector2 min, max;
  if (!nodes_bounds(state, true, &min, &max)) return;
  // This adds a 32-unit world margin on each side, on top of the 0.9 fill.
  Viewport_FitBox(state, Vector2{min.x - 32, min.y - 32}, Vector2{max.x + 32, max.y + 32}, 0.9f);
}

void Viewport_FitGameView(EditorState* state) {
  const Vector2 virtualSize = Editor_VirtualSize(state);
  // A missing virtual size falls back to halves of 640 by 360.
  const Vector2 half{virtualSize.x > 0 ? virtualSize.x / 2 : 640, virtualSize.y > 0 ? virtualSize.y / 2 : 360};
  Vector2 centre = half;
  // With no scene camera the centre stays at `half`, so the box spans from the origin to the
  // virtual size. Otherwise the centre is the resolved target plus offset, else a nonzero
  // targetPosition, else the camera's own position.
  if (CameraNode* camera = state->scene ? state->scene->camera : nullptr) {
    if (Node* target = NodeRef_Resolve(&camera->target)) {
      centre = Vector2{target->globalPosition.x + camera->offset.x, target->globalPosition.y + camera->offset.y};
    } else if (camera->targetPosition.x != 0 || camera->targetPosition.y != 0) {
      centre = camera->targetPosition;
    } else {
      centre = camera->globalPosition;
    }
  }
  Viewport_FitBox(state, Vector2{centre.x - half.x, centre.y - half.y}, Vector2{centre.x + half.x, centre.y + half.y},
                  0.95f);
}
