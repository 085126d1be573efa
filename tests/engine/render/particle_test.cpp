/*
 * Exercises the particle system without a window: colour ramps, the emitter's particle ring, how
 * burst, lifetime and one-shot mode pace emission, per-step integration, seeded jitter, and
 * collisions. TestEmitter wraps a default node, zeroes gravity and reseeds the random source, and
 * its Step calls ParticleEmitter_Simulate directly with no context. The last two tests bring in a
 * scene: one derives collision bounds from a camera, the other drives the emitter through its
 * node's update.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory_resource>

#include "tests/engine/test_support.h"
#include "engine/core/node_registry.h"
#include "engine/render/camera_node.h"
#include "engine/render/particle_emitter_node.h"

namespace {

constexpr float DT = 1.0f / 60.0f;

// A bare emitter with the node defaults, no gravity and a fixed seed.
struct TestEmitter {
  ParticleEmitterNode node;
  ParticleEmitter& e = node.emitter;
  TestEmitter() {
    ParticleEmitterNode_Init(&node);
    e.gravityVelocity = 0;
    Particle_SeedRandom(1234);
  }
  int64_t Alive() const {
    int64_t n = 0;
    for (const Particle& p : e.particles) n += p.alive;
    return n;
  }
  void Step(int frames, float dt = DT, const Rectangle* bounds = nullptr) {
    for (int i = 0; i < frames; ++i) ParticleEmitter_Simulate(&e, nullptr, dt, bounds);
  }
};

bool Same(Color a, Color b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

}  // namespace

// An empty ramp yields opaque white, and one stop yields its colour for any t. With two stops, t
// clamps outside them and interpolates between them: t 0.5 is halfway from 0.2 to 0.8, so red
// 100→200 gives 150 and alpha 255→55 gives 155.
TEST(ParticleRamp, EvaluatesStopsEndsAndEmptyRamps) {
  ColorRamp ramp;
  EXPECT_TRUE(Same(ColorRamp_Evaluate(&ramp, 0.5f), Color{255, 255, 255, 255}));
  ramp.stops[0] = {0.2f, Color{100, 0, 0, 255}};
  ramp.count = 1;
  EXPECT_TRUE(Same(ColorRamp_Evaluate(&ramp, 0.9f), Color{100, 0, 0, 255}));
  ramp.stops[1] = {0.8f, Color{200, 50, 0, 55}};
  ramp.count = 2;
  struct Case {
    float t;
    Color want;
  } cases[] = {
      {0.1f, {100, 0, 0, 255}}, {-3.0f, {100, 0, 0, 255}}, {0.9f, {200, 50, 0, 55}},
      {5.0f, {200, 50, 0, 55}}, {0.5f, {150, 25, 0, 155}},
  };
  for (const Case& c : cases) {
    Color got = ColorRamp_Evaluate(&ramp, c.t);
    EXPECT_TRUE(Same(got, c.want)) << "t " << c.t << " gave " << (int)got.r << "," << (int)got.g << ","
                                   << (int)got.b << "," << (int)got.a;
  }
}

// Sorting by position is stable, and the selected index follows its stop. The stop at 0.1 goes
// first, so 2 becomes 0; later the colour-1 stop moved to 0.9 goes last, so 1 becomes 2.
TEST(ParticleRamp, SortKeepsTheSelectedStop) {
  ColorRamp ramp;
  ramp.stops[0] = {0.5f, Color{1, 0, 0, 255}};
  ramp.stops[1] = {0.5f, Color{2, 0, 0, 255}};
  ramp.stops[2] = {0.1f, Color{3, 0, 0, 255}};
  ramp.count = 3;
  int64_t selected = 2;
  ColorRamp_Sort(&ramp, &selected);
  EXPECT_EQ(selected, 0);
  EXPECT_EQ(ramp.stops[0].color.r, 3);
  EXPECT_EQ(ramp.stops[1].color.r, 1);  // equal positions keep their order
  EXPECT_EQ(ramp.stops[2].color.r, 2);
  selected = 1;
  ramp.stops[1].position = 0.9f;
  ColorRamp_Sort(&ramp, &selected);
  EXPECT_EQ(selected, 2);
  EXPECT_EQ(ramp.stops[2].color.r, 1);
}

// The ring holds 2 × amount + 4 slots: 204 for the default amount and 10004 for 5000, and lowering
// the amount keeps it that size. Reserving for amount 2 gives 16, not 8.
TEST(ParticleEmitterSim, RingHoldsTwiceTheAmountPlusFourAndGrowsButNeverShrinks) {
  TestEmitter t;
  EXPECT_TRUE(t.e.particles.empty());
  t.Step(1);
  EXPECT_EQ(t.e.particles.size(), 204u);
  t.e.amount = 5000;
  t.Step(1);
  EXPECT_EQ(t.e.particles.size(), 10004u);
  t.e.amount = 1;
  t.Step(1);
  EXPECT_EQ(t.e.particles.size(), 10004u);
  TestEmitter small;
  small.e.amount = 2;
  ParticleEmitter_Reserve(&small.e);
  EXPECT_EQ(small.e.particles.size(), 16u);
}

// Burst 1 emits the whole cycle on its first frame, and a lifetime of 2 keeps all ten alive
// through the next second. With burst 0, eight particles over 2 s come every 0.25 s, which is four
// steps of 0.0625. The second appears on step 4, six are out after step 20, all eight by step 32,
// and step 33 starts a new cycle.
TEST(ParticleEmitterSim, BurstDecidesWhenACyclesParticlesAppear) {
  TestEmitter all;  // burst 1: the whole cycle in its first frame
  all.e.amount = 10;
  all.e.burst = 1;
  all.e.lifetime = 2;
  all.Step(1);
  EXPECT_EQ(all.Alive(), 10);
  EXPECT_EQ(all.e.count, 10);
  all.Step(60);
  EXPECT_EQ(all.Alive(), 10);

  TestEmitter spread;  // burst 0, lifetime 2, amount 8: one every 0.25 s
  spread.e.amount = 8;
  spread.e.burst = 0;
  spread.e.lifetime = 2;
  const float dt = 0.0625f;
  spread.Step(1, dt);
  EXPECT_EQ(spread.e.emittedInCycle, 1);
  spread.Step(2, dt);
  EXPECT_EQ(spread.e.emittedInCycle, 1);
  spread.Step(1, dt);
  EXPECT_EQ(spread.e.emittedInCycle, 2);
  spread.Step(16, dt);
  EXPECT_EQ(spread.e.emittedInCycle, 6);
  spread.Step(12, dt);  // the cycle's last particle, then a new cycle begins
  EXPECT_EQ(spread.e.emittedInCycle, 8);
  spread.Step(1, dt);
  EXPECT_EQ(spread.e.emittedInCycle, 1);
}

TEST(ParticleEmitterSim, OneShotStopsAfterItsLifetimeAndItsParticlesLiveOn) {
  TestEmitter t;
  t.e.continuous = false;
  t.e.amount = 4;
  t.e.burst = 0.5f;
  t.e.lifetime = 1;
  t.Step(60, 1.0f / 60.0f);
  // The extra 0.001 s step carries time past the 1 s lifetime, which sixty float steps of 1/60 may
  // fall just short of.
  t.Step(1, 0.001f);
  EXPECT_FALSE(t.e.emitting);
  EXPECT_EQ(t.e.emittedInCycle, 4);
  EXPECT_GT(t.Alive(), 0);  // the later ones are still in the air
  t.Step(60);
  EXPECT_EQ(t.Alive(), 0);
  ParticleEmitter_Start(&t.e);
  t.Step(1);
  EXPECT_TRUE(t.e.emitting);
  EXPECT_EQ(t.Alive(), 1);
}

// One 0.5 s step: velocity 100 at angle 0 is (100, 0). Wind adds 10 × 0.5 = 5 to x, and gravity,
// normalised to (0, 1), adds 50 × 0.5 = 25 to y. The position then moves by that new velocity ×
// 0.5 from (10, 20). Half the lifetime puts scale 1→0 at 0.5 and the colour halfway, at (100, 0,
// 100, 155). The second step ends the lifetime and clamps agePercent at 1.
TEST(ParticleEmitterSim, ParticlesIntegrateGravityWindAndAgeTheirColour) {
  TestEmitter t;
  t.e.amount = 1;
  t.e.burst = 1;
  t.e.lifetime = 1;
  t.e.velocity = 100;
  t.e.angle = 0;
  t.e.gravityDirection = {0, 2};  // normalised when used
  t.e.gravityVelocity = 50;
  t.e.wind = {10, 0};
  t.e.useColorRamp = false;
  t.e.particleColor = {200, 0, 0, 255};
  t.e.colorEnd = {0, 0, 200, 55};
  t.e.scaleStart = {1, 1};
  t.e.scaleEnd = {0, 0};
  t.e.position = {10, 20};
  t.Step(1, 0.5f);
  const Particle& p = t.e.particles[0];
  EXPECT_FLOAT_EQ(p.velocity.x, 105);
  EXPECT_FLOAT_EQ(p.velocity.y, 25);
  EXPECT_FLOAT_EQ(p.position.x, 10 + 52.5f);
  EXPECT_FLOAT_EQ(p.position.y, 20 + 12.5f);
  EXPECT_FLOAT_EQ(p.agePercent, 0.5f);
  EXPECT_FLOAT_EQ(p.scale.x, 0.5f);
  EXPECT_TRUE(Same(p.color, Color{100, 0, 100, 155}));
  t.Step(1, 0.5f);
  EXPECT_FALSE(p.alive);
  EXPECT_FLOAT_EQ(p.agePercent, 1);
}

// Positions stay in [-spread, spread) on each axis, and size stays within 10 ± sizeSpread / 2 =
// [8, 12). Colour variance leaves alpha at 77.
TEST(ParticleEmitterSim, JitterStaysInItsHalfRangeAndColourJitterIsClamped) {
  TestEmitter t;
  t.e.amount = 200;
  t.e.burst = 1;
  t.e.spread = {5, 3};
  t.e.size = {10, 10};
  t.e.sizeVariance = 0.5f;
  t.e.sizeSpread = 4;
  t.e.colorVariance = 1;
  t.e.useColorRamp = false;
  t.e.particleColor = {250, 250, 250, 77};
  ParticleEmitter_Emit(&t.e, nullptr);
  // Head goes back to 0 so the 200 emits below fill slots 0 to 199, the ones the loop reads.
  t.e.head = 0;
  for (int i = 0; i < 200; ++i) ParticleEmitter_Emit(&t.e, nullptr);
  bool varied = false;
  for (int i = 0; i < 200; ++i) {
    const Particle& p = t.e.particles[(size_t)i];
    EXPECT_GE(p.position.x, -5);
    EXPECT_LT(p.position.x, 5);
    EXPECT_GE(p.position.y, -3);
    EXPECT_LT(p.position.y, 3);
    EXPECT_GE(p.size.x, 8);
    EXPECT_LT(p.size.x, 12);
    EXPECT_EQ(p.colorStart.a, 77);
    varied |= p.size.x != p.size.y || p.colorStart.r != 250;
  }
  EXPECT_TRUE(varied);
}

TEST(ParticleEmitterSim, TheSameSeedGivesTheSameParticles) {
  Vector2 first[2];
  for (Vector2& out : first) {
    TestEmitter t;
    t.e.spread = {100, 100};
    t.Step(1);
    out = t.e.particles[0].position;
  }
  EXPECT_EQ(first[0].x, first[1].x);
  EXPECT_EQ(first[0].y, first[1].y);
}

// Two 10 × 10 particles 6 apart overlap by 4; one step pushes them at least 10 apart and turns
// their closing velocities outward. Against the bounds, half the size is the contact distance, so
// they end at x 5 and y 995. Each velocity is reversed and halved by elasticity 0.5, from 40 to
// 20.
TEST(ParticleEmitterSim, CollidingParticlesSeparateAndBounceOffTheBounds) {
  TestEmitter t;
  t.e.emitting = false;
  t.e.collisionEnabled = true;
  t.e.elasticity = 0.5f;
  ParticleEmitter_Reserve(&t.e);
  auto place = [&](size_t i, Vector2 at, Vector2 v) {
    Particle& p = t.e.particles[i];
    p = Particle{};
    p.alive = true;
    p.lifetime = 10;
    p.size = {10, 10};
    p.scaleStart = p.scaleEnd = {1, 1};
    p.position = at;
    p.velocity = v;
  };
  place(0, {100, 100}, {10, 0});
  place(1, {106, 100}, {-10, 0});
  Rectangle bounds{0, 0, 1000, 1000};
  t.Step(1, 0.001f, &bounds);
  EXPECT_GE(t.e.particles[1].position.x - t.e.particles[0].position.x, 9.99f);
  EXPECT_LT(t.e.particles[0].velocity.x, 0);
  EXPECT_GT(t.e.particles[1].velocity.x, 0);

  place(0, {1, 500}, {-40, 0});
  place(1, {500, 998}, {0, 40});
  t.Step(1, 0.001f, &bounds);
  EXPECT_FLOAT_EQ(t.e.particles[0].position.x, 5);
  EXPECT_FLOAT_EQ(t.e.particles[0].velocity.x, 20);
  EXPECT_FLOAT_EQ(t.e.particles[1].position.y, 995);
  EXPECT_FLOAT_EQ(t.e.particles[1].velocity.y, -20);
}

class ParticleNodeTest : public SceneTest {};

// Without a camera the bounds are the screen at the origin. A camera at zoom 2 sees the screen
// halved, 640 × 360, centred on its current position, so x is 5000 − 320 and y is −3000 − 180.
TEST_F(ParticleNodeTest, BoundsAreWhatTheMovedCameraShows) {
  ctx.scene = &scene;
  Rectangle screen = ParticleEmitter_CollisionBounds(&ctx, {1280, 720});
  EXPECT_FLOAT_EQ(screen.x, 0);
  EXPECT_FLOAT_EQ(screen.width, 1280);
  CameraNode* camera = CameraNode_Create(&scene, "Camera", nullptr, &ctx);
  ASSERT_NE(camera, nullptr);
  Flush();
  camera->currentPosition = {5000, -3000};
  camera->currentZoom = 2;
  Rectangle seen = ParticleEmitter_CollisionBounds(&ctx, {1280, 720});
  EXPECT_FLOAT_EQ(seen.x, 5000 - 320);
  EXPECT_FLOAT_EQ(seen.y, -3000 - 180);
  EXPECT_FLOAT_EQ(seen.width, 640);
  EXPECT_FLOAT_EQ(seen.height, 360);

  // A particle far from the window's own rectangle but inside the view moves freely.
  TestEmitter t;
  t.e.emitting = false;
  t.e.collisionEnabled = true;
  ParticleEmitter_Reserve(&t.e);
  Particle& p = t.e.particles[0];
  p.alive = true;
  p.lifetime = 10;
  p.size = {10, 10};
  p.scaleStart = p.scaleEnd = {1, 1};
  p.position = {5000, -3000};
  p.velocity = {100, 0};
  t.Step(1, 0.01f, &seen);
  EXPECT_FLOAT_EQ(p.position.x, 5001);
  EXPECT_FLOAT_EQ(p.position.y, -3000);
  // At 319 right of centre it crosses the right edge at 320 less the half-size 5, so it is put
  // back to 315 and moves left.
  p.position = {5000 + 319, -3000};
  t.Step(1, 0.01f, &seen);
  EXPECT_FLOAT_EQ(p.position.x, 5000 + 320 - 5);
  EXPECT_LT(p.velocity.x, 0);
}

TEST_F(ParticleNodeTest, ANodeFollowsItsPositionAndADisabledOneFreezes) {
  auto* node = static_cast<ParticleEmitterNode*>(Node_CreateByTypeName(&scene, "particles", nullptr));
  ASSERT_NE(node, nullptr);
  Flush();
  EXPECT_EQ(node->name, std::string_view("Particles"));
  EXPECT_EQ(node->resource, &node->emitter);
  node->position = {40, 50};
  Node_SetGlobalPositions(scene.rootNode, {0, 0}, {1, 1}, 0);
  Particle_SeedRandom(7);
  ParticleEmitterNode_Update(node, &ctx, DT);
  EXPECT_FLOAT_EQ(node->emitter.position.x, 40);
  EXPECT_FLOAT_EQ(node->emitter.position.y, 50);
  ASSERT_EQ(node->emitter.count, 2);  // interval 0.01 s: the cycle's first and one more
  Vector2 before = node->emitter.particles[0].position;
  node->enabled = false;
  ParticleEmitterNode_Update(node, &ctx, DT);
  EXPECT_EQ(node->emitter.particles[0].position.x, before.x);
  EXPECT_EQ(node->emitter.particles[0].position.y, before.y);
  EXPECT_EQ(node->emitter.count, 2);
}
