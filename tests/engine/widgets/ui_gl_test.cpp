// Game UI drawn through OpenGL (a hidden window; a virtual X server in CI):
// pixels read back show the panel, the controls, the UI scale, the open
// drop-down list above every layer, and the tab bar and scroll panel reading
// the game's pointer.

#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/input/accessibility.h"
#include "engine/core/node_registry.h"
#include "engine/widgets/ui_button_node.h"
#include "engine/widgets/ui_checkbox_node.h"
#include "engine/widgets/ui_container_node.h"
#include "engine/widgets/ui_dropdown_node.h"
#include "engine/widgets/ui_label_node.h"
#include "engine/render/camera_node.h"
#include "engine/widgets/ui_tab_container_node.h"
#include "engine/widgets/ui_toggle_switch_node.h"
#include "tests/engine/gl_test_support.h"
#include "ui/kit.h"

namespace {

constexpr int UI_W = 400, UI_H = 300;

class UiGlTest : public GlSceneTest<UI_W, UI_H> {
 protected:
  void SetUp() override {
    GlSceneTest::SetUp();
    if (HasFatalFailure()) return;
    game->uiTestInputEnabled = true;
    game->uiTestMousePos = Vector2{-500, -500};  // nothing hovered
  }
  void TearDown() override {
    UnloadImage(picture);
    picture = {};
    GlSceneTest::TearDown();
  }
  template <typename T>
  T* Make(const char* kind, Rectangle r, Node* parent = nullptr) {
    auto* node = static_cast<T*>(Node_CreateByTypeName(scene, kind, parent));
    node->position = Vector2{r.x, r.y};
    node->size = Vector2{r.width, r.height};
    return node;
  }
  void Draw(float dt = 0) {
    UnloadImage(picture);
    picture = FrameImage(dt);
  }
  Color At(int x, int y) const { return GetImageColor(picture, x, y); }
  static bool Near(Color a, Color b, int tolerance = 3) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
  }
  // The colour a translucent fill leaves over another (black by default).
  static Color Over(Color c, Color under = BLACK) {
    const auto mix = [&](int top, int low) { return (unsigned char)((top * c.a + low * (255 - c.a)) / 255); };
    return Color{mix(c.r, under.r), mix(c.g, under.g), mix(c.b, under.b), 255};
  }
  ::testing::AssertionResult Pixel(int x, int y, Color want) const {
    const Color got = At(x, y);
    if (Near(got, want)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << x << ", " << y << ") is " << (int)got.r << "," << (int)got.g << ","
                                         << (int)got.b << ", not " << (int)want.r << "," << (int)want.g << ","
                                         << (int)want.b;
  }
  Image picture{};
};

#define EXPECT_PIXEL(x, y, color) EXPECT_TRUE(Pixel(x, y, color))

TEST_F(UiGlTest, PanelAndControlsDrawTheirParts) {
  auto* panel = Make<UIContainerNode>("UIContainerNode", Rectangle{10, 10, 200, 280});
  auto* button = Make<UIButtonNode>("UIButtonNode", Rectangle{0, 0, 0, 36}, panel);
  auto* check = Make<UICheckboxNode>("UICheckboxNode", Rectangle{0, 0, 0, 26}, panel);
  auto* toggle = Make<UIToggleSwitchNode>("UIToggleSwitchNode", Rectangle{0, 0, 0, 24}, panel);
  Draw();  // the first frame lays the children out
  check->checked = true;
  toggle->active = true;
  Draw();
  // Header strip, header, body.
  EXPECT_PIXEL(100, 11, (Color{59, 130, 246, 255}));
  EXPECT_PIXEL(150, 30, (Color{28, 32, 42, 255}));
  EXPECT_PIXEL(100, 270, Over(Color{22, 24, 30, 240}));
  // The button below the header: its fill at rest (24, 60 .. 196, 96).
  ASSERT_EQ(button->globalPosition.y, 60);
  EXPECT_PIXEL(180, 80, (Color{35, 39, 49, 255}));
  // The check box's box is filled with the accent; its tick is white.
  const float boxY = check->globalPosition.y + (26 - 14) / 2.0f;
  EXPECT_PIXEL(27, (int)boxY + 3, (Color{59, 130, 246, 255}));
  // The switch's track is the theme's primary colour; its knob white.
  const int trackY = (int)(toggle->globalPosition.y + (24 - 16) / 2.0f) + 8;
  EXPECT_PIXEL(29, trackY, (Color{59, 130, 246, 255}));
  EXPECT_PIXEL(46, trackY, (Color{255, 255, 255, 255}));

  // Focus: the button's outline and ring turn blue.
  UI_SetFocus(scene, button);
  Draw();
  EXPECT_PIXEL(21, 78, (Color{110, 168, 254, 255}));
}

TEST_F(UiGlTest, TheUiScaleGrowsATreeFromItsScreenCorner) {
  auto* button = Make<UIButtonNode>("UIButtonNode", Rectangle{10, 10, 60, 30});
  Draw();
  EXPECT_PIXEL(90, 50, BLACK);
  game->access.uiScale = 1.5f;  // left and top thirds: grows right and down to (100, 55)
  Draw();
  EXPECT_PIXEL(90, 50, (Color{35, 39, 49, 255}));
  EXPECT_PIXEL(8, 8, BLACK);
  // The pointer over the drawn place hovers it.
  game->uiTestMousePos = Vector2{95, 52};
  Draw();
  EXPECT_TRUE(button->hovered);
  EXPECT_PIXEL(90, 45, (Color{50, 56, 72, 255}));
}

TEST_F(UiGlTest, TheOpenListIsDrawnAboveEveryLayer) {
  auto* d = Make<UIDropdownNode>("UIDropdownNode", Rectangle{20, 20, 200, 30});
  d->label = {};
  d->update = nullptr;
  d->render = nullptr;
  auto* over = Make<UIButtonNode>("UIButtonNode", Rectangle{20, 60, 200, 60});
  over->layer = RenderLayer::Layer8;  // the top layer
  Draw();
  EXPECT_PIXEL(100, 80, (Color{35, 39, 49, 255}));
  d->isOpen = true;
  d->selectedIndex = 1;
  d->hoveredItemIndex = 0;
  game->activeDropdown = d;
  Draw();
  // The list (20, 50, 200, 3 * 24 + 4): the hovered row, the selected row, the fill.
  const Color list = Over(Color{22, 24, 30, 252}, Color{35, 39, 49, 255});  // over the button
  EXPECT_PIXEL(200, 60, Over(Color{59, 130, 246, 200}, list));
  EXPECT_PIXEL(200, 90, Over(Color{37, 99, 235, 90}, list));
  EXPECT_PIXEL(200, 110, list);
  EXPECT_PIXEL(20, 100, (Color{110, 168, 254, 255}));  // the outline
}

TEST_F(UiGlTest, TheTabBarHoversUnderTheGamePointerThroughTheScale) {
  auto* tabs = Make<UITabContainerNode>("UITabContainerNode", Rectangle{20, 20, 300, 200});
  game->uiTestMousePos = Vector2{250, 30};  // over the second of two 150-pixel tabs
  Draw();
  const Color hover{38, 44, 58, 255};
  EXPECT_PIXEL(250, 40, hover);
  EXPECT_PIXEL(100, 40, (Color{42, 48, 64, 255}));  // the active tab
  // Letterboxed: the view at half size in the window's corner; the test
  // pointer is already in game coordinates.
  game->viewportCanvasRect = Rectangle{200, 150, 200, 150};
  Draw();
  EXPECT_PIXEL(250, 40, hover);
  // Scaled about the centre, (170, 120): the second tab now reaches x 395.
  game->access.uiScale = 1.5f;
  game->uiTestMousePos = Vector2{380, 0};
  Draw();
  EXPECT_PIXEL(380, 3, hover);
  (void)tabs;
}

TEST_F(UiGlTest, ScrollPanelsReadTheGamePointerOfTheNodeBeingDrawn) {
  auto* b = Make<UIButtonNode>("UIButtonNode", Rectangle{0, 0, 10, 10});
  Draw();
  BeginTextureMode(target);
  // A panel 100 high over content 300 high: its track runs down the right edge.
  Vector2 scroll{0, 0};
  Rectangle view;
  game->uiTestMousePos = Vector2{195, 98};  // at the bottom of the track
  game->uiTestMousePressed = true;
  game->uiTestMouseDown = true;
  uiInputNode = b;
  ui::GuiScrollPanel(Rectangle{100, 0, 100, 100}, Rectangle{0, 0, 100, 300}, &scroll, &view);
  EXPECT_FLOAT_EQ(scroll.y, -200);
  // Test input without a press: the button stays up and the drag ends.
  game->uiTestMouseDown = false;
  game->uiTestMousePressed = false;
  game->uiTestMousePos = Vector2{195, 2};
  ui::GuiScrollPanel(Rectangle{100, 0, 100, 100}, Rectangle{0, 0, 100, 300}, &scroll, &view);
  EXPECT_FLOAT_EQ(scroll.y, -200);
  uiInputNode = nullptr;
  EndTextureMode();
}

TEST_F(UiGlTest, TheWindowPointerIsMappedFromTheGameViewIntoGameCoordinates) {
  game->uiTestInputEnabled = false;
  game->virtualSize = Vector2{400, 300};
  game->viewportCanvasRect = Rectangle{200, 150, 200, 150};  // the view at half size
  SetMousePosition(300, 225);
  EXPECT_FLOAT_EQ(UI_MousePosition(&game->gameContext).x, 200);
  EXPECT_FLOAT_EQ(UI_MousePosition(&game->gameContext).y, 150);
  EXPECT_TRUE(UI_PointerInView(&game->gameContext));
  SetMousePosition(100, 100);  // beside the view
  EXPECT_FALSE(UI_PointerInView(&game->gameContext));
  // Without a game the window's pointer is taken as it is.
  EXPECT_FLOAT_EQ(UI_MousePosition(nullptr).x, 100);
  game->viewportCanvasRect = Rectangle{0, 0, 0, 0};  // no view rectangle: no mapping
  EXPECT_FLOAT_EQ(UI_MousePosition(&game->gameContext).y, 100);
  EXPECT_TRUE(UI_PointerInView(&game->gameContext));
}

}  // namespace

