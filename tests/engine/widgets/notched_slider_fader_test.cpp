// The notched slider and the volume fader without a window: snapping drags,
// fine mode, keys, the notch arithmetic and the fader's decibel scale.

#include <cmath>
#include <limits>

#include "engine/widgets/ui_notched_slider_node.h"
#include "engine/widgets/ui_volume_fader_node.h"
#include "tests/engine/widgets/widget_input_support.h"

namespace {

class NotchedSliderTest : public WidgetInputTest {
 protected:
  // Each test gets a fresh slider, so the static self must point at this fixture before any update
  // can raise a change through the callback.
  void SetUp() override {
    WidgetInputTest::SetUp();
    slider = Add<UINotchedSliderNode>("UINotchedSliderNode");
    slider->position = Vector2{100, 100};  // 360 x 48, notches 0..4
    // The callback is a plain function with no user data, so it reaches the fixture's notch list
    // through the static self pointer.
    slider->onChangedCallback = &NotchedSliderTest::on_changed;
    Listen(&slider->onChanged);
    self = this;
  }
  static void on_changed(Node*, int64_t notch, GameContext*, float) { self->notches.push_back(notch); }
  void Update() { UINotchedSliderNode_Update(slider, ctx, 0.016f); }
  // The press at x 100 lies on the slider but left of its 24-pixel margin, so it starts a drag
  // there; the hold then moves it to x, and the value after that second update is returned.
  float DragTo(float x) {
    Press(Vector2{100, 120});
    Update();
    Hold(Vector2{x, 120});
    Update();
    return slider->value;
  }

