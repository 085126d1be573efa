// Widgets drawn through OpenGL (a hidden window; a virtual X server in CI),
// read back as pixels; and the list view's pointer in a letterboxed view.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "engine/core/node_registry.h"
#include "engine/widgets/ui_icon_node.h"
#include "engine/widgets/ui_knob_node.h"
#include "engine/widgets/ui_label_node.h"
#include "engine/widgets/ui_list_view_node.h"
#include "engine/widgets/ui_progress_bar_node.h"
#include "engine/widgets/ui_separator_node.h"
#include "engine/widgets/ui_text_input_node.h"
#include "engine/widgets/ui_tree_view_node.h"
#include "tests/engine/gl_test_support.h"
#include "ui/font.h"

namespace {

constexpr int BASIC_WIDGETS_W = 320, BASIC_WIDGETS_H = 240;
constexpr const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

class WidgetGlTest : public GlSceneTest<BASIC_WIDGETS_W, BASIC_WIDGETS_H> {
 protected:
  static void SetUpTestSuite() {
    GlSceneTest::SetUpTestSuite();
    ui::Fonts_Startup(kFont);
  }
  static void TearDownTestSuite() {
    ui::Fonts_Shutdown();
    GlSceneTest::TearDownTestSuite();
  }
  void TearDown() override {
    UnloadImage(picture);
    picture = {};
    GlSceneTest::TearDown();
  }

  template <typename T>
  T* Make(const char* kind, Vector2 at) {
    auto* node = static_cast<T*>(Node_CreateByTypeName(scene, kind, nullptr));
    EXPECT_NE(node, nullptr) << kind;
    if (node) node->position = at;
    return node;
  }
  void Draw() {
    UnloadImage(picture);
    picture = FrameImage(0);
  }

  using Lit = Gl_Lit;
  Lit Find(const std::function<bool(Color)>& match, Rectangle area = {0, 0, BASIC_WIDGETS_W, BASIC_WIDGETS_H}) {
    return Gl_FindLit(picture, match, area);
  }
  static std::function<bool(Color)> Near(Color want, int tolerance = 24) {
    return [=](Color c) {
      return std::abs(c.r - want.r) <= tolerance && std::abs(c.g - want.g) <= tolerance &&
             std::abs(c.b - want.b) <= tolerance;
    };
  }
  static bool Bright(Color c) { return c.r > 120 && c.g > 120 && c.b > 120; }

