// Trails recording and ageing points, and which post effects a scene runs.

#include <vector>

#include "engine/core/node_registry.h"
#include "engine/render/material.h"
#include "engine/render/post_effect_node.h"
#include "engine/render/trail_node.h"
#include "tests/engine/test_support.h"

namespace {

// Each node is created by type name and the queue is flushed at once, so it is in the scene before
// the test calls into it.
class VisualNodesTest : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    ctx.scene = &scene;
  }
  template <typename T>
  T* Make(const char* kind, Node* parent = nullptr) {
    auto* node = static_cast<T*>(Node_CreateByTypeName(&scene, kind, parent));
    Flush();
    return node;
  }
};

// The trail moves 1.5 px per update, and a point is recorded only after at least 4 px of movement
// since the last point.
TEST_F(VisualNodesTest, TrailAddsPointsEveryMinDistanceAndForgetsThem) {
  auto* trail = Make<TrailNode>("TrailNode");
  for (int i = 0; i < 10; ++i) {
    trail->globalPosition = Vector2{(float)i * 1.5f, 0};
    TrailNode_Update(trail, &ctx, 0.01f);
  }
  // Points at 0, 4.5, 9 and 13.5: only whole steps of at least 4 pixels.
  ASSERT_EQ(trail->trail.size(), 4u);
  EXPECT_EQ(trail->trail[1].pos.x, 4.5f);
  // The first point was added at the first update and then aged by nine more updates of 0.01 s: 9
  // × 0.01 = 0.09.
  EXPECT_FLOAT_EQ(trail->trail[0].age, 0.09f);
  // Standing still, every point is gone once it is `lifetime` old.
  for (int i = 0; i < 50; ++i) TrailNode_Update(trail, &ctx, 0.01f);
  EXPECT_EQ(trail->trail.size(), 1u);  // the newest, younger than 0.5 s
  trail->emitting = false;
  // With emitting off, no new point replaces the last one, so a single 0.5 s step ages it out.
  TrailNode_Update(trail, &ctx, 0.5f);
  EXPECT_TRUE(trail->trail.empty());
}

TEST_F(VisualNodesTest, TrailKeepsAtMost512Points) {
  auto* trail = Make<TrailNode>("TrailNode");
  trail->lifetime = 10;
  for (int i = 0; i < 600; ++i) {
    trail->globalPosition = Vector2{(float)i * 5, 0};
    TrailNode_Update(trail, &ctx, 0.001f);
  }
  ASSERT_EQ(trail->trail.size(), TRAIL_MAX_POINTS);
  // Points 5 px apart for 600 updates exceed the limit, so the oldest 600 - 512 = 88 are dropped
  // and the first kept point is at x 88 × 5 = 440.
  EXPECT_EQ(trail->trail[0].pos.x, 88 * 5);
}

// Effects are collected in tree order. The node whose shader was cleared is left out, and
// disabling the parent removes its child's effect.
TEST_F(VisualNodesTest, DisabledParentHidesItsPostEffects) {
  Node* first = Make<PostEffectNode>("PostEffectNode");
  Node* parent = Add("Parent");
  Flush();
  Node* second = Make<PostEffectNode>("PostEffectNode", parent);
  Node* plain = Make<PostEffectNode>("PostEffectNode");
  Material_SetShader(plain, "");
  std::vector<Node*> effects;
  Scene_PostEffects_walk(scene.rootNode, &effects);
  EXPECT_EQ(effects, (std::vector<Node*>{first, second}));
  parent->enabled = false;
  effects.clear();
  Scene_PostEffects_walk(scene.rootNode, &effects);
  EXPECT_EQ(effects, (std::vector<Node*>{first}));
}

}  // namespace
