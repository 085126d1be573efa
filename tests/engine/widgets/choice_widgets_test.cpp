// Radio group, drop-down and text field driven by the UI test input, headless.

#include <gtest/gtest.h>

#include "engine/widgets/ui_dropdown_node.h"
#include "engine/widgets/ui_radio_group_node.h"
#include "engine/widgets/ui_slider_node.h"
#include "engine/widgets/ui_text_input_node.h"
#include "tests/engine/widgets/widget_support.h"

namespace {

using ChoiceWidgetTest = WidgetTest;

// RadioCallback takes no user pointer, so it records into these file-level globals. Only
// callbackCount is reset before use; the click test checks callbackIndex just after a fresh
// selection has overwritten it.
int64_t callbackIndex = -1;
int callbackCount = 0;
void RadioCallback(UIRadioGroupNode*, int64_t index, GameContext*) {
  callbackIndex = index;
  ++callbackCount;
}

// Each case starts a focused group at an index, sets one test key and runs one update. Keys along
// the group's axis step and wrap at both ends (2 to 0 and 0 to 2, so the default group has three
// options). Keys across the axis leave the selection alone and raise nothing.
TEST_F(ChoiceWidgetTest, RadioKeysStepAndWrapAlongTheirAxis) {
  struct Case {
    bool horizontal;
    int64_t from;
    // A pointer to one of Game's bool test-key members, so each case names its key and sets it
    // with game->*key.
    bool Game::*key;
    int64_t to;
  };
  const Case cases[] = {
      {true, 2, &Game::uiTestKeyRight, 0},  {true, 0, &Game::uiTestKeyLeft, 2},
      {true, 1, &Game::uiTestKeyDown, 1},   {false, 2, &Game::uiTestKeyDown, 0},
      {false, 0, &Game::uiTestKeyUp, 2},    {false, 1, &Game::uiTestKeyRight, 1},
  };
  for (const Case& c : cases) {
    auto* radio = Make<UIRadioGroupNode>("UIRadioGroupNode", {10, 10});
    radio->horizontal = c.horizontal;
    radio->selectedIndex = c.from;
    radio->focused = true;
    EventLog log;
    log.Listen(&radio->onChanged);
    game->*c.key = true;
    Update(radio);
    EXPECT_EQ(radio->selectedIndex, c.to) << c.horizontal << " " << c.from;
    // The event is raised only when the index actually moved, and it carries the new index.
    EXPECT_EQ(log.size(), c.from == c.to ? 0u : 1u);
    if (log.size() == 1) {
      EXPECT_EQ(std::get<int64_t>(log.values[0]), c.to);
    }
  }
}

// justFocused holds key handling back on the frame focus arrives, so Down leaves the default index
// 0.
TEST_F(ChoiceWidgetTest, RadioKeysWaitWhileFocusJustArrived) {
  auto* radio = Make<UIRadioGroupNode>("UIRadioGroupNode", {10, 10});
  radio->focused = radio->justFocused = true;
  game->uiTestKeyDown = true;
  Update(radio);
  EXPECT_EQ(radio->selectedIndex, 0);
}

TEST_F(ChoiceWidgetTest, RadioClickSelectsAnOptionOnceAndCallsBack) {
  auto* radio = Make<UIRadioGroupNode>("UIRadioGroupNode", {10, 10});
  radio->onChangedCallback = RadioCallback;
  callbackCount = 0;
  EventLog log;
  log.Listen(&radio->onChanged);
  // A column: option 1 is the row 22 .. 42 below the top, right of the label column.
  const Rectangle second = UIRadioGroupNode_OptionRect(radio, 1);
  // Options are laid out right of a 110-pixel label column and 22 pixels apart in a column, so
  // option 1 starts 22 below the node's top.
  EXPECT_EQ(second.x, 10 + 110);
  EXPECT_EQ(second.y, 10 + 22);
  Click(radio, {second.x + 30, second.y + 10});
  EXPECT_EQ(radio->selectedIndex, 1);
  EXPECT_EQ(radio->hoveredOption, 1);
  EXPECT_TRUE(game->uiMouseConsumed);
  EXPECT_EQ(callbackIndex, 1);
  // A press on the option already selected raises no event and no callback; the log and the count
  // stay at one.
  Click(radio, {second.x + 30, second.y + 10});  // already selected: nothing
  EXPECT_EQ(log.size(), 1u);
  EXPECT_EQ(callbackCount, 1);
  // The label column is no option.
  Click(radio, {15, 15});
  EXPECT_EQ(radio->selectedIndex, 1);
  EXPECT_EQ(radio->hoveredOption, -1);
}

// In a row the width after the 110-pixel label column, 410 - 110 = 300, is split three ways: 100
// per option. Option 2 starts at 110 + 200 and is inset 2 pixels on each side, giving 96 x 36 at y
// 2.
TEST_F(ChoiceWidgetTest, RadioRowDividesTheUsableWidth) {
  auto* radio = Make<UIRadioGroupNode>("UIRadioGroupNode", {0, 0});
  radio->horizontal = true;
  radio->size = {410, 40};
  const Rectangle third = UIRadioGroupNode_OptionRect(radio, 2);
  EXPECT_FLOAT_EQ(third.x, 110 + 2 * 100);
  EXPECT_FLOAT_EQ(third.width, 96);
  EXPECT_FLOAT_EQ(third.y, 2);
  EXPECT_FLOAT_EQ(third.height, 36);
  // Indices outside the option range are ignored, leaving the default 0.
  UIRadioGroupNode_Select(radio, 3, ctx);  // beyond the options
  UIRadioGroupNode_Select(radio, -1, ctx);
  EXPECT_EQ(radio->selectedIndex, 0);
}

// Opening registers the node as game->activeDropdown, the one open list. Closing must clear it
// again.
TEST_F(ChoiceWidgetTest, DropdownEnterOpensAndEscapeCloses) {
  auto* drop = Make<UIDropdownNode>("UIDropdownNode", {10, 10});
  drop->focused = true;
  game->uiTestKeyEnter = true;
  Update(drop);
  EXPECT_TRUE(drop->isOpen);
  EXPECT_EQ(game->activeDropdown, drop);
  game->uiTestKeyEscape = true;
  Update(drop);
  EXPECT_FALSE(drop->isOpen);
  EXPECT_EQ(game->activeDropdown, nullptr);
}

TEST_F(ChoiceWidgetTest, DropdownPressOnTheBoxTogglesButNotRightAfterTheListChose) {
  auto* drop = Make<UIDropdownNode>("UIDropdownNode", {10, 10});
  // The box sits right of a 130-pixel label column, so only presses from x 140 over 230 pixels
  // toggle it.
  const Rectangle box = UI_DropdownBoxRect(drop);
  EXPECT_EQ(box.x, 10 + 130);
  EXPECT_EQ(box.width, 230);
  Click(drop, {box.x + 5, box.y + 5});
  EXPECT_TRUE(drop->isOpen);
  EXPECT_TRUE(drop->hovered);
  EXPECT_TRUE(game->uiMouseConsumed);
  drop->justOpenedFrame = true;  // the open list handled this press already
  // With justOpenedFrame set, this press on the box is swallowed once and the flag is cleared.
  // That is why the third click is the one that closes.
  Click(drop, {box.x + 5, box.y + 5});
  EXPECT_TRUE(drop->isOpen);
  EXPECT_FALSE(drop->justOpenedFrame);
  Click(drop, {box.x + 5, box.y + 5});
  EXPECT_FALSE(drop->isOpen);
  // The label column is not the box.
  Click(drop, {12, 15});
  EXPECT_FALSE(drop->isOpen);
}

TEST_F(ChoiceWidgetTest, DestroyingTheOpenDropdownClearsTheGamesOpenList) {
  auto* drop = Make<UIDropdownNode>("UIDropdownNode", {10, 10});
  drop->focused = true;
  game->uiTestKeySpace = true;
  Update(drop);
  ASSERT_EQ(game->activeDropdown, drop);
  // onDestroy must drop game->activeDropdown when it points at this node, so nothing keeps the
  // destroyed list as the open one. It also empties the items.
  drop->onDestroy(drop, ctx);
  EXPECT_EQ(game->activeDropdown, nullptr);
  EXPECT_TRUE(drop->items.empty());
}

TEST_F(ChoiceWidgetTest, TypingAndBackspaceRaiseTheWholeText) {
  auto* field = Make<UITextInputNode>("UITextInputNode", {10, 10});
  EventLog changed;
  changed.Listen(&field->onChanged);
  const Rectangle box = UITextInputNode_BoxRect(field);
  Click(field, {box.x + 4, box.y + 4});
  ASSERT_TRUE(field->focused);
  Type("ab");
  Update(field);
  game->uiTestKeyBackspace = true;
  Update(field);
  // Both typed characters are handled in one update, each raising the whole text so far. The
  // backspace then raises the shortened text.
  EXPECT_EQ(changed.texts, (std::vector<std::string>{"a", "ab", "a"}));
  EXPECT_EQ(UITextInputNode_Text(field), "a");
}

TEST_F(ChoiceWidgetTest, TypedBytesStopAtTheLimitAndSkipUnprintables) {
  auto* field = Make<UITextInputNode>("UITextInputNode", {10, 10});
  field->focused = true;
  field->maxLength = 3;
  // With maxLength 3, the tab and the 0x7f byte are skipped and x, y, z are taken. The w is
  // dropped at the limit. uiTestCharCount 0 shows the queued bytes are used up anyway.
  Type("x\ty\x7fzw");
  Update(field);
  EXPECT_EQ(UITextInputNode_Text(field), "xyz");
  EXPECT_EQ(game->uiTestCharCount, 0);
  // A zero byte ends this frame's typing; the rest waits for the next.
  field->maxLength = 1000;  // acts as 255
  // The explicit length keeps the embedded zero byte in the queued input.
  Type(std::string("q\0r", 3));
  Update(field);
  EXPECT_EQ(UITextInputNode_Text(field), "xyzq");
  // The second update takes the r left queued after the zero byte.
  Update(field);
  EXPECT_EQ(UITextInputNode_Text(field), "xyzqr");
}

TEST_F(ChoiceWidgetTest, EnterSubmitsAndEscapeOrAPressOutsideUnfocus) {
  auto* field = Make<UITextInputNode>("UITextInputNode", {10, 10});
  EventLog submitted;
  submitted.Listen(&field->onSubmit);
  field->focused = true;
  game->uiTestKeyEnter = true;
  Update(field);
  // Enter raises onSubmit with the current text (empty here) and also drops focus.
  ASSERT_EQ(submitted.texts, std::vector<std::string>{""});
  EXPECT_FALSE(field->focused);

  const Rectangle box = UITextInputNode_BoxRect(field);
  Click(field, {12, 14});  // the label column
  EXPECT_FALSE(field->focused);
  // The hit test includes the box's far edge at box.x + box.width.
  Click(field, {box.x + box.width, box.y});  // the box's corner counts
  EXPECT_TRUE(field->focused);
  game->uiTestKeyEscape = true;
  Type("k");
  // Escape and a typed k arrive in the same update; the field loses focus and the k is not
  // inserted.
  Update(field);
  EXPECT_FALSE(field->focused);
  EXPECT_EQ(UITextInputNode_Text(field), "");
}

TEST_F(ChoiceWidgetTest, DisabledWidgetsIgnoreInput) {
  auto* field = Make<UITextInputNode>("UITextInputNode", {10, 10});
  auto* drop = Make<UIDropdownNode>("UIDropdownNode", {10, 60});
  field->enabled = drop->enabled = false;
  field->focused = drop->focused = true;
  Type("a");
  game->uiTestKeyEnter = true;
  drop->update(drop, ctx, 0.1f);
  Update(field, 0.1f);
  EXPECT_EQ(field->textLen, 0);
  // A disabled field neither takes typing nor advances its caret blink timer.
  EXPECT_EQ(field->blinkTimer, 0);
  EXPECT_FALSE(drop->isOpen);
}

}  // namespace

