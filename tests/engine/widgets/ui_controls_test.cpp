// Button, check box and toggle switch without a window, driven by the game's
// UI test input through whole frames.

#include <gtest/gtest.h>

#include <vector>

#include "engine/core/events.h"
#include "engine/widgets/ui_button_node.h"
#include "engine/widgets/ui_checkbox_node.h"
#include "engine/widgets/ui_dropdown_node.h"
#include "engine/widgets/ui_toggle_switch_node.h"
#include "tests/engine/widgets/ui_test_support.h"

namespace {

class UiControlsTest : public UiGameTest {
 protected:
  // Records every event value a subject raises.
  void Listen(EventSubject* subject) {
    Subscribe(subject, [](Node*, const EventValue& v, GameContext*, void* self) {
      static_cast<UiControlsTest*>(self)->events.push_back(std::get<bool>(v));
    }, this);
  }
  // The pointer at a place with the left button's press, hold and release.
  void Pointer(Vector2 at, bool pressed, bool down, bool released) {
    game->uiTestMousePos = at;
    game->uiTestMousePressed = pressed;
    game->uiTestMouseDown = down;
    game->uiTestMouseReleased = released;
    Frame();
  }
  std::vector<bool> events;
};

using UiButtonTest = UiControlsTest;

TEST_F(UiButtonTest, APressReleasedOverTheButtonClicksAndDraggingOffCancels) {
  auto* b = Make<UIButtonNode>("UIButtonNode", Rectangle{100, 100, 200, 36});
  Listen(&b->onClick);
  static int callbacks;
  callbacks = 0;
  b->onClickCallback = [](UIButtonNode*, GameContext*) { ++callbacks; };
  Frame();
  const Vector2 on{150, 110}, off{500, 500};
  struct Step {
    Vector2 at;
    bool pressed, down, released;
    bool clicked;
  };
  const Step steps[] = {
      {on, true, true, false, false},    // press
      {on, false, true, false, false},   // held
      {on, false, false, true, true},    // released over it: a click
      {on, true, true, false, false},    // press again
      {off, false, true, false, false},  // drag off
      {off, false, false, true, false},  // release outside: nothing
      {off, true, true, false, false},   // press outside
      {on, false, false, true, false},   // release over it: nothing either
      {on, true, true, false, false},    // press, then the button goes up unseen
      {on, false, false, false, false},  // no release reported: dropped
      {on, false, false, true, false},
  };
  int clicks = 0;
  for (const Step& s : steps) {
    Pointer(s.at, s.pressed, s.down, s.released);
    EXPECT_EQ(b->wasClicked, s.clicked);
    clicks += s.clicked;
  }
  EXPECT_EQ(events, std::vector<bool>(clicks, true));
  EXPECT_EQ(callbacks, clicks);
  EXPECT_TRUE(b->hovered);
  EXPECT_TRUE(game->uiMouseConsumed);
}

TEST_F(UiButtonTest, EnterClicksOnlyAfterTheFrameFocusArrived) {
  auto* b = Make<UIButtonNode>("UIButtonNode", Rectangle{100, 100, 200, 36});
  Listen(&b->onClick);
  Frame();
  game->uiTestKeyTab = true;
  game->uiTestKeyEnter = true;
  Frame();
  EXPECT_TRUE(b->focused);
  EXPECT_TRUE(events.empty());
  for (bool Game::*key : {&Game::uiTestKeyEnter, &Game::uiTestKeySpace}) {
    game->*key = true;
    Frame();
  }
  EXPECT_EQ(events.size(), 2u);
  b->enabled = false;
  game->uiTestKeyEnter = true;
  Frame();
  EXPECT_EQ(events.size(), 2u);
}

TEST_F(UiButtonTest, AnOpenListOverTheButtonTakesThePointer) {
  auto* b = Make<UIButtonNode>("UIButtonNode", Rectangle{100, 140, 200, 36});
  auto* d = Make<UIDropdownNode>("UIDropdownNode", Rectangle{100, 100, 200, 30});
  d->label = {};
  d->update = nullptr;  // the list alone
  Listen(&b->onClick);
  Frame();
  Pointer(Vector2{150, 150}, true, true, false);
  ASSERT_TRUE(b->isPressed);
  d->isOpen = true;
  game->activeDropdown = d;  // its list covers (100, 130) .. (300, 206)
  Pointer(Vector2{150, 150}, false, false, true);
  EXPECT_FALSE(b->hovered);
  EXPECT_FALSE(b->isPressed);
  EXPECT_TRUE(events.empty());
}

using UiCheckboxTest = UiControlsTest;

TEST_F(UiCheckboxTest, APressTogglesAndARightClickRestoresTheDefault) {
  auto* c = Make<UICheckboxNode>("UICheckboxNode", Rectangle{100, 100, 260, 26});
  Listen(&c->onChanged);
  static std::vector<bool> calls;
  calls.clear();
  c->onChangedCallback = [](UICheckboxNode*, bool v, GameContext*) { calls.push_back(v); };
  Frame();
  const Vector2 on{110, 110};
  Pointer(on, true, true, false);  // on the press, not the release
  EXPECT_TRUE(c->checked);
  Pointer(on, false, false, true);
  EXPECT_TRUE(c->checked);
  game->uiTestRightPressed = true;
  Pointer(on, false, false, false);
  EXPECT_FALSE(c->checked);
  game->uiTestRightPressed = true;  // already the default: no event
  Pointer(on, false, false, false);
  Pointer(Vector2{600, 600}, true, true, false);  // elsewhere
  EXPECT_EQ(events, (std::vector<bool>{true, false}));
  EXPECT_EQ(calls, events);

  UI_SetFocus(scene, c);
  c->justFocused = false;
  game->uiTestKeySpace = true;
  Frame();
  EXPECT_TRUE(c->checked);
  EXPECT_EQ(events.size(), 3u);
}

using UiToggleTest = UiControlsTest;

TEST_F(UiToggleTest, KeysTurnTheSwitchOnlyTowardsTheOtherStateAndAPressFlipsIt) {
  auto* t = Make<UIToggleSwitchNode>("UIToggleSwitchNode", Rectangle{100, 100, 140, 24});
  static std::vector<bool> changes;
  changes.clear();
  t->onChange = [](UIToggleSwitchNode*, bool active) { changes.push_back(active); };
  Frame();
  UI_SetFocus(scene, t);
  t->justFocused = false;
  struct Step {
    bool Game::*key;
    bool active;
  };
  const Step steps[] = {
      {&Game::uiTestKeyLeft, false},   // already off: nothing
      {&Game::uiTestKeyRight, true},   // on
      {&Game::uiTestKeyRight, true},   // already on: nothing
      {&Game::uiTestKeyEnter, false},  // flips
      {&Game::uiTestKeySpace, true},   // flips
      {&Game::uiTestKeyLeft, false},
  };
  for (const Step& s : steps) {
    game->*s.key = true;
    Frame();
    EXPECT_EQ(t->active, s.active);
    EXPECT_TRUE(t->focused);  // left and right stay with the switch
  }
  EXPECT_EQ(changes, (std::vector<bool>{true, false, true, false}));
  Pointer(Vector2{110, 110}, true, true, false);
  EXPECT_TRUE(t->active);
  EXPECT_TRUE(t->hovered);
  EXPECT_FALSE(game->uiMouseConsumed);  // the switch does not claim the pointer
  EXPECT_EQ(changes.size(), 5u);
}

}  // namespace
