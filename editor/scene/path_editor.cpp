/*
 * Edits a selected path node's Bezier points in the viewport. Each frame, Viewport_PathEdit draws
 * the tangent handles and points, registers their screen rectangles with Drive_ItemRect, finds the
 * handle nearest the mouse, and then either handles a click or continues a drag. The one
 * file-level Path_Editor value remembers the edited path, the dragged handle and the selected
 * point across frames, and it is reset whenever the selected path changes. Points live in the
 * path's local space, so every hit test maps them through path_local_to_world and then
 * world-to-screen. Each change rebakes the path.
 */
#include "editor/scene/path_editor.h"

#include <imgui.h>
#include <raylib.h>
#include <raymath.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "editor/drive/test_drive.h"
#include "editor/scene/scene_history.h"
#include "editor/scene/view_helpers.h"
#include "editor/scene/viewport_tools.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/ui_style.h"
#include "engine/render/path_node.h"

namespace {

// These are screen-pixel radii. A handle is hovered within PATH_HOVER_PX, the curve within
// CURVE_PX, and a double-click inserts within INSERT_PX, which is divided by the zoom. SAMPLES
// steps per segment give 65 samples: t = 0, 1/64 and so on up to 1.
constexpr float PATH_HOVER_PX = 9;
constexpr float CURVE_PX = 8;
constexpr float INSERT_PX = 10;
constexpr int SAMPLES = 64;

// Which part of a point is hovered or dragged: the anchor itself, or its incoming or outgoing
// tangent.
enum class Path_Handle_Kind : uint8_t { None, Point, In, Out };

// Editor state kept across frames. index is the dragged point and selected is the highlighted one.
// undoRecorded delays the undo step until the drag has moved at least a pixel from pressAt.
struct Path_Editor {
  NodeRef node;
  Path_Handle_Kind kind = Path_Handle_Kind::None;
  int index = -1;
  bool dragging = false;
  bool undoRecorded = false;
  int selected = -1;
  Vector2 pressAt{};  // screen
};
Path_Editor pe;

Vector2 lerp(Vector2 a, Vector2 b, float t) { return Vector2{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; }
float dist(Vector2 a, Vector2 b) { return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y)); }
// A closed path with n points has n segments, the last one joining point n-1 back to point 0. An
// open path has n-1 segments, and fewer than two points give none.
int segment_count(const PathNode* path) {
  const int n = int(path->points.size());
  if (n < 2) return 0;
  return path->closed ? n : n - 1;
}

// The cubic of segment i: P0..P3.
void segment(const PathNode* path, int i, Vector2 p[4]) {
  // The modulo wraps the closing segment of a closed path onto point 0. Tangents are stored as
  // offsets from their point, so P1 and P2 are each a point plus its tangent.
  const Path_Point& a = path->points[size_t(i)];
  const Path_Point& b = path->points[size_t((i + 1) % int(path->points.size()))];
  p[0] = a.pos;
  p[1] = Vector2Add(a.pos, a.out);
  p[2] = Vector2Add(b.pos, b.in_);
  p[3] = b.pos;
}

// Cubic Bernstein form. At t = 0.5 the four control points are weighted 1/8, 3/8, 3/8 and 1/8.
Vector2 bezier(const Vector2 p[4], float t) {
  const float u = 1 - t;
  const float a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
  return Vector2{a * p[0].x + b * p[1].x + c * p[2].x + d * p[3].x, a * p[0].y + b * p[1].y + c * p[2].y + d * p[3].y};
}

Vector2 screen_of(const EditorState* state, const PathNode* path, Vector2 local) {
  return Viewport_WorldToScreen(state, path_local_to_world(path, local));
}

// Whether the mouse lies within a few pixels of the baked polyline.
bool over_curve(const EditorState* state, PathNode* path, Vector2 mouse) {
  // Bakes first so the polyline includes any edit made earlier this frame.
  PathNode_Bake(path);
  const auto& baked = path->baked;
  for (size_t i = 0; i + 1 < baked.size(); ++i) {
    const Vector2 a = screen_of(state, path, baked[i]), b = screen_of(state, path, baked[i + 1]);
    const Vector2 ab = Vector2Subtract(b, a);
    const float len2 = ab.x * ab.x + ab.y * ab.y;
    // Projects the mouse onto segment ab and clamps the result to its ends. A zero-length segment
    // falls back to its start a.
    const float t = len2 > 0 ? std::clamp(((mouse.x - a.x) * ab.x + (mouse.y - a.y) * ab.y) / len2, 0.0f, 1.0f) : 0;
    if (dist(mouse, lerp(a, b, t)) <= CURVE_PX) return true;
  }
  return false;
}

