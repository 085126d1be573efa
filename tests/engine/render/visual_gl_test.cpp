// Lines, trails, paths, nine-slice and parallax images, cameras and post
// effects drawn through a real OpenGL context, checked by read-back pixels.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <unistd.h>

#include "engine/input/accessibility.h"
#include "engine/core/node_registry.h"
#include "engine/render/camera_node.h"
#include "engine/render/game_picture.h"
#include "engine/render/line_node.h"
#include "engine/render/material.h"
#include "engine/render/nine_slice_node.h"
#include "engine/render/parallax_node.h"
#include "engine/render/path_node.h"
#include "engine/render/pixel_snap.h"
#include "engine/render/post_effect_node.h"
#include "engine/render/trail_node.h"
#include "tests/engine/gl_test_support.h"
#include "tests/test_dirs.h"

namespace {

constexpr int VISUAL_W = 160, VISUAL_H = 90;

class VisualGlTest : public GlSceneTest<VISUAL_W, VISUAL_H> {
 protected:
  void SetUp() override {
    GlSceneTest::SetUp();
    if (HasFatalFailure()) return;
    folder = Test_TempDir("tovek_visual_gl_");
  }
  void TearDown() override {
    GlSceneTest::TearDown();
    PostEffects_Unload();
    renderPixel = Render_PixelSettings{};
    std::filesystem::remove_all(folder);
  }

  template <typename T>
  T* Make(const char* kind, Vector2 at) {
    auto* node = static_cast<T*>(Node_CreateByTypeName(scene, kind, nullptr));
    node->position = at;
    return node;
  }

  // One frame of the scene into the target. A render texture reads back
  // bottom row first, so the pixel at screen (x, y) is read flipped.
  void Draw() {
    BeginTextureMode(target);
    ClearBackground(BLACK);
    RunScene(scene, &game->gameContext, 0.01f);
    EndTextureMode();
  }
  Color Pixel(int x, int y) { return PixelOf(target.texture, x, y, true); }
  static Color PixelOf(Texture2D texture, int x, int y, bool flipped) {
    Image image = LoadImageFromTexture(texture);
    Color c = GetImageColor(image, x, flipped ? texture.height - 1 - y : y);
    UnloadImage(image);
    return c;
  }
  static bool IsRed(Color c) { return c.r > 200 && c.g < 50 && c.b < 50; }

  // A 12 × 12 red image with a green 4 × 4 middle, written as a PNG.
  std::string FramedImage() {
    Image image = GenImageColor(12, 12, PURE_RED);
    ImageDrawRectangle(&image, 4, 4, 4, 4, PURE_GREEN);
    std::string path = (folder / "framed.png").string();
    ExportImage(image, path.c_str());
    UnloadImage(image);
    return path;
  }

  CameraNode* Camera(Vector2 at) {
    CameraNode* camera = CameraNode_Create(scene, "Camera", nullptr, &game->gameContext);
    camera->followMode = CameraFollowMode::Manual;
    camera->smoothDrag = false;
    camera->targetPosition = camera->currentPosition = at;
    return camera;
  }

  std::filesystem::path folder;
};

}  // namespace

TEST_F(VisualGlTest, LineClosesAndRoundsItsEnds) {
  auto* line = Make<LineNode>("LineNode", {0, 0});
  line->points.clear();
  for (Vector2 p : {Vector2{20, 20}, Vector2{140, 20}, Vector2{80, 70}}) line->points.push_back(p);
  line->width = 6;
  line->color = PURE_RED;
  line->rounded = false;
  Draw();
  EXPECT_TRUE(IsRed(Pixel(80, 20)));
  EXPECT_FALSE(IsRed(Pixel(50, 45)));  // the middle of the closing edge
  EXPECT_FALSE(IsRed(Pixel(16, 20)));  // beyond the flat end
  line->closed = true;
  line->rounded = true;
  Draw();
  EXPECT_TRUE(IsRed(Pixel(50, 45)));
  EXPECT_TRUE(IsRed(Pixel(18, 20)));  // the round cap
}

