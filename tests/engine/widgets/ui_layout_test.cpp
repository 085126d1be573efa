// Containers and tab containers without a window: the layout of their
// children after an update, and switching tabs by pointer and keys.

#include <gtest/gtest.h>

#include "engine/widgets/ui_button_node.h"
#include "engine/widgets/ui_container_node.h"
#include "engine/widgets/ui_tab_container_node.h"
#include "tests/engine/widgets/ui_test_support.h"

namespace {

class UiLayoutTest : public UiGameTest {
 protected:
  UIContainerNode* Panel(Node* parent = nullptr) {
    return static_cast<UIContainerNode*>(Node_CreateByTypeName(scene, "UIContainerNode", parent));
  }
  // Children are made at the origin with a fixed size; the layout is what moves and stretches
  // them, so every expected place below comes from the container alone.
  UIButtonNode* Button(Node* parent, float w = 200, float h = 36) {
    return Make<UIButtonNode>("UIButtonNode", Rectangle{0, 0, w, h}, parent);
  }
};

TEST_F(UiLayoutTest, ADefaultPanelStretchesItsButtonsBelowTheHeader) {
  UIContainerNode* panel = Panel();
  UIButtonNode* b[3] = {Button(panel), Button(panel), Button(panel)};
  Frame();
  // An unsized panel comes out 320 x 240, and the numbers below follow from a 14-pixel padding, a
  // 36-pixel header and 8 pixels between children.
  EXPECT_EQ(panel->size.x, 320);
  EXPECT_EQ(panel->size.y, 240);
  // Each next button sits 36 + 8 further down: 50, 94, 138.
  const float ys[3] = {50, 94, 138};  // 14 + 36 below the top, 8 apart
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(b[i]->size.x, 292) << i;
    EXPECT_EQ(b[i]->position.x, 14) << i;
    EXPECT_EQ(b[i]->position.y, ys[i]) << i;
    EXPECT_EQ(b[i]->globalPosition.y, ys[i]) << i;
  }
  // The content height runs to the last button's bottom plus the padding: 138 + 36 + 14 = 188.
  EXPECT_EQ(panel->computedContentHeight, 138 + 36 + 14);
  // The panel moved: the children follow in the same frame.
  panel->position = Vector2{100, 200};
  Frame();
  EXPECT_EQ(b[1]->globalPosition.x, 100 + 14);
  EXPECT_EQ(b[1]->globalPosition.y, 200 + 94);
}

TEST_F(UiLayoutTest, CrossAxisAlignmentPlacesChildrenInBothDirections) {
  struct Case {
    LayoutDirection direction;
    Alignment alignment;
    Vector2 offset;  // of a 100 x 20 child in a 320 x 240 panel without header
    Vector2 size;
  };
  // The inner area is 292 x 212. Centred, the free cross-axis room of 192 is halved: 14 + 96 =
  // 110; at the end, 14 + 292 - 100 = 206 across, or 14 + 212 - 20 = 206 down.
  const Case cases[] = {
      {LayoutDirection::Vertical, Alignment::Start, {14, 14}, {100, 20}},
      {LayoutDirection::Vertical, Alignment::Center, {110, 14}, {100, 20}},
      {LayoutDirection::Vertical, Alignment::End, {206, 14}, {100, 20}},
      {LayoutDirection::Vertical, Alignment::Stretch, {14, 14}, {292, 20}},
      {LayoutDirection::Horizontal, Alignment::Start, {14, 14}, {100, 20}},
      {LayoutDirection::Horizontal, Alignment::Center, {14, 110}, {100, 20}},
      {LayoutDirection::Horizontal, Alignment::End, {14, 206}, {100, 20}},
      {LayoutDirection::Horizontal, Alignment::Stretch, {14, 14}, {100, 212}},
  };
  for (const Case& c : cases) {
    UIContainerNode* panel = Panel();
    panel->showHeader = false;
    panel->direction = c.direction;
    panel->alignment = c.alignment;
    UIButtonNode* b = Button(panel, 100, 20);
    Frame();
    EXPECT_EQ(b->position.x, c.offset.x) << (int)c.direction << " " << (int)c.alignment;
    EXPECT_EQ(b->position.y, c.offset.y) << (int)c.direction << " " << (int)c.alignment;
    EXPECT_EQ(b->size.x, c.size.x) << (int)c.direction << " " << (int)c.alignment;
    EXPECT_EQ(b->size.y, c.size.y) << (int)c.direction << " " << (int)c.alignment;
    // Disabling the previous panel keeps it from being laid out with the next case's.
    panel->enabled = false;  // out of the next cases' way
  }
}

