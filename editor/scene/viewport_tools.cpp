/*
 * Measures nodes in the viewport, picks them under the mouse and runs the viewport's per-frame
 * mouse pass. Each node's local extent depends on its kind; it is rotated into a world quad and
 * reduced to an axis-aligned box, and sprite and text boxes are cached per node-list slot under a
 * fingerprint of what they were measured from. Picking and box selection test that cached box
 * first and the exact quad only after it. Viewport_HandleInput runs the passes in a fixed order:
 * zoom and pan, the in-place editors, plugin overlays, guides, the gizmo, click selection and the
 * rubber band. A pass that takes the mouse returns early, and a gizmo drag spans frames through
 * start_drag, apply_drag and end_drag, which share the drag fields of EditorState and pivotDrag.
 */
#include "editor/scene/view_helpers.h"
#include "editor/scene/viewport_tools.h"

#include "engine/render/scene_draw.h"
#include <imgui.h>

#include <raymath.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include <absl/container/flat_hash_set.h>

#include "editor/scene/guides.h"
#include "editor/scene/scene_history.h"
#include "editor/scene/scene_selection.h"
#include "editor/scene/path_editor.h"
#include "editor/scene/shape_editor.h"
#include "editor/scene/smart_snap.h"
#include "editor/scene/tile_painter.h"
#include "editor/services/plugin_upkeep.h"
#include "editor/shell/action_seams.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/ui_style.h"
#include "engine/core/node_manager.h"
#include "engine/core/node_origin.h"
#include "engine/core/node_registry.h"
#include "engine/core/scene.h"
#include "engine/core/scene_run.h"
#include "engine/ldtk/ldtk_level_node.h"
#include "engine/ldtk/ldtk_project.h"
#include "engine/physics/character_mover_node.h"
#include "engine/physics/navigation_region_node.h"
#include "engine/physics/visibility_notifier_node.h"
#include "engine/render/line_node.h"
#include "engine/render/path_node.h"
#include "engine/sprites/animation_player_node.h"
#include "engine/sprites/aseprite_node.h"
#include "engine/sprites/frame_animation_node.h"
#include "engine/render/nine_slice_node.h"
#include "engine/sprites/texture_node.h"
#include "engine/text/text_node.h"
#include "engine/widgets/ui_element.h"

