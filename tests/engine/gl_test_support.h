#pragma once
// A hidden window shared by a suite's drawing tests (under a virtual X server
// in CI), and a fresh game with one current scene for every test.

#include <gtest/gtest.h>

#include <raylib.h>

#include <algorithm>
#include <vector>
#include <cstdlib>

#include "engine/base/log.h"
#include "engine/core/game.h"
#include "engine/core/scene_run.h"

// Colours that read back exactly.
inline constexpr Color PURE_RED{255, 0, 0, 255};
inline constexpr Color PURE_GREEN{0, 255, 0, 255};
inline constexpr Color PURE_BLUE{0, 0, 255, 255};

template <int W, int H>
class GlSceneTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    SetTraceLogLevel(LOG_WARNING);
    SetConfigFlags(FLAG_WINDOW_HIDDEN);
    InitWindow(W, H, "drawing test");
  }
  // A window that never opened (no display) has no GL state to release:
  // raylib would call into a driver it never loaded.
  static void TearDownTestSuite() {
    if (IsWindowReady()) CloseWindow();
  }

  void SetUp() override {
    ASSERT_TRUE(IsWindowReady());
    Log_SetStderrLevel(LogLevel::Warning);
    game = new Game();
    InitializeGame(game);
    game->virtualSize = Vector2{W, H};
    scene = GameCreateScene(game, "s", true, nullptr);
    GameRun(game, 0);  // applies the change without drawing anything visible
    target = LoadRenderTexture(W, H);
  }
  void TearDown() override {
    if (game) GameTerminate(game);  // the nodes let go of their textures first
    game = nullptr;
    if (target.id != 0) UnloadRenderTexture(target);
    target = {};
  }

  // One frame of the game's scene drawn into `target` over black.
  void DrawFrame(float dt = 0) {
    BeginTextureMode(target);
    ClearBackground(BLACK);
    RunScene(scene, &game->gameContext, dt);
    EndTextureMode();
  }
  // DrawFrame read back the right way up (render textures are stored upside
  // down).
  Image FrameImage(float dt = 0) {
    DrawFrame(dt);
    Image image = LoadImageFromTexture(target.texture);
    ImageFlipVertical(&image);
    return image;
  }
  // An image uploaded as a texture; the image goes, the caller unloads the
  // texture.
  static Texture2D TextureOf(Image image) {
    Texture2D texture = LoadTextureFromImage(image);
    UnloadImage(image);
    return texture;
  }
  // A texture of one colour (the caller unloads it).
  static Texture2D SolidTexture(int w, int h, Color c) { return TextureOf(GenImageColor(w, h, c)); }

  // Four 16 px tiles in a row whose pixels all differ (red and green follow
  // x and y, blue is 60 + 60 * tile); the last one half transparent.
  static Image FourTilesImage() {
    Image image = GenImageColor(64, 16, BLANK);
    for (int t = 0; t < 4; ++t) {
      for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
          ImageDrawPixel(&image, t * 16 + x, y,
                         Color{(unsigned char)(x * 16), (unsigned char)(y * 16), (unsigned char)(60 + t * 60),
                               (unsigned char)(t == 3 ? 128 : 255)});
        }
      }
    }
    return image;
  }
  // Those tiles as a texture (the caller unloads it).
  static Texture2D FourTilesTexture() { return TextureOf(FourTilesImage()); }
  // Pixels of two images of one size differing by more than 2 in some channel.
  static int CountDifferences(Image a, Image b) {
    int n = 0;
    auto* pa = static_cast<const Color*>(a.data);
    auto* pb = static_cast<const Color*>(b.data);
    for (int i = 0; i < a.width * a.height; ++i) {
      n += std::abs(pa[i].r - pb[i].r) > 2 || std::abs(pa[i].g - pb[i].g) > 2 || std::abs(pa[i].b - pb[i].b) > 2;
    }
    return n;
  }

  Game* game = nullptr;
  Scene* scene = nullptr;
  RenderTexture2D target{};
};

// The pixels of an image that match, within an area: how many, their box and
// the rows that hold any.
struct Gl_Lit {
  int count = 0;
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
  std::vector<int> rows;  // top to bottom
};
template <typename Match>
Gl_Lit Gl_FindLit(const Image& image, Match match, Rectangle area) {
  Gl_Lit lit;
  const int top = std::max(0, (int)area.y), bottom = std::min(image.height, (int)(area.y + area.height));
  const int left = std::max(0, (int)area.x), right = std::min(image.width, (int)(area.x + area.width));
  for (int y = top; y < bottom; ++y) {
    bool row = false;
    for (int x = left; x < right; ++x) {
      if (!match(GetImageColor(image, x, y))) continue;
      ++lit.count, row = true;
      lit.x0 = std::min(lit.x0, x), lit.y0 = std::min(lit.y0, y);
      lit.x1 = std::max(lit.x1, x), lit.y1 = std::max(lit.y1, y);
    }
    if (row) lit.rows.push_back(y);
  }
  return lit;
}
