// Slider and knob values, steps, drags and typed entry, headless.

#include <gtest/gtest.h>

#include <cstring>

#include "engine/widgets/ui_knob_node.h"
#include "engine/widgets/ui_slider_node.h"
#include "tests/engine/widgets/widget_support.h"

namespace {

using ValueWidgetTest = WidgetTest;

// Each case presses one arrow on a focused slider, which must move the value once and raise
// onChanged once with the same value. The cases show the steps: 0.05 of a 0..1 range unshifted and
// 0.01 with Shift; an integer slider moves by 1 with or without Shift (4 to 5, 4 to 3); and 0.98 +
// 0.05 clamps to 1.
TEST_F(ValueWidgetTest, SliderKeyStepsFollowTheRangeShiftAndIntegers) {
  struct Case {
    float min, max, value;
    bool integer, shift, right;
    float expected;
  };
  const Case cases[] = {
      {0, 1, 0.5f, false, false, true, 0.55f},  {0, 1, 0.5f, false, true, true, 0.51f},
      {0, 1, 0.5f, false, false, false, 0.45f}, {0, 10, 4, true, false, true, 5},
      {0, 10, 4, true, true, false, 3},         {0, 1, 0.98f, false, false, true, 1},
  };
  for (const Case& c : cases) {
    // A fresh slider per case, so one case's step never carries into the next; the braces are a
    // position, not a size.
    auto* slider = Make<UISliderNode>("UISliderNode", {0, 200});
    slider->minValue = c.min, slider->maxValue = c.max, slider->value = c.value, slider->isInteger = c.integer;
    slider->focused = true;
    // ClearPresses never resets Shift, so every case sets it explicitly, both on and off.
    game->uiTestShiftDown = c.shift;
    EventLog log;
    log.Listen(&slider->onChanged);
    (c.right ? game->uiTestKeyRight : game->uiTestKeyLeft) = true;
    Update(slider);
    EXPECT_NEAR(slider->value, c.expected, 1e-5) << c.max << " " << c.shift << " " << c.right;
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NEAR(std::get<float>(log.values[0]), c.expected, 1e-5);
  }
}

// From the default 0.5, a change of 0.00005 raises nothing. 7 clamps to the maximum 1, NaN lands
// on 0, and once integer with maximum 10, 2.5 rounds to 3: three events in all.
TEST_F(ValueWidgetTest, SetValueClampsRoundsAndIgnoresTinyChanges) {
  auto* slider = Make<UISliderNode>("UISliderNode");
  EventLog log;
  log.Listen(&slider->onChanged);
  UISliderNode_SetValue(slider, 0.50005f, ctx);
  EXPECT_EQ(log.size(), 0u);
  UISliderNode_SetValue(slider, 7, ctx);
  EXPECT_EQ(slider->value, 1);
  UISliderNode_SetValue(slider, std::nanf(""), ctx);
  EXPECT_EQ(slider->value, 0);
  slider->isInteger = true;
  slider->maxValue = 10;
  UISliderNode_SetValue(slider, 2.5f, ctx);
  EXPECT_EQ(slider->value, 3);
  EXPECT_EQ(log.size(), 3u);
}

// With the default width of 360, the track starts 110 in and gets what the label, the 64-wide
// value box, the 22-wide reset button and 8 of gaps leave: 156. At 50 x 8, the track still keeps
// width 36 and height 14, and the value box height 16.
TEST_F(ValueWidgetTest, SliderLayoutKeepsAMinimalTrack) {
  auto* slider = Make<UISliderNode>("UISliderNode", {10, 20});
  UISliderNode_Layout layout = UISliderNode_GetLayout(slider);
  EXPECT_FLOAT_EQ(layout.track.x, 10 + 110);
  EXPECT_FLOAT_EQ(layout.track.width, 360 - 110 - 64 - 22 - 8);
  EXPECT_FLOAT_EQ(layout.valueBox.x, layout.track.x + layout.track.width + 4);
  EXPECT_FLOAT_EQ(layout.resetButton.x, layout.valueBox.x + 68);
  slider->size = {50, 8};
  layout = UISliderNode_GetLayout(slider);
  EXPECT_FLOAT_EQ(layout.track.width, 36);
  EXPECT_FLOAT_EQ(layout.track.height, 14);
  EXPECT_FLOAT_EQ(layout.valueBox.height, 16);
}

// A press inside the value box starts an edit showing "0.50". Zeroing editLen empties the buffer
// before typing. The maximum is raised to 100 so the committed 12 is not clamped to 1.
TEST_F(ValueWidgetTest, TypedEntryKeepsNumberCharactersAndCommitsOnEnter) {
  auto* slider = Make<UISliderNode>("UISliderNode", {0, 0});
  slider->maxValue = 100;
  const UISliderNode_Layout layout = UISliderNode_GetLayout(slider);
  Click(slider, {layout.valueBox.x + 5, layout.valueBox.y + 5});
  ASSERT_TRUE(slider->isEditingText);
  EXPECT_STREQ(slider->editBuffer, "0.50");
  slider->editLen = 0;
  Type("1a2");
  Update(slider);
  EXPECT_EQ(std::string(slider->editBuffer, slider->editLen), "12");
  game->uiTestKeyEnter = true;
  Update(slider);
  EXPECT_FALSE(slider->isEditingText);
  EXPECT_EQ(slider->value, 12);

  // Escape and an empty buffer leave the value alone.
  UISliderNode_BeginTextEdit(slider);
  // A typed 9 followed by Escape ends the edit without committing it.
  Type("9");
  Update(slider);
  game->uiTestKeyEscape = true;
  Update(slider);
  EXPECT_FALSE(slider->isEditingText);
  // Committing an empty buffer leaves the value at 12.
  UISliderNode_BeginTextEdit(slider);
  slider->editLen = 0;
  UISliderNode_CommitTextEdit(slider, ctx);
  // Text that is no number is dropped too.
  UISliderNode_BeginTextEdit(slider);
  // The test expects the whole text "1-2" to be refused, not a leading part of it read, so the
  // value stays 12.
  std::strcpy(slider->editBuffer, "1-2");
  slider->editLen = 3;
  UISliderNode_CommitTextEdit(slider, ctx);
  EXPECT_EQ(slider->value, 12);
}

// Ninety characters go in over three frames, but editLen stops at 63.
TEST_F(ValueWidgetTest, TheEditBufferHoldsAtMost63Characters) {
  auto* slider = Make<UISliderNode>("UISliderNode");
  UISliderNode_BeginTextEdit(slider);
  slider->editLen = 0;
  for (int i = 0; i < 3; ++i) {
    Type(std::string(30, '1'));
    Update(slider);
  }
  EXPECT_EQ(slider->editLen, 63);
}

// The edit begun before the right press must end, and the value must return from 0.9 to the
// default 0.5.
TEST_F(ValueWidgetTest, RightClickOnTheTrackRestoresTheDefaultAndEndsAnEdit) {
  auto* slider = Make<UISliderNode>("UISliderNode", {0, 0});
  slider->value = 0.9f;
  UISliderNode_BeginTextEdit(slider);
  const Rectangle track = UISliderNode_GetLayout(slider).track;
  game->uiTestMousePos = {track.x + 10, track.y + 5};
  game->uiTestRightPressed = true;
  Update(slider);
  EXPECT_FALSE(slider->isEditingText);
  EXPECT_FLOAT_EQ(slider->value, 0.5f);
}

// A plain press jumps the value to the point under the pointer (a quarter along gives 0.25), and a
// held pointer keeps it following. Dropping uiTestMouseDown ends the drag, since ClearPresses
// leaves that flag alone.
TEST_F(ValueWidgetTest, DraggingFollowsThePointerAndShiftMovesByTheFineScale) {
  auto* slider = Make<UISliderNode>("UISliderNode", {0, 0});
  const Rectangle track = UISliderNode_GetLayout(slider).track;
  Click(slider, {track.x + track.width * 0.25f, track.y + 4});
  EXPECT_TRUE(slider->isDragging);
  EXPECT_NEAR(slider->value, 0.25f, 1e-5);
  game->uiTestMousePos.x = track.x + track.width * 0.75f;
  Update(slider);
  EXPECT_NEAR(slider->value, 0.75f, 1e-5);
  game->uiTestMouseDown = false;
  Update(slider);
  EXPECT_FALSE(slider->isDragging);

  // A Shift press does not jump; a drag over the whole track moves a tenth.
  game->uiTestShiftDown = true;
  // Under Shift the press at the track start keeps 0.75 and turns on fine mode; a drag over the
  // full width then adds only 0.1, reaching 0.85.
  Click(slider, {track.x, track.y + 4});
  EXPECT_NEAR(slider->value, 0.75f, 1e-5);
  EXPECT_TRUE(slider->fineModeActive);
  game->uiTestMousePos.x = track.x + track.width;
  Update(slider);
  EXPECT_NEAR(slider->value, 0.85f, 1e-5);
}

TEST_F(ValueWidgetTest, KnobDragTurnsByTheVerticalDistance) {
  struct Case {
    bool shift;
    float dy;
    float expected;
  };
  const Case cases[] = {{false, -10, 70}, {true, -10, 55}, {false, 10, 30}, {false, 40, 0}};
  for (const Case& c : cases) {
    auto* knob = Make<UIKnobNode>("UIKnobNode", {100, 100});
    int changes = 0;
    knob->userData = &changes;
    // The callback cannot capture, so the counter reaches it through userData.
    knob->onChange = [](Node* n) { ++*static_cast<int*>(static_cast<UIKnobNode*>(n)->userData); };
    EventLog log;
    log.Listen(&knob->onChanged);
    game->uiTestShiftDown = c.shift;
    Click(knob, {130, 130});
    ASSERT_TRUE(knob->isDragging);
    game->uiTestMousePos.y += c.dy;
    Update(knob);
    EXPECT_FLOAT_EQ(knob->value, c.expected) << c.shift << " " << c.dy;
    EXPECT_EQ(changes, 1);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_FLOAT_EQ(std::get<float>(log.values[0]), c.expected);
  }
}

// An arrow steps by 5 (50 to 55) and by 1 under Shift (55 to 54). At the top value of 100, a
// further step raises no event.
TEST_F(ValueWidgetTest, KnobKeysStepAndClamp) {
  auto* knob = Make<UIKnobNode>("UIKnobNode", {100, 100});
  knob->focused = true;
  game->uiTestKeyRight = true;
  Update(knob);
  EXPECT_FLOAT_EQ(knob->value, 55);
  game->uiTestShiftDown = true;
  game->uiTestKeyLeft = true;
  Update(knob);
  EXPECT_FLOAT_EQ(knob->value, 54);
  knob->value = 100;
  EventLog log;
  log.Listen(&knob->onChanged);
  game->uiTestKeyRight = true;
  Update(knob);
  EXPECT_EQ(log.size(), 0u);  // already at the top
}

// A format holding anything other than exactly one float conversion, with %% allowed, falls back
// to one decimal: "42.2".
TEST_F(ValueWidgetTest, KnobValueTextUsesOnlyAFormatForOneFloat) {
  auto* knob = Make<UIKnobNode>("UIKnobNode");
  knob->value = 42.25f;
  struct Case {
    const char* format;
    const char* text;
  };
  const Case cases[] = {{"%.1f", "42.2"}, {"%05.2f dB", "42.25 dB"}, {"%d", "42.2"},
                        {"%s", "42.2"},   {"%f %f", "42.2"},         {"100%%: %.0f", "100%: 42"},
                        {"plain", "42.2"}};
  for (const Case& c : cases) {
    knob->format = Node_CopyString(knob, c.format);
    char text[64];
    UIKnobNode_FormatValue(knob, text, sizeof text);
    EXPECT_STREQ(text, c.text) << c.format;
  }
}

// The radius is min(64, 46) / 2 = 23, and the centre sits at half the width and one radius down.
// The ratio of 0.5 matches the default value.
TEST_F(ValueWidgetTest, KnobGeometryLeavesRoomForTheTexts) {
  auto* knob = Make<UIKnobNode>("UIKnobNode", {0, 0});
  UIKnobNode_Geometry g = UIKnobNode_GetGeometry(knob);
  EXPECT_FLOAT_EQ(g.radius, 23);  // min(64, 80 - 16 - 14 - 4) / 2
  EXPECT_FLOAT_EQ(g.centre.x, 32);
  EXPECT_FLOAT_EQ(g.centre.y, 23);
  EXPECT_FLOAT_EQ(g.innerRadius, 20);
  EXPECT_FLOAT_EQ(g.bodyRadius, 14);
  EXPECT_FLOAT_EQ(g.ratio, 0.5f);
}

}  // namespace
