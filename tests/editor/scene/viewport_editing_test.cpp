// Smart snapping, pivot moves, alignment and framing in the viewport.

#include <gtest/gtest.h>


#include <vector>

#include "editor/scene/align.h"
#include "editor/scene/smart_snap.h"
#include "editor/scene/view_framing.h"
#include "editor/shell/actions.h"
#include "engine/core/node_registry.h"
#include "engine/core/scene.h"
#include "engine/physics/physics_shape.h"
#include "engine/render/camera_node.h"
#include "engine/text/text_node.h"
#include "tests/editor/scene/viewport_fixture.h"

namespace {

// Every test here runs with smart snapping on, and TearDown resets the shared smartSnap state and
// the pivotDrag flag so one test's lines and guides cannot reach the next.
class SnapTest : public ViewportTest {
 protected:
  void SetUp() override {
    ViewportTest::SetUp();
    state.smartSnapping = true;
    pivotDrag = false;
  }
  void TearDown() override {
    pivotDrag = false;
    smartSnap = Smart_Snap{};
    ViewportTest::TearDown();
  }
  // The last node in the list becomes the primary `selected` node, so the list must not be empty.
  void Select(std::vector<Node*> nodes) {
    state.selection = nodes;
    state.selected = nodes.back();
  }
  // Snaps the selection dragged by `delta` from its primary's position.
  Vector2 Dragged(Vector2 delta, uint16_t axes = SNAP_BOTH, uint16_t* snapped = nullptr) {
    // The start is read before the move, because SmartSnap_Apply gets both the moved point, which
    // it may rewrite in place, and the start it moved from; it returns a mask of the axes that
    // snapped.
    const Vector2 start = state.selected->globalPosition;
    Vector2 p{start.x + delta.x, start.y + delta.y};
    const uint16_t got = SmartSnap_Apply(&state, &p, axes, start);
    if (snapped) *snapped = got;
    return p;
  }
};

using AlignTest = SnapTest;
using FramingTest = SnapTest;

// The axis-aligned rectangle around a node's bounds quad, so a rotated node gives its enclosing
// extents.
Rectangle box_of(EditorState* state, Node* node) { return Bounds_Box(Node_Bounds(state, node)); }

}  // namespace

// A dragged sprite whose right edge comes within 7 screen pixels of another
// sprite's left edge snaps flush; at zoom 2 the distances halve in world
// units.
TEST_F(SnapTest, EdgesSnapWithinSevenScreenPixels) {
  TextureNode* a = Sprite("A", {0, 0});
  Sprite("B", {100, 0});  // box 68..132
  Settle();
  Select({a});
  struct Case {
    float zoom, dx;
    bool snaps;
  } cases[] = {{1, 30, true}, {1, 28, false}, {2, 33, true}, {2, 32, false}};
  for (const Case& k : cases) {
    state.viewZoom = k.zoom;
    // Each case starts a fresh snap session before its drag, so flags from the previous case are
    // not read.
    SmartSnap_Begin(&state);
    uint16_t snapped = 0;
    const Vector2 p = Dragged({k.dx, 0}, SNAP_BOTH, &snapped);
    EXPECT_EQ((snapped & SNAP_X) != 0, k.snaps) << k.zoom << " " << k.dx;
    EXPECT_EQ(smartSnap.showX, k.snaps);
    if (k.snaps) {
      EXPECT_FLOAT_EQ(p.x, 36);  // right edge 68, flush with B's left edge
      EXPECT_FLOAT_EQ(smartSnap.guideX, 68);
    } else {
      // Without a snap the point keeps the raw drag, start x 0 plus dx.
      EXPECT_FLOAT_EQ(p.x, k.dx);
    }
  }
}

TEST_F(SnapTest, TheSmallestOffsetWinsAndTiesGoToTheFirstLine) {
  TextureNode* a = Sprite("A", {0, 0});  // box -32..32, centre 0
  Settle();
  Select({a});
  smartSnap.xs = {35, 4};  // the centre is 4 off the second line, the right edge 3 off the first
  // The box extents are set directly, without Begin, so only the two listed lines can attract.
  smartSnap.boxMin = {-32, -32};
  smartSnap.boxMax = {32, 32};
  state.viewZoom = 1;
  // The smaller offset, 3, wins, so the right edge lands on 35 and x becomes 3.
  EXPECT_FLOAT_EQ(Dragged({0, 0}, SNAP_X).x, 3);
  EXPECT_FLOAT_EQ(smartSnap.guideX, 35);
  smartSnap.xs = {36, -4};  // equal offsets of 4: the line collected first
  // The right edge 32 is 4 below 36 and the centre 0 is 4 above -4. The tie goes to 36, giving x
  // 4.
  EXPECT_FLOAT_EQ(Dragged({0, 0}, SNAP_X).x, 4);
  EXPECT_FLOAT_EQ(smartSnap.guideX, 36);
}

