// The game UI's place in the scene frame: the pad is read before the open
// list, the list before focus navigation, widgets see themselves as the input
// node while they update and draw, subtitles advance after the update walk,
// and a frozen game skips the UI's input.

#include <gtest/gtest.h>

#include <vector>

#include "engine/input/accessibility.h"
#include "engine/input/input.h"
#include "engine/text/subtitles.h"
#include "engine/widgets/ui_button_node.h"
#include "engine/widgets/ui_dropdown_node.h"
#include "tests/engine/widgets/ui_test_support.h"

namespace {

class UiFrameTest : public UiGameTest {
 protected:
  void TearDown() override {
    Subtitles_Clear();
    UiGameTest::TearDown();
  }
};

TEST_F(UiFrameTest, ThePadsConfirmPicksTheHoveredRowOfTheOpenListBeforeFocusMoves) {
  auto* d = Make<UIDropdownNode>("UIDropdownNode", Rectangle{100, 100, 200, 30});
  auto* below = Make<UIButtonNode>("UIButtonNode", Rectangle{100, 300, 200, 30});
  d->update = nullptr;  // the list alone
  Frame();
  game->uiTestInputEnabled = false;
  Sim_Pad& pad = game->input.pads.sim[0];
  pad.active = pad.connected = true;
  UI_SetFocus(scene, d);
  d->isOpen = true;
  d->hoveredItemIndex = 0;
  game->activeDropdown = d;
  pad.axes[GAMEPAD_AXIS_LEFT_Y] = 1;  // down: moves the hover, not the focus
  Frame();
  EXPECT_EQ(d->hoveredItemIndex, 1);
  EXPECT_TRUE(d->focused);
  EXPECT_FALSE(below->focused);
  pad.axes[GAMEPAD_AXIS_LEFT_Y] = 0;
  pad.buttons[GAMEPAD_BUTTON_RIGHT_FACE_DOWN] = true;
  Frame();
  EXPECT_EQ(d->selectedIndex, 1);
  EXPECT_FALSE(d->isOpen);
  EXPECT_EQ(game->activeDropdown, nullptr);
}

TEST_F(UiFrameTest, EachWidgetIsTheInputNodeWhileItUpdatesAndDraws) {
  static std::vector<Node*> seen;
  seen.clear();
  auto* a = Make<UIButtonNode>("UIButtonNode", Rectangle{0, 0, 10, 10});
  auto* b = Make<UIButtonNode>("UIButtonNode", Rectangle{0, 20, 10, 10});
  for (UIButtonNode* n : {a, b}) {
    n->update = [](Node*, GameContext*, float) { seen.push_back(uiInputNode); };
    n->render = [](Node*, GameContext*) { seen.push_back(uiInputNode); };
  }
  Frame();
  EXPECT_EQ(seen, (std::vector<Node*>{a, b, a, b}));  // updates, then drawing
  EXPECT_EQ(uiInputNode, nullptr);
}

TEST_F(UiFrameTest, SubtitlesAdvanceInTheSceneFrameButNotWhileFrozen) {
  ASSERT_GT(Subtitles_Show(game->access, "Hello", "", false, Color{}, 1.0f), 0);
  game->frozen = true;
  for (int i = 0; i < 40; ++i) Frame(0.05f);
  EXPECT_EQ(Subtitles_Track().lines.size(), 1u);
  game->frozen = false;
  for (int i = 0; i < 19; ++i) Frame(0.05f);
  EXPECT_EQ(Subtitles_Track().lines.size(), 1u);
  Frame(0.1f);
  EXPECT_TRUE(Subtitles_Track().lines.empty());
}

TEST_F(UiFrameTest, AFrozenGameLeavesFocusAndTheOpenListAlone) {
  auto* a = Make<UIButtonNode>("UIButtonNode", Rectangle{0, 0, 10, 10});
  auto* d = Make<UIDropdownNode>("UIDropdownNode", Rectangle{100, 100, 200, 30});
  d->update = nullptr;
  Frame();
  d->isOpen = true;
  game->activeDropdown = d;
  game->frozen = true;
  game->uiTestKeyTab = true;
  game->uiTestKeyEscape = true;
  Frame();
  EXPECT_FALSE(a->focused);
  EXPECT_TRUE(d->isOpen);
  game->frozen = false;
  game->uiTestKeyEscape = true;
  Frame();
  EXPECT_FALSE(d->isOpen);
}

}  // namespace