namespace {

// Half the side, in screen pixels, of the square given to a node with no measurable extent.
// Node_Bounds divides it by the zoom, so at zoom 2 the square spans 4.5 world units each way and
// stays 18 pixels wide on screen.
constexpr float PLACEHOLDER_HALF_PX = 9;
// Gizmo geometry in screen pixels, matching the screen-space point hover_handle is given: arm
// length, pick radius around a handle, half-size of the centre square and the diagonal offset of
// the uniform-scale knob.
constexpr float GIZMO_ARM = 80;
constexpr float GIZMO_PICK = 12;
constexpr float GIZMO_CENTRE = 7;
constexpr float SCALE_KNOB = 56;

Vector2 mul(Vector2 a, Vector2 b) { return Vector2{a.x * b.x, a.y * b.y}; }
Vector2 absv(Vector2 a) { return Vector2{std::fabs(a.x), std::fabs(a.y)}; }

// A local rectangle, scaled but not rotated, relative to the node's position.
struct Local_Rect {
  // When valid is false there is no extent and min and max are not meaningful.
  Vector2 min{}, max{};
  bool valid = false;
};

// An empty list gives an invalid rectangle. Otherwise min and max start at the first point and
// widen to every point.
Local_Rect box_of(const std::vector<Vector2>& points) {
  Local_Rect r;
  if (points.empty()) return r;
  r.min = r.max = points[0];
  for (Vector2 p : points) {
    r.min = Vector2{std::min(r.min.x, p.x), std::min(r.min.y, p.y)};
    r.max = Vector2{std::max(r.max.x, p.x), std::max(r.max.y, p.y)};
  }
  r.valid = true;
  return r;
}

// Widens all four sides equally, for example by half a line's stroke width.
Local_Rect grow(Local_Rect r, float by) {
  r.min = Vector2{r.min.x - by, r.min.y - by};
  r.max = Vector2{r.max.x + by, r.max.y + by};
  return r;
}

bool is_drawable_kind(Node* node) {
  return Node_As<TextureNode>(node) || Node_As<FrameAnimationNode>(node) || Node_As<AnimationPlayerNode>(node) ||
         Node_As<AsepriteNode>(node) || Node_As<NineSliceNode>(node) || Node_As<TextNode>(node);
}

// The origin defaults to pivot times size. An Aseprite origin always replaces it, and a texture's
// origin replaces it only when it is nonzero. For example, size 32x16, pivot (0.5, 0.5) and scale
// (2, 2) give o = (16, 8), a = (-32, -16) and b = (32, 16).
Local_Rect drawable_rect(EditorState* state, Node* node, Vector2 s) {
  Local_Rect r;
  const Vector2 size = Node_OriginSize(node, Editor_GameContext(state));
  // A zero or negative size on either axis yields an invalid rectangle, which later becomes a
  // placeholder.
  if (size.x <= 0 || size.y <= 0) return r;
  Vector2 o = mul(node->pivot, size);
  if (auto* sprite = Node_As<AsepriteNode>(node)) {
    o = AsepriteNode_Origin(sprite);
  } else if (auto* texture = Node_As<TextureNode>(node)) {
    if (texture->origin.x != 0 || texture->origin.y != 0) o = texture->origin;
  }
  // Text is scaled uniformly by the x scale, so a y scale that differs from x does not change its
  // box.
  const Vector2 k = Node_As<TextNode>(node) ? Vector2{s.x, s.x} : s;
  const Vector2 a = mul(Vector2{-o.x, -o.y}, k), b = mul(Vector2{size.x - o.x, size.y - o.y}, k);
  // A negative scale mirrors the rectangle: keep min below max.
  r.min = Vector2{std::min(a.x, b.x), std::min(a.y, b.y)};
  r.max = Vector2{std::max(a.x, b.x), std::max(a.y, b.y)};
  r.valid = true;
  return r;
}

// Collision bodies use the local bounds of every shape, with the scale passed through
// ShapeEdit_SafeScale. The result is invalid when the kind has no body or the body has no shape
// list.
Local_Rect body_rect(Node* node, Vector2 s) {
  const Node_TypeInfo* info = Node_TypeInfoOf(node);
  if (!info || !info->body) return {};
  const Node_Body body = info->body(node);
  if (!body.shapes) return {};
  std::vector<Vector2> points;
  const Vector2 k = ShapeEdit_SafeScale(s);
  for (const PhysicsShape& shape : *body.shapes) ShapeEdit_LocalBounds(shape, k, &points);
  if (points.empty()) {
    // A character mover whose shapes give no points falls back to a capsule box. Height 20 and
    // radius 6 give h = 16, so the box is (-6, -16) to (6, 16).
    if (auto* mover = Node_As<CharacterMoverNode>(node)) {
      const float h = mover->height / 2 + mover->radius;
      return Local_Rect{{-mover->radius, -h}, {mover->radius, h}, true};
    }
  }
  return box_of(points);
}

// In world mode each active level sits at its scaled world coordinates, and otherwise every level
// starts at the node. Null levels are skipped, and no levels at all gives an invalid rectangle.
Local_Rect level_rect(LdtkLevelNode* node, Vector2 s) {
  std::vector<Vector2> corners;
  for (const LdtkLevel* level : node->activeLevels) {
    if (!level) continue;
    const Vector2 topLeft = node->worldMode ? mul(Vector2{float(level->worldX), float(level->worldY)}, s) : Vector2{};
    const Vector2 size = mul(Vector2{float(level->pxWid), float(level->pxHei)}, s);
    corners.push_back(topLeft);
    corners.push_back(Vector2{topLeft.x + size.x, topLeft.y + size.y});
  }
  return box_of(corners);
}

// The order of the tests matters: UI first, then drawables, regions, notifiers, lines, paths and
// levels. Any other node falls through to its physics body.
Local_Rect local_rect(EditorState* state, Node* node) {
  const Vector2 s = node->globalScale;
  if (node->isUI) {
    if (UIElement* element = UI_ElementOf(node); element && element->size.x > 0 && element->size.y > 0) {
      // A UI element's box starts at the node and ignores the node's scale.
      return Local_Rect{{0, 0}, element->size, true};
    }
    return {};
  }
  if (is_drawable_kind(node)) return drawable_rect(state, node, s);
  // A region extends from the node by its size times the absolute scale, so a mirrored region is
  // not flipped.
  if (auto* region = Node_As<NavigationRegionNode>(node)) return Local_Rect{{0, 0}, mul(region->size, absv(s)), true};
  if (auto* notifier = Node_As<VisibilityNotifierNode>(node)) {
    const Vector2 half = mul(Vector2{notifier->size.x / 2, notifier->size.y / 2}, absv(s));
    return Local_Rect{{-half.x, -half.y}, half, true};
  }
  if (auto* line = Node_As<LineNode>(node)) {
    std::vector<Vector2> points;
    for (Vector2 p : line->points) points.push_back(mul(p, s));
    if (points.empty()) return {};
    // The stroke widens the box by half the width times the larger absolute scale: width 4 at
    // scale (1, 3) adds 6 on every side.
    return grow(box_of(points), line->width / 2 * std::max(std::fabs(s.x), std::fabs(s.y)));
  }
  if (auto* path = Node_As<PathNode>(node)) {
    // The path is baked before its baked points are read. The 4/zoom margin keeps a thin path four
    // screen pixels wide for picking at any zoom.
    PathNode_Bake(path);
    std::vector<Vector2> points;
    for (Vector2 p : path->baked) points.push_back(mul(p, s));
    if (points.empty()) return {};
    return grow(box_of(points), 4 / zoom_of(state));
  }
  if (auto* level = Node_As<LdtkLevelNode>(node)) return level_rect(level, s);
  return body_rect(node, s);
}

// A lock or hide flag on any ancestor also excludes the node from picking and box selection.
bool locked_or_hidden(const Node* node) {
  for (const Node* at = node; at; at = at->parent) {
    if (at->editorLocked || at->editorHidden) return true;
  }
  return false;
}

// Snaps to the nearest multiple of the grid: 37 on a 16 grid gives round(2.3125) * 16 = 32.
float round_grid(float value, float grid) { return std::round(value / grid) * grid; }

// A node's position is expressed in its parent's space, so world targets are converted through the
// parent.
Vector2 world_to_local(const Node* node, Vector2 world) { return Editor_WorldToLocal(node->parent, world); }

float distance(Vector2 a, Vector2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

// --- Gizmo ---------------------------------------------------------------------------

Gizmo_Handle hover_handle(ToolMode mode, Vector2 p, Vector2 mouse) {
  switch (mode) {
    case ToolMode::Translate:
      if (std::fabs(mouse.x - p.x) <= GIZMO_CENTRE && std::fabs(mouse.y - p.y) <= GIZMO_CENTRE) return Gizmo_Handle::Move;
      if (distance(mouse, Vector2{p.x + GIZMO_ARM, p.y}) <= GIZMO_PICK) return Gizmo_Handle::MoveX;
      if (distance(mouse, Vector2{p.x, p.y - GIZMO_ARM}) <= GIZMO_PICK) return Gizmo_Handle::MoveY;
      return Gizmo_Handle::None;
    case ToolMode::Rotate:
      // The ring is hit within 12 px of radius 80, that is at any distance from 68 to 92 px from
      // the centre.
      return std::fabs(distance(mouse, p) - GIZMO_ARM) <= GIZMO_PICK ? Gizmo_Handle::Rotate : Gizmo_Handle::None;
    case ToolMode::Scale:
      if (distance(mouse, Vector2{p.x + SCALE_KNOB, p.y - SCALE_KNOB}) <= GIZMO_PICK) return Gizmo_Handle::Scale;
      if (distance(mouse, Vector2{p.x + GIZMO_ARM, p.y}) <= GIZMO_PICK) return Gizmo_Handle::ScaleX;
      if (distance(mouse, Vector2{p.x, p.y - GIZMO_ARM}) <= GIZMO_PICK) return Gizmo_Handle::ScaleY;
      return Gizmo_Handle::None;
    default: return Gizmo_Handle::None;
  }
}

// dir is a unit vector. A scale arm ends in a 12 px square, and a move arm ends in a triangle
// whose tip lies 10 px beyond the end and whose base is 12 px wide, across the arm.
void arrow(ImDrawList* draw, Vector2 from, Vector2 dir, float thickness, ImU32 color, bool squareEnd) {
  const Vector2 end{from.x + dir.x * GIZMO_ARM, from.y + dir.y * GIZMO_ARM};
  draw->AddLine(im(from), im(end), color, thickness);
  if (squareEnd) {
    draw->AddRectFilled(ImVec2(end.x - 6, end.y - 6), ImVec2(end.x + 6, end.y + 6), color, 2);
    return;
  }
  const Vector2 tip{end.x + dir.x * 10, end.y + dir.y * 10};
  const Vector2 side{-dir.y * 6, dir.x * 6};
  draw->AddTriangleFilled(im(tip), ImVec2(end.x + side.x, end.y + side.y), ImVec2(end.x - side.x, end.y - side.y),
                          color);
}

// The hovered or dragged handle is drawn in the hot colour. The rotate spoke shows the primary's
// rotation in degrees, and because screen y grows down a positive angle turns clockwise.
void draw_gizmo(EditorState* state, ImDrawList* draw, Node* primary, Vector2 p) {
  const ImU32 hot = rgba(0, 206, 201, 255), light = rgba(230, 235, 240, 220);
  const ImU32 red = rgba(235, 77, 75, 240), green = rgba(0, 184, 148, 240);
  auto pick = [&](Gizmo_Handle h, ImU32 otherwise) { return state->gizmoHandle == h ? hot : otherwise; };
  switch (state->toolMode) {
    case ToolMode::Select: draw->AddCircle(im(p), 14, hot, 32, 2); break;
    case ToolMode::Translate:
      draw->AddRectFilled(ImVec2(p.x - 7, p.y - 7), ImVec2(p.x + 7, p.y + 7), pick(Gizmo_Handle::Move, light), 3);
      arrow(draw, p, {1, 0}, 3, pick(Gizmo_Handle::MoveX, red), false);
      arrow(draw, p, {0, -1}, 3, pick(Gizmo_Handle::MoveY, green), false);
      break;
    case ToolMode::Rotate: {
      draw->AddCircle(im(p), GIZMO_ARM, pick(Gizmo_Handle::Rotate, rgba(9, 132, 227, 240)), 48, 2.5f);
      const double r = double(primary->rotation) * M_PI / 180.0;
      const Vector2 end{p.x + GIZMO_ARM * float(std::cos(r)), p.y + GIZMO_ARM * float(std::sin(r))};
      draw->AddLine(im(p), im(end), hot, 2);
      draw->AddCircleFilled(im(end), 6, hot);
      break;
    }
    case ToolMode::Scale: {
      const Vector2 knob{p.x + SCALE_KNOB, p.y - SCALE_KNOB};
      draw->AddLine(im(p), im(knob), light, 1.5f);
      draw->AddCircleFilled(im(knob), 8, pick(Gizmo_Handle::Scale, light));
      arrow(draw, p, {1, 0}, 2.5f, pick(Gizmo_Handle::ScaleX, red), true);
      arrow(draw, p, {0, -1}, 2.5f, pick(Gizmo_Handle::ScaleY, green), true);
      break;
    }
    default: break;
  }
}

// The undo entry is recorded before anything moves, so the whole drag undoes as one step. The
// start mouse and the primary's transform are captured here because apply_drag always works from
// them.
void start_drag(EditorState* state, Node* primary, Vector2 mouseWorld, bool alt) {
  Editor_RecordUndo(state, "Transform");
  state->gizmoDragging = true;
  state->dragStartMouse = mouseWorld;
  state->dragStartPos = primary->globalPosition;
  state->dragStartRotation = primary->rotation;
  state->dragStartScale = primary->scale;
  state->dragOthers.clear();
  // Alt on the centre handle moves the node's pivot, not the node.
  pivotDrag = alt && state->gizmoHandle == Gizmo_Handle::Move;
  // A pivot drag moves no other node. Otherwise every unlocked selection root except the primary
  // is captured to follow it.
  if (!pivotDrag) {
    for (Node* root : Editor_SelectionRoots(state)) {
      if (root == primary || locked(root)) continue;
      state->dragOthers.push_back(Drag_Start{NodeRef_Make(root), root->globalPosition, root->rotation, root->scale});
    }
  }
  SmartSnap_Begin(state);
}

// Each frame recomputes from the captured start state rather than adding to the last frame, so
// rounding and snapping never accumulate. delta is measured in world units.
void apply_drag(EditorState* state, Node* primary, Vector2 mouseWorld) {
  const Vector2 delta{mouseWorld.x - state->dragStartMouse.x, mouseWorld.y - state->dragStartMouse.y};
  const bool grid = state->snapToGrid && state->gridSize > 0;
  const Gizmo_Handle h = state->gizmoHandle;
  switch (h) {
    case Gizmo_Handle::MoveX:
    case Gizmo_Handle::MoveY:
    case Gizmo_Handle::Move: {
      Vector2 target = state->dragStartPos;
      // MoveX keeps the start y and MoveY keeps the start x.
      if (h != Gizmo_Handle::MoveY) target.x += delta.x;
      if (h != Gizmo_Handle::MoveX) target.y += delta.y;
      // Smart snapping first; an axis that did not snap goes to the grid.
      const uint16_t axes = h == Gizmo_Handle::MoveX ? SNAP_X : h == Gizmo_Handle::MoveY ? SNAP_Y : SNAP_BOTH;
      // snapped holds the axes smart snapping changed. Only the axes this handle moves are
      // offered, and only the rest go to the grid.
      const uint16_t snapped = SmartSnap_Apply(state, &target, axes, state->dragStartPos);
      if (grid && (axes & SNAP_X) && !(snapped & SNAP_X)) target.x = round_grid(target.x, state->gridSize);
      if (grid && (axes & SNAP_Y) && !(snapped & SNAP_Y)) target.y = round_grid(target.y, state->gridSize);
      // A pivot drag ends here: the other roots do not follow it.
      if (pivotDrag) {
        Pivot_MoveTo(state, primary, target);
        Editor_UpdateTransforms(state);
        return;
      }
      primary->position = world_to_local(primary, target);
      break;
    }
    case Gizmo_Handle::Rotate: {
      const Vector2 c = primary->globalPosition;
      // Both angles are measured about the primary's current world position. With y down, a start
      // mouse to its right (0 rad) and a current mouse below it (pi/2) add 90 degrees to the start
      // rotation.
      const double now = std::atan2(mouseWorld.y - c.y, mouseWorld.x - c.x);
      const double then = std::atan2(state->dragStartMouse.y - c.y, state->dragStartMouse.x - c.x);
      float rotation = state->dragStartRotation + float((now - then) * 180.0 / M_PI);
      // With a 15 degree step, 47 becomes 45.
      if (state->snapRotation && state->rotationStep > 0) rotation = round_grid(rotation, state->rotationStep);
      primary->rotation = rotation;
      break;
    }
    case Gizmo_Handle::Scale: {
      // Dragging right or up grows the node, by 1 per 100 world units: a delta of (50, -50) gives
      // f = 2. The factor never drops below 0.01.
      const float f = std::max((delta.x - delta.y) * 0.01f + 1, 0.01f);
      primary->scale = Vector2{state->dragStartScale.x * f, state->dragStartScale.y * f};
      break;
    }
    case Gizmo_Handle::ScaleX:
      primary->scale.x = std::max(delta.x * 0.01f + 1, 0.01f) * state->dragStartScale.x;
      break;
    case Gizmo_Handle::ScaleY:
      // Screen y grows down, so dragging up (negative delta.y) widens y.
      primary->scale.y = std::max(1 - delta.y * 0.01f, 0.01f) * state->dragStartScale.y;
      break;
    // Any other handle leaves the frame without updating transforms.
    default: return;
  }
  // The other roots follow the primary's world displacement, scale factor or
  // turn.
  const Vector2 moved = Node_ComputeWorldPosition(primary);
  const Vector2 shift{moved.x - state->dragStartPos.x, moved.y - state->dragStartPos.y};
  for (Drag_Start& other : state->dragOthers) {
    Node* node = NodeRef_Resolve(&other.node);
    // A node that no longer resolves is skipped, and its entry stays in dragOthers until the next
    // drag clears it.
    if (!node) continue;
    if (h == Gizmo_Handle::MoveX || h == Gizmo_Handle::MoveY || h == Gizmo_Handle::Move) {
      node->position = world_to_local(node, Vector2{other.position.x + shift.x, other.position.y + shift.y});
    } else if (h == Gizmo_Handle::Rotate) {
      node->rotation = other.rotation + (primary->rotation - state->dragStartRotation);
    } else {
      // Each root gets the primary's scale ratio, with the divisor kept at least 0.0001 so a start
      // scale of 0 cannot divide by zero.
      node->scale = Vector2{other.scale.x * (primary->scale.x / std::max(state->dragStartScale.x, 0.0001f)),
                            other.scale.y * (primary->scale.y / std::max(state->dragStartScale.y, 0.0001f))};
    }
  }
  Editor_UpdateTransforms(state);
}

void drag_tooltip(EditorState* state, Node* primary) {
  // Does nothing without an ImGui context. It shows the primary's local position, not its world
  // position.
  if (!ImGui::GetCurrentContext()) return;
  switch (state->gizmoHandle) {
    case Gizmo_Handle::MoveX:
    case Gizmo_Handle::MoveY:
    case Gizmo_Handle::Move:
      ImGui::SetTooltip("%s: (%.1f, %.1f)", pivotDrag ? "Pivot" : "Position", primary->position.x,
                        primary->position.y);
      break;
    case Gizmo_Handle::Rotate: ImGui::SetTooltip("Rotation: %.1f deg", primary->rotation); break;
    default: ImGui::SetTooltip("Scale: (%.2f, %.2f)", primary->scale.x, primary->scale.y); break;
  }
}

// Called from every pass that takes the mouse and whenever no gizmo applies, so it must stay
// harmless when no drag is active. It also hides the smart-snap lines.
void end_drag(EditorState* state) {
  state->gizmoDragging = false;
  state->gizmoHandle = Gizmo_Handle::None;
  pivotDrag = false;
  smartSnap.showX = smartSnap.showY = false;
}

// The dashed line at the y-sort key of a node whose parent sorts its children
// by y.
void draw_ysort_marker(EditorState* state, ImDrawList* draw, Node* primary) {
  // Only a parent with ySort set gives this marker.
  if (!primary->parent || !primary->parent->ySort) return;
  const Rectangle box = Bounds_Box(Node_Bounds(state, primary));
  const float y = primary->globalPosition.y + primary->ySortOffset;
  const Vector2 a = Viewport_WorldToScreen(state, Vector2{box.x - 16, y});
  const Vector2 b = Viewport_WorldToScreen(state, Vector2{box.x + box.width + 16, y});
  const ImU32 color = ImGui::GetColorU32(UI_WARNING);
  // The dash runs 16 world units past each side of the box, drawn as 4 px dashes every 8 px, with
  // the last one cut off at b.x.
  for (float x = a.x; x < b.x; x += 8) draw->AddLine(ImVec2(x, a.y), ImVec2(std::min(x + 4, b.x), a.y), color, 1.5f);
  draw->AddText(ImVec2(b.x + 4, b.y - 8), color, "y sort");
}

// --- The bounds cache ------------------------------------------------------------------
// What a cached box was measured from: the node, its world transform, the
// zoom (placeholders and path outlines are sized in pixels) and what its kind
// draws. Kinds whose drawn extent cannot be fingerprinted cheaply are not
// cached.

// A key of six words: the kind's drawn content in two (a sprite's size and
// origin as they are, a text's fields through a 64-bit digest), then the world
// position, scale and pivot and the rotation with the zoom, bit for bit.
struct Bounds_Key {
  static constexpr int WORDS = 6;
  uint64_t w[WORDS];
};

// One cache line per place in the node list. The last word of a key holds the
// zoom, never 0, so an empty entry matches nothing.
struct alignas(64) Bounds_Cached {
  Rectangle box{};
  Bounds_Key key{};
};

// Indexed by slot in the scene's node list and grown on demand, never shrunk here. Whether an
// entry is reused is decided only by its key, which records what was measured.
std::vector<Bounds_Cached> boundsCache;

// Folds the XOR of all six words, so keys are equal only when every bit matches. Floats compare by
// bits, so 0 and -0 differ.
bool same_key(const Bounds_Key& a, const Bounds_Key& b) {
  uint64_t diff = 0;
  for (int i = 0; i < Bounds_Key::WORDS; ++i) diff |= a.w[i] ^ b.w[i];
  return diff == 0;
}

// Packs two floats by their bits, a in the low half and b in the high half.
uint64_t bits_of(float a, float b) {
  uint32_t x = 0, y = 0;
  std::memcpy(&x, &a, sizeof x);
  std::memcpy(&y, &b, sizeof y);
  return uint64_t(x) | uint64_t(y) << 32;
}
// Fingerprints a pointer by its address, not by what it points to.
uint64_t bits_of(const void* p) { return uint64_t(reinterpret_cast<uintptr_t>(p)); }

// A 64-bit digest (the splitmix finaliser over each value in turn).
struct Digest {
  uint64_t h = 0x9e3779b97f4a7c15ull;
  void add(uint64_t v) {
    uint64_t z = (h ^ v) + 0x9e3779b97f4a7c15ull;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    h = z ^ (z >> 31);
  }
};

// The key of a sprite or a (not localized) text outside the UI; false for
// the nodes whose extent is measured every time. The kind is told by its draw procedure,
// which sits in the record's first line beside the flags the walks read.
bool bounds_key(const EditorState* state, Node* node, Bounds_Key* key) {
  // A UI node's rectangle is its element's, laid out elsewhere.
  if (node->isUI) return false;
  // The render procedure identifies the exact kind and makes the static_cast valid. Any other
  // procedure, subclasses included, is measured every time.
  if (node->render == TextureNode_Render) {
    auto* sprite = static_cast<TextureNode*>(node);
    key->w[0] = bits_of(sprite->size.x, sprite->size.y);
    key->w[1] = bits_of(sprite->origin.x, sprite->origin.y);
  } else if (node->render == TextNode_Render && !static_cast<TextNode*>(node)->localized) {
    auto* text = static_cast<TextNode*>(node);
    Digest d;
    // The bytes, not only where they are: a text set again may reuse its
    // buffer at the same length.
    const std::string_view bytes = text->text;
    // The length goes in first because the last chunk is padded with zeros: without it, "ab" and
    // "ab" followed by a zero byte would give the same words.
    d.add(bytes.size());
    for (size_t at = 0; at < bytes.size(); at += 8) {
      uint64_t word = 0;
      // The last chunk copies only the remaining bytes and leaves the rest of the word zero.
      std::memcpy(&word, bytes.data() + at, std::min<size_t>(8, bytes.size() - at));
      d.add(word);
    }
    // The font is fingerprinted by the address and length of its name, not by its contents.
    d.add(bits_of(text->font.data()));
    d.add(text->font.size());
    // lineSpacing's bits fill the low half. The high half holds sdf in bit 0, richText in bit 1
    // and align from bit 2 up.
    d.add(bits_of(text->lineSpacing, 0) |
          uint64_t(uint32_t(text->align) << 2 | uint32_t(text->richText) << 1 | uint32_t(text->sdf)) << 32);
    key->w[0] = d.h;
    key->w[1] = bits_of(text->fontSize, text->maxWidth);
  } else {
    return false;
  }
  key->w[2] = bits_of(node->globalPosition.x, node->globalPosition.y);
  key->w[3] = bits_of(node->globalScale.x, node->globalScale.y);
  key->w[4] = bits_of(node->pivot.x, node->pivot.y);
  key->w[5] = bits_of(node->globalRotation, zoom_of(state));
  return true;
}

}  // namespace

// --- Bounds and picking --------------------------------------------------------------

Rectangle Node_CachedBox(EditorState* state, Node* node, size_t slot, bool* placeholder) {
  Bounds_Key key;
  const bool cacheable = bounds_key(state, node, &key);
  if (cacheable) {
    // New entries have all-zero keys, whose zoom word never matches a real key.
    if (boundsCache.size() <= slot) boundsCache.resize(slot + 1);
    const Bounds_Cached& cached = boundsCache[slot];
    if (same_key(cached.key, key)) {
      if (placeholder) *placeholder = false;
      return cached.box;
    }
  }
  bool empty = false;
  const Rectangle box = Bounds_Box(Node_Bounds(state, node, &empty));
  if (placeholder) *placeholder = empty;
  // Placeholders are sized on screen and rare: they are measured every time.
  if (cacheable && !empty) boundsCache[slot] = Bounds_Cached{box, key};
  return box;
}

// A rectangle with zero width and zero height becomes a placeholder, but a flat horizontal line
// with only zero height does not. The placeholder square is centred on the node and ignores
// rotation.
Bounds_Quad Node_Bounds(EditorState* state, Node* node, bool* placeholder) {
  Local_Rect r = local_rect(state, node);
  const bool empty = !r.valid || (r.max.x - r.min.x <= 0 && r.max.y - r.min.y <= 0);
  if (placeholder) *placeholder = empty;
  const Vector2 at = node->globalPosition;
  Bounds_Quad q;
  if (empty) {
    const float h = PLACEHOLDER_HALF_PX / zoom_of(state);
    q.p[0] = {at.x - h, at.y - h};
    q.p[1] = {at.x + h, at.y - h};
    q.p[2] = {at.x + h, at.y + h};
    q.p[3] = {at.x - h, at.y + h};
    return q;
  }
  // The corners are listed in order around the rectangle, so the quad keeps one winding after
  // rotation, as Bounds_Contains needs.
  const Vector2 corners[4] = {r.min, {r.max.x, r.min.y}, r.max, {r.min.x, r.max.y}};
  // A UI node's rectangle is neither scaled nor rotated.
  const float rotation = node->isUI ? 0 : node->globalRotation;
  for (int i = 0; i < 4; ++i) {
    const Vector2 p = rotate_deg(corners[i], rotation);
    q.p[i] = Vector2{p.x + at.x, p.y + at.y};
  }
  return q;
}

// Returns the smallest axis-aligned rectangle holding all four corners of the quad.
Rectangle Bounds_Box(const Bounds_Quad& q) {
  float x0 = q.p[0].x, y0 = q.p[0].y, x1 = x0, y1 = y0;
  for (const Vector2& p : q.p) {
    x0 = std::min(x0, p.x);
    y0 = std::min(y0, p.y);
    x1 = std::max(x1, p.x);
    y1 = std::max(y1, p.y);
  }
  return Rectangle{x0, y0, x1 - x0, y1 - y0};
}

// A quad with an area below 1e-6 contains nothing. Otherwise the point is inside when every edge's
// cross product with it has the same sign, with zero, a point on an edge, skipped. This holds for
// either winding of a convex quad: in a unit square, (0.5, 0.5) gives the same sign on all four
// edges.
bool Bounds_Contains(const Bounds_Quad& quad, Vector2 point) {
  double area = 0;
  for (int k = 0; k < 4; ++k) {
    const Vector2 a = quad.p[k], b = quad.p[(k + 1) % 4];
    area += double(a.x) * b.y - double(b.x) * a.y;
  }
  if (std::fabs(area / 2) < 1e-6) return false;
  int sign = 0;
  for (int k = 0; k < 4; ++k) {
    const Vector2 a = quad.p[k], b = quad.p[(k + 1) % 4];
    const double c = double(b.x - a.x) * (point.y - a.y) - double(b.y - a.y) * (point.x - a.x);
    if (c == 0) continue;
    const int s = c > 0 ? 1 : -1;
    if (sign != 0 && s != sign) return false;
    sign = s;
  }
  return true;
}

// Returns null without a scene or manager. An LDtk level is returned only when nothing else is
// hit, and then the first one in the node list.
Node* Viewport_PickNode(EditorState* state, Vector2 world) {
  Scene* scene = state->scene;
  if (!scene || !scene->manager) return nullptr;
  // The hits first: only they need their place in the draw order.
  std::vector<Node*> hits;
  Node* level = nullptr;
  const std::vector<Node*>& nodes = scene->manager->nodes;
  for (size_t slot = 0; slot < nodes.size(); ++slot) {
    Node* node = nodes[slot];
    if (!node || node == scene->rootNode || !node->enabled || !node->renderable) continue;
    // The box rejects most nodes; only a point inside it needs the quad.
    const Rectangle box = Node_CachedBox(state, node, slot);
    if (world.x < box.x || world.y < box.y || world.x > box.x + box.width || world.y > box.y + box.height) continue;
    if (locked_or_hidden(node) || !Bounds_Contains(Node_Bounds(state, node), world)) continue;
    if (Node_As<LdtkLevelNode>(node)) {
      if (!level) level = node;
      continue;
    }
    hits.push_back(node);
  }
  // A hit found in no bucket keeps order 0 and loses to any hit on the same layer that was found.
  // When a node sits in several buckets, the last bucket holding it sets its value. The buckets
  // are collected only when there is more than one hit.
  std::vector<int64_t> order(hits.size(), 0);  // 0: not drawn
  if (hits.size() > 1) {
    const Render_Buckets buckets = Scene_CollectRenderables(scene);
    for (const auto& bucket : buckets) {
      for (size_t i = 0; i < bucket.size(); ++i) {
        auto at = std::find(hits.begin(), hits.end(), bucket[i]);
        if (at != hits.end()) order[size_t(at - hits.begin())] = int64_t(i) + 1;
      }
    }
  }
  // Ranked by (layer, order); on a full tie the later in the node list wins.
  Node* best = nullptr;
  int64_t bestOrder = 0;
  for (size_t h = 0; h < hits.size(); ++h) {
    Node* node = hits[h];
    // A higher layer always wins. On an equal layer, a higher or equal order wins, so the later
    // node in the list takes ties.
    if (!best || node->layer > best->layer || (node->layer == best->layer && order[h] >= bestOrder)) {
      best = node;
      bestOrder = order[h];
    }
  }
  Node* hit = best ? best : level;
  // The pick goes to the nearest node, itself or an ancestor, whose componentPath is not empty.
  // Without one, the hit itself is returned.
  for (Node* at = hit; at; at = at->parent) {
    if (!at->componentPath.empty()) return at;
  }
  return hit;
}

// --- The view ------------------------------------------------------------------------

Vector2 Viewport_WorldToScreen(const EditorState* state, Vector2 world) {
  const float z = zoom_of(state);
  return Vector2{state->viewportOrigin.x + state->viewportSize.x / 2 + (world.x - state->viewTarget.x) * z,
                 state->viewportOrigin.y + state->viewportSize.y / 2 + (world.y - state->viewTarget.y) * z};
}

// The exact inverse of Viewport_WorldToScreen for the same state.
Vector2 Viewport_ScreenToWorld(const EditorState* state, Vector2 screen) {
  const float z = zoom_of(state);
  return Vector2{state->viewTarget.x + (screen.x - state->viewportOrigin.x - state->viewportSize.x / 2) / z,
                 state->viewTarget.y + (screen.y - state->viewportOrigin.y - state->viewportSize.y / 2) / z};
}

// --- Input -----------------------------------------------------------------------------

Viewport_Mouse Viewport_ReadMouse() {
  const ImGuiIO& io = ImGui::GetIO();
  Viewport_Mouse m;
  m.pos = Vector2{io.MousePos.x, io.MousePos.y};
  m.delta = Vector2{io.MouseDelta.x, io.MouseDelta.y};
  m.wheel = io.MouseWheel;
  m.leftClicked = ImGui::IsMouseClicked(ImGuiMouseButton_Left);
  m.leftDoubleClicked = ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left);
  m.leftDown = ImGui::IsMouseDown(ImGuiMouseButton_Left);
  m.rightClicked = ImGui::IsMouseClicked(ImGuiMouseButton_Right);
  m.rightDown = ImGui::IsMouseDown(ImGuiMouseButton_Right);
  m.middleDown = ImGui::IsMouseDown(ImGuiMouseButton_Middle);
  m.shift = io.KeyShift;
  m.ctrl = io.KeyCtrl;
  m.super = io.KeySuper;
  m.alt = io.KeyAlt;
  return m;
}

