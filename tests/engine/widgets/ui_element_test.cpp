// The game UI element without a window: the input queries and the pointer
// under the UI test input, and the accessibility UI scale's anchor.

#include <gtest/gtest.h>

#include "engine/input/accessibility.h"
#include "engine/widgets/ui_button_node.h"
#include "engine/widgets/ui_container_node.h"
#include "tests/engine/widgets/ui_test_support.h"

namespace {

using UiElementTest = UiGameTest;

TEST_F(UiElementTest, EachQueryReadsItsOwnTestFieldAndNothingWithoutAWindow) {
  struct Case {
    const char* name;
    bool (*query)(GameContext*);
    bool Game::*field;
  };
  const Case cases[] = {
      {"MousePressed", UI_IsMousePressed, &Game::uiTestMousePressed},
      {"RightMousePressed", UI_IsRightMousePressed, &Game::uiTestRightPressed},
      {"MouseDown", UI_IsMouseDown, &Game::uiTestMouseDown},
      {"MouseReleased", UI_IsMouseReleased, &Game::uiTestMouseReleased},
      {"Enter", UI_IsKeyPressedEnter, &Game::uiTestKeyEnter},
      {"Space", UI_IsKeyPressedSpace, &Game::uiTestKeySpace},
      {"Backspace", UI_IsKeyPressedBackspace, &Game::uiTestKeyBackspace},
      {"Up", UI_IsKeyPressedUp, &Game::uiTestKeyUp},
      {"Down", UI_IsKeyPressedDown, &Game::uiTestKeyDown},
      {"Left", UI_IsKeyPressedLeft, &Game::uiTestKeyLeft},
      {"Right", UI_IsKeyPressedRight, &Game::uiTestKeyRight},
      {"Tab", UI_IsKeyPressedTab, &Game::uiTestKeyTab},
      {"Escape", UI_IsKeyPressedEscape, &Game::uiTestKeyEscape},
      {"Shift", UI_IsShiftDown, &Game::uiTestShiftDown},
  };
  for (const Case& c : cases) {
    game->*c.field = true;
    for (const Case& other : cases) EXPECT_EQ(other.query(ctx), &other == &c) << c.name << " set, " << other.name;
    // Without test input the devices answer, and without a window nothing does.
    game->uiTestInputEnabled = false;
    device.SetWindowReady(false);
    EXPECT_FALSE(c.query(ctx)) << c.name;
    EXPECT_FALSE(c.query(nullptr)) << c.name;
    device.SetWindowReady(true);
    game->uiTestInputEnabled = true;
    game->*c.field = false;
  }
}

TEST_F(UiElementTest, ThePointerComesFromTheTestInputOrIsFarAwayWithoutAWindow) {
  game->uiTestMousePos = Vector2{12, 34};
  EXPECT_EQ(UI_MousePosition(ctx).x, 12);
  EXPECT_EQ(UI_MousePosition(ctx).y, 34);
  game->uiTestInputEnabled = false;
  device.SetWindowReady(false);
  EXPECT_EQ(UI_MousePosition(ctx).x, -1000);
  EXPECT_EQ(UI_MousePosition(nullptr).y, -1000);
  EXPECT_FALSE(UI_PointerInView(nullptr));
  game->uiTestInputEnabled = true;
  EXPECT_TRUE(UI_PointerInView(ctx));
}

TEST_F(UiElementTest, TheElementRectFallsBackToTheLocalPositionAtTheOrigin) {
  auto* b = Make<UIButtonNode>("UIButtonNode", Rectangle{5, 6, 50, 20});
  EXPECT_EQ(UI_ElementRect(b).x, 5);
  b->globalPosition = Vector2{0, 0};
  b->position = Vector2{7, 8};
  EXPECT_EQ(UI_ElementRect(b).x, 7);
  EXPECT_EQ(UI_ElementRect(b).y, 8);
  EXPECT_TRUE(UI_PointInRect(Vector2{57, 28}, UI_ElementRect(b)));  // edges count
  EXPECT_FALSE(UI_PointInRect(Vector2{57.5f, 28}, UI_ElementRect(b)));
  Flush();
  EXPECT_EQ(UI_ElementOf(scene->rootNode), nullptr);
  EXPECT_EQ(UI_ElementOf(b), b);
}

TEST_F(UiElementTest, TheScaleAnchorFollowsTheScreenThirdOfTheTopMostUiAncestor) {
  struct Case {
    Rectangle tree;
    Vector2 anchor;
  };
  // The screen is 1280 x 720: thirds at 426.7 / 853.3 and 240 / 480.
  const Case cases[] = {
      {{10, 10, 100, 100}, {10, 10}},        // top left: the top-left corner stays
      {{590, 310, 100, 100}, {640, 360}},    // the middle: the centre
      {{1100, 600, 100, 100}, {1200, 700}},  // bottom right: that corner
      {{10, 310, 100, 100}, {10, 360}},      // left middle: per axis
  };
  game->access.uiScale = 1.5f;
  for (const Case& c : cases) {
    auto* panel = Make<UIContainerNode>("UIContainerNode", c.tree);
    auto* child = Make<UIButtonNode>("UIButtonNode", Rectangle{c.tree.x + 20, c.tree.y + 20, 10, 10}, panel);
    Flush();
    for (Node* n : {(Node*)panel, (Node*)child}) {
      Vector2 anchor;
      EXPECT_FLOAT_EQ(UI_ScaleTransform(n, &anchor), 1.5f);
      EXPECT_FLOAT_EQ(anchor.x, c.anchor.x) << c.tree.x;
      EXPECT_FLOAT_EQ(anchor.y, c.anchor.y) << c.tree.y;
    }
    // The widget being updated sees the pointer taken back through the scale.
    game->uiTestMousePos = Vector2{c.anchor.x + 30, c.anchor.y - 15};
    uiInputNode = child;
    EXPECT_FLOAT_EQ(UI_MousePosition(ctx).x, c.anchor.x + 20);
    EXPECT_FLOAT_EQ(UI_MousePosition(ctx).y, c.anchor.y - 10);
    uiInputNode = nullptr;
    EXPECT_FLOAT_EQ(UI_MousePosition(ctx).x, c.anchor.x + 30);
  }
  // At scale 1 nothing changes and no transform is pushed.
  game->access.uiScale = 1;
  auto* b = Make<UIButtonNode>("UIButtonNode", Rectangle{600, 300, 10, 10});
  Flush();
  Vector2 anchor{5, 5};
  EXPECT_EQ(UI_ScaleTransform(b, &anchor), 1);
  EXPECT_EQ(anchor.x, 0);
  game->uiTestMousePos = Vector2{1, 2};
  uiInputNode = b;
  EXPECT_EQ(UI_MousePosition(ctx).x, 1);
  uiInputNode = nullptr;
  EXPECT_FALSE(UI_BeginScaled(b));
  EXPECT_EQ(UI_ScaleTransform(scene->rootNode, &anchor), 1);  // not a UI node
}

}  // namespace
