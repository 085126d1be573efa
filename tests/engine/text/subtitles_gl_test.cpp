// Subtitles drawn over the scene (a hidden window; a virtual X server in
// CI): newest at the bottom, the speaker in yellow, boxes only when the
// settings ask for them.

#include <gtest/gtest.h>

#include "engine/input/accessibility.h"
#include "engine/text/subtitles.h"
#include "tests/engine/gl_test_support.h"

namespace {

constexpr int SUBTITLES_W = 400, SUBTITLES_H = 300;  // font size 10 x scale

class SubtitlesGlTest : public GlSceneTest<SUBTITLES_W, SUBTITLES_H> {
 protected:
  void SetUp() override {
    GlSceneTest::SetUp();
    if (HasFatalFailure()) return;
    Subtitles_Clear();
    game->access.subtitleScale = 2;  // 20-pixel text
    game->access.subtitleBackground = 0;
    game->access.captions = true;
  }
  void TearDown() override {
    Subtitles_Clear();
    UnloadImage(picture);
    GlSceneTest::TearDown();
  }
  void Draw() {
    UnloadImage(picture);
    picture = FrameImage(0);
  }
  struct Lit {
    int count = 0;
    int x0 = SUBTITLES_W, y0 = SUBTITLES_H, x1 = -1, y1 = -1;
  };
  // Pixels within a few steps of a colour.
  Lit Find(Color want) {
    Lit lit;
    for (int y = 0; y < SUBTITLES_H; ++y)
      for (int x = 0; x < SUBTITLES_W; ++x) {
        Color c = GetImageColor(picture, x, y);
        if (std::abs(c.r - want.r) + std::abs(c.g - want.g) + std::abs(c.b - want.b) > 24) continue;
        ++lit.count;
        lit.x0 = std::min(lit.x0, x), lit.y0 = std::min(lit.y0, y);
        lit.x1 = std::max(lit.x1, x), lit.y1 = std::max(lit.y1, y);
      }
    return lit;
  }
  Image picture{};
  static constexpr Color SPOKEN{240, 240, 240, 255};
  static constexpr Color CAPTION{170, 205, 255, 255};
  static constexpr Color SPEAKER{250, 204, 21, 255};
};

TEST_F(SubtitlesGlTest, NewestLineIsLowestAndSpeakersShowInYellow) {
  ASSERT_GT(Subtitles_Show(game->access, "HHHH", "Ann", false, Color{}, 5), 0);
  ASSERT_GT(Subtitles_Show(game->access, "HHHH", "", true, Color{}, 5), 0);
  Draw();
  Lit spoken = Find(SPOKEN), caption = Find(CAPTION), speaker = Find(SPEAKER);
  ASSERT_GT(spoken.count, 20);
  ASSERT_GT(caption.count, 20);
  ASSERT_GT(speaker.count, 20);
  // The caption, shown last, sits at the bottom: its text ends 1.6 x 20
  // pixels above the screen's bottom edge.
  EXPECT_LT(spoken.y1, caption.y0);
  EXPECT_LE(caption.y1, SUBTITLES_H - 32);
  EXPECT_GT(caption.y1, SUBTITLES_H - 32 - 8);
  EXPECT_NEAR((caption.x0 + caption.x1) / 2.0, SUBTITLES_W / 2.0, 3);
  // The older line ends 0.4 x 20 + 0.3 x 20 = 14 pixels above the newer one's top, at most.
  EXPECT_GE(caption.y0 - spoken.y1, 14);
  EXPECT_LT(speaker.x1, spoken.x0);  // "Ann:" before the text
  EXPECT_NEAR((speaker.x0 + spoken.x1) / 2.0, SUBTITLES_W / 2.0, 3);
}

TEST_F(SubtitlesGlTest, TheBoxFollowsTheBackgroundSetting) {
  ASSERT_GT(Subtitles_Show(game->access, "HHHH", "", false, Color{255, 0, 0, 255}, 5), 0);
  for (float background : {0.0f, 1.0f}) {
    game->access.subtitleBackground = background;
    // The box is black: drawn over grey, it shows left of the text where
    // no box leaves the grey.
    BeginTextureMode(target);
    ClearBackground(Color{128, 128, 128, 255});
    Subtitles_Render(&game->gameContext);
    EndTextureMode();
    UnloadImage(picture);
    picture = LoadImageFromTexture(target.texture);
    ImageFlipVertical(&picture);
    Lit text = Find(Color{255, 0, 0, 255});
    ASSERT_GT(text.count, 10) << background;
    Color left = GetImageColor(picture, text.x0 - 3, (text.y0 + text.y1) / 2);
    if (background > 0)
      EXPECT_LT(left.r, 20) << "the box reaches 8 pixels past the text";
    else
      EXPECT_EQ(left.r, 128) << "no box";
  }
}

TEST_F(SubtitlesGlTest, SwitchedOffSubtitlesDrawNothing) {
  game->access.subtitles = false;
  EXPECT_EQ(Subtitles_Show(game->access, "HHHH", "", false, Color{}, 5), 0);
  Draw();
  EXPECT_EQ(Find(SPOKEN).count, 0);
}

}  // namespace
