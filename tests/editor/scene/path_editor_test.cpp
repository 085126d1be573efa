/*
 * Drives the viewport's path editor with simulated mouse frames on a selected PathNode and checks
 * its points, handles, selected point and undo steps. Path builds and selects a path, then hovers
 * once so the editor takes it; Click, DoubleClick and DragWorld feed press and release frames at
 * world positions. Current reads the path from state.selected, because an undo rebuilds the scene
 * and leaves old node pointers stale. Samples traces the curve before and after an insert to show
 * that the split keeps its shape.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "editor/scene/path_editor.h"
#include "engine/render/path_node.h"
#include "tests/editor/scene/viewport_input_fixture.h"

namespace {

class PathEditorTest : public ViewportInputTest {
 protected:
  // Resets the path editor's state so nothing carries into the next test.
  void TearDown() override {
    PathEdit_Reset();
    ViewportInputTest::TearDown();
  }
  // A selected path "Track" through the points, handles zero.
  PathNode* Path(std::vector<Path_Point> points, Vector2 at = {0, 0}) {
    auto* path = static_cast<PathNode*>(Node_CreateByTypeName(&scene, "PathNode", nullptr));
    Node_SetName(path, "Track");
    path->position = at;
    path->points.assign(points.begin(), points.end());
    Select(path);
    Hover({0, 300});  // the editor takes the node
    return path;
  }
  PathNode* Current() { return static_cast<PathNode*>(state.selected); }
  // A press frame and then a release frame at one spot, with the modifiers held in both.
  void Click(Vector2 world, bool alt = false, bool ctrl = false) {
    At(world, [&](Viewport_Mouse& m) { m.leftClicked = m.leftDown = true, m.alt = alt, m.ctrl = ctrl; });
    At(world, [&](Viewport_Mouse& m) { m.alt = alt, m.ctrl = ctrl; });
  }
  void DoubleClick(Vector2 world) {
    At(world, [](Viewport_Mouse& m) { m.leftClicked = m.leftDown = m.leftDoubleClicked = true; });
    Hover(world);
  }
  // The cubic of segment i at t.
  static Vector2 CurveAt(const PathNode* path, size_t i, float t) {
    // The control points are a's position, a plus its out handle, b plus its in handle, and b. The
    // index wraps, so the last point's segment joins the first.
    const Path_Point& a = path->points[i];
    const Path_Point& b = path->points[(i + 1) % path->points.size()];
    const Vector2 p[4] = {a.pos, {a.pos.x + a.out.x, a.pos.y + a.out.y}, {b.pos.x + b.in_.x, b.pos.y + b.in_.y}, b.pos};
    const float u = 1 - t;
    // These are the cubic Bernstein weights. At t = 0.5 they are 1/8, 3/8, 3/8, 1/8, so the arch
    // gives y = 3/8 × (-80) + 3/8 × (-80) = -60.
    const float w[4] = {u * u * u, 3 * u * u * t, 3 * u * t * t, t * t * t};
    Vector2 out{};
    for (int k = 0; k < 4; ++k) out = {out.x + w[k] * p[k].x, out.y + w[k] * p[k].y};
    return out;
  }
  static std::vector<Vector2> Samples(const PathNode* path) {
    std::vector<Vector2> out;
    // Only open segments are sampled, 201 samples each, so the wrap in CurveAt is never reached
    // here.
    for (size_t i = 0; i + 1 < path->points.size(); ++i) {
      for (int k = 0; k <= 200; ++k) out.push_back(CurveAt(path, i, float(k) / 200));
    }
    return out;
  }
};

// An arch from (-100, 0) to (100, 0) whose middle is (0, -60).
std::vector<Path_Point> Arch() { return {{{-100, 0}, {}, {50, -80}}, {{100, 0}, {-50, -80}, {}}}; }

}  // namespace

TEST_F(PathEditorTest, AltClickRemovesOnlyWhileMoreThanTwoPointsRemain) {
  Path({{{-100, 0}, {}, {}}, {{100, 0}, {}, {}}});
  const size_t steps = UndoSteps();
  // Two points are the fewest a path keeps: the Alt-click removes nothing and records no step.
  Click({-100, 0}, true);
  EXPECT_EQ(Current()->points.size(), 2u);
  EXPECT_EQ(UndoSteps(), steps);
  Path({{{-100, 0}, {}, {}}, {{0, 50}, {}, {}}, {{100, 0}, {}, {}}});
  Click({0, 50}, true);
  ASSERT_EQ(Current()->points.size(), 2u);
  EXPECT_FLOAT_EQ(Current()->points[1].pos.x, 100);
  EXPECT_EQ(state.history.undoStack.back().label, "Remove path point");
  EXPECT_EQ(PathEdit_SelectedPoint(), -1);
}

TEST_F(PathEditorTest, OutHandlesMirrorTheInHandleUnlessAltIsHeld) {
  Path(Arch());
  // Point 0 sits at (-100, 0), so its out handle is at (-50, -80). Dragged to (-40, -100), the out
  // handle becomes (60, -100) and the in handle mirrors to (-60, 100).
  DragWorld({-50, -80}, {-40, -100});
  EXPECT_FLOAT_EQ(Current()->points[0].out.x, 60);
  EXPECT_FLOAT_EQ(Current()->points[0].out.y, -100);
  EXPECT_FLOAT_EQ(Current()->points[0].in_.x, -60);
  EXPECT_FLOAT_EQ(Current()->points[0].in_.y, 100);
  // With Alt the other handle stays.
  At({-40, -100}, [](Viewport_Mouse& m) { m.leftClicked = m.leftDown = m.alt = true; });
  At({-30, -90}, [](Viewport_Mouse& m) { m.leftDown = m.alt = true; });
  Hover({-30, -90});
  EXPECT_FLOAT_EQ(Current()->points[0].out.x, 70);
  EXPECT_FLOAT_EQ(Current()->points[0].in_.x, -60);
}

// A point drag is one "Edit path" step; a click without movement records
// nothing; the gizmo and the selection do not see the click.
TEST_F(PathEditorTest, PointDragsRecordOneStepAndOnlyWhenMoved) {
  Path(Arch());
  const size_t steps = UndoSteps();
  Click({100, 0});
  EXPECT_EQ(UndoSteps(), steps);
  EXPECT_EQ(PathEdit_SelectedPoint(), 1);
  DragWorld({-100, 0}, {-120, 30});
  EXPECT_FLOAT_EQ(Current()->points[0].pos.x, -120);
  EXPECT_FLOAT_EQ(Current()->points[0].pos.y, 30);
  EXPECT_EQ(PathEdit_SelectedPoint(), 0);
  EXPECT_EQ(UndoSteps(), steps + 1);
  EXPECT_EQ(state.history.undoStack.back().label, "Edit path");
  EXPECT_EQ(state.selected, Current());
  EXPECT_FALSE(state.gizmoDragging);
}

// A double click within 10 pixels of the curve splits it there and keeps its
// shape; 11 pixels away, or on a point, inserts nothing.
TEST_F(PathEditorTest, DoubleClicksInsertOnTheCurveKeepingItsShape) {
  PathNode* path = Path(Arch());
  const std::vector<Vector2> before = Samples(path);
  // The arch's middle is (0, -60). (0, -49) is 11 pixels off and inserts nothing, (-100, 0) lands
  // on a point, and (0, -51) is 9 pixels off and splits the curve.
  DoubleClick({0, -49});
  EXPECT_EQ(Current()->points.size(), 2u);
  DoubleClick({-100, 0});
  EXPECT_EQ(Current()->points.size(), 2u);
  DoubleClick({0, -51});
  path = Current();
  ASSERT_EQ(path->points.size(), 3u);
  EXPECT_EQ(state.history.undoStack.back().label, "Insert path point");
  EXPECT_EQ(PathEdit_SelectedPoint(), 1);
  EXPECT_NEAR(path->points[1].pos.y, -60, 0.5f);
  const std::vector<Vector2> after = Samples(path);
  // Each sample of the old curve must lie within one pixel of the new curve.
  for (Vector2 p : before) {
    float nearest = 1e9f;
    for (Vector2 q : after) nearest = std::min(nearest, std::hypot(p.x - q.x, p.y - q.y));
    EXPECT_LT(nearest, 1.0f) << p.x << "," << p.y;
  }
}

TEST_F(PathEditorTest, CtrlClickAppendsAPointUnderOneStep) {
  Path(Arch(), {10, 10});
  // The path sits at (10, 10), so the world click (200, 110) becomes the local point (190, 100).
  Click({200, 110}, false, true);
  ASSERT_EQ(Current()->points.size(), 3u);
  EXPECT_FLOAT_EQ(Current()->points[2].pos.x, 190);
  EXPECT_FLOAT_EQ(Current()->points[2].pos.y, 100);
  EXPECT_EQ(state.history.undoStack.back().label, "Add path point");
  EXPECT_EQ(PathEdit_SelectedPoint(), 2);
}

TEST_F(PathEditorTest, ALockedPathIsNotEdited) {
  PathNode* path = Path(Arch());
  path->editorLocked = true;
  DragWorld({100, 0}, {150, 50});
  EXPECT_FLOAT_EQ(path->points[1].pos.x, 100);
}

// Undo rebuilds the scene: the editor follows the new node, never the old one.
TEST_F(PathEditorTest, UndoLeavesTheEditorOnTheRebuiltNode) {
  Path(Arch());
  DragWorld({100, 0}, {120, 30});
  Editor_Undo(&state);
  ASSERT_TRUE(Node_As<PathNode>(state.selected));
  // Hovering lets the editor take the rebuilt node before the next drag.
  Hover({0, 300});
  EXPECT_FLOAT_EQ(Current()->points[1].pos.x, 100);
  DragWorld({100, 0}, {90, 0});
  EXPECT_FLOAT_EQ(Current()->points[1].pos.x, 90);
}
