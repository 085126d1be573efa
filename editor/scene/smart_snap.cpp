/*
 * Snaps a dragged selection or pivot onto the edges, centres and guides of other nodes, and moves
 * a node's pivot without moving what it shows. SmartSnap_Begin runs once per drag and fills the
 * shared smartSnap with the candidate x and y lines and the dragged box. SmartSnap_Apply then
 * pulls each requested axis of a dragged position onto the closest line within seven screen pixels
 * and records the guide to show. Pivot_MoveTo sets a node's origin to a world point, then shifts
 * its children and its points, shape offsets or pivot back by the same local amount.
 */
#include "editor/scene/smart_snap.h"

#include <raymath.h>

#include <algorithm>
#include <cmath>

#include <absl/container/flat_hash_set.h>

#include "editor/scene/scene_history.h"
#include "editor/scene/scene_selection.h"
#include "editor/scene/viewport_tools.h"
#include "editor/shell/editor_state.h"
#include "engine/core/node_manager.h"
#include "engine/core/node_origin.h"
#include "engine/core/node_registry.h"
#include "engine/core/scene.h"
#include "engine/physics/physics_shape.h"
#include "engine/render/camera_node.h"
#include "engine/render/line_node.h"
#include "engine/render/nine_slice_node.h"
#include "engine/render/path_node.h"
#include "engine/sprites/animation_player_node.h"
#include "engine/sprites/aseprite_node.h"
#include "engine/sprites/frame_animation_node.h"
#include "engine/sprites/texture_node.h"
#include "engine/text/text_node.h"

// Shared between SmartSnap_Begin, which fills the candidate lines and the box, and
// SmartSnap_Apply, which reads them. Begin has to run first for each drag, or Apply snaps against
// stale lines.
Smart_Snap smartSnap;
// When set, Begin takes the dragged box as the primary's position alone and counts only the
// primary, not its subtree, as dragged.
bool pivotDrag = false;

