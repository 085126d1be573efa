#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "editor/scene/viewport_tools.h"
#include "engine/core/node_registry.h"
#include "engine/physics/visibility_notifier_node.h"
#include "engine/sprites/texture_node.h"
#include "tests/editor/scene/viewport_fixture.h"

namespace {

using Nodes = std::vector<Node*>;

using ViewportToolsTest = ViewportTest;

}  // namespace

TEST_F(ViewportToolsTest, SpritesMeasureFromTheirPivotOrTheirOrigin) {
  TextureNode* sprite = Sprite("S", {100, 100});
  Settle();
  bool placeholder = true;
  Bounds_Quad q = Node_Bounds(&state, sprite, &placeholder);
  EXPECT_FALSE(placeholder);
  EXPECT_FLOAT_EQ(q.p[0].x, 68);
  EXPECT_FLOAT_EQ(q.p[0].y, 68);
  EXPECT_FLOAT_EQ(q.p[2].x, 132);
  sprite->origin = {0, 5};  // an explicit origin wins over the pivot
  q = Node_Bounds(&state, sprite);
  EXPECT_FLOAT_EQ(q.p[0].x, 100);
  EXPECT_FLOAT_EQ(q.p[0].y, 95);

  // Without a size: a square 18 screen pixels wide, narrower in world units
  // as the zoom grows.
  sprite->size = {0, 0};
  state.viewZoom = 2;
  q = Node_Bounds(&state, sprite, &placeholder);
  EXPECT_TRUE(placeholder);
  EXPECT_FLOAT_EQ(q.p[2].x - q.p[0].x, 9);
}

TEST_F(ViewportToolsTest, ARotatedSpriteIsPickedInsideItsDiamondOnly) {
  TextureNode* sprite = Sprite("S", {0, 0});
  sprite->rotation = 45;
  Settle();
  EXPECT_EQ(Viewport_PickNode(&state, {0, 0}), sprite);
  EXPECT_EQ(Viewport_PickNode(&state, {40, 0}), sprite);   // inside the diamond's right tip
  EXPECT_EQ(Viewport_PickNode(&state, {30, 30}), nullptr);  // corner of its box, outside the diamond
}

// A rectangle without area (a zero-sized axis) holds no point, not even on
// its own line.
TEST_F(ViewportToolsTest, AQuadWithoutAreaIsNeverHit) {
  Bounds_Quad flat{{{0, -10}, {0, -10}, {0, 10}, {0, 10}}};
  EXPECT_FALSE(Bounds_Contains(flat, {0, 0}));
  EXPECT_FALSE(Bounds_Contains(flat, {0, -10}));
  Bounds_Quad square{{{0, 0}, {10, 0}, {10, 10}, {0, 10}}};
  EXPECT_TRUE(Bounds_Contains(square, {10, 5}));  // on an edge
  EXPECT_FALSE(Bounds_Contains(square, {10.5f, 5}));

  auto* notifier = static_cast<VisibilityNotifierNode*>(Node_CreateByTypeName(&scene, "VisibilityNotifierNode", nullptr));
  notifier->size = {0, 20};
  notifier->renderable = true;
  Settle();
  bool placeholder = true;
  Node_Bounds(&state, notifier, &placeholder);
  EXPECT_FALSE(placeholder);
  EXPECT_EQ(Viewport_PickNode(&state, {0, 0}), nullptr);
}

TEST_F(ViewportToolsTest, PickingFollowsLayersLocksAndComponents) {
  TextureNode* upper = Sprite("Upper", {0, 0}, RenderLayer::Layer2);
  TextureNode* lower = Sprite("Lower", {10, 0}, RenderLayer::Layer1);
  Settle();
  EXPECT_EQ(Viewport_PickNode(&state, {5, 0}), upper);  // Layer2 beats a later Layer1 sprite
  EXPECT_EQ(Viewport_PickNode(&state, {40, 0}), lower);

  upper->editorLocked = true;
  EXPECT_EQ(Viewport_PickNode(&state, {5, 0}), lower);
  upper->editorLocked = false;

  Node* door = Add("Door");
  door->componentPath = Node_CopyString(door, "components/door.component.json");
  Sprite("Hinge", {300, 0}, RenderLayer::Layer1, door);
  Settle();
  EXPECT_EQ(Viewport_PickNode(&state, {300, 0}), door);
  door->editorHidden = true;  // a hidden ancestor hides its subtree from picking
  EXPECT_EQ(Viewport_PickNode(&state, {300, 0}), nullptr);
}

