/*
 * Edits the collision shapes of the selected physics body in the viewport. Each frame,
 * Viewport_ShapeEdit builds every shape's handles through shape_handles, picks the nearest one
 * under the cursor, and draws outlines and handles. A press records one undo step, copies the
 * shape into `se.start`, and then lets apply_drag rewrite the shape from that copy while the
 * button is held. to_world and to_node map points between shape, body and world space using the
 * body's global transform. Shape-type conversion, a convex hull count for polygons and a text
 * query for the test drive share the same helpers.
 */
#include "editor/scene/shape_editor.h"

#include <imgui.h>
#include <raymath.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <string>

#include "editor/drive/test_drive.h"
#include "editor/scene/scene_history.h"
#include "editor/scene/view_helpers.h"
#include "editor/scene/viewport_tools.h"
#include "editor/shell/console_log.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/ui_style.h"
#include "engine/base/text_format.h"
#include "engine/core/node_manager.h"
#include "engine/core/node_registry.h"
#include "engine/core/scene.h"
#include "engine/physics/area_node.h"
#include "engine/physics/character_mover_node.h"
#include "engine/physics/dynamic_body_node.h"
#include "engine/physics/physics_shape.h"
#include "engine/physics/static_body_node.h"

namespace {

// The smallest scale magnitude used, so dividing by a scale axis never divides by zero.
constexpr float MIN_SCALE = 0.0001f;

// The cross product of o→a and o→b, computed in double: its sign gives the turning direction from
// a to b around o, and zero means the three points are collinear.
double cross(Vector2 o, Vector2 a, Vector2 b) {
  return double(a.x - o.x) * double(b.y - o.y) - double(a.y - o.y) * double(b.x - o.x);
}

}  // namespace

Vector2 ShapeEdit_SafeScale(Vector2 scale) {
  // Both axes zero gives (1, 1); a single tiny axis is raised to MIN_SCALE, so (0, 2) gives
  // (0.0001, 2).
  if (scale.x == 0 && scale.y == 0) return Vector2{1, 1};
  auto safe = [](float v) { return std::fabs(v) < MIN_SCALE ? MIN_SCALE : v; };
  return Vector2{safe(scale.x), safe(scale.y)};
}

void ShapeEdit_LocalBounds(const PhysicsShape& shape, Vector2 scale, std::vector<Vector2>* out) {
  std::vector<Vector2> points;
  switch (shape.type) {
    case PhysicsShapeType::Circle: {
      // The circle is drawn with its larger scale axis; dividing the extremes by each axis makes
      // the multiply below land them at that radius. With radius 10, scale (2, 1) and rotation 0,
      // r is 20 and both axes reach ±20.
      const float kx = std::max(std::fabs(scale.x), MIN_SCALE), ky = std::max(std::fabs(scale.y), MIN_SCALE);
      const float r = shape.radius * std::max(kx, ky);
      points = {{-r / kx, 0}, {r / kx, 0}, {0, -r / ky}, {0, r / ky}};
      break;
    }
    case PhysicsShapeType::Capsule: {
      // `size.y` is the straight part only, so the half height adds the cap radius.
      const float r = shape.radius, h = shape.size.y / 2 + r;
      points = {{-r, -h}, {r, -h}, {r, h}, {-r, h}};
      break;
    }
    case PhysicsShapeType::Box:
    case PhysicsShapeType::RoundedBox: {
      const float hx = shape.size.x / 2, hy = shape.size.y / 2;
      points = {{-hx, -hy}, {hx, -hy}, {hx, hy}, {-hx, hy}};
      break;
    }
    case PhysicsShapeType::Polygon: {
      // `vertexCount` is clamped into [3, PHYSICS_SHAPE_MAX_VERTICES], like polygon_count.
      const int64_t n = std::clamp<int64_t>(shape.vertexCount, 3, PHYSICS_SHAPE_MAX_VERTICES);
      points.assign(shape.vertices, shape.vertices + n);
      break;
    }
    case PhysicsShapeType::Segment: points = {shape.point1, shape.point2}; break;
    case PhysicsShapeType::Chain: points.assign(shape.chainPoints.begin(), shape.chainPoints.end()); break;
    default: break;
  }
  // Points are rotated about the shape's origin, offset, and then scaled by the body; the body's
  // rotation and position are left out, so the bounds are in the body's own frame.
  for (Vector2 p : points) {
    const Vector2 q = rotate_deg(p, shape.rotation);
    out->push_back(Vector2{(q.x + shape.offset.x) * scale.x, (q.y + shape.offset.y) * scale.y});
  }
}

