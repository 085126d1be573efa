/*
 * These tests exercise the collision-shape editor through the viewport input fixture. Each case
 * builds a selected static body named "Wall" with one shape, lists its handles with
 * `shape_handles` at the current zoom, and works them with `DragWorld`, `Press`, `Hold`, `Hover`
 * and `RightClick`. Results are read back from the body's shape list, the undo stack and the text
 * answers of `ShapeEdit_DriveQuery`. Shape editing is a global switch, turned on in `SetUp` and
 * off in `TearDown` so it does not carry into other tests.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory_resource>
#include <string>
#include <vector>

#include "editor/scene/scene_history.h"
#include "editor/scene/shape_editor.h"
#include "editor/shell/shell_commands.h"
#include "engine/physics/physics_shape.h"
#include "engine/physics/static_body_node.h"
#include "tests/editor/scene/viewport_input_fixture.h"

namespace {

class ShapeEditorTest : public ViewportInputTest {
 protected:
  void SetUp() override {
    ViewportInputTest::SetUp();
    ShapeEdit_SetEnabled(true);
  }
  void TearDown() override {
    ShapeEdit_SetEnabled(false);
    ViewportInputTest::TearDown();
  }
  // A selected static body "Wall" at `at` with one shape of the type.
  PhysicsShape* Body(PhysicsShapeType type, Vector2 size, Vector2 at = {0, 0}) {
    // Each call makes a new body and points `body` at it. Earlier bodies stay in the scene.
    body = Node_CreateByTypeName(&scene, "StaticBodyNode", nullptr);
    Node_SetName(body, "Wall");
    body->position = at;
    // The default shapes are cleared, so the appended shape is the only one, at index 0.
    ShapeEdit_Shapes(body)->clear();
    PhysicsShape_Append(body, *ShapeEdit_Shapes(body), PhysicsShape_Default(&body->allocator, type, size));
    Select(body);
    return Shape();
  }
  // Reads through the current selection each time. Undo rebuilds the body, so tests fetch the
  // shape again instead of keeping an old pointer.
  PhysicsShape* Shape(size_t i = 0) { return &(*ShapeEdit_Shapes(state.selected))[i]; }
  std::vector<Shape_Handle> Handles() {
    std::vector<Shape_Handle> out;
    // Handle positions depend on `viewZoom`, so they are listed fresh after every change.
    shape_handles(&out, state.selected, *ShapeEdit_Shapes(state.selected), state.viewZoom);
    return out;
  }
  Vector2 HandleAt(Handle_Kind kind, int64_t point) {
    for (const Shape_Handle& h : Handles()) {
      // Returns the world position of the first handle with this kind and point index.
      if (h.kind == kind && h.point == point) return h.world;
    }
    // A missing handle fails the test but returns the origin, so the test keeps running.
    ADD_FAILURE() << "no handle " << Handle_KindName(kind) << point;
    return {};
  }
  int Count(Handle_Kind kind) {
    int n = 0;
    for (const Shape_Handle& h : Handles()) n += h.kind == kind;
    return n;
  }
  void RightClick(Vector2 world) {
    // The right button is clicked and held for one frame, then a plain hover frame at the same
    // spot follows.
    At(world, [](Viewport_Mouse& m) { m.rightClicked = m.rightDown = true; });
    Hover(world);
  }
  std::string Query(const std::string& key) {
    std::string text;
    // `DriveQuery` returns false for a key it does not handle; those keys read as "<unanswered>".
    return ShapeEdit_DriveQuery(&state, key, &text) ? text : "<unanswered>";
  }

  Node* body = nullptr;
};

}  // namespace

TEST_F(ShapeEditorTest, HandlesFollowTheShapeKind) {
  struct Case {
    PhysicsShapeType type;
    int move, rotate, radius, edge, corner, capEnd, point, addPoint;
  } cases[] = {
      {PhysicsShapeType::Circle, 1, 0, 1, 0, 0, 0, 0, 0},  {PhysicsShapeType::Capsule, 1, 1, 1, 0, 0, 2, 0, 0},
      {PhysicsShapeType::Box, 1, 1, 0, 4, 4, 0, 0, 0},     {PhysicsShapeType::Polygon, 1, 1, 0, 0, 0, 0, 4, 4},
      {PhysicsShapeType::Segment, 1, 1, 0, 0, 0, 0, 2, 0},
  };
  // Each kind must show exactly the handle counts in its row. The trace labels any failure with
  // the type the query reports.
  for (const Case& c : cases) {
    Body(c.type, {40, 40});
    SCOPED_TRACE(Query("shape:Wall:0:type"));
    EXPECT_EQ(Count(Handle_Kind::Move), c.move);
    EXPECT_EQ(Count(Handle_Kind::Rotate), c.rotate);
    EXPECT_EQ(Count(Handle_Kind::Radius), c.radius);
    EXPECT_EQ(Count(Handle_Kind::Edge), c.edge);
    EXPECT_EQ(Count(Handle_Kind::Corner), c.corner);
    EXPECT_EQ(Count(Handle_Kind::CapEnd), c.capEnd);
    EXPECT_EQ(Count(Handle_Kind::Point), c.point);
    EXPECT_EQ(Count(Handle_Kind::AddPoint), c.addPoint);
  }
  // Eight vertices: no more points to add.
  PhysicsShape* polygon = Body(PhysicsShapeType::Polygon, {40, 40});
  // Setting `vertexCount` to 8 removes every AddPoint handle.
  polygon->vertexCount = 8;
  EXPECT_EQ(Count(Handle_Kind::AddPoint), 0);
  // A box's Rotate handle sits 26 pixels above its top edge at zoom 1.
  Body(PhysicsShapeType::Box, {64, 32}, {100, 100});
  const Vector2 rotate = HandleAt(Handle_Kind::Rotate, 0);
  EXPECT_FLOAT_EQ(rotate.x, 100);
  // The 64 by 32 box at (100, 100) has its top edge at 100 − 16 = 84, so the handle sits at y = 84
  // − 26 = 58, on the centre line x = 100.
  EXPECT_FLOAT_EQ(rotate.y, 100 - 16 - 26);
}

// Dragging the right edge past the left one stops a unit short of it, as one
// undo step; with Shift the box stays centred.
TEST_F(ShapeEditorTest, EdgeDragsResizeTheBoxInItsFrame) {
  PhysicsShape* box = Body(PhysicsShapeType::Box, {64, 32});
  const size_t steps = UndoSteps();
  // Edge 0 is the right side at x = 32. Dragging it to −100 stops it at −32 + 1 = −31, so the
  // width is 1 and the centre is (−32 + −31) / 2 = −31.5.
  DragWorld(HandleAt(Handle_Kind::Edge, 0), {-100, 0});
  box = Shape();
  EXPECT_FLOAT_EQ(box->size.x, 1);
  EXPECT_FLOAT_EQ(box->offset.x, -31.5f);
  EXPECT_EQ(UndoSteps(), steps + 1);
  EXPECT_EQ(state.history.undoStack.back().label, "Edit collision shape");

  box = Body(PhysicsShapeType::Box, {64, 32});
  // With Shift, moving the right side to 50 moves the left side to −50, so the width is 100 and
  // the centre stays at 0.
  DragWorld(HandleAt(Handle_Kind::Edge, 0), {50, 0}, true);
  box = Shape();
  EXPECT_FLOAT_EQ(box->size.x, 100);
  EXPECT_FLOAT_EQ(box->offset.x, 0);
  // A corner moves two sides; the opposite ones stay.
  box = Body(PhysicsShapeType::Box, {64, 32});
  // Corner 1 moves from (32, 16) to (40, 20) while the left side at −32 and the top at −16 stay.
  // That gives 72 by 36, centred at (4, 2).
  DragWorld(HandleAt(Handle_Kind::Corner, 1), {40, 20});
  box = Shape();
  EXPECT_FLOAT_EQ(box->size.x, 72);
  EXPECT_FLOAT_EQ(box->size.y, 36);
  EXPECT_FLOAT_EQ(box->offset.x, 4);
  EXPECT_FLOAT_EQ(box->offset.y, 2);
}

TEST_F(ShapeEditorTest, RotationSnapsToFifteenDegreesWithTheGrid) {
  // Grid snapping turns on 15-degree steps for rotation.
  state.snapToGrid = true;
  state.gridSize = 32;
  Body(PhysicsShapeType::Box, {64, 32});
  // Each target lies in a different direction from the centre. The snapped angle must stay within
  // [0, 360) and be a multiple of 15.
  for (Vector2 to : {Vector2{50, 3}, Vector2{-40, -38}, Vector2{-10, 60}, Vector2{1, -70}}) {
    DragWorld(HandleAt(Handle_Kind::Rotate, 0), to);
    const float r = Shape()->rotation;
    EXPECT_GE(r, 0);
    EXPECT_LT(r, 360);
    EXPECT_FLOAT_EQ(std::fmod(r, 15.0f), 0) << r;
  }
  // The last target, (1, −70), is almost straight up and snaps to 0.
  EXPECT_FLOAT_EQ(Shape()->rotation, 0);  // straight up
}

TEST_F(ShapeEditorTest, MovingAndRadiusKeepTheirLimits) {
  PhysicsShape* circle = Body(PhysicsShapeType::Circle, {40, 40});
  // The radius cannot go below 1, even when the handle is dragged almost onto the centre.
  DragWorld(HandleAt(Handle_Kind::Radius, 0), {0.2f, 0});
  EXPECT_FLOAT_EQ(Shape()->radius, 1);
  circle = Shape();
  // Dragging from the centre, where the circle's Move handle sits, puts the shape's offset at the
  // drop point.
  DragWorld({0, 0}, {30, -10});
  EXPECT_FLOAT_EQ(Shape()->offset.x, 30);
  EXPECT_FLOAT_EQ(Shape()->offset.y, -10);
  (void)circle;
}

// Right-clicking a point removes it while the shape keeps enough: a polygon
// three vertices, an open chain two points, a loop three.
TEST_F(ShapeEditorTest, PointRemovalKeepsTheFewestTheShapeNeeds) {
  struct Case {
    PhysicsShapeType type;
    int points;
    bool loop;
    bool removes;
  } cases[] = {
      {PhysicsShapeType::Polygon, 3, false, false}, {PhysicsShapeType::Polygon, 4, false, true},
      {PhysicsShapeType::Chain, 2, false, false},   {PhysicsShapeType::Chain, 3, false, true},
      {PhysicsShapeType::Chain, 3, true, false},    {PhysicsShapeType::Chain, 4, true, true},
  };
  for (const Case& c : cases) {
    PhysicsShape* shape = Body(c.type, {40, 40});
    // The four points form a diamond around the origin, and the count in each case takes the first
    // N of them.
    const Vector2 pts[] = {{-30, 0}, {0, -30}, {30, 0}, {0, 30}};
    if (c.type == PhysicsShapeType::Polygon) {
      for (int i = 0; i < c.points; ++i) shape->vertices[i] = pts[i];
      shape->vertexCount = c.points;
    } else {
      shape->chainPoints.assign(pts, pts + c.points);
      shape->isLoop = c.loop;
    }
    Hover({0, 0});  // the editor takes the body
    const size_t steps = UndoSteps();
    // Right-clicks point 1, which is (0, −30) in every case.
    RightClick(HandleAt(Handle_Kind::Point, 1));
    const int64_t now = c.type == PhysicsShapeType::Polygon ? Shape()->vertexCount : int64_t(Shape()->chainPoints.size());
    EXPECT_EQ(now, c.removes ? c.points - 1 : c.points) << c.points << (c.loop ? " loop" : "");
    // An undo step is recorded only when a point is actually removed.
    EXPECT_EQ(UndoSteps(), steps + (c.removes ? 1 : 0));
  }
}

// A chain shorter than its kind keeps gets the default points once, under
// one undo step; undoing it does not bring them back on the next frames.
TEST_F(ShapeEditorTest, ShortChainsGetDefaultPointsOnceUnderUndo) {
  PhysicsShape* chain = Body(PhysicsShapeType::Chain, {0, 0});
  // A loop needs three points, so two is too few.
  chain->chainPoints.assign({{0, 0}, {10, 0}});
  chain->isLoop = true;
  const size_t steps = UndoSteps();
  Hover({300, 300});
  Hover({300, 300});
  // Two hover frames still leave six points, so the defaults are added only once.
  EXPECT_EQ(Shape()->chainPoints.size(), 6u);
  EXPECT_EQ(UndoSteps(), steps + 1);
  // The undo brings back the two-point chain. The next three frames must not add the defaults
  // again or record another step.
  Editor_Undo(&state);
  ASSERT_TRUE(state.selected);
  for (int i = 0; i < 3; ++i) Hover({300, 300});
  EXPECT_EQ(Shape()->chainPoints.size(), 2u);
  EXPECT_EQ(UndoSteps(), steps);
}

TEST_F(ShapeEditorTest, AddPointsInsertAndDragTheNewPoint) {
  PhysicsShape* chain = Body(PhysicsShapeType::Chain, {0, 0});
  chain->chainPoints.assign({{-30, 20}, {0, -30}, {30, 20}});
  chain->isLoop = true;
  Hover({300, 300});
  // On a three-point loop, AddPoint 2 is the closing segment from (30, 20) back to (−30, 20), with
  // its midpoint at (0, 20).
  const Vector2 closing = HandleAt(Handle_Kind::AddPoint, 2);
  DragWorld(closing, {closing.x, closing.y + 10});
  // The new point goes after the last one, at index 3, and follows the drag 10 units down to (0,
  // 30).
  ASSERT_EQ(Shape()->chainPoints.size(), 4u);
  EXPECT_FLOAT_EQ(Shape()->chainPoints[3].x, 0);
  EXPECT_FLOAT_EQ(Shape()->chainPoints[3].y, 30);

  PhysicsShape* polygon = Body(PhysicsShapeType::Polygon, {40, 40});
  const int64_t n = polygon->vertexCount;
  // A polygon's AddPoint 0 inserts at index 1, and the drag moves the new vertex to y = −40.
  DragWorld(HandleAt(Handle_Kind::AddPoint, 0), {0, -40});
  EXPECT_EQ(Shape()->vertexCount, n + 1);
  EXPECT_FLOAT_EQ(Shape()->vertices[1].y, -40);
}

// While a handle is hovered the gizmo and the click selection leave the
// mouse alone; Deselect first ends the editing.
TEST_F(ShapeEditorTest, HandlesTakeTheMouseAndDeselectEndsEditing) {
  Body(PhysicsShapeType::Box, {64, 32});
  // Pressing an edge handle and then hovering the middle leaves the selection as it was and grabs
  // no gizmo handle.
  Press(HandleAt(Handle_Kind::Edge, 2));
  Hover({0, 0});
  EXPECT_EQ(state.selected, body);
  EXPECT_EQ(state.gizmoHandle, Gizmo_Handle::None);
  EXPECT_EQ(Query("shape.edit"), "true");
  // The first Deselect only ends shape editing and keeps the node selected. The second clears the
  // selection.
  Editor_Deselect(&state);
  EXPECT_FALSE(ShapeEdit_Enabled());
  EXPECT_EQ(state.selected, body);
  Editor_Deselect(&state);
  EXPECT_EQ(state.selected, nullptr);
  EXPECT_EQ(Query("shape.edit"), "false");
}

TEST_F(ShapeEditorTest, QueriesAnswerTheShapeFields) {
  PhysicsShape* box = Body(PhysicsShapeType::Box, {64, 32});
  box->offset = {3, -4};
  box->rotation = 45;
  struct Case {
    const char* key;
    const char* answer;
  } cases[] = {
      {"shape:Wall:0:type", "Box"},       {"shape:Wall:0:size", "64.0,32.0"}, {"shape:Wall:0:offset", "3.0,-4.0"},
      {"shape:Wall:0:rotation", "45.0"},  {"shape:Wall:0:count", "1"},        {"shape:Wall:0:colour", "<colour>"},
      {"shape:Wall:5:type", "<no shape>"}, {"shape:Nobody:0:type", "<no node>"}, {"shape:Wall:0", "<shape:Node:index:field>"},
      {"shape:x", "<shape:Node:index:field>"}, {"shape:Wall:0:type:x", "<shape:Node:index:field>"},
      {"shapes", "<unanswered>"},
  };
  // Keys take the form shape:Node:index:field, and values are printed with one decimal. A key with
  // too few or too many parts answers with the form itself. A bad index or node name answers "<no
  // shape>" or "<no node>". "shapes" is not a shape key at all.
  for (const Case& c : cases) EXPECT_EQ(Query(c.key), c.answer) << c.key;
}

TEST_F(ShapeEditorTest, ConversionFitsTheOldGeometry) {
  PhysicsShape shape = PhysicsShape_Default(std::pmr::new_delete_resource(), PhysicsShapeType::Circle, {4, 4});
  shape.radius = 2;
  shape.type = PhysicsShapeType::Box;
  // `shape.type` already holds the new kind, and the second argument names the kind the geometry
  // came from.
  ShapeEdit_ConvertShape(&shape, PhysicsShapeType::Circle);
  EXPECT_FLOAT_EQ(shape.size.x, 8);
  EXPECT_FLOAT_EQ(shape.size.y, 8);
  shape.size = {60, 20};
  shape.type = PhysicsShapeType::Capsule;
  // Coming from a 60 by 20 box, the capsule takes radius 30, half the width.
  ShapeEdit_ConvertShape(&shape, PhysicsShapeType::Box);
  EXPECT_FLOAT_EQ(shape.radius, 30);
  EXPECT_FLOAT_EQ(shape.size.y, 1);
  shape.type = PhysicsShapeType::Chain;
  ShapeEdit_ConvertShape(&shape, PhysicsShapeType::Capsule);
  // Coming from that capsule, the chain gets four points, starting at x = −30.
  ASSERT_EQ(shape.chainPoints.size(), 4u);
  EXPECT_FLOAT_EQ(shape.chainPoints[0].x, -30);
}

// Undo rebuilds the body: the editor lets go of the old one and edits the new.
TEST_F(ShapeEditorTest, UndoLeavesTheEditorOnTheRebuiltBody) {
  Body(PhysicsShapeType::Box, {64, 32});
  const Vector2 edge = HandleAt(Handle_Kind::Edge, 0);
  Press(edge);
  // The drag is still held when the undo comes.
  Hold({edge.x + 20, edge.y});
  Editor_Undo(&state);  // in the middle of the drag
  // After the undo the selection is the rebuilt body, and the editor still treats it as one it
  // edits.
  ASSERT_TRUE(ShapeEdit_IsBody(state.selected));
  Hold({edge.x + 40, edge.y});
  // The drag that began on the old body does not carry over, so the size stays 64.
  EXPECT_FALSE(ShapeEdit_Dragging());
  EXPECT_FLOAT_EQ(Shape()->size.x, 64);
  DragWorld(HandleAt(Handle_Kind::Edge, 0), {48, 0});
  // A new drag moves the right side from 32 to 48 while the left stays at −32: 48 + 32 = 80.
  EXPECT_FLOAT_EQ(Shape()->size.x, 80);
}

TEST_F(ShapeEditorTest, TypeChangesFitTheGeometryUnderOneStep) {
  PhysicsShape* circle = Body(PhysicsShapeType::Circle, {4, 4});
  circle->radius = 2;
  const size_t steps = UndoSteps();
  // A circle of radius 2 becomes an 8 by 8 box, under one "Change shape type" step.
  EXPECT_TRUE(ShapeEdit_ChangeType(&state, body, 0, PhysicsShapeType::Box));
  EXPECT_EQ(Query("shape:Wall:0:type"), "Box");
  EXPECT_EQ(Query("shape:Wall:0:size"), "8.0,8.0");
  EXPECT_EQ(UndoSteps(), steps + 1);
  EXPECT_EQ(state.history.undoStack.back().label, "Change shape type");
  // Changing to the type the shape already has, or using an index with no shape, returns false and
  // adds no step.
  EXPECT_FALSE(ShapeEdit_ChangeType(&state, body, 0, PhysicsShapeType::Box));
  EXPECT_FALSE(ShapeEdit_ChangeType(&state, body, 3, PhysicsShapeType::Circle));
  EXPECT_EQ(UndoSteps(), steps + 1);
}
