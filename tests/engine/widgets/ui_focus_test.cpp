// Focus navigation and the open drop-down list without a window, driven by
// the game's UI test input and, for the pad, a simulated gamepad.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/input/accessibility.h"
#include "engine/input/input.h"
#include "engine/base/arena.h"
#include "engine/core/events.h"
#include "engine/widgets/ui_button_node.h"
#include "engine/widgets/ui_container_node.h"
#include "engine/widgets/ui_dropdown_node.h"
#include "engine/widgets/ui_label_node.h"
#include "engine/widgets/ui_slider_node.h"
#include "tests/engine/widgets/ui_test_support.h"

namespace {

class UiFocusTest : public UiGameTest {
 protected:
  UIButtonNode* Button(Rectangle r, Node* parent = nullptr) { return Make<UIButtonNode>("UIButtonNode", r, parent); }
  // The focused widgets of the scene.
  std::vector<Node*> Focused() {
    std::vector<Node*> out;
    for (Node* n : scene->manager->nodes) {
      if (UIElement* e = UI_ElementOf(n); e && e->focused) out.push_back(n);
    }
    return out;
  }
  std::vector<Node*> Collect() {
    std::pmr::vector<Node*> list(Temp_Allocator());
    UI_CollectFocusableElementsRec(scene, scene->rootNode, &list);
    return std::vector<Node*>(list.begin(), list.end());
  }
};

TEST_F(UiFocusTest, FocusableElementsComeInPreOrderAndADisabledNodeHidesItsSubtree) {
  auto* panel = Make<UIContainerNode>("UIContainerNode", Rectangle{0, 0, 300, 300});  // not focusable
  auto* a = Button(Rectangle{0, 0, 10, 10}, panel);
  auto* label = Make<UILabelNode>("UILabelNode", Rectangle{0, 0, 10, 10}, panel);
  auto* b = Button(Rectangle{0, 0, 10, 10}, panel);
  auto* inner = Button(Rectangle{0, 0, 10, 10}, b);  // a button's child still counts
  auto* hidden = Make<UIContainerNode>("UIContainerNode", Rectangle{0, 0, 30, 30});
  Button(Rectangle{0, 0, 10, 10}, hidden);
  auto* c = Button(Rectangle{0, 0, 10, 10});
  c->renderable = false;  // visibility is not consulted
  Flush();
  hidden->enabled = false;
  EXPECT_EQ(Collect(), (std::vector<Node*>{a, b, inner, c}));
  (void)label;
}

TEST_F(UiFocusTest, TabWalksTheListBothWaysAndWraps) {
  auto* a = Button(Rectangle{0, 0, 10, 10});
  auto* b = Button(Rectangle{0, 20, 10, 10});
  auto* c = Button(Rectangle{0, 40, 10, 10});
  Frame();
  struct Step {
    bool shift;
    Node* focused;
  };
  // Shift+Tab with nothing focused takes the last; Tab from the last wraps.
  const Step steps[] = {{true, c}, {false, a}, {false, b}, {false, c}, {false, a}, {true, c}, {true, b}};
  for (const Step& s : steps) {
    game->uiTestKeyTab = true;
    game->uiTestShiftDown = s.shift;
    Frame();
    EXPECT_EQ(Focused(), std::vector<Node*>{s.focused});
    EXPECT_TRUE(static_cast<UIElement*>(s.focused)->justFocused);
  }
  game->uiTestShiftDown = false;
  Frame();  // justFocused lasts one navigation step
  EXPECT_FALSE(b->justFocused);
  EXPECT_TRUE(b->focused);
}

TEST_F(UiFocusTest, APressFocusesTheFirstElementUnderThePointerAndAMissKeepsFocus) {
  auto* a = Button(Rectangle{100, 100, 50, 20});
  auto* b = Button(Rectangle{100, 130, 50, 20});
  Frame();
  struct Case {
    Vector2 at;
    Node* focused;
  };
  const Case cases[] = {{{150, 150}, b}, {{400, 400}, b}, {{100, 100}, a}};  // edges count
  for (const Case& c : cases) {
    game->uiTestMousePos = c.at;
    game->uiTestMousePressed = true;
    Frame();
    EXPECT_EQ(Focused(), std::vector<Node*>{c.focused}) << c.at.x;
  }
  // While a drop-down list is open a press does not move focus.
  auto* d = Make<UIDropdownNode>("UIDropdownNode", Rectangle{500, 500, 100, 30});
  Frame();
  d->isOpen = true;
  game->activeDropdown = d;
  game->uiTestMousePos = Vector2{110, 140};
  game->uiTestMousePressed = true;
  UI_UpdateFocusNavigation(scene, ctx);
  EXPECT_EQ(Focused(), std::vector<Node*>{a});
}

TEST_F(UiFocusTest, AClickOnAScaledElementHitsWhereItIsDrawn) {
  game->access.uiScale = 1.5f;
  // In the left third: the tree grows right and down from its corner. (The
  // parent is a label: a container would lay the child out itself.)
  auto* panel = Make<UILabelNode>("UILabelNode", Rectangle{100, 100, 200, 200});
  auto* b = Button(Rectangle{100, 100, 40, 20}, panel);  // at (200, 200) on screen
  Frame();
  // Drawn at 100 + (200 - 100) * 1.5 = 250 .. 310 wide.
  game->uiTestMousePos = Vector2{305, 255};
  game->uiTestMousePressed = true;
  UI_UpdateFocusNavigation(scene, ctx);
  EXPECT_TRUE(b->focused);
}

TEST_F(UiFocusTest, ArrowsMoveToTheNearestElementInTheirDirection) {
  // A 3 x 2 grid of 40 x 20 buttons 60 apart, and a button of no width.
  UIButtonNode* grid[2][3];
  for (int row = 0; row < 2; ++row)
    for (int col = 0; col < 3; ++col) grid[row][col] = Button(Rectangle{100.0f + 60 * col, 100.0f + 60 * row, 40, 20});
  auto* flat = Button(Rectangle{160, 130, 0, 20});
  Frame();
  bool Game::*const keys[] = {&Game::uiTestKeyUp, &Game::uiTestKeyDown, &Game::uiTestKeyLeft, &Game::uiTestKeyRight};
  enum { U, D, L, R };
  struct Step {
    int key;
    Node* focused;
  };
  const Step steps[] = {
      {R, grid[0][0]},  // nothing focused: the first element
      {R, grid[0][1]}, {D, grid[1][1]}, {R, grid[1][2]}, {U, grid[0][2]},
      {R, grid[0][2]},  // nothing further right: focus stays
      {L, grid[0][1]}, {L, grid[0][0]},
  };
  for (const Step& s : steps) {
    game->*keys[s.key] = true;
    Frame();
    EXPECT_EQ(Focused(), std::vector<Node*>{s.focused}) << s.key;
  }
  EXPECT_FALSE(flat->focused);
}

TEST_F(UiFocusTest, EqualScoresGoToTheEarlierElement) {
  auto* from = Button(Rectangle{100, 100, 40, 20});
  auto* left = Button(Rectangle{40, 200, 40, 20});
  auto* right = Button(Rectangle{160, 200, 40, 20});
  Frame();
  UI_SetFocus(scene, from);
  game->uiTestKeyDown = true;
  Frame();
  EXPECT_TRUE(left->focused);
  EXPECT_FALSE(right->focused);
}

TEST_F(UiFocusTest, AFocusedSliderKeepsLeftAndRightButNotUpAndDown) {
  auto* top = Button(Rectangle{100, 40, 40, 20});
  auto* slider = Make<UIElement>("UISliderNode", Rectangle{100, 100, 200, 20});
  auto* side = Button(Rectangle{400, 100, 40, 20});
  Frame();
  UI_SetFocus(scene, slider);
  game->uiTestKeyRight = true;
  Frame();
  EXPECT_TRUE(slider->focused);
  EXPECT_FALSE(side->focused);
  game->uiTestKeyUp = true;
  Frame();
  EXPECT_TRUE(top->focused);
}

TEST_F(UiFocusTest, SetFocusMarksOnlyANewlyFocusedElement) {
  auto* a = Button(Rectangle{0, 0, 10, 10});
  auto* b = Button(Rectangle{0, 20, 10, 10});
  Flush();
  UI_SetFocus(scene, a);
  EXPECT_TRUE(a->justFocused);
  a->justFocused = false;
  UI_SetFocus(scene, a);
  EXPECT_FALSE(a->justFocused);
  UI_SetFocus(scene, b);
  EXPECT_FALSE(a->focused);
  EXPECT_TRUE(b->focused && b->justFocused);
}

// --- The pad ---------------------------------------------------------------------

class UiPadTest : public UiFocusTest {
 protected:
  void SetUp() override {
    UiFocusTest::SetUp();
    game->uiTestInputEnabled = false;
    Sim_Pad& pad = game->input.pads.sim[0];
    pad.active = pad.connected = true;
  }
  Sim_Pad& pad() { return game->input.pads.sim[0]; }
};

TEST_F(UiPadTest, AHeldDirectionFiresAtOnceAfterTheDelayThenAtEveryInterval) {
  // Polls of 1/32 s (exact in binary): fires at 1/32, then 13/32 (past 0.4),
  // 17/32 (past 0.52), 21/32 (past 0.64), 25/32 (past 0.76).
  std::vector<int> fired;
  pad().axes[GAMEPAD_AXIS_LEFT_Y] = 0.8f;
  for (int k = 1; k <= 25; ++k) {
    UI_PollGamepad(ctx, 1.0f / 32);
    if (uiPad.down) fired.push_back(k);
    EXPECT_FALSE(uiPad.up || uiPad.left || uiPad.right);
  }
  EXPECT_EQ(fired, (std::vector<int>{1, 13, 17, 21, 25}));
  // Let go: the timer resets, so the next push fires at once.
  pad().axes[GAMEPAD_AXIS_LEFT_Y] = 0;
  UI_PollGamepad(ctx, 1.0f / 32);
  EXPECT_FALSE(uiPad.down);
  EXPECT_EQ(uiPad.holdTime[1], 0);
  pad().buttons[GAMEPAD_BUTTON_LEFT_FACE_DOWN] = true;
  UI_PollGamepad(ctx, 1.0f / 32);
  EXPECT_TRUE(uiPad.down);
  // A pad that goes away resets the timers.
  pad().connected = false;
  UI_PollGamepad(ctx, 1.0f / 32);
  EXPECT_FALSE(uiPad.down);
  EXPECT_EQ(uiPad.holdTime[1], 0);
}

TEST_F(UiPadTest, ConfirmFiresOnThePressOnlyAndCountsAsEnter) {
  pad().buttons[GAMEPAD_BUTTON_RIGHT_FACE_DOWN] = true;
  UI_PollGamepad(ctx, 0.1f);
  EXPECT_TRUE(uiPad.confirm);
  EXPECT_TRUE(UI_IsKeyPressedEnter(ctx));
  UI_PollGamepad(ctx, 0.1f);
  EXPECT_FALSE(uiPad.confirm);
  EXPECT_FALSE(UI_IsKeyPressedEnter(ctx));
}

TEST_F(UiPadTest, TheStickMovesFocusThroughTheFrame) {
  auto* a = Button(Rectangle{100, 100, 40, 20});
  auto* b = Button(Rectangle{100, 160, 40, 20});
  Frame();
  UI_SetFocus(scene, a);
  pad().axes[GAMEPAD_AXIS_LEFT_Y] = 1;
  Frame();
  EXPECT_TRUE(b->focused);
  pad().axes[GAMEPAD_AXIS_LEFT_Y] = -1;
  Frame();  // a fresh push fires at once
  Frame();  // held: no repeat yet
  EXPECT_TRUE(a->focused);
  game->input.gamepadIndex = 7;  // no pad: nothing moves
  pad().axes[GAMEPAD_AXIS_LEFT_Y] = 1;
  Frame();
  EXPECT_TRUE(a->focused);
}

// --- The open drop-down list -----------------------------------------------------

class UiOpenListTest : public UiFocusTest {
 protected:
  void SetUp() override {
    UiFocusTest::SetUp();
    d = Make<UIDropdownNode>("UIDropdownNode", Rectangle{100, 100, 200, 30});
    d->label = {};  // no label column: the box and the list start at x 100
    d->items.clear();
    for (const char* item : {"Low", "Medium", "High"}) d->items.push_back(Node_CopyString(d, item));
    d->selectedIndex = 1;
    d->update = nullptr;  // the list alone, without the box's own input
    Subscribe(&d->onChanged, [](Node*, const EventValue& v, GameContext*, void* self) {
      static_cast<UiOpenListTest*>(self)->changes.push_back(std::get<int64_t>(v));
    }, this);
    Frame();
    Open();
  }
  void Open(int64_t hovered = 1) {
    d->isOpen = true;
    d->hoveredItemIndex = hovered;
    game->activeDropdown = d;
  }
  bool Closed() const { return !d->isOpen && game->activeDropdown == nullptr; }
  UIDropdownNode* d = nullptr;
  std::vector<int64_t> changes;
};

TEST_F(UiOpenListTest, KeysMoveTheHoverAndConfirmSelectsAndCloses) {
  game->uiTestKeyDown = true;
  Frame();
  EXPECT_EQ(d->hoveredItemIndex, 2);
  game->uiTestKeyDown = true;
  Frame();
  EXPECT_EQ(d->hoveredItemIndex, 2);  // stays on the last
  game->uiTestKeyEnter = true;
  Frame();
  EXPECT_TRUE(Closed());
  EXPECT_EQ(d->selectedIndex, 2);
  EXPECT_EQ(changes, std::vector<int64_t>{2});
  EXPECT_TRUE(d->justOpenedFrame);

  // Confirming the selected item closes without an event; so does Escape.
  Open(2);
  game->uiTestKeySpace = true;
  Frame();
  EXPECT_TRUE(Closed());
  Open(0);
  game->uiTestKeyEscape = true;
  Frame();
  EXPECT_TRUE(Closed());
  EXPECT_EQ(d->selectedIndex, 2);
  EXPECT_EQ(changes.size(), 1u);
}

TEST_F(UiOpenListTest, ThePointerHoversAndPicksRowsAndAPressElsewhereCloses) {
  // The list lies below the box: (100, 130, 200, 3 * 24 + 4); rows from y 132.
  game->uiTestMousePos = Vector2{150, 132 + 24 * 2 + 5};
  Frame();
  EXPECT_EQ(d->hoveredItemIndex, 2);
  EXPECT_TRUE(game->uiMouseConsumed);
  game->uiTestMousePos = Vector2{150, 132 + 5};
  game->uiTestMousePressed = true;
  Frame();
  EXPECT_TRUE(Closed());
  EXPECT_EQ(changes, std::vector<int64_t>{0});

  // A press on the box itself is left to the drop-down; one elsewhere closes.
  Open();
  game->uiTestMousePos = Vector2{150, 115};
  game->uiTestMousePressed = true;
  Frame();
  EXPECT_TRUE(d->isOpen);
  game->uiTestMousePos = Vector2{600, 600};
  game->uiTestMousePressed = true;
  Frame();
  EXPECT_TRUE(Closed());
  EXPECT_EQ(d->selectedIndex, 0);
  // A list whose drop-down was disabled is forgotten.
  Open();
  d->enabled = false;
  UI_UpdateOpenDropdown(ctx);
  EXPECT_EQ(game->activeDropdown, nullptr);
}

TEST_F(UiOpenListTest, TheOpenListBlocksOtherWidgetsUnderIt) {
  const Vector2 inList{150, 150};
  EXPECT_TRUE(UI_BlockedByOpenList(ctx, scene->rootNode, inList));
  EXPECT_FALSE(UI_BlockedByOpenList(ctx, d, inList));
  EXPECT_FALSE(UI_BlockedByOpenList(ctx, scene->rootNode, Vector2{150, 250}));
}

TEST_F(UiOpenListTest, SelectIgnoresOutOfRangeAndRepeatsAndCallsTheCallbackAfterTheEvent) {
  static std::vector<int64_t>* calls;
  std::vector<int64_t> seen;
  calls = &seen;
  d->onChangedCallback = [](UIDropdownNode*, int64_t i, GameContext*) { calls->push_back(100 + i); };
  for (int64_t i : {3, -1, 1}) UIDropdownNode_Select(d, i, ctx);
  EXPECT_TRUE(changes.empty());
  EXPECT_TRUE(seen.empty());
  UIDropdownNode_Select(d, 0, ctx);
  EXPECT_EQ(changes, std::vector<int64_t>{0});
  EXPECT_EQ(seen, std::vector<int64_t>{100});
  EXPECT_TRUE(d->isOpen);  // selecting leaves the list as it is
}

}  // namespace

namespace {

// The scene lists its element nodes apart for the per-frame UI passes: stored
// element nodes enter the list, removed ones leave it, other nodes never
// enter it.
TEST_F(UiFocusTest, TheSceneListsItsStoredElementNodes) {
  auto* a = Button(Rectangle{0, 0, 10, 10});
  auto* label = Make<UILabelNode>("UILabelNode", Rectangle{0, 0, 10, 10}, a);
  Node* plain = CreateNode<Node>(scene->manager);
  SceneAddNode(scene, plain, nullptr);
  auto listed = [&] {
    std::vector<Node*> out(scene->manager->widgets.begin(), scene->manager->widgets.end());
    std::sort(out.begin(), out.end());
    return out;
  };
  auto sorted = [](std::vector<Node*> v) {
    std::sort(v.begin(), v.end());
    return v;
  };
  EXPECT_TRUE(listed().empty()) << "queued nodes are not stored yet";
  Flush();
  EXPECT_EQ(listed(), sorted({a, label}));
  SceneRemoveNode(scene, label);
  Flush();
  EXPECT_EQ(listed(), std::vector<Node*>{a});
  game->uiTestKeyTab = true;
  Frame();
  EXPECT_EQ(Focused(), std::vector<Node*>{a});
}

}  // namespace
