// The engine's own sprite drawing in a hidden window: a scene's sprites come
// out as raylib's default shader draws them, also after a node with a
// material, and the program goes with the game; sprites of opaque textures
// are drawn without blending, and the next sprite blends again.
#include <gtest/gtest.h>

#include <span>
#include <vector>

#include "engine/core/node_registry.h"
#include "engine/render/material.h"
#include "engine/render/sprite_shader.h"
#include "engine/resources/shared_texture.h"
#include "engine/sprites/texture_node.h"
#include "tests/engine/gl_test_support.h"

namespace {

constexpr int SPRITE_SHADER_W = 96, SPRITE_SHADER_H = 48;

class SpriteShaderGlTest : public GlSceneTest<SPRITE_SHADER_W, SPRITE_SHADER_H> {
 protected:
  void SetUp() override {
    GlSceneTest::SetUp();
    if (HasFatalFailure()) return;
    texture.gpu = FourTilesTexture();
  }
  void TearDown() override {
    GlSceneTest::TearDown();
    UnloadTexture(texture.gpu);
  }

  struct Sprite {
    Vector2 position, scale;
    float rotation;
    Color tint;
  };
  // Half-transparent tints, a mirror and a turn: every input of the colour
  // product and of the corners.
  static constexpr Sprite SPRITES[] = {
      {{20, 20}, {1, 2}, 0, {255, 255, 255, 255}},
      {{48, 24}, {-1.5f, 1}, 30, {200, 120, 255, 160}},
      {{76, 28}, {1, 1}, 0, {90, 255, 40, 200}},
  };

  TextureNode* Add(const Sprite& s) {
    auto* t = static_cast<TextureNode*>(Node_CreateByTypeName(scene, "sprite", nullptr));
    t->texture = &texture;
    t->size = Vector2{64, 16};
    t->position = s.position;
    t->scale = s.scale;
    t->rotation = s.rotation;
    t->tint = s.tint;
    t->pivot = Vector2{0.5f, 0.5f};
    return t;
  }

  // Sprites drawn straight through raylib's default shader.
  Image Reference(std::span<const Sprite> sprites) {
    BeginTextureMode(target);
    ClearBackground(BLACK);
    for (const Sprite& s : sprites) {
      Texture_DrawScaled(texture.gpu, s.tint, Vector2{0, 0}, Vector2{64, 16}, s.position, Vector2{64, 16}, s.scale,
                         Vector2{32, 8}, s.rotation);
    }
    EndTextureMode();
    Image image = LoadImageFromTexture(target.texture);
    ImageFlipVertical(&image);
    return image;
  }

  SharedTexture texture;
};

TEST_F(SpriteShaderGlTest, SpritesComeOutAsRaylibsDefaultShaderDrawsThem) {
  texture.refs = 1 << 20;  // held by the test
  for (const Sprite& s : SPRITES) Add(s);
  Image frame = FrameImage();
  EXPECT_NE(SpriteShader_Get().id, 0u);  // the scene was drawn through it
  Image reference = Reference(SPRITES);
  EXPECT_EQ(CountDifferences(frame, reference), 0);
  UnloadImage(frame);
  UnloadImage(reference);
}

TEST_F(SpriteShaderGlTest, ASpriteAfterAMaterialIsDrawnAsBefore) {
  texture.refs = 1 << 20;
  // Drawn with its own shader, left of x = 40; the sprite after it must not be.
  TextureNode* shaded = Add(Sprite{{20, 20}, {0.5f, 1}, 0, {255, 255, 255, 255}});
  Material_SetShader(shaded, "builtin:grayscale");
  Add(SPRITES[2]);
  Image frame = FrameImage();
  Image reference = Reference(std::span(SPRITES + 2, 1));
  int differ = 0, lit = 0;
  for (int y = 0; y < SPRITE_SHADER_H; ++y) {
    for (int x = 40; x < SPRITE_SHADER_W; ++x) {
      Color a = GetImageColor(frame, x, y), b = GetImageColor(reference, x, y);
      differ += a.r != b.r || a.g != b.g || a.b != b.b;
      lit += a.r + a.g + a.b > 0;
    }
  }
  EXPECT_GT(lit, 100);
  EXPECT_EQ(differ, 0);
  UnloadImage(frame);
  UnloadImage(reference);
}

TEST_F(SpriteShaderGlTest, TheProgramGoesWithTheGame) {
  texture.refs = 1 << 20;
  Add(SPRITES[0]);
  UnloadImage(FrameImage());
  ASSERT_NE(SpriteShader_Get().id, 0u);
  GameTerminate(game);
  game = nullptr;
  EXPECT_EQ(SpriteShader_Get().id, 0u);
}

TEST_F(SpriteShaderGlTest, OpaqueSpritesDrawWithoutBlendingAndTheNextOneBlendsAgain) {
  texture.refs = 1 << 20;
  // The half-transparent tile shows blending: over black it comes out at
  // about half its colour, drawn unblended at its full colour.
  const Sprite left{{16, 24}, {0.5f, 1}, 0, {255, 255, 255, 255}}, right{{64, 24}, {0.5f, 1}, 0, {255, 255, 255, 255}};
  Add(left);
  Add(right);
  Image blended = FrameImage();
  Image reference = Reference(std::vector<Sprite>{left, right});
  EXPECT_EQ(CountDifferences(blended, reference), 0);
  UnloadImage(reference);

  // Marked opaque, the first sprite is drawn unblended (its last tile at full
  // colour); the second, marked otherwise, still blends.
  SharedTexture marked;
  marked.gpu = texture.gpu;
  marked.refs = 1 << 20;
  marked.opaque = true;
  static_cast<TextureNode*>(scene->rootNode->children[0])->texture = &marked;
  Image frame = FrameImage();
  const Color unblended = GetImageColor(frame, 28, 24), stillBlended = GetImageColor(frame, 76, 24);
  EXPECT_GT(unblended.b, GetImageColor(blended, 28, 24).b + 60) << "drawn without blending";
  EXPECT_EQ(ColorToInt(stillBlended), ColorToInt(GetImageColor(blended, 76, 24))) << "blending is back";
  UnloadImage(frame);
  UnloadImage(blended);
}

}  // namespace
