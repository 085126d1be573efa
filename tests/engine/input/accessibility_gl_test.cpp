// The colour-vision filter draws through its shader into its own target.

#include <gtest/gtest.h>
#include <raylib.h>

#include "engine/input/accessibility.h"

namespace {

// The suite opens one hidden 64 by 64 window for all its tests; SetUp fails each test if the
// window never opened.
class ColorFilterTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    SetTraceLogLevel(LOG_WARNING);
    SetConfigFlags(FLAG_WINDOW_HIDDEN);
    InitWindow(64, 64, "colour filter test");
  }
  static void TearDownTestSuite() {
    if (IsWindowReady()) CloseWindow();
  }
  void SetUp() override {
    ASSERT_TRUE(IsWindowReady());
    // An 8 by 4 picture in one reddish colour, with a green pixel at (1, 0) and a blue one at (2,
    // 3), so three distinct colours pass through the filter.
    Image image = GenImageColor(8, 4, Color{200, 40, 30, 255});
    ImageDrawPixel(&image, 1, 0, Color{20, 180, 60, 255});
    ImageDrawPixel(&image, 2, 3, Color{10, 30, 220, 255});
    // The filter takes a finished picture: a render target, as the viewport
    // gives it.
    Texture2D plain = LoadTextureFromImage(image);
    picture = LoadRenderTexture(image.width, image.height);
    BeginTextureMode(picture);
    ClearBackground(BLANK);
    DrawTexture(plain, 0, 0, WHITE);
    EndTextureMode();
    UnloadTexture(plain);
    UnloadImage(image);
    texture = picture.texture;
    // source is the picture as read back from its render target, the reference that filtered
    // output is compared against.
    source = LoadImageFromTexture(texture);
  }
  void TearDown() override {
    UnloadRenderTexture(picture);
    UnloadImage(source);
    // Releases the filter's own target so the next test starts without one, which
    // ModeNoneMakesNoRenderTarget relies on.
    Colorblind_Release();
  }
  Image Filtered(Texture2D t) { return LoadImageFromTexture(t); }
  RenderTexture2D picture{};
  Image source{};
  Texture2D texture{};
};

TEST_F(ColorFilterTest, StrengthZeroLeavesThePictureAsItIs) {
  // Even at strength zero a real mode draws into the filter's own target, so the returned id
  // differs from the input while every pixel stays within 1 of the source.
  Texture2D out = Colorblind_Apply(texture, Colorblind_Mode::Protanopia, 0.0f, false);
  ASSERT_TRUE(Colorblind_HasTarget());
  ASSERT_NE(out.id, texture.id);
  Image image = Filtered(out);
  ASSERT_EQ(image.width, source.width);
  ASSERT_EQ(image.height, source.height);
  Color* a = LoadImageColors(source);
  Color* b = LoadImageColors(image);
  for (int i = 0; i < source.width * source.height; ++i) {
    EXPECT_NEAR(a[i].r, b[i].r, 1) << i;
    EXPECT_NEAR(a[i].g, b[i].g, 1) << i;
    EXPECT_NEAR(a[i].b, b[i].b, 1) << i;
    EXPECT_EQ(a[i].a, b[i].a) << i;
  }
  UnloadImageColors(a);
  UnloadImageColors(b);
  UnloadImage(image);
}

TEST_F(ColorFilterTest, FullStrengthChangesColoursAndKeepsAlpha) {
  Image image = Filtered(Colorblind_Apply(texture, Colorblind_Mode::Deuteranopia, 1.0f, true));
  Color c = GetImageColor(image, 0, 0);
  // Pixel (0, 0) is the base colour 200, 40, 30; a summed channel difference above 20 shows the
  // filter moved it.
  EXPECT_GT(std::abs((int)c.r - 200) + std::abs((int)c.g - 40) + std::abs((int)c.b - 30), 20);
  EXPECT_EQ(c.a, 255);
  UnloadImage(image);
}

TEST_F(ColorFilterTest, ModeNoneMakesNoRenderTarget) {
  Texture2D out = Colorblind_Apply(texture, Colorblind_Mode::None, 1.0f, false);
  // Mode None hands back the input texture itself and creates no target; an empty texture (id 0)
  // also comes back as id 0 without one.
  EXPECT_EQ(out.id, texture.id);
  EXPECT_FALSE(Colorblind_HasTarget());
  Texture2D empty{};
  EXPECT_EQ(Colorblind_Apply(empty, Colorblind_Mode::Protanopia, 1.0f, false).id, 0u);
  EXPECT_FALSE(Colorblind_HasTarget());
}

}  // namespace