TEST_F(SnapTest, GuidesAndLockedNodesAttractHiddenNodesAndCamerasDoNot) {
  TextureNode* a = Sprite("A", {0, 0});
  TextureNode* locked = Sprite("Locked", {200, 0});
  locked->editorLocked = true;
  Node* folder = Add("Folder");
  folder->editorHidden = true;
  Sprite("Hidden", {-200, 0}, RenderLayer::Layer1, folder);
  Node* camera = Node_CreateByTypeName(&scene, "CameraNode", nullptr);
  camera->position = {0, 300};
  TextureNode* child = Sprite("Child", {0, 500}, RenderLayer::Layer1, a);  // dragged with A
  (void)child;
  scene.guides[0] = Scene_Guide{false, 77};
  scene.guideCount = 1;
  Settle();
  Select({a});
  SmartSnap_Begin(&state);
  // Only Locked gives x lines: its edges 168 and 232 and its centre 200. The hidden folder's
  // sprite, the camera and A's own child add none.
  const std::vector<float> xs{168, 200, 232};
  EXPECT_EQ(smartSnap.xs, xs);
  // Locked gives -32, 0 and 32, and the guide at 77 lands among the y lines.
  const std::vector<float> ys{-32, 0, 32, 77};
  EXPECT_EQ(smartSnap.ys, ys);
  // With smart snapping off, Begin collects no lines at all.
  state.smartSnapping = false;
  SmartSnap_Begin(&state);
  EXPECT_TRUE(smartSnap.xs.empty());
}

// Through the gizmo: the axis that smart-snapped keeps its place, the other
// goes to the grid.
TEST_F(SnapTest, TheMoveGizmoSnapsBeforeTheGrid) {
  TextureNode* a = Sprite("A", {0, 0});
  Sprite("B", {100, 0});
  Settle();
  Select({a});
  state.toolMode = ToolMode::Translate;
  // On x, 30 would round to the grid's 32, but A's right edge at 62 is 6 from B's 68, so x snaps
  // to 36. On y, no line is within reach, so 20 rounds to the grid's 32.
  Drag(Screen({0, 0}), Screen({30, 20}));
  EXPECT_FLOAT_EQ(a->position.x, 36);  // snapped, not the grid's 32
  EXPECT_FLOAT_EQ(a->position.y, 32);  // 20 on the grid of 32
  EXPECT_FALSE(smartSnap.showX);       // cleared on release
}

TEST_F(SnapTest, APivotMoveLeavesTheDrawingItsChildrenAndItsShapesInPlace) {
  TextureNode* sprite = Sprite("S", {100, 100});
  sprite->rotation = 30;
  sprite->scale = {2, 1.5f};
  Node* child = Add("Child", sprite);
  child->position = {10, 5};
  Node* body = Node_CreateByTypeName(&scene, "StaticBodyNode", nullptr);
  body->position = {-50, 40};
  body->rotation = 45;
  body->scale = {1, 2};
  const Node_Body shapes = Node_TypeInfoOf(body)->body(body);
  // A 20x10 box shape gives the body bounds that come from its shape.
  PhysicsShape_Append(body, *shapes.shapes, PhysicsShape_Default(Temp_Allocator(), PhysicsShapeType::Box, {20, 10}));
  Settle();
  const Bounds_Quad before = Node_Bounds(&state, sprite);
  const Vector2 childBefore = child->globalPosition;
  const Bounds_Quad bodyBefore = Node_Bounds(&state, body);

  // The checks below require the rotated, scaled sprite's quad, its child's world position and the
  // body's shape quad to stay where they were, while only the pivot point moves.
  Pivot_MoveTo(&state, sprite, {120, 90});
  Pivot_MoveTo(&state, body, {-40, 60});
  // Transforms are refreshed before globalPosition and the bounds are read again.
  Editor_UpdateTransforms(&state);
  EXPECT_NEAR(sprite->globalPosition.x, 120, 1e-3);
  EXPECT_NEAR(sprite->globalPosition.y, 90, 1e-3);
  const Bounds_Quad after = Node_Bounds(&state, sprite);
  const Bounds_Quad bodyAfter = Node_Bounds(&state, body);
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(after.p[i].x, before.p[i].x, 1e-3) << i;
    EXPECT_NEAR(after.p[i].y, before.p[i].y, 1e-3) << i;
    EXPECT_NEAR(bodyAfter.p[i].x, bodyBefore.p[i].x, 1e-3) << i;
    EXPECT_NEAR(bodyAfter.p[i].y, bodyBefore.p[i].y, 1e-3) << i;
  }
  EXPECT_NEAR(child->globalPosition.x, childBefore.x, 1e-3);
  EXPECT_NEAR(child->globalPosition.y, childBefore.y, 1e-3);
}

