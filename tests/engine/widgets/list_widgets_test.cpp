// List view and tree view selection by keys and pointer, and the progress
// bar's share, headless.

#include <gtest/gtest.h>

#include <vector>

#include "engine/input/accessibility.h"
#include "engine/widgets/ui_list_view_node.h"
#include "engine/widgets/ui_progress_bar_node.h"
#include "engine/widgets/ui_tree_view_node.h"
#include "tests/engine/widgets/widget_support.h"

namespace {

using ListWidgetTest = WidgetTest;

std::vector<int64_t> selections;
void RecordSelect(Node*, int64_t value) { selections.push_back(value); }

TEST_F(ListWidgetTest, ListKeysMoveWithinTheRowsAndConfirmReports) {
  struct Case {
    int64_t from;
    bool Game::*key;
    int64_t to;
    std::vector<int64_t> reported;
  };
  const std::vector<Case> cases = {
      {0, &Game::uiTestKeyUp, 0, {}},      {2, &Game::uiTestKeyDown, 2, {}},  {1, &Game::uiTestKeyDown, 2, {2}},
      {-1, &Game::uiTestKeyUp, 0, {0}},    {-1, &Game::uiTestKeyDown, 0, {0}}, {0, &Game::uiTestKeyEnter, 0, {0}},
      {1, &Game::uiTestKeySpace, 1, {1}},  {-1, &Game::uiTestKeyEnter, -1, {}},
  };
  for (const Case& c : cases) {
    auto* list = Make<UIListViewNode>("UIListViewNode", {10, 10});
    list->onSelect = RecordSelect;
    list->selectedIndex = c.from;
    list->focused = true;
    selections.clear();
    game->*c.key = true;
    Update(list);
    EXPECT_EQ(list->selectedIndex, c.to) << c.from;
    EXPECT_EQ(selections, c.reported) << c.from;
  }
}

TEST_F(ListWidgetTest, AClickSelectsTheRowUnderThePointerOnce) {
  auto* list = Make<UIListViewNode>("UIListViewNode", {10, 10});
  list->onSelect = RecordSelect;
  selections.clear();
  Click(list, {50, 10 + 24 * 2 + 3});
  EXPECT_EQ(list->selectedIndex, 2);
  Click(list, {50, 10 + 24 * 2 + 3});
  Click(list, {50, 10 + 24 * 5});  // below the last row
  EXPECT_EQ(selections, std::vector<int64_t>{2});
  // The scroll offset moves the rows up.
  list->scroll.y = 24;
  Click(list, {50, 12});
  EXPECT_EQ(list->selectedIndex, 1);
  EXPECT_TRUE(list->hovered);
}

// The rows are hit where the UI scale draws them: with scale 1.5 a list in
// the top-left third grows from its top-left corner, and a press 90 pixels
// below its top lands in row 2 (60 unscaled pixels), not row 3.
TEST_F(ListWidgetTest, RowsAreHitInTheScaledUi) {
  auto* list = Make<UIListViewNode>("UIListViewNode", {100, 100});
  Flush();
  game->access.uiScale = 1.5f;
  game->uiTestMousePos = {150, 190};
  game->uiTestMousePressed = game->uiTestMouseDown = true;
  Scene_UpdateNodeHirearchy(scene, scene->rootNode, ctx, 0.016f);
  EXPECT_EQ(list->selectedIndex, 2);
  // At scale 1 the pointer is taken as it is.
  ClearPresses();
  game->access.uiScale = 1;
  list->selectedIndex = 0;
  game->uiTestMousePos = {150, 100 + 24 * 1.5f};
  game->uiTestMousePressed = true;
  Scene_UpdateNodeHirearchy(scene, scene->rootNode, ctx, 0.016f);
  EXPECT_EQ(list->selectedIndex, 1);
}

struct TreeFixture {
  static void Fill(UITreeViewNode* tree) {
    tree->items.push_back({.id = 10, .label = "root", .depth = 0, .hasChildren = true});
    tree->items.push_back({.id = 20, .label = "leaf", .depth = 1, .isLastChild = false});
    tree->items.push_back({.id = 30, .label = "branch", .depth = 1, .hasChildren = true, .isLastChild = true});
  }
};

TEST_F(ListWidgetTest, TreeKeysWalkTheFlatListAndFoldTheSelectedItem) {
  auto* tree = Make<UITreeViewNode>("UITreeViewNode", {0, 0});
  TreeFixture::Fill(tree);
  tree->onSelect = RecordSelect;
  tree->focused = tree->justFocused = true;  // focus arriving does not hold the keys back
  selections.clear();
  game->uiTestKeyDown = true;  // from none: the first item
  Update(tree);
  game->uiTestKeyUp = true;  // at the first item: reported again
  Update(tree);
  EXPECT_EQ(selections, (std::vector<int64_t>{10, 10}));
  game->uiTestKeyDown = true;
  Update(tree);
  EXPECT_EQ(tree->selectedId, 20);
  // Left and Right fold even a leaf; Enter toggles only items with children.
  game->uiTestKeyLeft = true;
  Update(tree);
  EXPECT_TRUE(tree->items[1].isCollapsed);
  game->uiTestKeyRight = true;
  Update(tree);
  EXPECT_FALSE(tree->items[1].isCollapsed);
  game->uiTestKeyEnter = true;
  Update(tree);
  EXPECT_FALSE(tree->items[1].isCollapsed);
  game->uiTestKeyDown = true;
  Update(tree);
  game->uiTestKeySpace = true;
  Update(tree);
  EXPECT_TRUE(tree->items[2].isCollapsed);
  EXPECT_EQ(selections, (std::vector<int64_t>{10, 10, 20, 20, 30, 30}));
}

TEST_F(ListWidgetTest, TreeExpanderClicksFoldWithoutSelecting) {
  auto* tree = Make<UITreeViewNode>("UITreeViewNode", {0, 0});
  TreeFixture::Fill(tree);
  tree->onSelect = RecordSelect;
  selections.clear();
  const Rectangle box = UITreeViewNode_ExpanderRect(tree, 2);
  EXPECT_FLOAT_EQ(box.x, 16 + 2);
  EXPECT_FLOAT_EQ(box.y, 44 + 4);
  Click(tree, {box.x + 7, box.y + 7});
  EXPECT_TRUE(tree->items[2].isCollapsed);
  EXPECT_EQ(tree->selectedId, -1);
  Click(tree, {150, box.y + 7});
  Click(tree, {150, box.y + 7});
  EXPECT_EQ(tree->selectedId, 30);
  EXPECT_EQ(selections, std::vector<int64_t>{30});
  // The scroll offset moves the rows down.
  tree->scroll.y = 22;
  Click(tree, {150, 30});
  EXPECT_EQ(tree->selectedId, 10);
}

TEST_F(ListWidgetTest, ProgressShareAndFill) {
  struct Case {
    float min, max, value;
    ProgressBarDirection direction;
    float fraction;
    Rectangle fill;
  };
  const Case cases[] = {
      {0, 1, 0.5f, ProgressBarDirection::Horizontal, 0.5f, {2, 2, 178, 18}},
      {0, 1, -1, ProgressBarDirection::Horizontal, 0, {2, 2, 0, 18}},
      {0, 1, 3, ProgressBarDirection::Horizontal, 1, {2, 2, 356, 18}},
      {5, 5, 5, ProgressBarDirection::Horizontal, 0, {2, 2, 0, 18}},
      {5, 5, 6, ProgressBarDirection::Horizontal, 1, {2, 2, 356, 18}},
      {0, 10, 4, ProgressBarDirection::Vertical, 0.4f, {2, 100 - 2 - 38.4f, 356, 38.4f}},
  };
  for (const Case& c : cases) {
    auto* bar = Make<UIProgressBarNode>("UIProgressBarNode", {0, 0});
    bar->minValue = c.min, bar->maxValue = c.max, bar->value = c.value, bar->direction = c.direction;
    if (c.direction == ProgressBarDirection::Vertical) bar->size.y = 100;
    EXPECT_FLOAT_EQ(UIProgressBarNode_Fraction(bar), c.fraction) << c.value;
    const Rectangle fill = UIProgressBarNode_FillRect(bar);
    EXPECT_NEAR(fill.x, c.fill.x, 1e-4);
    EXPECT_NEAR(fill.y, c.fill.y, 1e-4);
    EXPECT_NEAR(fill.width, c.fill.width, 1e-4);
    EXPECT_NEAR(fill.height, c.fill.height, 1e-4);
  }
}

}  // namespace