namespace {

// Snap distance in screen pixels; snap_axis turns it into world units by dividing by the zoom.
constexpr float SNAP_PX = 7;

// A node counts as hidden when it or any of its ancestors is hidden in the editor.
bool hidden_in_editor(const Node* node) {
  for (const Node* at = node; at; at = at->parent) {
    if (at->editorHidden) return true;
  }
  return false;
}

void unite(Rectangle box, Vector2* lo, Vector2* hi, bool* any) {
  const Vector2 a{box.x, box.y}, b{box.x + box.width, box.y + box.height};
  // The first box replaces lo and hi whatever they held, so a seed value survives only when no box
  // is united.
  if (!*any) {
    *lo = a;
    *hi = b;
    *any = true;
    return;
  }
  *lo = Vector2{std::min(lo->x, a.x), std::min(lo->y, a.y)};
  *hi = Vector2{std::max(hi->x, b.x), std::max(hi->y, b.y)};
}

// One axis: the dragged coordinate moves onto the nearest candidate line
// when one of the box's edges or its centre comes within the threshold.
bool snap_axis(const EditorState* state, float* value, float start, float lo, float hi,
               const std::vector<float>& lines, float* guide, bool* show) {
  *show = false;
  if (!state->smartSnapping || lines.empty()) return false;
  // At zoom 2 the threshold is 3.5 world units; the clamp keeps a zero zoom from dividing by zero.
  float threshold = SNAP_PX / std::max(state->viewZoom, 0.0001f);
  const float d = *value - start;
  const float edges[3] = {lo + d, (lo + hi) / 2 + d, hi + d};
  bool found = false;
  float best = 0;
  // Each closer match lowers the threshold, so the nearest line and edge pair wins and a tie keeps
  // the earlier one. For example, at zoom 1 a box of 100..140 that started at 100, with value 113,
  // gives edges 113, 133 and 153; a line at 135 is 2 from the centre, so the value becomes 115 and
  // the guide sits at 135.
  for (const float line : lines) {
    for (const float edge : edges) {
      const float offset = line - edge;
      // An offset exactly at the threshold does not snap.
      if (std::fabs(offset) < threshold) {
        threshold = std::fabs(offset);
        best = offset;
        *guide = line;
        found = true;
      }
    }
  }
  if (!found) return false;
  *value += best;
  *show = true;
  return true;
}

// These kinds are placed through the pivot as a fraction of Node_OriginSize.
bool content_kind(Node* node) {
  return Node_As<TextureNode>(node) || Node_As<AsepriteNode>(node) || Node_As<NineSliceNode>(node) ||
         Node_As<TextNode>(node) || Node_As<AnimationPlayerNode>(node) || Node_As<FrameAnimationNode>(node);
}

// Moves what the node draws or owns back by the local shift `e`.
void compensate_content(EditorState* state, Node* node, Vector2 e) {
  if (content_kind(node)) {
    GameContext* ctx = Editor_GameContext(state);
    const Vector2 size = Node_OriginSize(node, ctx);
    // A zero or negative size would divide by zero, so such nodes are left unchanged.
    if (size.x <= 0 || size.y <= 0) return;
    if (auto* sprite = Node_As<AsepriteNode>(node)) {
      const Vector2 o = AsepriteNode_Origin(sprite);
      node->pivot = Vector2{(o.x + e.x) / size.x, (o.y + e.y) / size.y};
    } else if (auto* texture = Node_As<TextureNode>(node); texture && (texture->origin.x != 0 || texture->origin.y != 0)) {
      node->pivot = Vector2{(texture->origin.x + e.x) / size.x, (texture->origin.y + e.y) / size.y};
      texture->origin = Vector2{0, 0};
    } else {
      // For example, a pivot of 0.5 on width 100 with e.x of 10 becomes (50 + 10) / 100 = 0.6.
      node->pivot = Vector2{(node->pivot.x * size.x + e.x) / size.x, (node->pivot.y * size.y + e.y) / size.y};
    }
    return;
  }
  if (auto* path = Node_As<PathNode>(node)) {
    for (Path_Point& p : path->points) p.pos = Vector2Subtract(p.pos, e);
    return;
  }
  if (auto* line = Node_As<LineNode>(node)) {
    for (Vector2& p : line->points) p = Vector2Subtract(p, e);
    return;
  }
  // Other nodes reach their shapes through their type's body accessor; types without one are left
  // alone.
  const Node_TypeInfo* info = Node_TypeInfoOf(node);
  if (!info || !info->body) return;
  const Node_Body body = info->body(node);
  if (!body.shapes) return;
  for (PhysicsShape& shape : *body.shapes) shape.offset = Vector2Subtract(shape.offset, e);
}

}  // namespace