TEST_F(SnapTest, APivotMoveTurnsAnExplicitOriginIntoAPivot) {
  TextureNode* sprite = Sprite("S", {0, 0});
  sprite->origin = {16, 32};
  Settle();
  // With origin (16, 32), the 64x64 drawing spans x -16..48 and y -32..32. The point (16, 0) is
  // its centre, so the pivot becomes (0.5, 0.5) and the origin is cleared.
  Pivot_MoveTo(&state, sprite, {16, 0});
  EXPECT_FLOAT_EQ(sprite->origin.x, 0);
  EXPECT_FLOAT_EQ(sprite->pivot.x, 0.5f);
  EXPECT_FLOAT_EQ(sprite->pivot.y, 0.5f);
}

TEST_F(SnapTest, AltOnTheCentreHandleMovesThePivot) {
  TextureNode* sprite = Sprite("S", {0, 0});
  Settle();
  Select({sprite});
  state.toolMode = ToolMode::Translate;
  state.snapToGrid = false;
  state.smartSnapping = false;
  holdAlt = true;
  // With both kinds of snapping off, Alt on the centre handle moves the pivot 16 units. That is
  // 16/64 = 0.25, taking the pivot from 0.5 to 0.75, and the position follows by 16 while the left
  // edge stays at -32.
  Drag(Screen({0, 0}), Screen({16, 16}));
  EXPECT_FLOAT_EQ(sprite->position.x, 16);
  EXPECT_FLOAT_EQ(sprite->pivot.x, 0.75f);
  EXPECT_FLOAT_EQ(box_of(&state, sprite).x, -32);  // the drawing stayed
  // The pivot-drag flag is cleared on release.
  EXPECT_FALSE(pivotDrag);
}

TEST_F(AlignTest, LeftEdgesAndRotatedExtents) {
  TextureNode* a = Sprite("A", {10, 0});
  a->size = {10, 10};
  a->pivot = {0, 0};
  a->position = {5, 0};
  TextureNode* b = Sprite("B", {0, 0});
  b->size = {30, 10};
  b->pivot = {0, 0};
  b->position = {20, 50};
  Settle();
  Select({a, b});
  // With pivot (0, 0) a position is the left edge. A's 5 is the smallest left edge, so B moves
  // from 20 to 5, and one undo step is labelled for the mode.
  Editor_Align(&state, Align_Mode::Left);
  EXPECT_FLOAT_EQ(b->position.x, 5);
  EXPECT_FLOAT_EQ(a->position.x, 5);
  EXPECT_EQ(state.history.undoStack.back().label, "Align Left");

  b->rotation = 90;  // now spans x from 5 - 10 to 5
  Editor_UpdateTransforms(&state);
  // B now spans -5..5 and A spans 5..15. The right target is 15, and both boxes end there.
  Editor_Align(&state, Align_Mode::Right);
  EXPECT_NEAR(box_of(&state, b).x + box_of(&state, b).width, 15, 1e-3);
  EXPECT_NEAR(box_of(&state, a).x + box_of(&state, a).width, 15, 1e-3);
}

