#pragma once
// Collision shapes in the viewport: the outline points a body's shapes span
// (for bounds and picking), the convex hull that tells a polygon that
// collides as its outline, and the in-place editor of a body's shapes with
// its handles, its type conversion and its test-driver queries. Main thread
// only.

#include <raylib.h>

#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <string>
#include <string_view>
#include <vector>

struct PhysicsShape;
struct Node;
struct EditorState;
struct Viewport_Mouse;
struct ImDrawList;
enum class PhysicsShapeType : int64_t;

// A node's global scale made usable as a divisor: each component smaller
// than 0.0001 in magnitude becomes 0.0001, and (0, 0) becomes (1, 1).
Vector2 ShapeEdit_SafeScale(Vector2 scale);
// Appends the outline points of one shape, in the body's local space scaled
// by `scale` (ShapeEdit_SafeScale of the node's global scale): a circle's
// four extreme points keeping its radius on both axes, a capsule's and a
// box's rectangle, a polygon's vertices, a segment's ends, a chain's points.
void ShapeEdit_LocalBounds(const PhysicsShape& shape, Vector2 scale, std::vector<Vector2>* out);
// The number of points of the convex hull of at most 8 points (monotone
// chain; collinear points are not hull points). Fewer than 3 distinct
// points give 0.
size_t ShapeEdit_HullCount(const Vector2* points, size_t count);

// --- The editor ------------------------------------------------------------------------

enum class Handle_Kind : int64_t { None, Move, Rotate, Radius, Edge, Corner, CapEnd, Point, AddPoint };
// The enumerator's name ("Move", "AddPoint", ...).
const char* Handle_KindName(Handle_Kind kind);

// One handle of a shape, built afresh every frame.
struct Shape_Handle {
  int64_t shape = 0;
  Handle_Kind kind = Handle_Kind::None;
  int64_t point = 0;  // edge, corner, end or point number
  Vector2 world{};
};

// Whether the node is of a kind whose shapes the editor edits (static,
// dynamic, area and character bodies).
bool ShapeEdit_IsBody(Node* node);
// The body's shape list; nil for other kinds.
std::pmr::vector<PhysicsShape>* ShapeEdit_Shapes(Node* node);

// A point of the shape's own space in world space: turned by the shape's
// rotation, moved by its offset, scaled by the body's safe global scale,
// turned by the body's global rotation and moved to its global position.
Vector2 to_world(const Node* body, const PhysicsShape& shape, Vector2 point);
// A world point in the body's space (without the shape's offset and turn).
Vector2 to_node(const Node* body, Vector2 world);
// The handles of all shapes, in shape order: per shape its kind's handles,
// then Move at its origin and (but for circles) Rotate above it, 26 screen
// pixels beyond its upward extent at `zoom`.
void shape_handles(std::vector<Shape_Handle>* out, const Node* body, const std::pmr::vector<PhysicsShape>& shapes,
                   float zoom);

// Whether shape editing is on; turning it on or off drops any drag and hover.
bool ShapeEdit_Enabled();
void ShapeEdit_SetEnabled(bool on);
// The viewport button and the inspector's: toggles editing, logging how to
// use it when it comes on.
void ShapeEdit_Toggle(EditorState* state);
// Ends a running drag (the viewport does so while editing is off).
void ShapeEdit_EndDrag();
// Whether a drag of a handle runs.
bool ShapeEdit_Dragging();

// One frame of the editor on the primary node (a body, with editing on):
// outlines and handles drawn on `draw` when given, hover, point removal,
// drags under one undo step each. True while a handle is hovered or dragged
// (the viewport then leaves the mouse alone).
bool Viewport_ShapeEdit(EditorState* state, const Viewport_Mouse& mouse, ImDrawList* draw);

// Fits the shape's geometry of its new type to that of `previous` type.
void ShapeEdit_ConvertShape(PhysicsShape* shape, PhysicsShapeType previous);

// The driver's "shape.edit" and "shape:<node>:<index>:<field>" queries:
// false when the key is neither.
bool ShapeEdit_DriveQuery(EditorState* state, std::string_view key, std::string* text);

// The shape list's type change: records "Change shape type", sets the type
// and fits the geometry (ShapeEdit_ConvertShape). False when the body has no
// such shape or it already has the type.
bool ShapeEdit_ChangeType(EditorState* state, Node* body, size_t index, PhysicsShapeType type);
