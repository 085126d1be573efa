// Sprite drawing through OpenGL (a hidden window; a virtual X server in CI):
// the pixels read back show the pivot, the tint, mirroring by negative scale
// and by an animation's flip, and rotation about the pivot.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/node_registry.h"
#include "engine/core/scene_run.h"
#include "engine/sprites/animation_player_node.h"
#include "engine/sprites/texture_node.h"
#include "tests/engine/gl_test_support.h"

namespace {

constexpr int SPRITE_W = 160, SPRITE_H = 90;

class SpriteGlTest : public GlSceneTest<SPRITE_W, SPRITE_H> {
 protected:
  void SetUp() override {
    GlSceneTest::SetUp();
    if (HasFatalFailure()) return;
    // Two texels: red on the left, blue on the right.
    Image image = GenImageColor(2, 1, Color{255, 0, 0, 255});
    ImageDrawPixel(&image, 1, 0, Color{0, 0, 255, 255});
    texture.gpu = LoadTextureFromImage(image);
    UnloadImage(image);
    Image white = GenImageColor(1, 1, WHITE);
    plain.gpu = LoadTextureFromImage(white);
    UnloadImage(white);
  }
  void TearDown() override {
    UnloadImage(picture);
    picture = {};
    GlSceneTest::TearDown();
    UnloadTexture(texture.gpu);
    UnloadTexture(plain.gpu);
  }

  // A 32 x 16 sprite at (80, 45).
  TextureNode* Sprite(SharedTexture* t = nullptr) {
    auto* s = static_cast<TextureNode*>(Node_CreateByTypeName(scene, "sprite", nullptr));
    s->texture = t ? t : &texture;
    s->size = Vector2{32, 16};
    s->position = Vector2{80, 45};
    return s;
  }
  // Draws one frame on black and reads the picture back, top row first.
  void Draw() {
    UnloadImage(picture);
    picture = FrameImage(0);
  }
  std::string At(int x, int y) {
    Color c = GetImageColor(picture, x, y);
    if (c.r > 200 && c.g < 50 && c.b < 50) return "red";
    if (c.b > 200 && c.r < 50 && c.g < 50) return "blue";
    if (c.g > 200 && c.r < 50 && c.b < 50) return "green";
    if (c.r > 200 && c.g > 200 && c.b > 200) return "white";
    if (c.r < 20 && c.g < 20 && c.b < 20) return "black";
    return "other";
  }

  SharedTexture texture;
  SharedTexture plain;
  Image picture{};
};

// A 32 x 16 sprite at (80, 45), red on its left half and blue on its right,
// placed by pivot or origin, mirrored by a negative scale and turned.
TEST_F(SpriteGlTest, PivotOriginMirroringAndRotation) {
  struct Pixel {
    int x, y;
    const char* colour;
  };
  struct Case {
    const char* what;
    Vector2 pivot, origin, scale;
    float rotation;
    std::vector<Pixel> pixels;
  };
  const Case cases[] = {
      {"centre pivot: x 64..96, y 37..53", {0.5f, 0.5f}, {0, 0}, {1, 1}, 0,
       {{70, 45, "red"}, {90, 45, "blue"}, {62, 45, "black"}, {80, 35, "black"}}},
      {"top-left pivot: x 80..112, y 45..61", {0, 0}, {0, 0}, {1, 1}, 0,
       {{85, 50, "red"}, {105, 50, "blue"}, {75, 45, "black"}, {85, 43, "black"}}},
      {"an origin in pixels wins over the pivot: x 48..80, y 29..45", {0, 0}, {32, 16}, {1, 1}, 0,
       {{52, 35, "red"}, {76, 35, "blue"}, {85, 35, "black"}}},
      {"mirrored about the centre", {0.5f, 0.5f}, {0, 0}, {-1, 1}, 0,
       {{70, 45, "blue"}, {90, 45, "red"}, {62, 45, "black"}}},
      {"mirrored about the left edge: x 48..80", {0, 0.5f}, {0, 0}, {-1, 1}, 0,
       {{52, 45, "blue"}, {76, 45, "red"}, {85, 45, "black"}}},
      {"turned about the centre: x 72..88, y 29..61", {0.5f, 0.5f}, {0, 0}, {1, 1}, 90,
       {{80, 33, "red"}, {80, 57, "blue"}, {68, 45, "black"}, {92, 45, "black"}}},
  };
  TextureNode* sprite = Sprite();
  for (const Case& c : cases) {
    sprite->pivot = c.pivot;
    sprite->origin = c.origin;
    sprite->scale = c.scale;
    sprite->rotation = c.rotation;
    Draw();
    for (const Pixel& p : c.pixels) EXPECT_EQ(At(p.x, p.y), p.colour) << c.what << " at " << p.x << ", " << p.y;
  }
}

TEST_F(SpriteGlTest, TintMultipliesAndAllZerosMeansWhite) {
  TextureNode* sprite = Sprite(&plain);
  sprite->tint = Color{0, 255, 0, 255};
  Draw();
  EXPECT_EQ(At(80, 45), "green");
  sprite->tint = Color{0, 0, 0, 0};
  Draw();
  EXPECT_EQ(At(80, 45), "white");
  sprite->tint = Color{0, 0, 0, 1};  // almost invisible black
  Draw();
  EXPECT_EQ(At(80, 45), "black");
}

TEST_F(SpriteGlTest, AnimationFramesFlipWithTheAnimation) {
  auto* player = static_cast<AnimationPlayerNode*>(Node_CreateByTypeName(scene, "AnimationPlayerNode", nullptr));
  player->position = Vector2{80, 45};
  player->scale = Vector2{16, 16};  // the 2 x 1 texture as 32 x 16
  FrameAnimation* walk = AnimationPlayerNode_AddFrameAnimation(player, nullptr, "walk", {}, true);
  walk->frames.push_back(&texture);
  walk->framePaths.push_back("");
  Draw();
  EXPECT_EQ(At(70, 45), "red");
  EXPECT_EQ(At(90, 45), "blue");
  walk->flipX = true;
  Draw();
  EXPECT_EQ(At(70, 45), "blue");
  EXPECT_EQ(At(90, 45), "red");
  EXPECT_EQ(walk->source.width, -2);
  walk->frames.clear();  // not the player's to release
}

}  // namespace