TEST_F(UiLayoutTest, GridsFillRowsLeftToRightAndNoColumnsMeansOne) {
  UIContainerNode* panel = Panel();
  panel->showHeader = false;
  panel->direction = LayoutDirection::Grid;
  panel->columns = 3;
  UIButtonNode* b[7];
  for (auto*& x : b) x = Button(panel, 50, 30);
  Frame();
  // Three columns share 292 less two 8-pixel gaps, so the fifth button, in row 1 and column 1,
  // starts at 14 + 92 + 8 = 114 and sits 38 lower than the first row.
  const float cw = (292 - 2 * 8) / 3.0f;  // 92
  EXPECT_FLOAT_EQ(b[0]->size.x, cw);
  EXPECT_EQ(b[4]->position.x, std::round(cw + 8 + 14));
  EXPECT_EQ(b[4]->position.y, 14 + 30 + 8);
  EXPECT_EQ(b[6]->position.x, 14);  // the third row holds one, at the left
  EXPECT_EQ(b[6]->position.y, 14 + 2 * (30 + 8));
  // Three rows of 30 with two gaps make 14 + 38 + 38 + 30 + 14 = 134.
  EXPECT_EQ(panel->computedContentHeight, 14 + 2 * 38 + 30 + 14);

  // With no columns the grid lays out as a single column, so each button takes the whole 292
  // width.
  panel->columns = 0;
  Frame();
  EXPECT_EQ(b[1]->size.x, 292);
  EXPECT_EQ(b[1]->position.x, 14);
  EXPECT_EQ(b[1]->position.y, 14 + 38);
}

TEST_F(UiLayoutTest, AutoSizeTakesTheContentHeightAndDisabledChildrenTakeNoRoom) {
  UIContainerNode* panel = Panel();
  panel->autoSizeHeight = true;
  UIButtonNode* a = Button(panel);
  UIButtonNode* off = Button(panel);
  UIButtonNode* b = Button(panel);
  Frame();
  // The disabled button is laid out first and switched off only before the second frame, so the
  // test shows that the layout reclaims a place it had already given.
  off->enabled = false;
  Frame();
  EXPECT_EQ(b->position.y, a->position.y + 36 + 8);
  // Header 36, padding 14, two buttons with one gap, and padding 14 again make 144.
  EXPECT_EQ(panel->size.y, 36 + 14 + 36 + 8 + 36 + 14);
  // Without UI children nothing changes, not even the content height.
  UIContainerNode* empty = Panel();
  // A marker value; finding it unchanged shows the update returned before measuring anything.
  empty->computedContentHeight = 7;
  Frame();
  EXPECT_EQ(empty->computedContentHeight, 7);
  EXPECT_EQ(empty->size.y, 240);
}

TEST_F(UiLayoutTest, NestedPanelsFollowTheirNewPlaceInTheSameFrame) {
  UIContainerNode* outer = Panel();
  outer->position = Vector2{10, 20};
  UIContainerNode* inner = Panel(outer);
  UIButtonNode* b = Button(inner);
  Frame();
  EXPECT_EQ(inner->globalPosition.x, 10 + 14);
  // The inner panel lies below the outer one's header, 14 + 36 = 50 down, and the button lies a
  // further 50 below the inner header.
  EXPECT_EQ(inner->globalPosition.y, 20 + 50);
  EXPECT_EQ(b->globalPosition.x, 10 + 14 + 14);
  EXPECT_EQ(b->globalPosition.y, 20 + 50 + 50);
  // The inner panel is stretched to 292, so its own content is 292 - 28 wide.
  EXPECT_EQ(b->size.x, 292 - 28);
}

TEST_F(UiLayoutTest, WithoutASceneTheChildrenKeepTheirPlaces) {
  UIContainerNode* panel = Panel();
  UIButtonNode* b = Button(panel);
  Frame();
  b->position = Vector2{3, 4};
  // The panel's update is called directly with a context that has no scene, and then on a disabled
  // panel; neither call moves the hand-placed child.
  GameContext bare;  // no scene
  panel->gameContext = &bare;
  UIContainerNode_Update(panel, &bare, 0);
  EXPECT_EQ(b->position.x, 3);
  panel->gameContext = ctx;
  panel->enabled = false;
  UIContainerNode_Update(panel, ctx, 0);
  EXPECT_EQ(b->position.x, 3);
}

// --- Tab containers ----------------------------------------------------------------

