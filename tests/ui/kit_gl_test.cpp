// The game UI kit with a window: pixels of themed rectangles, focus rings,
// scroll panels and icons read back from a render texture. The pointer is fed
// through the kit's pointer source.
#include <gtest/gtest.h>
#include <raylib.h>

#include <cstdlib>
#include <vector>

#include "ui/kit.h"

namespace ui {
namespace {

struct FakePointer {
  Vector2 position{};
  float wheel = 0;
  bool pressed = false;
  bool down = false;
};
FakePointer fake;

class UiKitGl : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    SetTraceLogLevel(LOG_WARNING);
    SetConfigFlags(FLAG_WINDOW_HIDDEN);
    InitWindow(320, 200, "kit test");
  }
  static void TearDownTestSuite() {
    if (!IsWindowReady()) return;
    UnloadIconFonts();
    CloseWindow();
  }
  void SetUp() override {
    ASSERT_TRUE(IsWindowReady());
    fake = FakePointer{};
    // Panels of earlier tests may have had the same stack addresses.
    for (ScrollSlot& slot : immediateScrolls) slot = ScrollSlot{};
    UI_SetPointerSource({[] { return fake.position; }, [] { return fake.wheel; }, [] { return fake.pressed; },
                         [] { return fake.down; }});
    target = LoadRenderTexture(320, 200);
  }
  void TearDown() override {
    UI_SetPointerSource({});
    UnloadRenderTexture(target);
  }

  template <typename F>
  void draw(F body) {
    if (image.data) UnloadImage(image);
    BeginTextureMode(target);
    ClearBackground(BLANK);
    body();
    EndTextureMode();
    image = LoadImageFromTexture(target.texture);
    ImageFlipVertical(&image);
  }
  Color at(int x, int y) { return GetImageColor(image, x, y); }
  static bool same(Color a, Color b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }
  // Whether a is the translucent colour top drawn over under, within rounding.
  static bool blended(Color a, Color top, Color under) {
    const auto mix = [&](int t, int u) { return (t * top.a + u * (255 - top.a)) / 255; };
    return std::abs(a.r - mix(top.r, under.r)) <= 2 && std::abs(a.g - mix(top.g, under.g)) <= 2 &&
           std::abs(a.b - mix(top.b, under.b)) <= 2;
  }
  int lit(int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += at(x, y).a != 0;
    return n;
  }

  RenderTexture2D target{};
  Image image{};
  ~UiKitGl() override {
    if (image.data) UnloadImage(image);
  }
};

TEST_F(UiKitGl, ThemedRectangleCornersFillAndOutline) {
  // Rounded: the corner pixel stays empty, the middle is filled, the edge is the outline.
  draw([] { DrawThemeRect(RED, BLUE, {20, 20, 60, 40}, 10, 2); });
  EXPECT_EQ(at(20, 20).a, 0);
  EXPECT_TRUE(same(at(50, 40), RED));
  EXPECT_TRUE(same(at(50, 20), BLUE));
  // Radius 5 on a box 2 pixels high is square: its corner is filled.
  draw([] { DrawThemeRect(RED, BLANK, {20, 20, 60, 2}, 5, 0); });
  EXPECT_TRUE(same(at(20, 20), RED));
  EXPECT_TRUE(same(at(79, 21), RED));
  // A fill of alpha 0 draws only the outline; negative width takes the theme's 1.
  draw([] { DrawThemeRect(Color{255, 0, 0, 0}, BLUE, {20, 20, 60, 40}, 0, -1); });
  EXPECT_EQ(at(50, 40).a, 0);
  EXPECT_TRUE(same(at(50, 20), BLUE));
  EXPECT_EQ(at(50, 21).a, 0);
  // Nothing for an empty rectangle.
  draw([] { DrawThemeRect(RED, BLUE, {20, 20, 0, 40}, -1, -1); });
  EXPECT_EQ(lit(0, 0, 320, 200), 0);
}

TEST_F(UiKitGl, FocusRingSurroundsTheBoxTwoPixelsOut) {
  draw([] { DrawFocusRing({40, 40, 100, 30}); });
  const Color focus{110, 168, 254, 255};
  // The 2-pixel ring lies on rows 37-38 and 72-73, clear of the box.
  for (int y : {37, 38, 72, 73}) EXPECT_TRUE(same(at(90, y), focus)) << y;
  for (int y : {36, 39, 55, 71, 74}) EXPECT_EQ(at(90, y).a, 0) << y;
  EXPECT_EQ(at(38, 38).a, 0);  // rounded corner
}

constexpr Rectangle kPanel{20, 20, 200, 100};

TEST_F(UiKitGl, ScrollPanelWheelIsClampedToTheContent) {
  Vector2 scroll{3, 0};
  Rectangle view{};
  fake.position = {100, 60};
  fake.wheel = -10;  // 280 pixels down, content overflows by 300
  draw([&] { GuiScrollPanel(kPanel, {0, 0, 200, 400}, &scroll, &view); });
  EXPECT_EQ(scroll.y, -280);
  EXPECT_EQ(scroll.x, 0);
  EXPECT_EQ(view.width, 188);
  draw([&] { GuiScrollPanel(kPanel, {0, 0, 200, 400}, &scroll, &view); });
  EXPECT_EQ(scroll.y, -300);
  fake.wheel = 100;
  draw([&] { GuiScrollPanel(kPanel, {0, 0, 200, 400}, &scroll, &view); });
  EXPECT_EQ(scroll.y, 0);
  // Outside the panel the wheel does nothing.
  fake.position = {300, 60};
  fake.wheel = -1;
  draw([&] { GuiScrollPanel(kPanel, {0, 0, 200, 400}, &scroll, &view); });
  EXPECT_EQ(scroll.y, 0);
}