namespace {

TEST_F(ChoiceWidgetTest, EnterOpensDownMovesAndEnterChoosesWithoutReopening) {
  auto* drop = Make<UIDropdownNode>("UIDropdownNode", {10, 10});
  EventLog log;
  log.Listen(&drop->onChanged);
  // Flush, then focus through the scene, so each Frame runs the dropdown the way a running game
  // would.
  Flush();
  UI_SetFocus(scene, drop);
  game->uiTestKeyEnter = true;
  Frame();
  ASSERT_TRUE(drop->isOpen);
  game->uiTestKeyDown = true;
  Frame();
  game->uiTestKeyDown = true;
  Frame();
  // Two Downs move the hover to item 1 while the list is open, and focus stays on the dropdown.
  EXPECT_EQ(drop->hoveredItemIndex, 1);
  EXPECT_TRUE(drop->focused);  // the open list kept the arrows
  game->uiTestKeyEnter = true;
  Frame();
  EXPECT_FALSE(drop->isOpen);
  EXPECT_EQ(game->activeDropdown, nullptr);
  EXPECT_EQ(drop->selectedIndex, 1);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(std::get<int64_t>(log.values[0]), 1);
  // The Enter that chose the item must not reopen the list on the following frame.
  Frame();
  EXPECT_FALSE(drop->isOpen);
}

// An open list lying over another widget takes the pointer: the widget below
// is neither hovered nor pressed.
TEST_F(ChoiceWidgetTest, AnOpenListOverAWidgetKeepsThePointer) {
  auto* drop = Make<UIDropdownNode>("UIDropdownNode", {0, 0});
  drop->isOpen = true;
  game->activeDropdown = drop;
  // The dropdown sits at the origin, so p = (150, 38) lies inside its open list.
  const Rectangle list = UI_DropdownListRect(drop);  // (130, 28, 230, 76)
  const Vector2 p{list.x + 20, list.y + 10};
  struct Case {
    const char* kind;
    Vector2 at;  // p over the second radio option, the text box, the slider track
  };
  // Each widget is placed so p lands on a part that reacts to a press: an option, the input box or
  // the slider track.
  const Case cases[] = {{"UIRadioGroupNode", {25, 11}}, {"UITextInputNode", {0, 30}}, {"UISliderNode", {20, 30}}};
  for (const Case& c : cases) {
    auto* widget = Make<UIElement>(c.kind, c.at);
    // What counts as a press reaching the widget: the radio leaving its default index 0, the
    // slider leaving 0.5, or the text field taking focus.
    const auto changed = [&] {
      if (widget->widgetType == WidgetType::RadioGroup) return static_cast<UIRadioGroupNode*>(widget)->selectedIndex != 0;
      if (widget->widgetType == WidgetType::Slider) return static_cast<UISliderNode*>(widget)->value != 0.5f;
      return widget->focused;
    };
    // Reopened each pass, because the previous pass left the list closed.
    drop->isOpen = true;
    Click(widget, p);
    EXPECT_FALSE(widget->hovered) << c.kind;
    EXPECT_FALSE(changed()) << c.kind;
    // Once the list is closed the same press reaches the widget.
    drop->isOpen = false;
    Click(widget, p);
    EXPECT_TRUE(widget->hovered) << c.kind;
    EXPECT_TRUE(changed()) << c.kind;
  }
}

}  // namespace