TEST_F(AlignTest, DistributeKeepsTheOuterNodes) {
  TextureNode* a = Sprite("A", {100, 0});
  TextureNode* b = Sprite("B", {0, 0});
  TextureNode* c = Sprite("C", {10, 0});
  Settle();
  Select({a, b, c});
  EXPECT_TRUE(Editor_CanDistribute(&state));
  // The order comes from x, not from the selection. B at 0 and A at 100 stay put as the outer
  // nodes, and C moves to the midpoint 50.
  Editor_Align(&state, Align_Mode::DistributeX);
  EXPECT_FLOAT_EQ(b->position.x, 0);
  EXPECT_FLOAT_EQ(c->position.x, 50);
  EXPECT_FLOAT_EQ(a->position.x, 100);
  EXPECT_EQ(state.history.undoStack.back().label, "Align DistributeX");
  Select({a, b});
  // With only two nodes there is nothing between them to distribute.
  EXPECT_FALSE(Editor_CanDistribute(&state));
}

TEST_F(AlignTest, SelectedChildrenMoveWithTheirParentAndOneRootDoesNothing) {
  TextureNode* parent = Sprite("P", {0, 0});
  TextureNode* child = Sprite("C", {200, 0}, RenderLayer::Layer1, parent);
  Settle();
  Select({parent, child});
  // The child moves with its selected parent, so only one root remains. Aligning it changes
  // nothing and records no undo step.
  Editor_Align(&state, Align_Mode::Left);
  EXPECT_FLOAT_EQ(child->position.x, 200);
  EXPECT_TRUE(state.history.undoStack.empty());
}

TEST_F(AlignTest, AParentScaledZeroCountsAsOne) {
  Node* holder = Add("Holder");
  holder->position = {100, 0};
  // A zero x scale would make the world-to-local step divide by zero; the checks below require it
  // to be treated as 1.
  holder->scale = {0, 1};
  TextureNode* a = Sprite("A", {0, 0});
  TextureNode* b = Sprite("B", {0, 40}, RenderLayer::Layer1, holder);
  Settle();
  Select({a, b});
  // Top alignment: A's top is -32 and B's is 40 - 32 = 8, so B's local y goes to 0.
  Editor_Align(&state, Align_Mode::Top);
  EXPECT_FLOAT_EQ(b->position.y, 0);
  EXPECT_FLOAT_EQ(b->position.x, 0);  // (100 - 100) / 1
}

TEST_F(FramingTest, FitSceneZoomsOnTheScenesNodes) {
  Sprite("S", {0, 0});
  Node* hidden = Sprite("Off", {5000, 0});
  hidden->enabled = false;
  Node* camera = Node_CreateByTypeName(&scene, "CameraNode", nullptr);
  camera->position = {-9000, 0};
  Settle();
  state.viewportSize = {1280, 720};
  // Only the enabled sprite is framed; the disabled node at 5000 and the camera at -9000 are left
  // out. The tighter axis decides the zoom: 1280/64 = 20 against 720/64 = 11.25.
  Viewport_FitScene(&state);
  EXPECT_FLOAT_EQ(state.viewZoom, 10);  // 11.25 x 0.9, held to 10
  EXPECT_FLOAT_EQ(state.viewTarget.x, 0);
  Select({hidden});  // a disabled node is framed when selected
  Viewport_FitSelection(&state);
  EXPECT_FLOAT_EQ(state.viewTarget.x, 5000);
  // The expected zoom is taken over a 128-unit extent: 720/128 = 5.625, times 0.9 = 5.0625.
  EXPECT_FLOAT_EQ(state.viewZoom, std::min(1280.0f / 128, 720.0f / 128) * 0.9f);
}

TEST_F(FramingTest, FitSelectionFramesAPlaceholderAndUsesADefaultViewBeforeTheFirstFrame) {
  Node* point = Add("Point");
  point->position = {10, 20};
  Settle();
  Select({point});
  // A zero viewport size means no frame has been drawn yet; the expected zoom divides 450 by the
  // 82-unit square, about 4.94.
  state.viewportSize = {0, 0};
  state.viewZoom = 1;
  Viewport_FitSelection(&state);  // 18 + 64 units square
  EXPECT_FLOAT_EQ(state.viewZoom, 450.0f / 82 * 0.9f);
  EXPECT_FLOAT_EQ(state.viewTarget.x, 10);
  EXPECT_FLOAT_EQ(state.viewTarget.y, 20);
}