TEST_F(UiKitGl, ScrollPanelThumbDragReachesTheEndExactly) {
  Vector2 scroll{};
  Rectangle view{};
  const Rectangle content{0, 0, 200, 400};
  // Thumb: x 209..217, y 22 .. 22 + 24 (h/c = 0.25 of 96 = 24).
  fake.position = {212, 30};
  fake.pressed = fake.down = true;
  draw([&] { GuiScrollPanel(kPanel, content, &scroll, &view); });
  EXPECT_EQ(scroll.y, 0);
  EXPECT_TRUE(blended(at(212, 30), Color{110, 168, 254, 230}, Color{18, 19, 22, 255}));  // dragging
  fake.pressed = false;
  fake.position = {212, 500};
  draw([&] { GuiScrollPanel(kPanel, content, &scroll, &view); });
  EXPECT_EQ(scroll.y, -300);
  fake.down = false;
  draw([&] { GuiScrollPanel(kPanel, content, &scroll, &view); });
  EXPECT_EQ(scroll.y, -300);
  EXPECT_TRUE(same(at(212, 30), Color{18, 19, 22, 255}));  // the track where the thumb was
}

TEST_F(UiKitGl, ScrollPanelTrackClickJumpsAndFittingContentResets) {
  Vector2 scroll{};
  Rectangle view{};
  fake.position = {212, 118};  // bottom of the track
  fake.pressed = fake.down = true;
  draw([&] { GuiScrollPanel(kPanel, {0, 0, 200, 400}, &scroll, &view); });
  EXPECT_EQ(scroll.y, -300);
  fake = FakePointer{};
  scroll.y = -50;
  draw([&] { GuiScrollPanel(kPanel, {0, 0, 200, 100}, &scroll, &view); });
  EXPECT_EQ(scroll.y, 0);
  EXPECT_EQ(view.width, 200);
  EXPECT_TRUE(same(at(212, 60), Color{24, 25, 28, 255}));  // no bar, only the background
}

TEST_F(UiKitGl, SeventeenthPanelTakesOverTheFirstSlot) {
  Vector2 first{};
  Vector2 others[16]{};
  Rectangle view{};
  const Rectangle content{0, 0, 200, 400};
  fake.position = {212, 30};  // on the first panel's thumb
  fake.pressed = fake.down = true;
  draw([&] { GuiScrollPanel(kPanel, content, &first, &view); });
  ASSERT_TRUE(immediateScrolls[0].dragging);
  fake.pressed = false;
  fake.position = {500, 500};  // away from every panel
  draw([&] {
    for (Vector2& o : others) GuiScrollPanel(kPanel, content, &o, &view);
  });
  EXPECT_EQ(immediateScrolls[0].key, &others[15]);
  // The first panel claims slot 0 afresh: its drag is forgotten.
  fake.position = {212, 500};
  draw([&] { GuiScrollPanel(kPanel, content, &first, &view); });
  EXPECT_EQ(first.y, 0);
  EXPECT_EQ(immediateScrolls[0].key, &first);
  EXPECT_FALSE(immediateScrolls[0].dragging);
}

TEST_F(UiKitGl, IconFontSizesAreRoundedAndClamped) {
  const struct {
    float asked;
    int size;
  } rows[] = {{7.6f, 8}, {0, 18}, {-3, 18}, {100, 72}, {24.5f, 25}};
  for (const auto& r : rows) EXPECT_EQ(GetIconFont(r.asked).baseSize, r.size) << r.asked;
  EXPECT_EQ(GetIconFont(18).glyphCount, 1402);
  const Vector2 size = MeasureIcon(Icon::Gear, 32);
  EXPECT_GT(size.x, 20);
  EXPECT_LE(size.x, 40);
}

TEST_F(UiKitGl, SettingsCogAndGearDrawTheSameGlyph) {
  std::vector<Color> pixels[3];
  const Icon icons[] = {Icon::Settings, Icon::Cog, Icon::Gear};
  for (int i = 0; i < 3; ++i) {
    draw([&] { DrawIcon(icons[i], WHITE, 10.4f, 10.6f, 48); });
    for (int y = 0; y < 80; ++y)
      for (int x = 0; x < 80; ++x) pixels[i].push_back(at(x, y));
  }
  EXPECT_GT(lit(10, 11, 60, 61), 500);
  EXPECT_EQ(lit(0, 0, 10, 80), 0);  // drawn from the rounded x 10
  for (size_t p = 0; p < pixels[0].size(); ++p) {
    ASSERT_TRUE(same(pixels[0][p], pixels[2][p]) && same(pixels[1][p], pixels[2][p])) << p;
  }
  // A different icon draws different pixels.
  draw([] { DrawIcon(Icon::House, WHITE, 10, 10, 48); });
  size_t differ = 0;
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 80; ++x) differ += !same(at(x, y), pixels[2][size_t(y * 80 + x)]);
  EXPECT_GT(differ, 100u);
}

}  // namespace
}  // namespace ui