TEST_F(VisualGlTest, TrailIsARibbonOfItsWidth) {
  auto* trail = Make<TrailNode>("TrailNode", {0, 0});
  trail->emitting = false;
  trail->lifetime = 100;
  trail->color = trail->endColor = PURE_RED;
  trail->trail.push_back(Trail_Point{{20, 45}, 0});
  trail->trail.push_back(Trail_Point{{140, 45}, 0});
  Draw();
  EXPECT_TRUE(IsRed(Pixel(80, 45)));
  EXPECT_TRUE(IsRed(Pixel(80, 41)));  // inside the half width of 6
  EXPECT_FALSE(IsRed(Pixel(80, 55)));
}

TEST_F(VisualGlTest, PathDrawsOnlyWithALineWidth) {
  auto* path = Make<PathNode>("PathNode", {0, 45});
  path->points.clear();
  path->points.push_back(Path_Point{{20, 0}, {}, {}});
  path->points.push_back(Path_Point{{140, 0}, {}, {}});
  path->color = PURE_RED;
  Draw();
  EXPECT_FALSE(IsRed(Pixel(80, 45)));
  path->lineWidth = 4;
  Draw();
  EXPECT_TRUE(IsRed(Pixel(80, 45)));
}

TEST_F(VisualGlTest, NineSliceStretchesTheMiddleAndKeepsTheBorders) {
  auto* slice = Make<NineSliceNode>("NineSliceNode", {20, 20});
  slice->pivot = Vector2{0, 0};
  slice->size = Vector2{100, 50};
  slice->marginsLT = slice->marginsRB = Vector2{4, 4};
  slice->tint = PURE_RED;
  Draw();
  // No image: a translucent placeholder in the tint.
  Color placeholder = Pixel(70, 45);
  EXPECT_NEAR(placeholder.r, 60, 3);
  EXPECT_EQ(placeholder.g, 0);
  slice->tint = WHITE;
  slice->texturePath = Node_CopyString(slice, FramedImage());
  Draw();
  ASSERT_NE(slice->texture, nullptr);
  Color middle = Pixel(70, 45);
  EXPECT_GT(middle.g, 200);
  EXPECT_LT(middle.r, 50);
  EXPECT_TRUE(IsRed(Pixel(70, 21)));   // top border, stretched along
  EXPECT_TRUE(IsRed(Pixel(21, 45)));   // left border
  EXPECT_TRUE(IsRed(Pixel(118, 68)));  // bottom right corner
}

TEST_F(VisualGlTest, ParallaxFactorSaysHowMuchItFollowsTheCamera) {
  CameraNode* camera = Camera({0, 0});
  auto* layer = Make<ParallaxNode>("ParallaxNode", {0, 0});
  layer->repeatX = false;
  layer->factor = Vector2{0, 0};
  layer->texturePath = Node_CopyString(layer, FramedImage());
  // Factor 0: fixed on the screen, its corner at the view's centre.
  Draw();
  EXPECT_TRUE(IsRed(Pixel(VISUAL_W / 2 + 1, VISUAL_H / 2 + 1)));
  camera->targetPosition = camera->currentPosition = Vector2{1000, 500};
  Draw();
  EXPECT_TRUE(IsRed(Pixel(VISUAL_W / 2 + 1, VISUAL_H / 2 + 1)));
  // Factor 1: fixed in the world, so the moved camera no longer sees it.
  layer->factor = Vector2{1, 1};
  Draw();
  EXPECT_FALSE(IsRed(Pixel(VISUAL_W / 2 + 1, VISUAL_H / 2 + 1)));
  camera->targetPosition = camera->currentPosition = Vector2{0, 0};
  Draw();
  EXPECT_TRUE(IsRed(Pixel(VISUAL_W / 2 + 1, VISUAL_H / 2 + 1)));
}