  static inline NotchedSliderTest* self = nullptr;
  UINotchedSliderNode* slider = nullptr;
  std::vector<int64_t> notches;
};

TEST_F(NotchedSliderTest, DraggingSnapsToNotchesUnlessShiftIsHeld) {
  // The drag maps 24-pixel margins: x 124 is the minimum, x 436 the maximum.
  struct Case {
    float x;
    bool shift;
    float value;
  };
  // The travel is 360 - 2 * 24 = 312 pixels over the 0..4 range. x 217.6 is 0.3 of it, which gives
  // 1.2 and snaps to notch 1. Points outside the travel clamp to the ends.
  const Case cases[] = {
      {124, false, 0}, {436, false, 4}, {50, false, 0},  {600, false, 4},
      {124 + 312 * 0.3f, false, 1},  // 1.2 snaps to 1
      {124 + 312 * 0.6f, false, 2},  // 2.4 snaps to 2
      {124 + 312 * 0.3f, true, 1.2f},  // fine mode keeps the in-between value
  };
  for (const Case& c : cases) {
    // Clearing the drag flag and setting 3.5 makes each case start a new drag from a value that
    // differs from the expected one.
    slider->isDragging = false;
    UINotchedSliderNode_SetValue(slider, 3.5f, ctx);
    game->uiTestShiftDown = c.shift;
    EXPECT_NEAR(DragTo(c.x), c.value, 1e-4f) << c.x << " shift " << c.shift;
    EXPECT_TRUE(slider->isDragging);
  }
  // Even the off-track points at x 50 and 600 must report a notch inside 0..4.
  for (int64_t n : notches) EXPECT_TRUE(n >= 0 && n <= 4);
  EXPECT_EQ(notches.back(), 1);
  // The event carries the unsnapped fine value, while the notch callback got it rounded to 1.
  EXPECT_FLOAT_EQ(std::get<float>(events.back()), 1.2f);

  game->uiTestShiftDown = false;
  Pointer(Vector2{300, 120});  // the button is up: the drag ends, the value stays
  Update();
  EXPECT_FALSE(slider->isDragging);
  EXPECT_NEAR(slider->value, 1.2f, 1e-4f);
}

TEST_F(NotchedSliderTest, NotchArithmeticHasAtLeastOneSegment) {
  struct Case {
    int64_t notches;
    float value;
    int64_t segments, notch;
  };
  // The notch is the value's share of the 0..4 range times the segment count, rounded half up.
  // With 2 notches there is 1 segment: 1.9 gives 0.475, so notch 0, and 2.0 gives 0.5, so notch 1.
  // With 0 or 1 notches there is still one segment.
  const Case cases[] = {{5, 2.4f, 4, 2}, {5, 2.5f, 4, 3}, {5, 4, 4, 4}, {2, 1.9f, 1, 0},
                        {2, 2.0f, 1, 1}, {1, 3.0f, 1, 1}, {0, 0.0f, 1, 0}, {9, 4, 8, 8}};
  for (const Case& c : cases) {
    slider->numNotches = c.notches;
    EXPECT_EQ(UINotchedSliderNode_Segments(slider), c.segments) << c.notches;
    EXPECT_EQ(UINotchedSliderNode_NotchOf(slider, c.value), c.notch) << c.notches << " " << c.value;
  }
}

TEST_F(NotchedSliderTest, KeysStepByNotchOrByAFractionOfASegment) {
  struct Case {
    SliderOrientation orientation;
    bool snap, fine;
    bool Game::*key;
    float from, to;
  };
  // With snapping, a key steps from the nearest notch: 2.4 rounds to 2, then goes to 3 or 1, and
  // it stops at 0. Without snapping a step is 0.2, a fifth of a one-unit segment. Shift makes it
  // 0.05 and overrides snapping.
  const Case cases[] = {
      {SliderOrientation::Horizontal, true, false, &Game::uiTestKeyRight, 2.4f, 3},
      {SliderOrientation::Horizontal, true, false, &Game::uiTestKeyLeft, 2.4f, 1},
      {SliderOrientation::Horizontal, true, false, &Game::uiTestKeyLeft, 0, 0},
      {SliderOrientation::Horizontal, false, false, &Game::uiTestKeyRight, 2.4f, 2.6f},
      {SliderOrientation::Horizontal, false, true, &Game::uiTestKeyLeft, 2.4f, 2.35f},
      {SliderOrientation::Horizontal, true, true, &Game::uiTestKeyRight, 2.4f, 2.45f},
      {SliderOrientation::Vertical, true, false, &Game::uiTestKeyUp, 2.4f, 3},
      {SliderOrientation::Vertical, true, false, &Game::uiTestKeyDown, 2.4f, 1},
      {SliderOrientation::Vertical, true, false, &Game::uiTestKeyRight, 2.4f, 2.4f},  // not its axis
  };
  slider->focused = true;
  for (const Case& c : cases) {
    slider->orientation = c.orientation;
    slider->snapToNotches = c.snap;
    slider->value = c.from;
    // The pointer is placed off the slider at the origin so no drag mixes with the key step.
    Pointer(Vector2{0, 0});
    game->uiTestShiftDown = c.fine;
    game->*c.key = true;
    Update();
    EXPECT_NEAR(slider->value, c.to, 1e-4f) << c.from << " snap " << c.snap << " fine " << c.fine;
  }
  slider->justFocused = true;  // focus that arrived this frame leaves the keys alone
  slider->value = 2;
  Pointer(Vector2{0, 0});
  game->uiTestShiftDown = false;
  game->uiTestKeyUp = true;
  Update();
  EXPECT_FLOAT_EQ(slider->value, 2);
}

TEST_F(NotchedSliderTest, VerticalDragUpwardRaisesTheValue) {
  slider->orientation = SliderOrientation::Vertical;
  // The slider spans y 100..400, and the 24-pixel margins leave 252 pixels of travel. y 250 is
  // (376 - 250) / 252 = 0.5 of it, which gives 2.
  slider->size = Vector2{80, 300};  // travel from y 376 (minimum) up to y 124
  Press(Vector2{140, 376});
  Update();
  EXPECT_FLOAT_EQ(slider->value, 0);
  Hold(Vector2{140, 124});
  Update();
  EXPECT_FLOAT_EQ(slider->value, 4);
  Hold(Vector2{140, 250});
  Update();
  EXPECT_FLOAT_EQ(slider->value, 2);
}

TEST_F(NotchedSliderTest, SetValueClampsAndReportsOnlyChanges) {
  UINotchedSliderNode_SetValue(slider, 9, ctx);
  // 9 clamps to 4 and is reported. 4.00005 differs by less than the 0.0001 tolerance, so it raises
  // nothing. NaN becomes 0 and is reported with notch 0.
  UINotchedSliderNode_SetValue(slider, 4.00005f, ctx);  // within 0.0001: no change
  UINotchedSliderNode_SetValue(slider, std::numeric_limits<float>::quiet_NaN(), ctx);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_FLOAT_EQ(std::get<float>(events[0]), 4);
  EXPECT_FLOAT_EQ(std::get<float>(events[1]), 0);
  EXPECT_EQ(notches, (std::vector<int64_t>{4, 0}));
}

TEST_F(NotchedSliderTest, ADisabledSliderIgnoresThePointer) {
  slider->enabled = false;
  // The value stays at its starting 0 because neither the press nor the hold is taken.
  EXPECT_FLOAT_EQ(DragTo(436), 0);
  EXPECT_FALSE(slider->isDragging);
}

class VolumeFaderTest : public WidgetInputTest {
 protected:
  void SetUp() override {
    WidgetInputTest::SetUp();
    fader = Add<UIVolumeFaderNode>("UIVolumeFaderNode");
    fader->position = Vector2{10, 20};  // 96 x 320: travel from y 310 (bottom) to 46, 264 long
    fader->valueDb = -12;
    Listen(&fader->onChanged);
  }
  void Update() { UIVolumeFaderNode_Update(fader, ctx, 0.016f); }
  UIVolumeFaderNode* fader = nullptr;
};

TEST_F(VolumeFaderTest, ZeroDecibelsSitsAtThreeQuartersOfTheTravel) {
  struct Case {
    float maxDb, level, position;
  };
  // From -60 to 0 dB the level maps linearly onto the lower three quarters, so -30 gives 0.375.
  // From 0 to maxDb it maps onto the top quarter, so 3 of 6 gives 0.875. Levels below -60 clamp to
  // 0. With maxDb 0, 0 dB reaches the top while the lower scale is unchanged.
  const Case cases[] = {{6, -60, 0},  {6, -80, 0},     {6, 0, 0.75f}, {6, 6, 1},
                        {6, 3, 0.875f}, {6, -30, 0.375f}, {0, 0, 1},     {0, -30, 0.375f}};
  for (const Case& c : cases) {
    fader->maxDb = c.maxDb;
    EXPECT_FLOAT_EQ(UIVolumeFaderNode_LevelToPosition(fader, c.level), c.position) << c.level;
  }
  fader->maxDb = 6;
  for (float level : {-60.0f, -30.0f, -6.0f, 0.0f, 3.0f, 6.0f}) {
    // Every level from the floor to maxDb must survive a trip to a position and back.
    EXPECT_NEAR(UIVolumeFaderNode_PositionToLevel(fader, UIVolumeFaderNode_LevelToPosition(fader, level)), level, 1e-4f);
  }
  fader->maxDb = 0;  // the top quarter of the travel is all 0 dB
  EXPECT_FLOAT_EQ(UIVolumeFaderNode_PositionToLevel(fader, 0.9f), 0);
  EXPECT_FLOAT_EQ(UIVolumeFaderNode_PositionToLevel(fader, 1), 0);
}

TEST_F(VolumeFaderTest, PressJumpsToThePointerAndRightPressRestoresTheDefault) {
  // x 58 is the fader's middle column, 10 + 96 / 2.
  Press(Vector2{58, 310});  // the very bottom
  Update();
  EXPECT_FLOAT_EQ(fader->valueDb, -60);
  Hold(Vector2{58, 310 - 264 * 0.75f});
  Update();
  EXPECT_NEAR(fader->valueDb, 0, 1e-3f);
  Hold(Vector2{58, 0});  // above the top
  Update();
  EXPECT_FLOAT_EQ(fader->valueDb, 6);

  // No button is held, so the drag ends before the right-press checks.
  Pointer(Vector2{58, 200});
  Update();
  EXPECT_FALSE(fader->isDragging);
  fader->defaultDb = -6;
  Pointer(Vector2{58, 200});
  game->uiTestRightPressed = true;
  Update();
  EXPECT_FLOAT_EQ(fader->valueDb, -6);
  Pointer(Vector2{300, 200});  // a right press away from the fader does nothing
  fader->valueDb = -20;
  game->uiTestRightPressed = true;
  Update();
  EXPECT_FLOAT_EQ(fader->valueDb, -20);
  // The four events are -60, 0, 6 and -6. The direct writes and the missed right press add none.
  EXPECT_EQ(events.size(), 4u);
}

TEST_F(VolumeFaderTest, FineDragMovesFifteenPercentOfTheRangePerTravel) {
  game->uiTestShiftDown = true;
  fader->focused = true;
  Press(Vector2{58, 250});
  Update();
  EXPECT_FLOAT_EQ(fader->valueDb, -12);  // no jump in fine mode
  EXPECT_TRUE(fader->fineMode);
  // A whole 264-pixel travel upward moves 15% of the 66 dB range from -60 to 6, that is 9.9 dB:
  // -12 becomes -2.1.
  Hold(Vector2{58, 250 - 264});
  Update();
  EXPECT_NEAR(fader->valueDb, -12 + 0.15f * 66, 1e-3f);
}

TEST_F(VolumeFaderTest, KeysStepHalfADecibelOrATenthInFineMode) {
  fader->focused = true;
  struct Case {
    bool Game::*key;
    bool fine;
    float to;
  };
  // Up and down step 0.5 dB, or 0.1 with shift. Left is off the fader's axis and leaves -12.
  const Case cases[] = {{&Game::uiTestKeyUp, false, -11.5f},
                        {&Game::uiTestKeyDown, false, -12.5f},
                        {&Game::uiTestKeyUp, true, -11.9f},
                        {&Game::uiTestKeyLeft, false, -12}};
  for (const Case& c : cases) {
    fader->valueDb = -12;
    // The pointer sits far from the fader so only the key acts.
    Pointer(Vector2{500, 500});
    game->uiTestShiftDown = c.fine;
    game->*c.key = true;
    Update();
    EXPECT_NEAR(fader->valueDb, c.to, 1e-4f);
  }
}

}  // namespace