// Registers an enabled square of side 2*half around a screen point with the test driver.
void register_rect(const char* id, Vector2 at, float half) {
  Drive_ItemRect(id, true, ImVec2(at.x - half, at.y - half), ImVec2(at.x + half, at.y + half));
}

}  // namespace

// Undoes path_local_to_world in reverse order: translate, then unrotate, then unscale. An axis
// whose scale is zero is not divided, so that axis does not round-trip.
Vector2 path_world_to_local(const PathNode* path, Vector2 world) {
  Vector2 p = Vector2Subtract(world, path->globalPosition);
  if (path->globalRotation != 0) p = Vector2Rotate(p, -path->globalRotation * DEG2RAD);
  if (path->globalScale.x != 0) p.x /= path->globalScale.x;
  if (path->globalScale.y != 0) p.y /= path->globalScale.y;
  return p;
}

// Scales, then rotates by the rotation in degrees, then translates.
Vector2 path_local_to_world(const PathNode* path, Vector2 local) {
  Vector2 p{local.x * path->globalScale.x, local.y * path->globalScale.y};
  if (path->globalRotation != 0) p = Vector2Rotate(p, path->globalRotation * DEG2RAD);
  return Vector2Add(p, path->globalPosition);
}

bool path_insert_at(EditorState* state, PathNode* path, Vector2 local) {
  const int segments = segment_count(path);
  int bestSegment = -1;
  float bestT = 0, best = 0;
  // Brute-force nearest sample: it compares squared local distances to every sample of every
  // segment, and the first sample found wins ties.
  for (int i = 0; i < segments; ++i) {
    Vector2 p[4];
    segment(path, i, p);
    for (int k = 0; k <= SAMPLES; ++k) {
      const float t = float(k) / SAMPLES;
      const Vector2 s = bezier(p, t);
      const float d = (s.x - local.x) * (s.x - local.x) + (s.y - local.y) * (s.y - local.y);
      if (bestSegment < 0 || d < best) {
        bestSegment = i;
        bestT = t;
        best = d;
      }
    }
  }
  // The zoom is floored at 0.01 so the reach stays finite. At zoom 2 the 10-pixel reach is 5 local
  // units, compared squared against best.
  const float zoom = std::max(zoom_of(state), 0.01f);
  const float reach = INSERT_PX / zoom;
  // A t of 0 or 1 would land on an existing point, so nothing is inserted there.
  if (bestSegment < 0 || best > reach * reach || bestT == 0 || bestT == 1) return false;
  Editor_RecordUndo(state, "Insert path point");
  Vector2 p[4];
  segment(path, bestSegment, p);
  const float t = bestT;
  // De Casteljau split at t. The left half keeps p0, q0, r0, s and the right half keeps s, r1, q2,
  // p3, so the shape is unchanged. Example at t = 0.5 on a straight segment from (0,0) to (3,0)
  // with controls at x 1 and 2: q0 = 0.5, q2 = 2.5, s = 1.5, and the new point's handles are -0.5
  // and +0.5.
  const Vector2 q0 = lerp(p[0], p[1], t), q1 = lerp(p[1], p[2], t), q2 = lerp(p[2], p[3], t);
  const Vector2 r0 = lerp(q0, q1, t), r1 = lerp(q1, q2, t);
  const Vector2 s = lerp(r0, r1, t);
  const int n = int(path->points.size());
  // On the closing segment, next wraps to 0, so point 0's incoming handle is the one shortened.
  const int next = (bestSegment + 1) % n;
  path->points[size_t(bestSegment)].out = Vector2Subtract(q0, p[0]);
  path->points[size_t(next)].in_ = Vector2Subtract(q2, p[3]);
  const Path_Point inserted{s, Vector2Subtract(r0, s), Vector2Subtract(r1, s)};
  // The closing segment's new point goes to the end of the list.
  const int at = bestSegment + 1;
  path->points.insert(path->points.begin() + at, inserted);
  PathNode_Bake(path);
  // Ties the editor state to this path so that Viewport_PathEdit keeps the new selection on the
  // next frame.
  pe.node = NodeRef_Make(path);
  pe.selected = at;
  return true;
}

