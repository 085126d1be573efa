// The bulleted and numbered lists, the table and the toolbar without a
// window: pointer selection and its reports, keys, numbering, column widths,
// the toolbar's layout, toggles and tooltip placement.

#include <string>
#include <vector>

#include "engine/widgets/ui_ordered_list_node.h"
#include "engine/widgets/ui_table_node.h"
#include "engine/widgets/ui_toolbar_node.h"
#include "engine/widgets/ui_unordered_list_node.h"
#include "tests/engine/widgets/widget_input_support.h"
#include "ui/font.h"

namespace {

// Four rows in an unordered list at (40, 40). Both select callbacks and the onSelect event are
// recorded, so the tests can check the order in which they fire.
class ListTest : public WidgetInputTest {
 protected:
  void SetUp() override {
    WidgetInputTest::SetUp();
    list = Add<UIUnorderedListNode>("UIUnorderedListNode");
    list->position = Vector2{40, 40};  // rows at y 46 + 24 i
    for (const char* text : {"one", "two", "three", "four"}) list->items.push_back(ListItem{.text = text});
    // The callbacks are captureless lambdas, so they reach the fixture through the static self.
    // self is set in SetUp before any update can call them.
    list->onSelectCallback = [](Node*, int64_t index, GameContext*) { self->calls.push_back("cb" + std::to_string(index)); };
    list->onSelectItem = [](Node*, int64_t index) { self->calls.push_back("item" + std::to_string(index)); };
    Listen(&list->onSelect);
    self = this;
  }
  void Update() { UIUnorderedListNode_Update(list, ctx, 0.016f); }
  static inline ListTest* self = nullptr;
  UIUnorderedListNode* list = nullptr;
  std::vector<std::string> calls;
};

TEST_F(ListTest, APressSelectsTheRowUnderThePointerOnce) {
  Press(Vector2{100, 46 + 24 * 2 + 5});
  Update();
  EXPECT_EQ(list->selectedIndex, 2);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(std::get<int64_t>(events[0]), 2);
  // One selection raises the onSelect event once, then the index callback, then the item callback,
  // all with index 2.
  EXPECT_EQ(calls, (std::vector<std::string>{"cb2", "item2"}));
  Update();  // the selected row again: nothing
  Press(Vector2{100, 46 + 24 * 5});  // below the last row
  Update();
  Press(Vector2{30, 50});  // outside the list
  Update();
  EXPECT_EQ(events.size(), 1u);
  list->scroll.y = -24;  // scrolled one row down: the same place is the next row
  Press(Vector2{100, 46 + 24 * 2 + 5});
  Update();
  // y 99 minus the row top 46 minus the scroll of -24 is 77; divided by 24 that is row 3.
  EXPECT_EQ(list->selectedIndex, 3);
}

TEST_F(ListTest, KeysMoveTheSelectionOnlyWhileFocused) {
  Pointer(Vector2{});
  game->uiTestKeyDown = true;
  Update();
  // Without focus, Down does not move the selection.
  EXPECT_EQ(list->selectedIndex, 0);
  list->focused = true;
  struct Case {
    bool Game::*key;
    int64_t from, to;
  };
  // Down stops at the last row, 3, and Up stops at 0. An out-of-range index is brought back to the
  // last row: Up from 6 gives 5, and Down from 9 gives 3.
  const Case cases[] = {{&Game::uiTestKeyDown, 0, 1}, {&Game::uiTestKeyDown, 3, 3}, {&Game::uiTestKeyUp, 0, 0},
                        {&Game::uiTestKeyUp, 6, 5}, {&Game::uiTestKeyDown, 9, 3}};
  for (const Case& c : cases) {
    list->selectedIndex = c.from;
    Pointer(Vector2{});
    game->*c.key = true;
    Update();
    EXPECT_EQ(list->selectedIndex, c.to) << c.from;
  }
  // Only 0 to 1, 6 to 5 and 9 to 3 changed the selection; the cases that stayed put raised
  // nothing.
  EXPECT_EQ(events.size(), 3u);  // only the changes were reported
}

TEST_F(ListTest, AnOpenDropDownListAboveTheListIsNotItsPointer) {
  // The open list covers the list's rows 0 and 1 from x 40 to 240, so a press at x 100 belongs to
  // it.
  OpenDropdown(Vector2{40, 16}, 2);  // its list: (40, 40) 200 x 52
  Press(Vector2{100, 46 + 24 + 5});
  Update();
  EXPECT_FALSE(list->hovered);
  EXPECT_EQ(list->selectedIndex, 0);
  Press(Vector2{300, 46 + 24 + 5});  // beside the open list
  Update();
  EXPECT_EQ(list->selectedIndex, 1);
}

TEST(OrderedListNumbers, HeadersDoNotAdvanceTheRunningNumber) {
  const ListItem items[] = {{.text = "a"}, {.text = "h", .isHeader = true}, {.text = "b"}, {.text = "c", .number = 10},
                            {.text = "d"}};
  // Numbering starts at 3. Each entry's number comes from EntryNumber, which advances running.
  int64_t running = 3;
  std::vector<std::string> markers;
  for (const ListItem& item : items) {
    markers.push_back(UIOrderedListNode_Marker(NumberingStyle::Decimal, UIOrderedListNode_EntryNumber(item, &running)));
  }
  // The header shows 4 without using it, so b is also 4. The explicit 10 does not reset the count;
  // it still advances it, so d is 6.
  EXPECT_EQ(markers, (std::vector<std::string>{"3.", "4.", "4.", "10.", "6."}));
}

TEST(OrderedListNumbers, EveryNumberingStyleHasItsMarker) {
  struct Case {
    NumberingStyle style;
    int64_t number;
    const char* marker;
  };
  // Decimal turns negatives into 1. Letters wrap after z, so 27 is a. An unknown style value falls
  // back to decimal.
  const Case cases[] = {{NumberingStyle::Decimal, 12, "12."},   {NumberingStyle::Decimal, -3, "1."},
                        {NumberingStyle::AlphaLower, 26, "z."}, {NumberingStyle::AlphaLower, 27, "a."},
                        {NumberingStyle::AlphaUpper, 3, "C."},  {NumberingStyle::RomanUpper, 4, "IV."},
                        {NumberingStyle::RomanLower, 14, "xiv."}, {static_cast<NumberingStyle>(9), 5, "5."}};
  for (const Case& c : cases) EXPECT_EQ(UIOrderedListNode_Marker(c.style, c.number), c.marker);
}

class TableTest : public WidgetInputTest {
 protected:
  void SetUp() override {
    WidgetInputTest::SetUp();
    table = Add<UITableNode>("UITableNode");
  }
  UITableNode* table = nullptr;
};

TEST_F(TableTest, FixedColumnsKeepTheirWidthAndSharesSplitTheRest) {
  struct Case {
    std::vector<float> widths;
    std::vector<float> expected;
  };
  const std::vector<Case> cases = {
      {{0.5f, 0.5f, 100}, {213, 213, 100}},  // 540 - 100 - 14 = 426 shared
      {{1, 1}, {263, 263}},                  // exactly 1 is a share
      {{0.25f, 0.75f}, {132, 395}},          // rounded halves away from zero
      {{0, 0.05f}, {263, 263}},              // shares below 0.05 count as 0.05
      {{600, 0.5f}, {600, 40}},              // no room left: the shares split 40
  };
  for (const Case& c : cases) {
    table->columns.clear();
    for (float w : c.widths) table->columns.push_back(TableColumn{.width = w});
    // The buffer holds 32 widths, the most UITableNode_ColumnWidths fills.
    float widths[32];
    ASSERT_EQ(UITableNode_ColumnWidths(table, widths), c.expected.size());
    for (size_t j = 0; j < c.expected.size(); ++j) EXPECT_FLOAT_EQ(widths[j], c.expected[j]) << j;
  }
  // With 40 columns only the first 32 are measured.
  table->columns.assign(40, TableColumn{.width = 10});
  float widths[32];
  EXPECT_EQ(UITableNode_ColumnWidths(table, widths), 32u);
}

TEST_F(TableTest, KeysWhileFocusedRaiseRowSelected) {
  // static, because the captureless callback cannot capture a local.
  static std::vector<int64_t> rows;
  rows.clear();
  table->onSelectRowCallback = [](Node*, int64_t row, GameContext*) { rows.push_back(row); };
  Listen(&table->onSelectRow);
  table->rows.resize(3);
  table->focused = true;
  for (bool Game::*key : {&Game::uiTestKeyDown, &Game::uiTestKeyDown, &Game::uiTestKeyDown, &Game::uiTestKeyUp}) {
    Pointer(Vector2{});
    game->*key = true;
    UITableNode_Update(table, ctx, 0.016f);
  }
  EXPECT_EQ(rows, (std::vector<int64_t>{1, 2, 1}));  // the third Down found the last row
  ASSERT_EQ(events.size(), 3u);
  // The callback and the event both report only rows that changed; the fourth key, Up, reports row
  // 1.
  EXPECT_EQ(std::get<int64_t>(events[2]), 1);
}

class ToolbarTest : public WidgetInputTest {
 protected:
  void SetUp() override {
    WidgetInputTest::SetUp();
    // The items run: button, toggle, separator, disabled button, spacer, button.
    bar = Add<UIToolbarNode>("UIToolbarNode");
    bar->position = Vector2{0, 0};  // 600 x 42: buttons at y 5, 32 high
    bar->items.push_back(ToolbarItem{.id = 1, .tooltip = "Play"});
    bar->items.push_back(ToolbarItem{.id = 2, .itemType = ToolbarItemType::Toggle});
    bar->items.push_back(ToolbarItem{.id = 9, .itemType = ToolbarItemType::Separator});
    bar->items.push_back(ToolbarItem{.id = 3, .tooltip = "Off", .disabled = true});
    bar->items.push_back(ToolbarItem{.id = 8, .itemType = ToolbarItemType::Spacer});
    bar->items.push_back(ToolbarItem{.id = 4});
    Listen(&bar->onItemClick);
  }
  // Presses the centre of a rectangle and runs one toolbar update.
  void Click(Rectangle r) {
    Press(Vector2{r.x + r.width / 2, r.y + r.height / 2});
    UIToolbarNode_Update(bar, ctx, 0.016f);
  }
  UIToolbarNode* bar = nullptr;
};

TEST_F(ToolbarTest, ItemsAreLaidOutLeftToRight) {
  EXPECT_FLOAT_EQ(UIToolbarNode_ButtonTop(bar), 5);
  // Buttons are 34 wide with a 4-pixel gap: 8, then 8 + 38 = 46, then 84. The separator is 0 wide
  // but takes 8 pixels (92). The spacer is 0 wide but takes 16 (146).
  const float xs[] = {8, 46, 84, 92, 130, 146};
  const float ws[] = {34, 34, 0, 34, 0, 34};
  for (int i = 0; i < 6; ++i) {
    const Rectangle r = UIToolbarNode_ItemRect(bar, i);
    EXPECT_FLOAT_EQ(r.x, xs[i]) << i;
    EXPECT_FLOAT_EQ(r.width, ws[i]) << i;
  }
  bar->items[0].label = "Go";  // short: still the button width
  EXPECT_FLOAT_EQ(UIToolbarNode_ItemRect(bar, 0).width, 34);
  const std::string label = "A rather long label";
  bar->items[0].label = label;
  const float t = ui::MeasureTextStr(label, 14).x;
  // A label wider than the button makes the item its text width plus 16; an icon adds 24 more.
  EXPECT_FLOAT_EQ(UIToolbarNode_ItemRect(bar, 0).width, t + 16);
  bar->items[0].icon = static_cast<Icon>(0xF04B);
  EXPECT_FLOAT_EQ(UIToolbarNode_ItemRect(bar, 0).width, t + 40);
}

TEST_F(ToolbarTest, TogglesFlipAndEveryEnabledPressIsReported) {
  const Rectangle toggle = UIToolbarNode_ItemRect(bar, 1);
  Click(toggle);
  EXPECT_TRUE(bar->items[1].isSelected);
  // activeToggleId follows the selected toggle and is -1 when none is selected.
  EXPECT_EQ(bar->activeToggleId, 2);
  Click(toggle);
  EXPECT_FALSE(bar->items[1].isSelected);
  EXPECT_EQ(bar->activeToggleId, -1);
  Click(UIToolbarNode_ItemRect(bar, 0));  // a plain button changes no state
  EXPECT_EQ(bar->activeToggleId, -1);
  EXPECT_FALSE(bar->items[0].isSelected);
  Click(UIToolbarNode_ItemRect(bar, 3));  // disabled: hovered, not pressed
  EXPECT_EQ(bar->hoveredItemId, 3);
  // x 86 lies in the separator's 8-pixel slot from 84 to 92, which no item answers.
  Click(Rectangle{86, 10, 2, 2});  // the separator
  EXPECT_EQ(bar->hoveredItemId, -1);
  // Two toggle presses and the plain button were reported; the disabled item and the separator
  // were not.
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(std::get<int64_t>(events[0]), 2);
  EXPECT_EQ(std::get<int64_t>(events[1]), 2);
  EXPECT_EQ(std::get<int64_t>(events[2]), 1);
}

TEST(ToolbarTooltip, StaysEightPixelsInsideTheScreen) {
  struct Case {
    Vector2 pointer;
    float bottom;
    Rectangle expected;
  };
  const Vector2 screen{800, 600};
  const Vector2 text{84, 14};  // a box of 100 x 24
  // The box is centred on the pointer: 300 - 50 = 250. It is kept between x 8 and 800 - 8 - 100 =
  // 692.
  const Case cases[] = {
      {{300, 20}, 37, {250, 55, 100, 24}},
      {{790, 20}, 37, {692, 55, 100, 24}},  // shifted left
      {{10, 20}, 37, {8, 55, 100, 24}},     // shifted right
      {{300, 580}, 590, {250, 558, 100, 24}},  // moved above the button's bottom
  };
  for (const Case& c : cases) {
    const Rectangle r = UIToolbarNode_TooltipRect(text, c.pointer, c.bottom, screen);
    EXPECT_FLOAT_EQ(r.x, c.expected.x);
    EXPECT_FLOAT_EQ(r.y, c.expected.y);
    EXPECT_FLOAT_EQ(r.width, c.expected.width);
    EXPECT_FLOAT_EQ(r.height, c.expected.height);
  }
}

}  // namespace