  Image picture{};
};

TEST_F(WidgetGlTest, TwoLineLabelIsACentredBlockOf21PixelPitch) {
  auto* label = Make<UILabelNode>("UILabelNode", {20, 100});
  label->text = Node_CopyString(label, "H\nH");
  label->size.y = 60;  // room for both lines (text past the box is cut)
  Draw();
  const Lit lit = Find(Bright);
  ASSERT_GT(lit.count, 20);
  // Two runs of rows; the second starts 21 rows after the first.
  std::vector<int> starts{lit.rows.front()};
  for (size_t i = 1; i < lit.rows.size(); ++i)
    if (lit.rows[i] > lit.rows[i - 1] + 1) starts.push_back(lit.rows[i]);
  ASSERT_EQ(starts.size(), 2u);
  EXPECT_NEAR(starts[1] - starts[0], 21, 1);
  // The block is centred on the label's height: on y + 30.
  EXPECT_NEAR((lit.y0 + lit.y1) / 2.0, 100 + 30, 4);
  EXPECT_NEAR(lit.x0, 20 + 2, 2);

  label->align = TextAlign::Right;
  label->text = Node_CopyString(label, "W");
  Draw();
  EXPECT_NEAR(Find(Bright).x1, 20 + 240 - 2, 2);
}

TEST_F(WidgetGlTest, SeparatorLineStartsAfterItsCaption) {
  auto* sep = Make<UISeparatorNode>("UISeparatorNode", {10, 50});
  sep->lineColor = Color{255, 0, 0, 255};
  sep->size.x = 250;
  Draw();
  Lit line = Find(Near(sep->lineColor));
  EXPECT_NEAR(line.x0, 10, 1);
  EXPECT_NEAR(line.y0, 55, 1);
  sep->label = Node_CopyString(sep, "Audio");
  Draw();
  line = Find(Near(sep->lineColor));
  const Lit caption = Find(Near(Color{110, 168, 254, 255}, 60));
  ASSERT_GT(caption.count, 5);
  EXPECT_GE(line.x0, caption.x1 + 8);
  EXPECT_NEAR(line.x1, 10 + 250 - 1, 1);
}

TEST_F(WidgetGlTest, VerticalProgressFillsFromTheBottom) {
  auto* bar = Make<UIProgressBarNode>("UIProgressBarNode", {50, 40});
  bar->direction = ProgressBarDirection::Vertical;
  bar->size = {40, 100};
  bar->value = 0.4f;
  bar->showText = false;
  Draw();
  const Lit fill = Find(Near(bar->fillColor));
  EXPECT_NEAR(fill.y1, 40 + 100 - 3, 1);
  EXPECT_NEAR(fill.y1 - fill.y0 + 1, 38.4, 1.5);
  EXPECT_EQ(fill.x0, 52);
}

TEST_F(WidgetGlTest, IconOfAutomaticSizeIsCentredInItsBox) {
  auto* icon = Make<UIIconNode>("UIIconNode", {100, 100});
  icon->icon = static_cast<Icon>(0xF0C8);  // a filled square glyph
  icon->color = WHITE;
  Draw();
  const Lit glyph = Find(Bright);
  ASSERT_GT(glyph.count, 50);
  EXPECT_NEAR((glyph.x0 + glyph.x1) / 2.0, 114, 3);
  EXPECT_NEAR((glyph.y0 + glyph.y1) / 2.0, 114, 3);
  EXPECT_LE(glyph.x1 - glyph.x0 + 1, 21);
}

TEST_F(WidgetGlTest, FocusedListDrawsItsRingOutsideAndTheSelectedRow) {
  auto* list = Make<UIListViewNode>("UIListViewNode", {40, 40});
  list->focused = true;
  list->selectedIndex = 1;
  Draw();
  const Lit ring = Find(Near(Color{110, 168, 254, 255}, 10));
  // Outside the box by its 2-pixel margin (and the ring's thickness).
  EXPECT_LT(ring.x0, 40 - 1);
  EXPECT_GE(ring.x0, 40 - 4);
  EXPECT_GT(ring.y1, 40 + 160);
  EXPECT_LE(ring.y1, 40 + 160 + 3);
  const Lit row = Find(Near(Color{45, 90, 180, 255}, 6));
  EXPECT_EQ(row.y0, 40 + 24);
  EXPECT_EQ(row.x0, 41);
}

TEST_F(WidgetGlTest, TreeConnectorOfTheLastChildStopsAtItsMiddle) {
  auto* tree = Make<UITreeViewNode>("UITreeViewNode", {20, 20});
  tree->items.push_back({.id = 1, .label = "a", .depth = 0, .hasChildren = true});
  tree->items.push_back({.id = 2, .label = "b", .depth = 1, .isLastChild = true});
  Draw();
  // The vertical connector at x + 16 - 10 runs from the row's top - 4 to its middle.
  const Lit line = Find(Near(Color{75, 80, 92, 255}, 4), Rectangle{20 + 6 - 1, 20, 3, 80});
  ASSERT_GT(line.count, 5);
  EXPECT_NEAR(line.y1, 20 + 22 + 11, 1);
  EXPECT_NEAR(line.y0, 20 + 22 - 4, 1);
}

TEST_F(WidgetGlTest, FocusedEmptyFieldShowsTheCaretNotThePlaceholder) {
  auto* field = Make<UITextInputNode>("UITextInputNode", {10, 100});
  const Rectangle box = UITextInputNode_BoxRect(field);
  const Rectangle inside{box.x + 4, box.y + 3, 40, box.height - 6};
  Draw();
  EXPECT_GT(Find(Near(Color{115, 120, 134, 255}, 30), inside).count, 10);  // the placeholder
  field->focused = true;
  Draw();
  EXPECT_EQ(Find(Near(Color{115, 120, 134, 255}, 30), inside).count, 0);
  EXPECT_GT(Find(Near(Color{110, 168, 254, 255}, 40), inside).count, 5);  // the caret
}

// The value ring runs clockwise from 135 degrees (lower left) over 270
// degrees; at the minimum it is not drawn at all.
TEST_F(WidgetGlTest, KnobValueRingFollowsTheValue) {
  auto* knob = Make<UIKnobNode>("UIKnobNode", {100, 60});
  const UIKnobNode_Geometry g = UIKnobNode_GetGeometry(knob);
  const Color ring{59, 130, 246, 255};
  const auto lit_at = [&](float degrees) {
    const float a = degrees * DEG2RAD, rr = g.radius - 1;
    const Rectangle spot{g.centre.x + std::cos(a) * rr - 1, g.centre.y + std::sin(a) * rr - 1, 3, 3};
    return Find(Near(ring, 12), spot).count > 0;
  };
  knob->value = 0;
  Draw();
  EXPECT_EQ(Find(Near(ring, 12)).count, 0);
  knob->value = 100;
  Draw();
  EXPECT_TRUE(lit_at(140));
  EXPECT_TRUE(lit_at(270));
  EXPECT_TRUE(lit_at(400));
  EXPECT_FALSE(lit_at(90));  // the gap at the bottom
  knob->value = 50;
  Draw();
  EXPECT_TRUE(lit_at(200));
  EXPECT_FALSE(lit_at(330));
}

// In a letterboxed view the list reads the pointer mapped into the game: the
// game (320 x 240) is shown at half size from x = 80 of the window.
TEST_F(WidgetGlTest, LetterboxedPointerHitsTheListWhereItIsShown) {
  auto* list = Make<UIListViewNode>("UIListViewNode", {200, 120});
  list->globalPosition = list->position;
  game->viewportCanvasRect = Rectangle{80, 0, BASIC_WIDGETS_W / 2.0f, BASIC_WIDGETS_H / 2.0f};
  GameContext* ctx = &game->gameContext;
  const auto hovered_at = [&](float x, float y) {
    SetMousePosition(int(x), int(y));
    list->update(list, ctx, 0);
    return list->hovered;
  };
  // Where the list is shown: (80 + 205 / 2, 130 / 2).
  EXPECT_TRUE(hovered_at(80 + 205 / 2.0f, 130 / 2.0f));
  EXPECT_EQ(UIListViewNode_RowAt(list, UI_MousePosition(ctx).y), 0);
  EXPECT_TRUE(hovered_at(80 + 205 / 2.0f, (120 + 24 * 2 + 4) / 2.0f));
  EXPECT_EQ(UIListViewNode_RowAt(list, UI_MousePosition(ctx).y), 2);
  // Where it would be without the mapping, the pointer is on empty game space.
  EXPECT_FALSE(hovered_at(205, 200));
}

// A suite whose window could not open (the display missing, or resetting as
// its last client left) fails its tests and then closes cleanly: closing must
// not reach into GL state that was never made.
struct NeverOpened : GlSceneTest<8, 8> {
  using GlSceneTest::TearDownTestSuite;
};
TEST(GlSceneSupportTest, ASuiteWhoseWindowNeverOpenedClosesCleanly) {
  ASSERT_FALSE(IsWindowReady());  // suites close their windows as they end
  NeverOpened::TearDownTestSuite();
  EXPECT_FALSE(IsWindowReady());
}

}  // namespace