void SmartSnap_Begin(EditorState* state) {
  smartSnap.xs.clear();
  smartSnap.ys.clear();
  smartSnap.showX = smartSnap.showY = false;
  Scene* scene = state->scene;
  if (!state->smartSnapping || !scene || !scene->manager) return;
  Node* primary = Node_IsAlive(state->selected) ? state->selected : nullptr;
  const std::vector<Node*> roots = Editor_SelectionRoots(state);
  // The dragged box; a drag of the root alone keeps the primary's position.
  const Vector2 at = primary ? primary->globalPosition : Vector2{0, 0};
  smartSnap.boxMin = smartSnap.boxMax = at;
  if (!pivotDrag) {
    bool any = false;
    for (Node* root : roots) unite(Bounds_Box(Node_Bounds(state, root)), &smartSnap.boxMin, &smartSnap.boxMax, &any);
  }
  // What is dragged: with a pivot drag the primary alone (its children stay
  // candidates), else every selection root with its subtree.
  const absl::flat_hash_set<const Node*> dragged =
      pivotDrag ? absl::flat_hash_set<const Node*>{primary} : absl::flat_hash_set<const Node*>(roots.begin(), roots.end());
  // A few roots are compared in place; many go through the set.
  const std::vector<const Node*> few = dragged.size() <= 4 ? std::vector<const Node*>(dragged.begin(), dragged.end())
                                                            : std::vector<const Node*>{};
  auto one_of = [&](const Node* node) {
    if (dragged.size() > 4) return dragged.contains(node);
    return std::find(few.begin(), few.end(), node) != few.end();
  };
  // Outside a pivot drag, a node is dragged when it or any of its ancestors is a selection root.
  auto is_dragged = [&](const Node* node) {
    if (pivotDrag) return one_of(node);
    for (const Node* up = node; up; up = up->parent) {
      if (one_of(up)) return true;
    }
    return false;
  };
  static const TypeId CAMERA = TypeId_Of<CameraNode>();
  const std::vector<Node*>& nodes = scene->manager->nodes;
  // At most three lines per node plus every guide are pushed, so the pushes below do not
  // reallocate.
  smartSnap.xs.reserve(nodes.size() * 3 + SCENE_MAX_GUIDES);
  smartSnap.ys.reserve(nodes.size() * 3 + SCENE_MAX_GUIDES);
  for (size_t slot = 0; slot < nodes.size(); ++slot) {
    Node* node = nodes[slot];
    if (!node || node == scene->rootNode || node->transient || !node->enabled || !node->renderable) continue;
    if (node->typeId == CAMERA || hidden_in_editor(node) || is_dragged(node)) continue;
    bool placeholder = false;
    // A placeholder box gives only the node's position as a line on each axis, instead of its
    // three edges.
    const Rectangle box = Node_CachedBox(state, node, slot, &placeholder);
    if (placeholder) {
      smartSnap.xs.push_back(node->globalPosition.x);
      smartSnap.ys.push_back(node->globalPosition.y);
      continue;
    }
    smartSnap.xs.push_back(box.x);
    smartSnap.xs.push_back(box.x + box.width / 2);
    smartSnap.xs.push_back(box.x + box.width);
    smartSnap.ys.push_back(box.y);
    smartSnap.ys.push_back(box.y + box.height / 2);
    smartSnap.ys.push_back(box.y + box.height);
  }
  // The guide count is capped at SCENE_MAX_GUIDES; a vertical guide gives an x line and any other
  // guide a y line.
  const int64_t guides = std::min<int64_t>(scene->guideCount, SCENE_MAX_GUIDES);
  for (int64_t i = 0; i < guides; ++i) {
    (scene->guides[i].vertical ? smartSnap.xs : smartSnap.ys).push_back(scene->guides[i].pos);
  }
}

uint16_t SmartSnap_Apply(EditorState* state, Vector2* position, uint16_t axes, Vector2 start) {
  uint16_t snapped = 0;
  // The low byte of axes asks for x and the high byte for y. An axis not asked for keeps its guide
  // and show flag from earlier calls.
  if (axes & 0x00FF) {
    if (snap_axis(state, &position->x, start.x, smartSnap.boxMin.x, smartSnap.boxMax.x, smartSnap.xs,
                  &smartSnap.guideX, &smartSnap.showX)) {
      snapped |= SNAP_X;
    }
  }
  if (axes & 0xFF00) {
    if (snap_axis(state, &position->y, start.y, smartSnap.boxMin.y, smartSnap.boxMax.y, smartSnap.ys,
                  &smartSnap.guideY, &smartSnap.showY)) {
      snapped |= SNAP_Y;
    }
  }
  return snapped;
}

void Pivot_MoveTo(EditorState* state, Node* node, Vector2 target) {
  if (!node) return;
  const Vector2 c = Vector2Subtract(target, node->globalPosition);
  // A zero shift changes nothing, so the function returns early.
  if (c.x == 0 && c.y == 0) return;
  // The world shift is turned back by the global rotation, in degrees, and divided by the global
  // scale, with a zero component counting as 1. For example, rotation 90 and scale (2, 2) turn c =
  // (0, 10) into e = (5, 0).
  Vector2 e = node->globalRotation != 0 ? Vector2Rotate(c, -node->globalRotation * DEG2RAD) : c;
  e.x /= node->globalScale.x == 0 ? 1 : node->globalScale.x;
  e.y /= node->globalScale.y == 0 ? 1 : node->globalScale.y;
  node->position = Editor_WorldToLocal(node->parent, target);
  node->globalPosition = target;
  // Children's local positions shift back by e, so while the node moves by c in world they keep
  // their world places.
  for (Node* child : node->children) {
    if (child) child->position = Vector2Subtract(child->position, e);
  }
  compensate_content(state, node, e);
}
