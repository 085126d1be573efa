/*
 * Tests the scene view's rulers and guides. It first checks the ruler step and label helpers. It
 * then checks guides dragged out of a ruler, snapped, moved, dropped back on a ruler to remove
 * them, undone and cleared. The viewport fixture maps world (0, 0) to screen (400, 300) at zoom 1.
 * The shared guide drag is reset before and after each test so that no drag carries over.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "editor/scene/guides.h"
#include "engine/core/scene.h"
#include "tests/editor/scene/viewport_fixture.h"

namespace {

// Rulers shown; world (0, 0) at screen (400, 300), zoom 1.
class GuidesTest : public ViewportTest {
 protected:
  void SetUp() override {
    ViewportTest::SetUp();
    state.showRulers = true;
    guideDrag = Guide_Drag{};
  }
  void TearDown() override {
    guideDrag = Guide_Drag{};
    ViewportTest::TearDown();
  }
  // A press on the left ruler (or the top one) dragged to a world point.
  void FromRuler(Vector2 press, Vector2 world) { Drag(press, Screen(world)); }
  // Points inside the left ruler and the top ruler, each 9 pixels from its edge.
  static constexpr Vector2 LEFT_RULER{9, 300};
  static constexpr Vector2 TOP_RULER{400, 9};
};

}  // namespace

TEST(RulerSteps, MajorStepsAreWholeAndAtLeastSeventyPixels) {
  // At zoom 0.3, steps of 100 and 200 span only 30 and 60 pixels, below 70, so the major step is
  // 500 (150 pixels).
  struct Case {
    float zoom, major, minor;
  } cases[] = {{1, 100, 20}, {0.5f, 200, 50}, {2, 50, 10}, {10, 10, 2}, {0.1f, 1000, 200}, {0.3f, 500, 100}};
  for (const Case& k : cases) {
    float major = 0, minor = 0;
    Ruler_Steps(k.zoom, &major, &minor);
    EXPECT_FLOAT_EQ(major, k.major) << k.zoom;
    EXPECT_FLOAT_EQ(minor, k.minor) << k.zoom;
  }
  // Sweeps zoom from 0.1 to 10 in 7 percent steps.
  for (float zoom = 0.1f; zoom <= 10; zoom *= 1.07f) {
    float major = 0, minor = 0;
    Ruler_Steps(zoom, &major, &minor);
    EXPECT_GE(major * zoom, 70 - 1e-3) << zoom;
    EXPECT_GE(major, 10) << zoom;
    EXPECT_EQ(major, std::round(major)) << zoom;
  }
}

TEST(RulerLabel, WholeNumbersUnlessClearlyFractional) {
  EXPECT_EQ(ruler_label(100), "100");
  EXPECT_EQ(ruler_label(-200), "-200");
  // 99.9996 is within rounding of 100, so it shows as a whole number; 12.34 keeps one decimal.
  EXPECT_EQ(ruler_label(99.9996f), "100");
  EXPECT_EQ(ruler_label(12.34f), "12.3");
  EXPECT_EQ(ruler_label(-0.5f), "-0.5");
}

TEST_F(GuidesTest, NewGuidesLandOnTheGridOrTheRoundedPixel) {
  // Snapped cases go to the nearest multiple of 32, and 48, half way, goes up; unsnapped cases
  // round to the nearest unit, so -47.6 becomes -48.
  struct Case {
    bool snap;
    float x, expected;
  } cases[] = {{true, 47, 32}, {true, 48, 64}, {false, 47.4f, 47}, {false, -47.6f, -48}};
  for (const Case& k : cases) {
    state.snapToGrid = k.snap;
    // The count is reset in each case so the new guide is always at index 0.
    scene.guideCount = 0;
    FromRuler(LEFT_RULER, {k.x, 0});
    ASSERT_EQ(scene.guideCount, 1) << k.x;
    EXPECT_TRUE(scene.guides[0].vertical);
    EXPECT_EQ(scene.guides[0].pos, k.expected) << k.x;
    EXPECT_EQ(state.history.undoStack.back().label, "Add guide");
  }
}

TEST_F(GuidesTest, TheTopRulerAndTheCornerMakeHorizontalGuides) {
  FromRuler(TOP_RULER, {0, 100});
  // The top-left corner also makes a horizontal guide; world y 100 and -100 snap to 96 and -96.
  FromRuler({5, 5}, {0, -100});
  ASSERT_EQ(scene.guideCount, 2);
  EXPECT_FALSE(scene.guides[0].vertical);
  EXPECT_EQ(scene.guides[0].pos, 96);
  EXPECT_FALSE(scene.guides[1].vertical);
  EXPECT_EQ(scene.guides[1].pos, -96);
}

TEST_F(GuidesTest, AGuideReleasedOverARulerOrOffTheImageIsNotAdded) {
  // A guide released over the top ruler, or at screen x 900 off the image, adds no guide and no
  // undo step.
  Drag(LEFT_RULER, TOP_RULER);
  Drag(LEFT_RULER, {900, 300});
  EXPECT_EQ(scene.guideCount, 0);
  EXPECT_TRUE(state.history.undoStack.empty());
}

TEST_F(GuidesTest, DraggingAGuideOntoARulerRemovesItAndUndoBringsItBack) {
  scene.guides[0] = Scene_Guide{true, 64};
  scene.guides[1] = Scene_Guide{false, 32};
  scene.guideCount = 2;
  // Moving it first: it follows the mouse on the grid.
  Drag(Screen({64, 100}), Screen({130, 100}));
  EXPECT_EQ(scene.guides[0].pos, 128);
  EXPECT_EQ(state.history.undoStack.back().label, "Move guide");
  // The move snapped 130 to 128; dropped on the left ruler the guide is removed, and undo restores
  // it at 128, where the move left it.
  Drag(Screen({128, 100}), LEFT_RULER);
  ASSERT_EQ(scene.guideCount, 1);
  EXPECT_EQ(scene.guides[0].pos, 32);
  EXPECT_EQ(state.history.undoStack.size(), 2u);
  Editor_Undo(&state);
  ASSERT_EQ(state.scene->guideCount, 2);
  EXPECT_TRUE(state.scene->guides[0].vertical);
  EXPECT_EQ(state.scene->guides[0].pos, 128);
}

TEST_F(GuidesTest, TheRulersTakeTheMouseEvenWhenNoGuideCanBeAdded) {
  // World x -391 is screen x 9, under the left ruler.
  TextureNode* sprite = Sprite("S", {-391, 0});  // under the left ruler
  Settle();
  for (int i = 0; i < SCENE_MAX_GUIDES; ++i) scene.guides[i] = Scene_Guide{true, float(1000 + i)};
  scene.guideCount = SCENE_MAX_GUIDES;
  // With the guides full the drag adds nothing, yet the ruler still takes the press, so the sprite
  // under it is not selected.
  Drag(LEFT_RULER, Screen({0, 0}));
  EXPECT_EQ(scene.guideCount, SCENE_MAX_GUIDES);
  EXPECT_TRUE(state.selection.empty());
  EXPECT_EQ(state.selected, nullptr);
  state.showRulers = false;  // without rulers the same click selects
  Frame(LEFT_RULER, true, true);
  EXPECT_EQ(state.selected, sprite);
}

// Clearing with no guides records no step.
TEST_F(GuidesTest, ClearGuidesRecordsAStepOnlyWhenThereAreGuides) {
  Editor_ClearGuides(&state);
  EXPECT_TRUE(state.history.undoStack.empty());
  scene.guides[0] = Scene_Guide{true, 5};
  scene.guideCount = 1;
  EXPECT_TRUE(Editor_HasGuides(&state));
  Editor_ClearGuides(&state);
  EXPECT_EQ(scene.guideCount, 0);
  EXPECT_EQ(state.history.undoStack.back().label, "Clear guides");
}