TEST_F(FramingTest, FitGameViewFramesTheVirtualScreen) {
  state.project.virtual_width = 640;
  state.project.virtual_height = 360;
  state.viewportSize = {1280, 720};
  // The virtual screen's centre (320, 180) becomes the target. Both axes give 1280/640 = 720/360 =
  // 2, and the 0.95 margin makes it 1.9.
  Viewport_FitGameView(&state);
  EXPECT_FLOAT_EQ(state.viewTarget.x, 320);
  EXPECT_FLOAT_EQ(state.viewTarget.y, 180);
  EXPECT_FLOAT_EQ(state.viewZoom, 0.95f * 2);
}

// The command rows run these operations with their enabled tests.
TEST_F(AlignTest, TheCommandRowsRunAlignmentFramingAndClearGuides) {
  // The command rows must be registered before Action_Run can find them by name.
  Actions_Init();
  TextureNode* a = Sprite("A", {0, 0});
  TextureNode* b = Sprite("B", {100, 40});
  Settle();
  Select({a, b});
  EXPECT_FALSE(Action_Run(&state, "align.distribute_x"));  // two nodes
  EXPECT_TRUE(Action_Run(&state, "align.top"));
  EXPECT_FLOAT_EQ(b->position.y, 0);
  state.viewportSize = {800, 600};
  // Fit selection centres on the union of both boxes, x -32..132, whose middle is 50.
  EXPECT_TRUE(Action_Run(&state, "view.fit_selection"));
  EXPECT_FLOAT_EQ(state.viewTarget.x, 50);
  EXPECT_TRUE(Action_Run(&state, "view.fit_scene"));
  EXPECT_TRUE(Action_Run(&state, "view.fit_game"));
  EXPECT_FALSE(Action_Run(&state, "view.clear_guides"));  // no guides
  scene.guides[0] = Scene_Guide{true, 1};
  scene.guideCount = 1;
  // Once a guide exists the command is enabled, and running it leaves no guides.
  EXPECT_TRUE(Action_Run(&state, "view.clear_guides"));
  EXPECT_EQ(scene.guideCount, 0);
}

// The boxes kept for picking follow every change of what a node draws or
// where it is, without a frame in between.
TEST_F(SnapTest, CachedBoxesFollowSizeTextAndTransformChanges) {
  TextureNode* sprite = Sprite("S", {0, 0});
  auto* text = static_cast<TextNode*>(Node_CreateByTypeName(&scene, "TextNode", nullptr));
  text->position = {500, 0};
  Settle();
  // The 64x64 box ends at x 32, so (40, 0) misses it.
  EXPECT_EQ(Viewport_PickNode(&state, {40, 0}), nullptr);
  sprite->size = {100, 100};
  // A size of 100 makes the box span -50..50 with no Settle in between, so the cached box already
  // covers the point.
  EXPECT_EQ(Viewport_PickNode(&state, {40, 0}), sprite);
  // An origin of (100, 0) moves the drawing to x -100..0 and y 0..100, so (40, 0) misses and (-40,
  // 50) hits.
  sprite->origin = {100, 0};
  EXPECT_EQ(Viewport_PickNode(&state, {40, 0}), nullptr);
  EXPECT_EQ(Viewport_PickNode(&state, {-40, 50}), sprite);
  sprite->position = {300, 300};
  Settle();
  // After the move, the drawing spans x 200..300 and y 300..400.
  EXPECT_EQ(Viewport_PickNode(&state, {-40, 50}), nullptr);

  // The text node's cached box is looked up by its managerIndex minus one.
  const float before = Node_CachedBox(&state, text, size_t(text->managerIndex - 1)).width;
  TextNode_SetText(text, "A much longer line of text");
  const Rectangle box = Node_CachedBox(&state, text, size_t(text->managerIndex - 1));
  EXPECT_GT(box.width, before);
  // The cached width must match bounds computed fresh.
  EXPECT_EQ(box.width, Bounds_Box(Node_Bounds(&state, text)).width);
  // The same length in the same buffer, other bytes: a second line.
  TextNode_SetText(text, "abc");
  const float oneLine = Node_CachedBox(&state, text, size_t(text->managerIndex - 1)).height;
  // "a\nb" has the same three bytes' length as "abc", yet its line break adds a line, so the
  // height must grow.
  TextNode_SetText(text, "a\nb");
  EXPECT_GT(Node_CachedBox(&state, text, size_t(text->managerIndex - 1)).height, oneLine);
}