int PathEdit_SelectedPoint() { return pe.selected; }

void PathEdit_Reset() { pe = Path_Editor{}; }

bool Viewport_PathEdit(EditorState* state, const Viewport_Mouse& mouse, ImDrawList* draw) {
  // Takes no part unless the primary selection is a path. A locked path also cancels any drag in
  // progress.
  auto* path = Node_As<PathNode>(state->selected);
  if (!path) return false;
  if (state->scene && locked(path)) {
    pe.dragging = false;
    return false;
  }
  // When another path is selected, or the old one no longer resolves, the drag and selection are
  // dropped so old indices are not applied to this path.
  if (NodeRef_Resolve(&pe.node) != path) PathEdit_Reset();
  pe.node = NodeRef_Make(path);
  const int n = int(path->points.size());
  // A selection past the end of the point list is cleared.
  if (pe.selected >= n) pe.selected = -1;
  // The theme accent is read only when an ImGui context exists; otherwise it is 0.
  const ImU32 accent = ImGui::GetCurrentContext() ? ImGui::GetColorU32(UI_ACCENT) : 0;
  // 1.-3. Curve handles, points and segment middles; the hover meanwhile.
  Path_Handle_Kind hoverKind = Path_Handle_Kind::None;
  int hoverIndex = -1;
  float best = 0;
  // Keeps the nearest target within PATH_HOVER_PX. Handles are considered before points, so a
  // point wins only when strictly closer. Nothing is hovered while the mouse is outside the view.
  auto consider = [&](Path_Handle_Kind kind, int index, Vector2 at) {
    if (!state->viewHovered) return;
    const float d = dist(at, mouse.pos);
    if (d < PATH_HOVER_PX && (hoverKind == Path_Handle_Kind::None || d < best)) {
      hoverKind = kind;
      hoverIndex = index;
      best = d;
    }
  };
  char id[48];
  for (int i = 0; i < n; ++i) {
    const Path_Point& point = path->points[size_t(i)];
    const Vector2 at = screen_of(state, path, point.pos);
    for (int side = 0; side < 2; ++side) {
      const Vector2 v = side == 0 ? point.in_ : point.out;
      // Zero tangents are hidden except on the selected point, where both stay visible so a
      // tangent can be pulled out of it.
      if (v.x == 0 && v.y == 0 && i != pe.selected) continue;
      const Vector2 h = screen_of(state, path, Vector2Add(point.pos, v));
      if (draw) {
        const float alpha = UI_THEME_LIGHT ? 0.8f : 0.5f;
        draw->AddLine(im(at), im(h),
                      ImGui::GetColorU32(ImVec4(UI_LINE_RGB[0], UI_LINE_RGB[1], UI_LINE_RGB[2], alpha)));
        draw->AddCircleFilled(im(h), 4.5f, IM_COL32(255, 255, 255, 255));
        draw->AddCircle(im(h), 4.5f, accent);
      }
      std::snprintf(id, sizeof id, "path.%s:%d", side == 0 ? "in" : "out", i);
      register_rect(id, h, 5);
      consider(side == 0 ? Path_Handle_Kind::In : Path_Handle_Kind::Out, i, h);
    }
  }
  for (int i = 0; i < n; ++i) {
    const Vector2 at = screen_of(state, path, path->points[size_t(i)].pos);
    if (draw) {
      const ImVec2 lo(at.x - 5, at.y - 5), hi(at.x + 5, at.y + 5);
      draw->AddRectFilled(lo, hi, i == pe.selected ? accent : IM_COL32(255, 255, 255, 255));
      draw->AddRect(lo, hi, accent);
    }
    std::snprintf(id, sizeof id, "path.point:%d", i);
    register_rect(id, at, 6);
    consider(Path_Handle_Kind::Point, i, at);
  }
  // Segment middles are registered for the test driver, but they are neither drawn nor hoverable.
  for (int i = 0; i < segment_count(path); ++i) {
    Vector2 p[4];
    segment(path, i, p);
    std::snprintf(id, sizeof id, "path.seg:%d", i);
    register_rect(id, screen_of(state, path, bezier(p, 0.5f)), 4);
  }
  // 4.-5. The cursor, and the hint over the curve.
  bool overCurve = false;
  // A hovered handle shows the hand cursor. Otherwise the full polyline scan in over_curve runs,
  // but only while the view is hovered.
  if (hoverKind != Path_Handle_Kind::None) {
    if (draw) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  } else if (state->viewHovered && over_curve(state, path, mouse.pos)) {
    overCurve = true;
    if (draw) ImGui::SetTooltip("Double-click: Vector2Add a point here");
  }
  // Clicks.
  if (mouse.leftClicked && state->viewHovered && state->toolMode != ToolMode::Pan && !pe.dragging) {
    // The click position in path-local space, used both for inserting and for appending.
    const Vector2 local = path_world_to_local(path, Viewport_ScreenToWorld(state, mouse.pos));
    // Alt-click on a point removes it, but never below two points; the click is consumed either
    // way.
    if (hoverKind == Path_Handle_Kind::Point && mouse.alt) {
      if (n > 2) {
        Editor_RecordUndo(state, "Remove path point");
        path->points.erase(path->points.begin() + hoverIndex);
        PathNode_Bake(path);
        pe.selected = -1;
      }
      return true;
    }
    // Pressing any handle starts a drag and selects its point. Nothing moves until the mouse does.
    if (hoverKind != Path_Handle_Kind::None) {
      pe.dragging = true;
      pe.undoRecorded = false;
      pe.kind = hoverKind;
      pe.index = hoverIndex;
      pe.selected = hoverIndex;
      pe.pressAt = mouse.pos;
      return true;
    }
    // Order matters here. A double-click near the curve inserts a point. A single click on the
    // curve is swallowed, so the selection stays. A ctrl or super click elsewhere appends a point
    // with zero tangents at the end.
    if (mouse.leftDoubleClicked && path_insert_at(state, path, local)) return true;
    if (overCurve) return true;
    if (mouse.ctrl || mouse.super) {
      Editor_RecordUndo(state, "Add path point");
      path->points.push_back(Path_Point{local, {}, {}});
      PathNode_Bake(path);
      pe.selected = int(path->points.size()) - 1;
      return true;
    }
    // Returning false lets the gizmo and the selection handle a plain click away from the path.
    return false;
  }
  // Dragging.
  if (pe.dragging) {
    // Releasing the button, or the dragged index falling out of range, ends the drag. It returns
    // true only if the button is still held.
    if (!mouse.leftDown || pe.index < 0 || pe.index >= n) {
      pe.dragging = false;
      return mouse.leftDown;
    }
    // A press that has not moved a pixel records no undo and changes nothing, so clicking a handle
    // leaves the history untouched.
    if (!pe.undoRecorded && dist(mouse.pos, pe.pressAt) < 1) return true;
    if (!pe.undoRecorded) Editor_RecordUndo(state, "Edit path");
    pe.undoRecorded = true;
    Path_Point& point = path->points[size_t(pe.index)];
    const Vector2 p = path_world_to_local(path, Viewport_ScreenToWorld(state, mouse.pos));
    // Dragging a tangent mirrors the opposite one unless alt is held, which breaks the pair.
    // Example: with the point at (10,0), dragging out to (14,3) gives out = (4,3) and in =
    // (-4,-3).
    switch (pe.kind) {
      case Path_Handle_Kind::Point: point.pos = p; break;
      case Path_Handle_Kind::Out:
        point.out = Vector2Subtract(p, point.pos);
        if (!mouse.alt) point.in_ = Vector2{-point.out.x, -point.out.y};
        break;
      case Path_Handle_Kind::In:
        point.in_ = Vector2Subtract(p, point.pos);
        if (!mouse.alt) point.out = Vector2{-point.in_.x, -point.in_.y};
        break;
      default: break;
    }
    PathNode_Bake(path);
    return true;
  }
  // Holding the button over a handle, outside a click or a drag, still claims the mouse.
  return hoverKind != Path_Handle_Kind::None && mouse.leftDown;
}