void Viewport_HandleInputAndGizmos(EditorState* state) {
  ImDrawList* draw = ImGui::GetWindowDrawList();
  // Without the current window's draw list the pass does not run at all.
  if (!draw) return;
  Viewport_HandleInput(state, Viewport_ReadMouse(), draw);
}

// The passes run in a fixed order, and any pass that takes the mouse returns early, which skips
// the gizmo and selection for that frame.
void Viewport_HandleInput(EditorState* state, const Viewport_Mouse& mouse, ImDrawList* draw) {
  const Vector2 mouseWorld = Viewport_ScreenToWorld(state, mouse.pos);
  // 1. The view: the wheel zooms about the mouse, the middle button (or the
  // left one in the Pan tool) pans.
  if (state->viewHovered || state->gizmoDragging) {
    if (mouse.wheel != 0) {
      const float zoom = zoom_of(state);
      // Each wheel notch changes the zoom by 12% of its current value, clamped to 0.1 to 10: zoom
      // 1 and wheel 1 give 1.12.
      const float next = std::clamp(zoom + mouse.wheel * 0.12f * zoom, 0.1f, 10.0f);
      const Vector2 d{mouse.pos.x - (state->viewportOrigin.x + state->viewportSize.x / 2),
                      mouse.pos.y - (state->viewportOrigin.y + state->viewportSize.y / 2)};
      // Keeps the world point under the mouse fixed: 100 px right of centre, zooming from 1 to
      // 1.12 moves the target by 100 - 89.29 = 10.71 world units.
      state->viewTarget.x += d.x / zoom - d.x / next;
      state->viewTarget.y += d.y / zoom - d.y / next;
      state->viewZoom = next;
    }
    if (mouse.middleDown || (state->toolMode == ToolMode::Pan && mouse.leftDown)) {
      // Dividing the screen delta by the zoom makes the world follow the cursor pixel for pixel.
      state->viewTarget.x -= mouse.delta.x / zoom_of(state);
      state->viewTarget.y -= mouse.delta.y / zoom_of(state);
    }
  }
  // 2. The in-place editors of the primary node: tile map, collision shapes,
  // path.
  Node* primary = state->selected && Node_IsAlive(state->selected) ? state->selected : nullptr;
  // While one of them has the mouse the guides and rulers are still drawn
  // over the image, without taking it.
  if (TilePainter_Applies(primary)) {
    // The tile painter takes the whole pass, and ending any gizmo drag keeps it from resuming
    // later.
    end_drag(state);
    Viewport_TilePaint(state, mouse, draw);
    Viewport_Guides(state, draw, mouse, mouseWorld, false);
    return;
  }
  // Painting is cleared whenever the tile painter does not apply to the primary.
  GlobalTiles.painting = false;
  const bool shapeEditing = ShapeEdit_Enabled() && ShapeEdit_IsBody(primary);
  bool shapeTook = false;
  if (shapeEditing) {
    shapeTook = Viewport_ShapeEdit(state, mouse, draw);
  } else if (!ShapeEdit_Enabled()) {
    // An enabled shape editor with a primary that is not a body leaves its drag state alone.
    ShapeEdit_EndDrag();
  }
  if (Node_As<PathNode>(primary) && Viewport_PathEdit(state, mouse, draw)) {
    end_drag(state);
    Viewport_Guides(state, draw, mouse, mouseWorld, false);
    return;
  }
  // 3. Plugin overlays may take the mouse.
  if (!shapeTook && PluginOverlays_Render(state, draw, mouseWorld)) {
    end_drag(state);
    Viewport_Guides(state, draw, mouse, mouseWorld, false);
    return;
  }
  // 4. The ruler guides may take the mouse.
  const bool guidesTook = Viewport_Guides(state, draw, mouse, mouseWorld, !shapeTook) && !shapeTook;
  const bool additive = mouse.shift || mouse.ctrl || mouse.super;
  if (!primary) {
    end_drag(state);
  } else {
    if (draw && state->scene) draw_ysort_marker(state, draw, primary);
    // 7. The gizmo of the tool mode (none while the primary's shapes are
    // edited or the guides took the mouse).
    if (shapeEditing || guidesTook || (state->scene && locked(primary))) {
      end_drag(state);
    } else {
      const Vector2 p = Viewport_WorldToScreen(state, primary->globalPosition);
      if (!state->gizmoDragging) {
        state->gizmoHandle = hover_handle(state->toolMode, p, mouse.pos);
        // A drag starts only on a click over a handle while the view is hovered. After that, a
        // held button drives apply_drag and releasing it ends the drag.
        if (state->gizmoHandle != Gizmo_Handle::None && mouse.leftClicked && state->viewHovered) {
          start_drag(state, primary, mouseWorld, mouse.alt);
        }
      } else if (mouse.leftDown) {
        apply_drag(state, primary, mouseWorld);
        if (draw) drag_tooltip(state, primary);
      } else {
        end_drag(state);
      }
      if (draw) draw_gizmo(state, draw, primary, p);
    }
  }
  // 8. Click selection; in the Select tool a click on empty space starts the
  // rubber band.
  if (mouse.leftClicked && state->viewHovered && !guidesTook && state->toolMode != ToolMode::Pan && !shapeTook &&
      state->gizmoHandle == Gizmo_Handle::None) {
    Node* hit = Viewport_PickNode(state, mouseWorld);
    // An empty click with a modifier held keeps the selection. The nodePicked seam runs only when
    // it is set.
    if (hit || !additive) Editor_SelectNode(state, hit, additive);
    if (hit && actionSeams.nodePicked) actionSeams.nodePicked(state, hit);
    if (!hit && state->toolMode == ToolMode::Select) {
      state->boxSelecting = true;
      state->boxStart = mouseWorld;
    }
  }
  // 9. The rubber band.
  if (state->boxSelecting) {
    if (draw) {
      // The band's start is kept in world space, so it stays anchored to the scene while the view
      // pans.
      const Vector2 a = Viewport_WorldToScreen(state, state->boxStart);
      const ImVec2 lo(std::min(a.x, mouse.pos.x), std::min(a.y, mouse.pos.y));
      const ImVec2 hi(std::max(a.x, mouse.pos.x), std::max(a.y, mouse.pos.y));
      draw->AddRectFilled(lo, hi, ImGui::GetColorU32(UI_ACCENT_SOFT));
      draw->AddRect(lo, hi, ImGui::GetColorU32(UI_ACCENT), 0, 0, 1);
    }
    // Releasing the button commits the band with the modifiers held at that moment.
    if (!mouse.leftDown) {
      state->boxSelecting = false;
      Viewport_BoxSelect(state, state->boxStart, mouseWorld, additive);
    }
  }
}