// Monotone chain convex hull. It returns how many distinct points are hull corners, or 0 when
// fewer than three remain. draw_outline compares the result with the vertex count to flag polygons
// that are not strictly convex.
size_t ShapeEdit_HullCount(const Vector2* points, size_t count) {
  // At most PHYSICS_SHAPE_MAX_VERTICES of the input points are considered.
  std::vector<Vector2> p(points, points + std::min<size_t>(count, PHYSICS_SHAPE_MAX_VERTICES));
  std::sort(p.begin(), p.end(), [](Vector2 a, Vector2 b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
  // Duplicate points are removed after sorting, so a repeated vertex never counts as a corner.
  p.erase(std::unique(p.begin(), p.end(), [](Vector2 a, Vector2 b) { return a.x == b.x && a.y == b.y; }), p.end());
  if (p.size() < 3) return 0;
  // Twice the point count is room enough for the lower and upper chains together.
  std::vector<Vector2> hull(2 * p.size());
  size_t k = 0;
  for (size_t i = 0; i < p.size(); ++i) {  // lower chain
    while (k >= 2 && cross(hull[k - 2], hull[k - 1], p[i]) <= 0) --k;
    hull[k++] = p[i];
  }
  // `lower` keeps the finished lower chain from being popped. The loop starts at size - 2, because
  // the last point already ends the lower chain.
  for (size_t i = p.size() - 1, lower = k + 1; i-- > 0;) {  // upper chain
    while (k >= lower && cross(hull[k - 2], hull[k - 1], p[i]) <= 0) --k;
    hull[k++] = p[i];
  }
  // All collinear: (0,0), (1,0), (2,0) leave k at 3 after both chains, n is 2, and the result is
  // 0.
  const size_t n = k - 1;  // the last point is the first again
  return n >= 3 ? n : 0;
}

// --- The editor ------------------------------------------------------------------------

namespace {

// A handle counts as hovered within 9 screen pixels of the cursor.
constexpr float SHAPE_HOVER_PX = 9;
// AddPoint handles are scored 2 px farther away, so a point handle close by wins over them.
constexpr float ADD_POINT_PENALTY_PX = 2;
// The half side of the square reported to the test drive for each handle.
constexpr float HANDLE_RECT_PX = 5;
// The rotate handle's gap above the shape, in screen pixels; it is divided by the zoom, so it
// looks the same at any zoom.
constexpr float ROTATE_GAP_PX = 26;
// Points a chain gets when it has fewer than its kind keeps.
constexpr Vector2 CHAIN_DEFAULTS[] = {{-48, 0}, {-16, -16}, {16, -16}, {48, 0}};

// Identifies a handle by shape index, kind and point index; kind None means no handle.
struct Handle_Key {
  int64_t shape = -1;
  Handle_Kind kind = Handle_Kind::None;
  int64_t point = 0;
  bool operator==(const Handle_Key&) const = default;
};

struct Shape_Editor {
  bool enabled = false;
  NodeRef node;  // the body last edited
  // The body whose short chains were last filled, by scene and index path: an
  // undo rebuilds the nodes, and the same body must not be filled again.
  const Scene* checkedScene = nullptr;
  std::string checkedPath;
  Handle_Key hover;
  Handle_Key drag;
  bool dragging = false;
  // The shape as it was when the drag began. apply_drag always works from this copy, so each frame
  // replaces the previous result instead of adding to it.
  PhysicsShape start{std::pmr::new_delete_resource()};
  // `startMouse` is the world point of the press; `grab` is the dragged handle's world position at
  // that moment.
  Vector2 startMouse{};
  Vector2 grab{};
};
Shape_Editor se;

Vector2 mid(Vector2 a, Vector2 b) { return Vector2{(a.x + b.x) / 2, (a.y + b.y) / 2}; }
// Rounds to the nearest multiple of `step`: round_to(23, 10) gives 20.
float round_to(float value, float step) { return std::round(value / step) * step; }

// Keeps every loop over `vertices` within the array, whatever `vertexCount` holds.
int64_t polygon_count(const PhysicsShape& shape) {
  return std::clamp<int64_t>(shape.vertexCount, 3, PHYSICS_SHAPE_MAX_VERTICES);
}

// The fewest points a chain keeps: a loop needs three, an open chain two.
size_t chain_minimum(const PhysicsShape& shape) { return shape.isLoop ? 3 : 2; }

// The largest -y of the points, not below 0.
float upward_extent(const Vector2* points, size_t count) {
  // Starts at 0, so a shape lying entirely below its origin gives 0.
  float e = 0;
  for (size_t i = 0; i < count; ++i) e = std::max(e, -points[i].y);
  return e;
}

// Positions are given in shape space and mapped to world space by to_world. Box edges 0–3 are
// right, bottom, left and top; corners 0–3 are top-right, bottom-right, bottom-left and top-left,
// the order resize_box decodes.
void kind_handles(std::vector<Shape_Handle>* out, const Node* body, const PhysicsShape& shape, int64_t index) {
  auto put = [&](Handle_Kind kind, int64_t point, Vector2 at) {
    out->push_back(Shape_Handle{index, kind, point, to_world(body, shape, at)});
  };
  const float w = shape.size.x / 2, h = shape.size.y / 2;
  switch (shape.type) {
    case PhysicsShapeType::Circle: put(Handle_Kind::Radius, 0, {shape.radius, 0}); break;
    case PhysicsShapeType::Capsule:
      put(Handle_Kind::Radius, 0, {shape.radius, 0});
      put(Handle_Kind::CapEnd, 0, {0, -(h + shape.radius)});
      put(Handle_Kind::CapEnd, 1, {0, h + shape.radius});
      break;
    case PhysicsShapeType::Box:
    case PhysicsShapeType::RoundedBox: {
      const Vector2 edges[4] = {{w, 0}, {0, h}, {-w, 0}, {0, -h}};
      const Vector2 corners[4] = {{w, -h}, {w, h}, {-w, h}, {-w, -h}};
      for (int i = 0; i < 4; ++i) put(Handle_Kind::Edge, i, edges[i]);
      for (int i = 0; i < 4; ++i) put(Handle_Kind::Corner, i, corners[i]);
      break;
    }
    case PhysicsShapeType::Polygon: {
      const int64_t n = polygon_count(shape);
      for (int64_t i = 0; i < n; ++i) put(Handle_Kind::Point, i, shape.vertices[i]);
      // AddPoint handles are offered only while one more vertex fits. Each one sits between vertex
      // i and the next vertex, wrapping around at the end.
      if (shape.vertexCount <= PHYSICS_SHAPE_MAX_VERTICES - 1) {
        for (int64_t i = 0; i < n; ++i) put(Handle_Kind::AddPoint, i, mid(shape.vertices[i], shape.vertices[(i + 1) % n]));
      }
      break;
    }
    case PhysicsShapeType::Segment:
      put(Handle_Kind::Point, 0, shape.point1);
      put(Handle_Kind::Point, 1, shape.point2);
      break;
    case PhysicsShapeType::Chain: {
      const auto& p = shape.chainPoints;
      const int64_t n = int64_t(p.size());
      for (int64_t i = 0; i < n; ++i) put(Handle_Kind::Point, i, p[size_t(i)]);
      // An open chain of n points gets n - 1 midpoints; a loop also gets index n - 1 between the
      // last and first points, which insert_point wraps the same way.
      for (int64_t i = 1; i < n; ++i) put(Handle_Kind::AddPoint, i - 1, mid(p[size_t(i - 1)], p[size_t(i)]));
      if (shape.isLoop && n > 2) put(Handle_Kind::AddPoint, n - 1, mid(p[size_t(n - 1)], p[0]));
      break;
    }
  }
}

// The distance from the shape's origin to its top, in shape units before rotation, used to place
// the rotate handle; a circle gives 0.
float shape_upward_extent(const PhysicsShape& shape) {
  switch (shape.type) {
    case PhysicsShapeType::Capsule: return shape.size.y / 2 + shape.radius;
    case PhysicsShapeType::Box:
    case PhysicsShapeType::RoundedBox: return shape.size.y / 2;
    case PhysicsShapeType::Polygon: return upward_extent(shape.vertices, size_t(polygon_count(shape)));
    case PhysicsShapeType::Segment: {
      const Vector2 ends[2] = {shape.point1, shape.point2};
      return upward_extent(ends, 2);
    }
    case PhysicsShapeType::Chain: return upward_extent(shape.chainPoints.data(), shape.chainPoints.size());
    default: return 0;
  }
}

const char* tooltip_of(Handle_Kind kind) {
  switch (kind) {
    case Handle_Kind::Move: return "Move the shape";
    case Handle_Kind::Rotate: return "Rotate the shape";
    case Handle_Kind::Radius: return "Radius";
    case Handle_Kind::Edge:
    case Handle_Kind::Corner: return "Resize (Shift: around the centre)";
    case Handle_Kind::CapEnd: return "Length";
    case Handle_Kind::Point: return "Drag the point \xc2\xb7 right-click to remove it";
    case Handle_Kind::AddPoint: return "Click to Vector2Add a point here";
    default: return nullptr;
  }
}

// Null when the body was freed, because the node is held by handle.
Node* edited_body() { return NodeRef_Resolve(&se.node); }

// A chain shorter than its kind keeps gets the default points, once per body
// and under one undo step: the physics world refuses such a chain.
void fill_short_chains(EditorState* state, Node* body) {
  // The body is keyed by scene and index path rather than by pointer, so the same body rebuilt by
  // an undo is recognised.
  std::string path = Editor_NodePath(Editor_History(state), body);
  // After one check, the same body is not filled again until another body is checked or the mode
  // is switched on or off (ShapeEdit_SetEnabled clears the key).
  if (se.checkedScene == state->scene && se.checkedPath == path) return;
  se.checkedScene = state->scene;
  se.checkedPath = std::move(path);
  std::pmr::vector<PhysicsShape>* shapes = ShapeEdit_Shapes(body);
  if (!shapes) return;
  bool recorded = false;
  for (PhysicsShape& shape : *shapes) {
    if (shape.type != PhysicsShapeType::Chain || shape.chainPoints.size() >= chain_minimum(shape)) continue;
    // One undo step is recorded before the first change and covers every chain filled.
    if (!recorded) Editor_RecordUndo(state, "Edit collision shape");
    recorded = true;
    // The four defaults are appended after any existing points, so a one-point chain ends up with
    // five.
    shape.chainPoints.insert(shape.chainPoints.end(), std::begin(CHAIN_DEFAULTS), std::end(CHAIN_DEFAULTS));
  }
}

void draw_outline(ImDrawList* draw, const EditorState* state, const Node* body, const PhysicsShape& shape) {
  const ImU32 accent = ImGui::GetColorU32(UI_ACCENT);
  std::vector<ImVec2> points;
  auto add_point = [&](Vector2 p) { points.push_back(im(Viewport_WorldToScreen(state, to_world(body, shape, p)))); };
  bool closed = true;
  ImU32 color = accent;
  switch (shape.type) {
    case PhysicsShapeType::Circle: {
      const Vector2 k = ShapeEdit_SafeScale(body->globalScale);
      // The larger absolute scale axis sets the radius, so a non-uniform scale still draws a
      // circle.
      const float r = shape.radius * std::max(std::fabs(k.x), std::fabs(k.y)) * zoom_of(state);
      draw->AddCircle(im(Viewport_WorldToScreen(state, to_world(body, shape, {0, 0}))), r, accent, 48, 2);
      return;
    }
    case PhysicsShapeType::Capsule: {
      const float h = shape.size.y / 2, r = shape.radius;
      // Each cap is a half circle of 17 points in 11.25° steps: the top one from 180° to 360°
      // around -h, the bottom one from 0° to 180° around +h. The closed polyline joins them with
      // the straight sides.
      for (int i = 0; i <= 16; ++i) {
        const float a = (180 + 11.25f * float(i)) * DEG2RAD;
        add_point({r * std::cos(a), -h + r * std::sin(a)});
      }
      for (int i = 0; i <= 16; ++i) {
        const float a = 11.25f * float(i) * DEG2RAD;
        add_point({r * std::cos(a), h + r * std::sin(a)});
      }
      break;
    }
    case PhysicsShapeType::Box:
    case PhysicsShapeType::RoundedBox: {
      const float w = shape.size.x / 2, h = shape.size.y / 2;
      for (Vector2 p : {Vector2{-w, -h}, Vector2{w, -h}, Vector2{w, h}, Vector2{-w, h}}) add_point(p);
      break;
    }
    case PhysicsShapeType::Polygon: {
      const int64_t n = polygon_count(shape);
      for (int64_t i = 0; i < n; ++i) add_point(shape.vertices[i]);
      // Drawn in the danger colour when the hull count differs from the vertex count, meaning the
      // polygon is concave or has collinear or duplicate vertices.
      if (ShapeEdit_HullCount(shape.vertices, size_t(n)) != size_t(n)) color = ImGui::GetColorU32(UI_DANGER);
      break;
    }
    case PhysicsShapeType::Segment:
      add_point(shape.point1);
      add_point(shape.point2);
      closed = false;
      break;
    case PhysicsShapeType::Chain:
      for (Vector2 p : shape.chainPoints) add_point(p);
      closed = shape.isLoop;
      break;
  }
  // Fewer than two points, as in an empty chain, draws nothing.
  if (points.size() >= 2) {
    draw->AddPolyline(points.data(), int(points.size()), color, closed ? ImDrawFlags_Closed : ImDrawFlags_None, 2);
  }
}

void draw_handle(ImDrawList* draw, const EditorState* state, const Node* body, const PhysicsShape& shape,
                 const Shape_Handle& h, bool hot) {
  const ImVec2 p = im(Viewport_WorldToScreen(state, h.world));
  const ImU32 accent = ImGui::GetColorU32(UI_ACCENT);
  const ImU32 white = IM_COL32(255, 255, 255, 255);
  switch (h.kind) {
    case Handle_Kind::Move:
      draw->AddCircleFilled(p, 6, hot ? accent : ImGui::GetColorU32(ImVec4(0.10f, 0.12f, 0.16f, 0.90f)));
      draw->AddCircle(p, 6, white);
      draw->AddLine(ImVec2(p.x - 10, p.y), ImVec2(p.x + 10, p.y), white);
      draw->AddLine(ImVec2(p.x, p.y - 10), ImVec2(p.x, p.y + 10), white);
      break;
    case Handle_Kind::Rotate: {
      // The rotate handle is joined by a faint line to the shape's centre.
      const ImVec2 c = im(Viewport_WorldToScreen(state, to_world(body, shape, {0, 0})));
      draw->AddLine(c, p, IM_COL32(255, 255, 255, 89));
      draw->AddCircleFilled(p, 5, hot ? ImGui::GetColorU32(UI_WARNING)
                                      : ImGui::GetColorU32(ImVec4(0.95f, 0.68f, 0.35f, 0.75f)));
      draw->AddCircle(p, 5, white);
      break;
    }
    case Handle_Kind::AddPoint: {
      const ImU32 c = hot ? accent : IM_COL32(255, 255, 255, 115);
      draw->AddCircle(p, 4, c);
      draw->AddLine(ImVec2(p.x - 3, p.y), ImVec2(p.x + 3, p.y), c);
      draw->AddLine(ImVec2(p.x, p.y - 3), ImVec2(p.x, p.y + 3), c);
      break;
    }
    default:
      draw->AddRectFilled(ImVec2(p.x - 5, p.y - 5), ImVec2(p.x + 5, p.y + 5), hot ? accent : white);
      draw->AddRect(ImVec2(p.x - 5, p.y - 5), ImVec2(p.x + 5, p.y + 5),
                    ImGui::GetColorU32(ImVec4(0.10f, 0.12f, 0.16f, 1)));
      break;
  }
}

// The point or vertex at `index` removed from a chain (keeping the fewest its
// kind needs) or a polygon (keeping three); false when refused.
bool remove_point(EditorState* state, PhysicsShape* shape, int64_t index) {
  // A chain at its minimum is refused: an open chain of two points or a loop of three cannot lose
  // a point.
  if (shape->type == PhysicsShapeType::Chain) {
    if (shape->chainPoints.size() <= chain_minimum(*shape) || index < 0 ||
        index >= int64_t(shape->chainPoints.size())) {
      return false;
    }
    Editor_RecordUndo(state, "Remove shape point");
    shape->chainPoints.erase(shape->chainPoints.begin() + index);
    return true;
  }
  if (shape->type == PhysicsShapeType::Polygon) {
    const int64_t n = polygon_count(*shape);
    // A polygon keeps at least three vertices. The undo step is recorded only when the removal
    // actually happens.
    if (shape->vertexCount < 4 || index < 0 || index >= n) return false;
    Editor_RecordUndo(state, "Remove shape point");
    // Each following vertex moves down one slot, closing the gap.
    for (int64_t i = index; i + 1 < n; ++i) shape->vertices[i] = shape->vertices[i + 1];
    shape->vertexCount = n - 1;
    return true;
  }
  return false;
}

// The middle of point i and its next one inserted after it; the index of the
// new point.
int64_t insert_point(PhysicsShape* shape, int64_t i) {
  if (shape->type == PhysicsShapeType::Polygon) {
    const int64_t n = polygon_count(*shape);
    // A full polygon or an out-of-range index is refused by returning `i`, so the caller drags
    // point i instead.
    if (n >= PHYSICS_SHAPE_MAX_VERTICES || i < 0 || i >= n) return i;
    const Vector2 m = mid(shape->vertices[i], shape->vertices[(i + 1) % n]);
    // Shifts vertices up from the end to free slot i + 1; `n` is below the maximum here, so slot n
    // exists.
    for (int64_t k = n; k > i + 1; --k) shape->vertices[k] = shape->vertices[k - 1];
    shape->vertices[i + 1] = m;
    shape->vertexCount = n + 1;
    return i + 1;
  }
  if (shape->type == PhysicsShapeType::Chain) {
    auto& p = shape->chainPoints;
    const int64_t n = int64_t(p.size());
    if (i < 0 || i >= n) return i;
    // For the last point of a chain, the next point wraps to the first one and the new point goes
    // at the end.
    const Vector2 m = mid(p[size_t(i)], p[size_t((i + 1) % n)]);
    p.insert(p.begin() + i + 1, m);
    return i + 1;
  }
  return i;
}

// Resizes a box from the start shape's frame by an Edge or Corner handle.
void resize_box(PhysicsShape* shape, const PhysicsShape& start, Handle_Kind kind, int64_t index, Vector2 q,
                bool shift) {
  // Works in the start shape's frame, centred on its offset and without its rotation, where `q` is
  // the mouse. A moved side follows q but stays at least 1 unit from the opposite side.
  const float hx = start.size.x / 2, hy = start.size.y / 2;
  float left = -hx, right = hx, top = -hy, bottom = hy;
  bool moveRight = false, moveLeft = false, moveTop = false, moveBottom = false;
  if (kind == Handle_Kind::Edge) {
    moveRight = index == 0;
    moveBottom = index == 1;
    moveLeft = index == 2;
    moveTop = index == 3;
  } else {
    moveRight = index == 0 || index == 1;
    moveLeft = index == 2 || index == 3;
    moveTop = index == 0 || index == 3;
    moveBottom = index == 1 || index == 2;
  }
  if (moveRight) right = std::max(q.x, left + 1);
  if (moveLeft) left = std::min(q.x, right - 1);
  if (moveBottom) bottom = std::max(q.y, top + 1);
  if (moveTop) top = std::min(q.y, bottom - 1);
  // Shift makes the moved axis symmetric around the centre at |q|, at least 0.5 on each side:
  // dragging the right edge of a 40-wide box to x = 30 gives -30 to 30, a width of 60.
  if (shift && (moveRight || moveLeft)) {
    const float e = std::max(std::fabs(q.x), 0.5f);
    left = -e;
    right = e;
  }
  if (shift && (moveTop || moveBottom)) {
    const float e = std::max(std::fabs(q.y), 0.5f);
    top = -e;
    bottom = e;
  }
  shape->size = Vector2{right - left, bottom - top};
  // The new centre is rotated back into the body's frame and added to the start offset, so the
  // unmoved side stays put. Right edge from 20 to 30 on a 40-wide box: width 50, centre 5.
  shape->offset = Vector2Add(start.offset, rotate_deg(Vector2{(left + right) / 2, (top + bottom) / 2}, start.rotation));
}

void apply_drag(EditorState* state, Node* body, PhysicsShape* shape, const Viewport_Mouse& mouse) {
  const Vector2 mouseWorld = Viewport_ScreenToWorld(state, mouse.pos);
  // The handle's position at the press plus the mouse movement since then, so the handle keeps its
  // distance from the cursor.
  Vector2 t = Vector2Add(Vector2Subtract(mouseWorld, se.startMouse), se.grab);
  // Snapping applies to the handle's position, not to the mouse.
  if (state->snapToGrid && state->gridSize > 0) t = {round_to(t.x, state->gridSize), round_to(t.y, state->gridSize)};
  const PhysicsShape& start = se.start;
  // `t` expressed in the start shape's frame (offset removed, rotation undone); every kind except
  // Move and Rotate uses it.
  const Vector2 q = rotate_deg(Vector2Subtract(to_node(body, t), start.offset), -start.rotation);
  switch (se.drag.kind) {
    case Handle_Kind::Move: shape->offset = to_node(body, t); break;
    case Handle_Kind::Rotate: {
      const Vector2 c = to_world(body, start, {0, 0});
      // Adding 90 makes rotation 0 point the handle up (-y), and subtracting the body's rotation
      // makes it relative to the body. With the mouse straight right of the centre and the body at
      // 0°, this gives 90.
      float r = std::atan2(mouseWorld.y - c.y, mouseWorld.x - c.x) * RAD2DEG + 90 - body->globalRotation;
      // With snapping on, rotation moves in 15° steps, whatever the grid size.
      if (state->snapToGrid) r = round_to(r, 15);
      // Normalised into [0, 360): fmod keeps the sign, so a negative angle gets 360 added, and the
      // last check catches a sum that rounds up to 360.
      r = std::fmod(r, 360.0f);
      if (r < 0) r += 360;
      if (r >= 360) r -= 360;
      shape->rotation = r;
      break;
    }
    case Handle_Kind::Radius:
      if (shape->type == PhysicsShapeType::Circle) {
        // A circle's radius is the distance from its centre, at least 1.
        shape->radius = std::max(std::sqrt(q.x * q.x + q.y * q.y), 1.0f);
      } else {
        // A capsule's radius comes from the horizontal distance, and its width is kept at twice
        // that radius.
        shape->radius = std::max(std::fabs(q.x), 1.0f);
        if (shape->type == PhysicsShapeType::Capsule) shape->size.x = 2 * shape->radius;
      }
      break;
    // q.y is the distance to the cap's end, so the straight part is twice that minus both caps, at
    // least 1: radius 10 and an end dragged to y = -40 give 60.
    case Handle_Kind::CapEnd: shape->size.y = std::max(2 * (std::fabs(q.y) - start.radius), 1.0f); break;
    case Handle_Kind::Point: {
      const int64_t i = se.drag.point;
      if (shape->type == PhysicsShapeType::Chain) {
        if (i >= 0 && i < int64_t(shape->chainPoints.size())) shape->chainPoints[size_t(i)] = q;
      } else if (shape->type == PhysicsShapeType::Segment) {
        (i == 0 ? shape->point1 : shape->point2) = q;
      } else if (shape->type == PhysicsShapeType::Polygon) {
        // The index is checked against the vertex array's capacity.
        if (i >= 0 && i < PHYSICS_SHAPE_MAX_VERTICES) shape->vertices[i] = q;
      }
      break;
    }
    case Handle_Kind::Edge:
    case Handle_Kind::Corner: resize_box(shape, start, se.drag.kind, se.drag.point, q, mouse.shift); break;
    default: break;
  }
}

}  // namespace

const char* Handle_KindName(Handle_Kind kind) {
  // Indexed by the enumerator's value; a value past the table gives "None".
  static constexpr const char* NAMES[] = {"None",   "Move",  "Rotate", "Radius",  "Edge",
                                          "Corner", "CapEnd", "Point", "AddPoint"};
  const auto i = size_t(kind);
  return i < std::size(NAMES) ? NAMES[i] : "None";
}

bool ShapeEdit_IsBody(Node* node) {
  return Node_As<StaticBodyNode>(node) || Node_As<DynamicBodyNode>(node) || Node_As<AreaNode>(node) ||
         Node_As<CharacterMoverNode>(node);
}

std::pmr::vector<PhysicsShape>* ShapeEdit_Shapes(Node* node) {
  if (!ShapeEdit_IsBody(node)) return nullptr;
  const Node_TypeInfo* info = Node_TypeInfoOf(node);
  // The shapes come through the type registry's body accessor; the result is null when the type
  // has no accessor.
  return info && info->body ? info->body(node).shapes : nullptr;
}

// A shape point is rotated by the shape's rotation, offset, scaled by the body's scale, rotated by
// the body's rotation, and moved to the body's position.
Vector2 to_world(const Node* body, const PhysicsShape& shape, Vector2 point) {
  const Vector2 k = ShapeEdit_SafeScale(body->globalScale);
  const Vector2 p = Vector2Add(rotate_deg(point, shape.rotation), shape.offset);
  return Vector2Add(rotate_deg(Vector2{p.x * k.x, p.y * k.y}, body->globalRotation), body->globalPosition);
}

// The inverse of the body part of to_world only: the shape's own rotation and offset stay applied,
// and dividing by a scale axis is safe thanks to ShapeEdit_SafeScale.
Vector2 to_node(const Node* body, Vector2 world) {
  const Vector2 k = ShapeEdit_SafeScale(body->globalScale);
  const Vector2 p = rotate_deg(Vector2Subtract(world, body->globalPosition), -body->globalRotation);
  return Vector2{p.x / k.x, p.y / k.y};
}

void shape_handles(std::vector<Shape_Handle>* out, const Node* body, const std::pmr::vector<PhysicsShape>& shapes,
                   float zoom) {
  // A zoom at or below 0.0001 counts as 1, so the gap below is never divided by zero.
  const float z = zoom > 0.0001f ? zoom : 1.0f;
  const Vector2 k = ShapeEdit_SafeScale(body->globalScale);
  const float sy = std::max(std::fabs(k.y), 0.0001f);
  for (size_t s = 0; s < shapes.size(); ++s) {
    const PhysicsShape& shape = shapes[s];
    const auto index = int64_t(s);
    kind_handles(out, body, shape, index);
    const Vector2 origin = to_world(body, shape, {0, 0});
    // The Move handle comes after a shape's own handles; the hover search keeps the first handle
    // at a given distance, so those handles win ties.
    out->push_back(Shape_Handle{index, Handle_Kind::Move, 0, origin});
    // A circle gets no rotate handle.
    if (shape.type == PhysicsShapeType::Circle) continue;
    const Vector2 up = rotate_deg(Vector2{0, -1}, shape.rotation + body->globalRotation);
    // The rotate handle sits above the shape's top, along its rotated up direction, plus the fixed
    // on-screen gap.
    const float d = shape_upward_extent(shape) * sy + ROTATE_GAP_PX / z;
    out->push_back(Shape_Handle{index, Handle_Kind::Rotate, 0, Vector2Add(origin, Vector2{up.x * d, up.y * d})});
  }
}

bool ShapeEdit_Enabled() { return se.enabled; }

// Also clears drag, hover and the fill check, so turning the mode on again checks the body's
// chains once more.
void ShapeEdit_SetEnabled(bool on) {
  se.enabled = on;
  se.dragging = false;
  se.hover = {};
  se.drag = {};
  se.checkedScene = nullptr;
  se.checkedPath.clear();
}

void ShapeEdit_Toggle(EditorState* state) {
  ShapeEdit_SetEnabled(!se.enabled);
  if (se.enabled) Editor_Log(state, Editor_LogLevel::Info, "Editing collision shapes: drag the handles (Esc to finish)");
}

void ShapeEdit_EndDrag() { se.dragging = false; }

bool ShapeEdit_Dragging() { return se.dragging; }

bool Viewport_ShapeEdit(EditorState* state, const Viewport_Mouse& mouse, ImDrawList* draw) {
  // Returns true while a handle is hovered, pressed or dragged this frame.
  Node* body = state->selected;
  std::pmr::vector<PhysicsShape>* shapes = se.enabled ? ShapeEdit_Shapes(body) : nullptr;
  // With the mode off, or a selection that is not a body, nothing is drawn and false is returned.
  if (!shapes) return false;
  // 1. Another body (or the same one rebuilt by an undo): any drag ends.
  if (edited_body() != body) {
    se.node = NodeRef_Make(body);
    se.dragging = false;
    se.hover = {};
  }
  fill_short_chains(state, body);
  // 2. Outlines and handles.
  if (draw) {
    for (const PhysicsShape& shape : *shapes) draw_outline(draw, state, body, shape);
  }
  std::vector<Shape_Handle> handles;
  shape_handles(&handles, body, *shapes, zoom_of(state));
  // Hover is worked out again every frame; there is none while dragging or when the viewport is
  // not hovered.
  se.hover = {};
  if (!handles.empty() && state->viewHovered && !se.dragging) {
    float best = 0;
    for (const Shape_Handle& h : handles) {
      const Vector2 s = Viewport_WorldToScreen(state, h.world);
      float d = std::sqrt((s.x - mouse.pos.x) * (s.x - mouse.pos.x) + (s.y - mouse.pos.y) * (s.y - mouse.pos.y));
      if (h.kind == Handle_Kind::AddPoint) d += ADD_POINT_PENALTY_PX;
      // The nearest handle within 9 px wins; the first match takes the slot whatever `best` holds.
      if (d < SHAPE_HOVER_PX && (se.hover.kind == Handle_Kind::None || d < best)) {
        se.hover = Handle_Key{h.shape, h.kind, h.point};
        best = d;
      }
    }
  }
  for (const Shape_Handle& h : handles) {
    const Vector2 s = Viewport_WorldToScreen(state, h.world);
    char id[64];
    // The test drive's name for the handle, such as "shape0.Corner2".
    std::snprintf(id, sizeof id, "shape%lld.%s%lld", (long long)h.shape, Handle_KindName(h.kind), (long long)h.point);
    Drive_ItemRect(id, true, ImVec2(s.x - HANDLE_RECT_PX, s.y - HANDLE_RECT_PX),
                   ImVec2(s.x + HANDLE_RECT_PX, s.y + HANDLE_RECT_PX));
    // Without a draw list, handles are still reported to the test drive.
    if (!draw) continue;
    const Handle_Key key{h.shape, h.kind, h.point};
    const bool hot = se.dragging ? key == se.drag : key == se.hover;
    draw_handle(draw, state, body, (*shapes)[size_t(h.shape)], h, hot);
  }
  const Handle_Key shown = se.dragging ? se.drag : se.hover;
  if (draw && shown.kind != Handle_Kind::None) {
    if (const char* tip = tooltip_of(shown.kind)) ImGui::SetTooltip("%s", tip);
  }
  // 3. A right click on a point removes it.
  if (mouse.rightClicked && !se.dragging && se.hover.kind == Handle_Kind::Point) {
    remove_point(state, &(*shapes)[size_t(se.hover.shape)], se.hover.point);
    return true;
  }
  // 4. A press on a handle starts its drag, one undo step for all of it.
  if (mouse.leftClicked && !se.dragging && se.hover.kind != Handle_Kind::None) {
    // Recorded before insert_point, so a point added by an AddPoint handle belongs to the same
    // undo step as its drag.
    Editor_RecordUndo(state, "Edit collision shape");
    PhysicsShape* shape = &(*shapes)[size_t(se.hover.shape)];
    Handle_Key key = se.hover;
    if (key.kind == Handle_Kind::AddPoint) key = Handle_Key{key.shape, Handle_Kind::Point, insert_point(shape, key.point)};
    se.dragging = true;
    se.drag = key;
    // The copy is taken after the insertion, so the drag starts from the shape that already has
    // the new point.
    se.start = *shape;
    se.startMouse = Viewport_ScreenToWorld(state, mouse.pos);
    handles.clear();
    // The handles are rebuilt because an insertion moved them. `grab` falls back to the shape's
    // origin when the key matches no handle.
    shape_handles(&handles, body, *shapes, zoom_of(state));
    se.grab = to_world(body, *shape, {0, 0});
    for (const Shape_Handle& h : handles) {
      if (Handle_Key{h.shape, h.kind, h.point} == key) se.grab = h.world;
    }
    return true;
  }
  // 5. The drag follows the mouse until the button comes up.
  if (se.dragging) {
    // The drag ends when the button is released or the dragged shape's index no longer exists.
    if (!mouse.leftDown || se.drag.shape >= int64_t(shapes->size())) {
      se.dragging = false;
    } else {
      apply_drag(state, body, &(*shapes)[size_t(se.drag.shape)], mouse);
      return true;
    }
  }
  return se.hover.kind != Handle_Kind::None;
}

// Runs after `type` was changed: `previous` says how to read the old data's half extents, and the
// new type is sized to them, at least 4 on each axis. A circle of radius 10 becomes a 20 × 20 box.
void ShapeEdit_ConvertShape(PhysicsShape* shape, PhysicsShapeType previous) {
  float ex = 0, ey = 0;
  // Extents are the largest absolute coordinates on each axis, measured around the shape's origin
  // rather than the points' own centre.
  auto extent_of = [&](const Vector2* p, size_t n) {
    if (n == 0) return;
    float x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
    for (size_t i = 1; i < n; ++i) {
      x0 = std::min(x0, p[i].x);
      x1 = std::max(x1, p[i].x);
      y0 = std::min(y0, p[i].y);
      y1 = std::max(y1, p[i].y);
    }
    ex = std::max(std::fabs(x0), std::fabs(x1));
    ey = std::max(std::fabs(y0), std::fabs(y1));
  };
  switch (previous) {
    case PhysicsShapeType::Circle: ex = ey = shape->radius; break;
    case PhysicsShapeType::Capsule:
      ex = shape->radius;
      ey = shape->size.y / 2 + shape->radius;
      break;
    case PhysicsShapeType::Box:
    case PhysicsShapeType::RoundedBox:
      ex = shape->size.x / 2;
      ey = shape->size.y / 2;
      break;
    case PhysicsShapeType::Polygon: extent_of(shape->vertices, size_t(polygon_count(*shape))); break;
    case PhysicsShapeType::Segment: {
      const Vector2 ends[2] = {shape->point1, shape->point2};
      extent_of(ends, 2);
      break;
    }
    case PhysicsShapeType::Chain: extent_of(shape->chainPoints.data(), shape->chainPoints.size()); break;
  }
  ex = std::max(ex, 4.0f);
  ey = std::max(ey, 4.0f);
  switch (shape->type) {
    case PhysicsShapeType::Circle: shape->radius = std::max(ex, ey); break;
    case PhysicsShapeType::Capsule:
      shape->radius = ex;
      // The straight part is the full height minus both caps, at least 1: a 40 × 20 box gives
      // radius 20 and length 1.
      shape->size = Vector2{2 * ex, std::max(2 * ey - 2 * ex, 1.0f)};
      break;
    case PhysicsShapeType::Box:
    case PhysicsShapeType::RoundedBox: shape->size = Vector2{2 * ex, 2 * ey}; break;
    case PhysicsShapeType::Polygon:
      shape->vertices[0] = {-ex, -ey};
      shape->vertices[1] = {ex, -ey};
      shape->vertices[2] = {ex, ey};
      shape->vertices[3] = {-ex, ey};
      shape->vertexCount = 4;
      break;
    case PhysicsShapeType::Segment:
      shape->point1 = {-ex, 0};
      shape->point2 = {ex, 0};
      break;
    case PhysicsShapeType::Chain:
      // Four points forming an arch over the old extents.
      shape->chainPoints.assign({{-ex, ey}, {-ex / 3, -ey}, {ex / 3, -ey}, {ex, ey}});
      break;
  }
}

// Answers the test drive's "shape.edit" and "shape:<node>:<index>:<field>" keys. Errors come back
// as text in angle brackets, and false is returned only for keys handled elsewhere.
bool ShapeEdit_DriveQuery(EditorState* state, std::string_view key, std::string* text) {
  if (key == "shape.edit") {
    *text = se.enabled && ShapeEdit_IsBody(state->selected) ? "true" : "false";
    return true;
  }
  if (!key.starts_with("shape:")) return false;
  std::vector<std::string_view> parts;
  std::string_view rest = key.substr(6);
  // Splits at every ':', so a node name containing ':' gives more than three parts and the usage
  // text.
  for (size_t at; (at = rest.find(':')) != std::string_view::npos; rest.remove_prefix(at + 1)) {
    parts.push_back(rest.substr(0, at));
  }
  parts.push_back(rest);
  if (parts.size() != 3) {
    *text = "<shape:Node:index:field>";  // the form the key should have
    return true;
  }
  Node* node = nullptr;
  if (state->scene && state->scene->manager) {
    // The first node with that name wins; nodes being removed are skipped.
    for (Node* n : state->scene->manager->nodes) {
      if (n && !n->removing && n->name == parts[0]) {
        node = n;
        break;
      }
    }
  }
  if (!node) {
    *text = "<no node>";
    return true;
  }
  std::pmr::vector<PhysicsShape>* shapes = ShapeEdit_Shapes(node);
  int64_t index = -1;
  // The index must parse as a whole integer, with nothing left over, and fall within the shape
  // list.
  const auto [end, error] = std::from_chars(parts[1].data(), parts[1].data() + parts[1].size(), index);
  if (!shapes || error != std::errc() || end != parts[1].data() + parts[1].size() || index < 0 ||
      index >= int64_t(shapes->size())) {
    *text = "<no shape>";
    return true;
  }
  const PhysicsShape& shape = (*shapes)[size_t(index)];
  const std::string_view field = parts[2];
  static constexpr const char* TYPES[] = {"Circle", "Capsule", "Box", "RoundedBox", "Polygon", "Segment", "Chain"};
  if (field == "type") {
    // Indexed by the PhysicsShapeType value; an unknown value gives an empty text.
    const auto t = size_t(shape.type);
    *text = t < std::size(TYPES) ? TYPES[t] : "";
  } else if (field == "offset") {
    *text = Text_Format("%.1f,%.1f", shape.offset.x, shape.offset.y);
  } else if (field == "size") {
    *text = Text_Format("%.1f,%.1f", shape.size.x, shape.size.y);
  } else if (field == "radius") {
    *text = Text_Format("%.1f", shape.radius);
  } else if (field == "rotation") {
    *text = Text_Format("%.1f", shape.rotation);
  } else if (field == "vertices") {
    *text = std::to_string(shape.vertexCount);
  } else if (field == "points") {
    *text = std::to_string(shape.chainPoints.size());
  } else if (field == "count") {
    *text = std::to_string(shapes->size());
  } else {
    *text = "<" + std::string(field) + ">";
  }
  return true;
}

bool ShapeEdit_ChangeType(EditorState* state, Node* body, size_t index, PhysicsShapeType type) {
  std::pmr::vector<PhysicsShape>* shapes = ShapeEdit_Shapes(body);
  // The same type, or a bad index, changes nothing and records no undo step.
  if (!shapes || index >= shapes->size() || (*shapes)[index].type == type) return false;
  Editor_RecordUndo(state, "Change shape type");
  PhysicsShape& shape = (*shapes)[index];
  const PhysicsShapeType previous = shape.type;
  shape.type = type;
  ShapeEdit_ConvertShape(&shape, previous);
  return true;
}
