// Particle emitters drawn through a real OpenGL context: read-back pixels
// show each shape in its colour, and collisions keep to the camera's view.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/node_registry.h"
#include "engine/render/camera_node.h"
#include "engine/render/particle_emitter_node.h"
#include "tests/engine/gl_test_support.h"

namespace {

constexpr int PARTICLE_W = 160, PARTICLE_H = 90;

class ParticleGlTest : public GlSceneTest<PARTICLE_W, PARTICLE_H> {
 protected:
  // One still, red 20×20 particle at (80, 45) that appears in the first frame.
  ParticleEmitterNode* Emitter(ParticleShape shape) {
    auto* node = static_cast<ParticleEmitterNode*>(Node_CreateByTypeName(scene, "particles", nullptr));
    node->position = Vector2{80, 45};
    ParticleEmitter& e = node->emitter;
    e.amount = 1;
    e.burst = 1;
    e.velocity = 0;
    e.gravityVelocity = 0;
    e.size = Vector2{20, 20};
    e.useColorRamp = false;
    e.particleColor = e.colorEnd = Color{255, 0, 0, 255};
    e.shape = shape;
    return node;
  }
  Color Frame(int x, int y) {
    BeginTextureMode(target);
    ClearBackground(BLACK);
    RunScene(scene, &game->gameContext, 0.01f);
    EndTextureMode();
    Image image = LoadImageFromTexture(target.texture);
    Color c = GetImageColor(image, x, y);
    UnloadImage(image);
    return c;
  }
};

}  // namespace

TEST_F(ParticleGlTest, ShapesDrawInTheParticleColourAndHiddenNodesDrawNothing) {
  struct Case {
    ParticleShape shape;
    int x, y;  // a pixel inside the shape
  } cases[] = {{ParticleShape::Circle, 80 + 15, 45}, {ParticleShape::Ellipse, 80, 45 + 15},
               {ParticleShape::Rectangle, 80 + 8, 45 - 8}, {ParticleShape::Line, 80 + 8, 45}};
  for (const Case& c : cases) {
    ParticleEmitterNode* node = Emitter(c.shape);
    node->emitter.scaleStart = node->emitter.scaleEnd = Vector2{1, 4};  // lines 4 px thick
    Color got = Frame(c.x, c.y);
    EXPECT_GT(got.r, 200) << (int)c.shape;
    EXPECT_LT(got.g, 50) << (int)c.shape;
    node->renderable = false;
    EXPECT_EQ(Frame(c.x, c.y).r, 0) << (int)c.shape;
  }
}

TEST_F(ParticleGlTest, CollisionsKeepToWhatTheMovedCameraShows) {
  CameraNode* camera = CameraNode_Create(scene, "Camera", nullptr, &game->gameContext);
  ASSERT_NE(camera, nullptr);
  camera->position = camera->targetPosition = camera->currentPosition = Vector2{5000, 5000};
  ParticleEmitterNode* node = Emitter(ParticleShape::Rectangle);
  node->position = Vector2{5000, 5000};
  node->emitter.collisionEnabled = true;
  Frame(0, 0);
  Frame(0, 0);
  ASSERT_GT(node->emitter.count, 0);
  const Particle& p = node->emitter.particles[0];
  ASSERT_TRUE(p.alive);
  EXPECT_NEAR(p.position.x, 5000, 1);  // not pushed back into the window's own rectangle
  EXPECT_NEAR(p.position.y, 5000, 1);
  EXPECT_GT(Frame(PARTICLE_W / 2 + 5, PARTICLE_H / 2 + 5).r, 200);  // drawn at the view's centre
}