// A band no more than two screen pixels on both axes changes nothing. Otherwise, unless additive,
// the selection is cleared first, and the primary becomes the last overlapping node in list order.
void Viewport_BoxSelect(EditorState* state, Vector2 start, Vector2 end, bool additive) {
  const float minSize = 2 / zoom_of(state);
  const Rectangle band{std::min(start.x, end.x), std::min(start.y, end.y), std::fabs(end.x - start.x),
                       std::fabs(end.y - start.y)};
  if ((band.width <= minSize && band.height <= minSize) || !state->scene || !state->scene->manager) return;
  if (!additive) {
    state->selection.clear();
    state->selected = nullptr;
  }
  const absl::flat_hash_set<const Node*> before(state->selection.begin(), state->selection.end());
  const std::vector<Node*>& nodes = state->scene->manager->nodes;
  for (size_t slot = 0; slot < nodes.size(); ++slot) {
    Node* node = nodes[slot];
    if (!node || node == state->scene->rootNode || !node->enabled || !node->renderable) continue;
    // The box first: it rejects most nodes before their other lines are read.
    const Rectangle box = Node_CachedBox(state, node, slot);
    // Touching edges count as overlap.
    const bool overlaps = box.x <= band.x + band.width && band.x <= box.x + box.width &&
                          box.y <= band.y + band.height && band.y <= box.y + box.height;
    // Transient nodes, nodes inside a component and locked or hidden nodes are skipped even when
    // their box overlaps.
    if (!overlaps || node->transient || Editor_InsideComponent(node) || locked_or_hidden(node)) continue;
    // The node list holds each node once: only nodes selected before an
    // additive band can already be there.
    if (!additive || !before.contains(node)) state->selection.push_back(node);
    state->selected = node;
  }
}