// The X arrow's tip in the Translate tool moves along x only, rounded to the
// grid, as one "Transform" step; the other selected root follows.
TEST_F(ViewportToolsTest, DraggingTheXArrowMovesAlongXOnTheGrid) {
  TextureNode* a = Sprite("A", {0, 0}, RenderLayer::Layer2);
  TextureNode* b = Sprite("B", {0, 100});
  Settle();
  state.selection = {b, a};
  state.selected = a;
  state.toolMode = ToolMode::Translate;
  Drag(Screen({80, 0}), Screen({80 + 50, 20}));
  EXPECT_EQ(a->position.x, 64);  // 50 rounds to the 32 grid
  EXPECT_EQ(a->position.y, 0);
  EXPECT_EQ(b->position.x, 64);
  EXPECT_EQ(b->position.y, 100);
  ASSERT_EQ(state.history.undoStack.size(), 1u);
  EXPECT_EQ(state.history.undoStack.back().label, "Transform");
  EXPECT_FALSE(state.gizmoDragging);
  EXPECT_EQ(state.selected, a);  // the drag selects nothing
}

TEST_F(ViewportToolsTest, RotationSnapsAndScalingStopsAtAHundredth) {
  TextureNode* a = Sprite("A", {0, 0});
  Settle();
  state.selected = a;
  state.selection = {a};
  state.toolMode = ToolMode::Rotate;
  state.snapRotation = true;
  const double turn = 50 * M_PI / 180;
  Drag(Screen({80, 0}), Screen({float(80 * std::cos(turn)), float(80 * std::sin(turn))}));
  EXPECT_FLOAT_EQ(a->rotation, 45);

  state.toolMode = ToolMode::Scale;
  a->scale = {1, 1};
  Drag(Screen({80, 0}), Screen({180, 0}));  // handle 6, 100 units right
  EXPECT_FLOAT_EQ(a->scale.x, 2);
  Drag(Screen({80, 0}), Screen({-2000, 0}));  // the gizmo keeps its size
  EXPECT_FLOAT_EQ(a->scale.x, 0.02f);
}

TEST_F(ViewportToolsTest, TheWheelZoomsAboutTheMouseWithinItsLimits) {
  Viewport_Mouse mouse;
  mouse.pos = Screen({100, 50});
  mouse.wheel = 1;
  Viewport_HandleInput(&state, mouse, nullptr);
  EXPECT_FLOAT_EQ(state.viewZoom, 1.12f);
  const Vector2 under = Viewport_ScreenToWorld(&state, mouse.pos);
  EXPECT_NEAR(under.x, 100, 1e-3);
  EXPECT_NEAR(under.y, 50, 1e-3);
  mouse.wheel = 200;
  Viewport_HandleInput(&state, mouse, nullptr);
  EXPECT_FLOAT_EQ(state.viewZoom, 10);
  mouse.wheel = -200;
  Viewport_HandleInput(&state, mouse, nullptr);
  EXPECT_FLOAT_EQ(state.viewZoom, 0.1f);
}

TEST_F(ViewportToolsTest, ClicksOnEmptySpaceClearOrKeepTheSelection) {
  TextureNode* a = Sprite("A", {0, 0});
  Settle();
  Frame(Screen({0, 0}), true, false);
  EXPECT_EQ(state.selected, a);
  Frame(Screen({300, 200}), true, false, /*shift=*/true);
  EXPECT_EQ(state.selected, a);
  state.toolMode = ToolMode::Pan;  // the Pan tool never selects
  Frame(Screen({300, 200}), true, false);
  EXPECT_EQ(state.selected, a);
  state.toolMode = ToolMode::Translate;  // clears, but starts no band
  Frame(Screen({300, 200}), true, true);
  EXPECT_EQ(state.selected, nullptr);
  EXPECT_FALSE(state.boxSelecting);
}

TEST_F(ViewportToolsTest, TheRubberBandTakesWholeInstancesOnly) {
  TextureNode* door = Sprite("Door", {300, 0});
  door->componentPath = Node_CopyString(door, "components/door.component.json");
  Sprite("Hinge", {200, 0}, RenderLayer::Layer1, door);  // at (500, 0)
  TextureNode* a = Sprite("A", {0, 0});
  Settle();
  Drag(Screen({440, -40}), Screen({520, 20}));  // over the instance's child only
  EXPECT_TRUE(state.selection.empty());
  EXPECT_EQ(state.selected, nullptr);
  Drag(Screen({-40, -40}), Screen({320, 20}));
  EXPECT_EQ(state.selection, (Nodes{door, a}));
  EXPECT_EQ(state.selected, a);

  state.selection.clear();
  state.selected = nullptr;
  Viewport_BoxSelect(&state, {-1, -1}, {0, 0}, false);  // a click, not a band
  EXPECT_TRUE(state.selection.empty());
  Viewport_BoxSelect(&state, {-25, 0}, {25, 1}, false);  // one unit high, fifty wide
  EXPECT_EQ(state.selection, Nodes{a});
}