class UiTabsTest : public UiLayoutTest {
 protected:
  UITabContainerNode* Tabs(int n) {
    auto* t = static_cast<UITabContainerNode*>(Node_CreateByTypeName(scene, "UITabContainerNode", nullptr));
    t->tabNames.clear();
    // Every tab is named alike; the tests look only at the tab count.
    for (int i = 0; i < n; ++i) t->tabNames.push_back(Node_CopyString(t, "Tab"));
    return t;
  }
  void Click(Vector2 at) {
    game->uiTestMousePos = at;
    game->uiTestMousePressed = true;
    Frame();
  }
};

TEST_F(UiTabsTest, ThreeTabsShareA440PixelBarAndAPressPicksOne) {
  UITabContainerNode* t = Tabs(3);
  Frame();
  for (int i = 0; i < 3; ++i) {
    const Rectangle tab = UITabContainerNode_TabRect(t, i);
    // The 440-pixel bar split three ways gives 146.67 pixels a tab, each 30 high.
    EXPECT_NEAR(tab.width, 146.67f, 0.005f);
    EXPECT_NEAR(tab.x, 100 + 146.667f * i, 0.01f);
    EXPECT_EQ(tab.height, 30);
  }
  // Tabs sit at (100, 80); a press in the bar selects, one below it does not.
  struct Case {
    Vector2 at;
    int64_t active;
  };
  // The bar spans y 80 to 110. The press at y 111 falls below it and leaves tab 2; the top edge at
  // y 80 counts; x 247 is 147 into the bar, just past the first tab.
  const Case cases[] = {{{100 + 146.67f * 2 + 1, 90}, 2}, {{100 + 146, 111}, 2}, {{101, 80}, 0}, {{247, 109}, 1}};
  for (const Case& c : cases) {
    Click(c.at);
    EXPECT_EQ(t->activeTab, c.active) << c.at.x << "," << c.at.y;
  }
  // A disabled tab container ignores the press.
  t->enabled = false;
  Click(Vector2{101, 90});
  EXPECT_EQ(t->activeTab, 1);
}

TEST_F(UiTabsTest, ArrowsOfTheBarsDirectionCycleTheTabsWhileFocused) {
  UITabContainerNode* t = Tabs(3);
  Frame();
  UI_SetFocus(scene, t);
  game->uiTestKeyRight = true;
  // Called on its own in the same step as the focus, the update leaves the key unused, so the tab
  // stays put.
  UITabContainerNode_Update(t, ctx, 0);  // just focused: the key is not the tabs'
  EXPECT_EQ(t->activeTab, 0);
  struct Step {
    TabDirection direction;
    bool Game::*key;
    int64_t active;
  };
  // Only the arrows along the bar's direction cycle, wrapping at either end; a cross arrow leaves
  // the active tab as it is.
  const Step steps[] = {
      {TabDirection::Horizontal, &Game::uiTestKeyRight, 1}, {TabDirection::Horizontal, &Game::uiTestKeyRight, 2},
      {TabDirection::Horizontal, &Game::uiTestKeyRight, 0},  // the last wraps to the first
      {TabDirection::Horizontal, &Game::uiTestKeyLeft, 2},   {TabDirection::Horizontal, &Game::uiTestKeyDown, 2},
      {TabDirection::Vertical, &Game::uiTestKeyDown, 0},     {TabDirection::Vertical, &Game::uiTestKeyUp, 2},
      {TabDirection::Vertical, &Game::uiTestKeyLeft, 2},
  };
  for (const Step& s : steps) {
    t->tabDirection = s.direction;
    game->*s.key = true;
    Frame();
    EXPECT_EQ(t->activeTab, s.active);
    EXPECT_TRUE(t->focused);  // focus navigation left the keys to the tabs
  }
}

TEST_F(UiTabsTest, TheTabBarTakesRoomFromTheLayout) {
  UITabContainerNode* t = Tabs(2);
  UIButtonNode* b = Button(t);
  Frame();
  EXPECT_EQ(b->position.x, 14);
  // A horizontal bar takes its 30 pixels off the top, so the child begins at 30 + 12.
  EXPECT_EQ(b->position.y, 30 + 12);
  EXPECT_EQ(b->size.x, 440 - 28);
  t->tabDirection = TabDirection::Vertical;
  Frame();
  // A vertical bar takes the 30 pixels from the left instead, which moves the child right and
  // narrows it by 30.
  EXPECT_EQ(b->position.x, 14 + 30);
  EXPECT_EQ(b->position.y, 12);
  EXPECT_EQ(b->size.x, 440 - 28 - 30);
}

}  // namespace