TEST_F(VisualGlTest, CameraViewFollowsTheCameraAndItsShakeFactor) {
  CameraNode* camera = Camera({1000, 1000});
  auto* slice = Make<NineSliceNode>("NineSliceNode", {1000, 1000});
  slice->size = Vector2{10, 10};
  slice->tint = PURE_RED;
  Draw();
  EXPECT_NEAR(Pixel(VISUAL_W / 2, VISUAL_H / 2).r, 60, 3);
  // A shake of 40 pixels moves the view unless the player turned shake off.
  camera->shakeOffset = Vector2{40, 0};
  camera->isShaking = false;
  game->access.screenShake = 0;
  Draw();
  EXPECT_NEAR(Pixel(VISUAL_W / 2, VISUAL_H / 2).r, 60, 3);
  game->access.screenShake = 1;
  Draw();
  EXPECT_EQ(Pixel(VISUAL_W / 2, VISUAL_H / 2).r, 0);
  EXPECT_NEAR(Pixel(VISUAL_W / 2 - 40, VISUAL_H / 2).r, 60, 3);
}

// A game's frame drawn between Game_BeginPicture and Game_EndPicture, as the
// player draws it: cleared to the scene's background, with the scene's post
// effects and the player's colour-vision filter over the whole picture.
TEST_F(VisualGlTest, AGamesFramePassesThroughItsPostEffectsAndTheColourFilter) {
  auto frame = [&] {
    BeginTextureMode(target);
    ClearBackground(BLACK);
    Game_BeginPicture(game);
    ClearBackground(Game_ClearColor(game));
    GameRun(game, 0.01f);
    Game_EndPicture(game);
    EndTextureMode();
    return Pixel(VISUAL_W / 2, VISUAL_H / 2);
  };
  scene->backgroundColor = PURE_RED;
  Color plain = frame();
  EXPECT_TRUE(IsRed(plain));
  game->access.colorblind = Colorblind_Mode::Protanopia;
  game->access.colorblindStrength = 1;
  game->access.simulate = true;
  Color filtered = frame();
  EXPECT_LT(filtered.r, 200) << "red as a protanope sees it";
  EXPECT_GT(filtered.g, 20);
  game->access.colorblind = Colorblind_Mode::None;
  Node* gray = Make<PostEffectNode>("PostEffectNode", {0, 0});
  Material_SetShader(gray, "builtin:grayscale");
  ProcessNodeQueues(scene->manager, &game->gameContext);
  Color effect = frame();
  EXPECT_NEAR(effect.r, 76, 4);  // 0.299 of full red
  EXPECT_NEAR(effect.g, 76, 4);
  EXPECT_NEAR(effect.b, 76, 4);
  gray->enabled = false;
  EXPECT_TRUE(IsRed(frame())) << "nothing to apply: drawn straight";
}

TEST_F(VisualGlTest, PostEffectsRunInOrderOverTheSceneImage) {
  RenderTexture2D input = LoadRenderTexture(VISUAL_W, VISUAL_H);
  BeginTextureMode(input);
  ClearBackground(PURE_RED);
  EndTextureMode();
  // No effect: the input itself.
  EXPECT_EQ(Scene_PostEffects(scene, input.texture, &game->gameContext).id, input.texture.id);
  Node* flash = Make<PostEffectNode>("PostEffectNode", {0, 0});
  Material_SetShader(flash, "builtin:flash");
  Material_SetParam(flash, "flash_color", "", 0, 0, 1, 1);
  Material_SetParam(flash, "amount", "", 0.5f, 0, 0, 0);
  Node* gray = Make<PostEffectNode>("PostEffectNode", {0, 0});
  Material_SetShader(gray, "builtin:grayscale");
  ProcessNodeQueues(scene->manager, &game->gameContext);
  Texture2D out = Scene_PostEffects(scene, input.texture, &game->gameContext);
  ASSERT_NE(out.id, input.texture.id);
  Color c = PixelOf(out, VISUAL_W / 2, VISUAL_H / 2, false);
  // Flash towards blue by half, then grey: 0.299 × 0.5 + 0.114 × 0.5 ≈ 0.21.
  EXPECT_NEAR(c.r, 53, 4);
  EXPECT_NEAR(c.b, 53, 4);
  // Only the first: half red, half blue.
  gray->enabled = false;
  c = PixelOf(Scene_PostEffects(scene, input.texture, &game->gameContext), VISUAL_W / 2, VISUAL_H / 2, false);
  EXPECT_NEAR(c.r, 128, 4);
  EXPECT_NEAR(c.b, 128, 4);
  UnloadRenderTexture(input);
}