namespace {

// The lit pixels of the picture outside [x0, x1) x [y0, y1), and inside it.
struct Lit {
  int outside = 0, inside = 0;
};
Lit lit_around(const Image& picture, int x0, int y0, int x1, int y1) {
  Lit lit;
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      const Color c = GetImageColor(picture, x, y);
      if (c.r + c.g + c.b < 60) continue;
      (x >= x0 && x < x1 && y >= y0 && y < y1 ? lit.inside : lit.outside) += 1;
    }
  }
  return lit;
}

}  // namespace

// A label's text that does not fit its box is cut at the box, wherever the
// camera and the UI scale put the box; a text that fits is drawn whole.
TEST_F(UiGlTest, ALabelsTextStaysInsideItsBox) {
  // Nothing lit outside the box's place on the screen, at least `inside`
  // pixels lit in it.
  const auto expect_within = [&](const char* what, int x0, int y0, int x1, int y1, int inside) {
    const Lit lit = lit_around(picture, x0, y0, x1, y1);
    EXPECT_EQ(lit.outside, 0) << what;
    EXPECT_GT(lit.inside, inside) << what;
  };
  auto* label = Make<UILabelNode>("UILabelNode", Rectangle{20, 100, 100, 20});
  label->text = Node_CopyString(label, "GAME OVER - press Enter");
  label->fontSize = 32;
  label->textColor = WHITE;
  Draw();
  expect_within("plain", 20, 100, 120, 120, 100);

  // Through the UI scale's transform: grown 1.5 times about its left edge
  // and its centre line (y 110); the grown part is drawn too.
  game->access.uiScale = 1.5f;
  Draw();
  expect_within("scaled", 20, 95, 170, 125, 100);
  EXPECT_GT(lit_around(picture, 120, 95, 170, 125).inside, 50);
  game->access.uiScale = 1;

  // Through a camera that doubles everything about the view's centre: the
  // box's place on the screen, not in the world, is the one drawn into.
  CameraNode* camera = CameraNode_Create(scene, "Camera", nullptr, &game->gameContext);
  camera->targetPosition = camera->currentPosition = Vector2{UI_W / 2.0f, UI_H / 2.0f};
  camera->zoom = camera->currentZoom = camera->targetZoom = 2;
  label->position = Vector2{150, 140};
  label->size = Vector2{50, 10};
  label->fontSize = 18;
  Draw();
  expect_within("zoomed", 100, 130, 200, 150, 50);
  EXPECT_GT(lit_around(picture, 100, 130, 150, 140).inside, 20);

  // Text that fits is not cut.
  label->text = Node_CopyString(label, "ok");
  label->size = Vector2{50, 20};
  label->fontSize = 10;
  Draw();
  expect_within("fitting", 100, 130, 200, 170, 10);
}
