// Physics through the engine against the same work in plain Box2D 2.4.1
// calls: dynamic boxes falling on a 5000-point chain as body nodes (physics
// step, update walk with read-back, transforms) or as raw bodies (the same
// sub-steps, positions and velocities read back into an array); and closest
// ray casts with the layer filter against raw b2World::RayCast. Each pair runs
// the same number of frames from the same start, so their times compare.
#include <benchmark/benchmark.h>

#include <box2d/box2d.h>

#include <chrono>
#include <cmath>
#include <random>
#include <vector>

#include "engine/base/arena.h"
#include "engine/base/log.h"
#include "engine/core/game.h"
#include "engine/core/node_manager.h"
#include "engine/core/node_registry.h"
#include "engine/core/scene.h"
#include "engine/core/scene_manager.h"
#include "engine/core/scene_run.h"
#include "engine/physics/dynamic_body_node.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/static_body_node.h"

namespace {

// The awake bodies and contacts at the end: the two runs of a pair must
// simulate the same thing.
void count_world(benchmark::State& state, b2World* world) {
  int awake = 0;
  // IsAwake returns a bool, so each awake body adds 1.
  for (b2Body* b = world->GetBodyList(); b; b = b->GetNext()) awake += b->IsAwake();
  state.counters["awake"] = awake;
  // Box2D's contact count includes every pair whose bounding boxes overlap, touching or not.
  state.counters["contacts"] = world->GetContactCount();
}

constexpr int CHAIN_POINTS = 5000;
// Passed to Iterations, so every run of a pair steps exactly this many frames from the same start.
constexpr int FRAMES = 240;
constexpr float PHYSICS_DT = 1.0f / 60;
// Engine lengths are divided by SCALE to get Box2D metres and multiplied by it to come back.
constexpr float SCALE = PHYSICS_LENGTH_UNITS_PER_METER;

// A wavy ground 4 units per point: i = 0 gives (0, 1000), and y stays within 980..1020, so the
// 5000 points span x from 0 to 19996.
Vector2 ground_point(int i) { return Vector2{i * 4.0f, 1000 + 20 * std::sin(i * 0.04f)}; }
// Rows of 100 boxes, 30 apart, stacked upward: i = 0 is at (100, 900), i = 101 at (130, 870), and
// 5000 boxes reach y = 900 - 49*30 = -570.
Vector2 box_start(int i) { return Vector2{100 + (float)(i % 100) * 30, 900 - (float)(i / 100) * 30}; }

// --- Through the node kinds ---------------------------------------------------------------

struct NodeWorld {
  SceneManager sceneManager;
  GameContext ctx;
  Scene scene;
  Game* game = nullptr;

  // The physics world is initialised and made current before the scene loads and any body node is
  // created.
  explicit NodeWorld(int boxes) {
    game = new Game();
    PhysicsWorld_Init(&game->physicsWorld);
    Physics_SetCurrent(&game->physicsWorld);
    ctx.sceneManager = &sceneManager;
    ctx.game = game;
    InitializeScene(&scene);
    Scene_Load(&scene, &ctx);
    sceneManager.currentScene = &scene;
    ctx.scene = &scene;
    // The ground sits at the origin, so its chain points are already in world coordinates.
    auto* ground = static_cast<StaticBodyNode*>(Node_CreateByTypeName(&scene, "staticbody", nullptr));
    ground->position = {0, 0};
    PhysicsShape chain = PhysicsShape_Default(&ground->allocator, PhysicsShapeType::Chain, {0, 0});
    for (int i = 0; i < CHAIN_POINTS; ++i) chain.chainPoints.push_back(ground_point(i));
    ground->shapes.push_back(std::move(chain));
    for (int i = 0; i < boxes; ++i) {
      auto* box = static_cast<DynamicBodyNode*>(Node_CreateByTypeName(&scene, "dynamicbody", nullptr));
      box->position = box_start(i);
      // A 20 x 20 box, the same size as the raw side's half-extents of 10.
      box->shapes.push_back(PhysicsShape_Default(&box->allocator, PhysicsShapeType::Box, {20, 20}));
    }
    ProcessNodeQueues(scene.manager, &ctx);
    Node_SetGlobalPositions(scene.rootNode, {0, 0}, {1, 1}, 0);
    // Node_SetGlobalPositions runs before this walk, so the bodies it makes start from global
    // positions, and runs again after it to pick up any changes.
    Scene_UpdateNodeHirearchy(&scene, scene.rootNode, &ctx, PHYSICS_DT);  // makes the bodies
    Node_SetGlobalPositions(scene.rootNode, {0, 0}, {1, 1}, 0);
  }
  // The scene is terminated while the physics world is still current; only then is it cleared and
  // the game freed.
  ~NodeWorld() {
    TerminateScene(&sceneManager, &scene);
    Physics_SetCurrent(nullptr);
    delete game;
    Temp_FreeAll();
  }
  // One timed frame: the step, then the update walk that reads bodies back into nodes, then
  // transforms; temporary allocations are freed each frame so they do not build up over the run.
  void Frame() {
    PhysicsWorld_Step(&game->physicsWorld, &ctx, PHYSICS_DT);
    Scene_UpdateNodeHirearchy(&scene, scene.rootNode, &ctx, PHYSICS_DT);
    Node_SetGlobalPositions(scene.rootNode, {0, 0}, {1, 1}, 0);
    Temp_FreeAll();
  }
};

// --- The same world in raw Box2D -----------------------------------------------------------

struct RawWorld {
  // Gravity of 300 engine units/s² converted to metres, pointing down the screen's y axis as the
  // ground and box positions assume.
  b2World world{b2Vec2(0, 300 / SCALE)};
  std::vector<b2Body*> bodies;
  // Position and velocity are stored in engine units; angle and spin are stored as Box2D returns
  // them.
  struct Pose {
    b2Vec2 position;
    float angle;
    b2Vec2 velocity;
    float spin;
  };
  std::vector<Pose> poses;

  explicit RawWorld(int boxes) {
    b2BodyDef groundDef;
    b2Body* ground = world.CreateBody(&groundDef);
    std::vector<b2Vec2> points;
    for (int i = 0; i < CHAIN_POINTS; ++i) {
      Vector2 p = ground_point(i);
      points.push_back(b2Vec2(p.x / SCALE, p.y / SCALE));
    }
    b2ChainShape chain;
    // Ghost vertices extend the first and last segments straight on: p0 = (0, 1000) and p1 ≈ (4,
    // 1000.8) give prev ≈ (-4, 999.2), before scaling.
    b2Vec2 prev = points[0] + (points[0] - points[1]);
    b2Vec2 next = points.back() + (points.back() - points[points.size() - 2]);
    chain.CreateChain(points.data(), (int32)points.size(), prev, next);
    b2FixtureDef chainDef;
    chainDef.shape = &chain;
    chainDef.friction = 0.6f;
    ground->CreateFixture(&chainDef);
    for (int i = 0; i < boxes; ++i) {
      b2BodyDef def;
      def.type = b2_dynamicBody;
      Vector2 p = box_start(i);
      def.position = b2Vec2(p.x / SCALE, p.y / SCALE);
      // These body and fixture values are what the raw side simulates with; the awake and contacts
      // counters show whether both sides end in the same state.
      def.linearDamping = 0.05f;
      def.angularDamping = 0.05f;
      b2Body* body = world.CreateBody(&def);
      b2PolygonShape box;
      box.SetAsBox(10 / SCALE, 10 / SCALE);
      b2FixtureDef fd;
      fd.shape = &box;
      fd.density = 1;
      fd.friction = 0.6f;
      fd.restitution = 0.2f;
      body->CreateFixture(&fd);
      bodies.push_back(body);
    }
    // Sized once here, so Frame only overwrites and never allocates.
    poses.resize(bodies.size());
  }
  void Frame() {
    // The frame's dt is split evenly across the sub-steps: with n sub-steps, each step advances
    // dt/n.
    for (int i = 0; i < PHYSICS_DEFAULT_SUB_STEPS; ++i) {
      world.Step(PHYSICS_DT / PHYSICS_DEFAULT_SUB_STEPS, PHYSICS_VELOCITY_ITERATIONS, PHYSICS_POSITION_ITERATIONS);
    }
    for (size_t i = 0; i < bodies.size(); ++i) {
      const b2Body* b = bodies[i];
      // Read back into engine units, as the node side's update walk does each frame.
      poses[i] = Pose{SCALE * b->GetPosition(), b->GetAngle(), SCALE * b->GetLinearVelocity(), b->GetAngularVelocity()};
    }
    // Keeps the read-back from being dropped as unused.
    benchmark::DoNotOptimize(poses.data());
  }
};

void BM_BoxesOnChain_Nodes(benchmark::State& state) {
  NodeWorld w((int)state.range(0));
  for (auto _ : state) w.Frame();
  count_world(state, w.game->physicsWorld.world.get());
  // Items are body updates: frames times boxes.
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BoxesOnChain_Nodes)->Arg(1000)->Arg(5000)->Iterations(FRAMES)->Unit(benchmark::kMillisecond);

void BM_BoxesOnChain_RawBox2D(benchmark::State& state) {
  RawWorld w((int)state.range(0));
  for (auto _ : state) w.Frame();
  count_world(state, &w.world);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BoxesOnChain_RawBox2D)->Arg(1000)->Arg(5000)->Iterations(FRAMES)->Unit(benchmark::kMillisecond);

// The two worlds frame by frame in turn, each frame timed on its own, so
// that both see the same load on a shared machine: the counter "overhead_pct"
// is how much longer the node frames took in all.
void BM_BoxesOnChain_Paired(benchmark::State& state) {
  // Both worlds live side by side with the same box count and are advanced alternately in the loop
  // below.
  NodeWorld nodes((int)state.range(0));
  RawWorld raw((int)state.range(0));
  double nodeSeconds = 0, rawSeconds = 0;
  using Clock = std::chrono::steady_clock;
  for (auto _ : state) {
    auto t0 = Clock::now();
    nodes.Frame();
    auto t1 = Clock::now();
    raw.Frame();
    auto t2 = Clock::now();
    nodeSeconds += std::chrono::duration<double>(t1 - t0).count();
    rawSeconds += std::chrono::duration<double>(t2 - t1).count();
  }
  state.counters["nodes_ms"] = 1000 * nodeSeconds / (double)state.iterations();
  state.counters["raw_ms"] = 1000 * rawSeconds / (double)state.iterations();
  // For example, 12 s of node frames against 10 s of raw frames gives 100*(1.2 - 1) = 20.
  state.counters["overhead_pct"] = 100 * (nodeSeconds / rawSeconds - 1);
}
BENCHMARK(BM_BoxesOnChain_Paired)->Arg(1000)->Arg(5000)->Iterations(FRAMES)->Unit(benchmark::kMillisecond);

// --- Ray casts --------------------------------------------------------------------------

constexpr int RAY_SHAPES = 5000;
constexpr int RAYS = 10000;

struct RaySetup {
  std::vector<Vector2> shapes;
  std::vector<Vector2> origins;
  std::vector<Vector2> translations;
  RaySetup() {
    // A fixed seed gives the same shapes and rays every time.
    std::mt19937 rng(7);
    // Shapes and origins fall in a 4000 x 4000 square, and directions are uniform over a full
    // turn.
    std::uniform_real_distribution<float> place(0, 4000), angle(0, 6.2831853f);
    for (int i = 0; i < RAY_SHAPES; ++i) shapes.push_back({place(rng), place(rng)});
    for (int i = 0; i < RAYS; ++i) {
      origins.push_back({place(rng), place(rng)});
      float a = angle(rng);
      // Every ray is 500 units long.
      translations.push_back({500 * std::cos(a), 500 * std::sin(a)});
    }
  }
};

// Built on first use and shared by both worlds and all ray benchmarks, so they cast the same rays
// at the same shapes.
const RaySetup& ray_setup() {
  static RaySetup setup;
  return setup;
}

// The engine's world of 5000 small static boxes.
void build_engine_rays(PhysicsWorld* physics) {
  PhysicsWorld_Init(physics);
  for (Vector2 p : ray_setup().shapes) {
    PhysicsBodyId body = PhysicsBody_Create(physics, PhysicsBodyType::Static, p, 0);
    PhysicsShape_CreatePolygon(physics, body, PhysicsShapeDef{}, Physics_MakeOffsetBox(10, 10, {0, 0}, {}));
  }
}

int cast_engine_rays(const PhysicsWorld* physics, int from, int to) {
  const RaySetup& s = ray_setup();
  // One filter, built once and used for every ray.
  PhysicsFilter filter{1, 0xFFFF, 0};
  int hits = 0;
  for (int i = from; i < to; ++i) hits += PhysicsWorld_CastRayClosest(physics, s.origins[i], s.translations[i], filter).hit;
  return hits;
}

// Returning the reported fraction clips the ray at that hit, so later reports can only be nearer;
// the final values belong to the closest fixture.
struct ClosestRaw : b2RayCastCallback {
  bool hit = false;
  float fraction = 1;
  float ReportFixture(b2Fixture*, const b2Vec2&, const b2Vec2&, float f) override {
    hit = true;
    fraction = f;
    return f;
  }
};

void build_raw_rays(b2World* world) {
  for (Vector2 p : ray_setup().shapes) {
    b2BodyDef def;
    def.position = b2Vec2(p.x / SCALE, p.y / SCALE);
    b2Body* body = world->CreateBody(&def);
    b2PolygonShape box;
    box.SetAsBox(10 / SCALE, 10 / SCALE);
    // Density 0 on a static body with zero gravity, since nothing here moves.
    body->CreateFixture(&box, 0);
  }
}

int cast_raw_rays(const b2World* world, int from, int to) {
  const RaySetup& s = ray_setup();
  int hits = 0;
  for (int i = from; i < to; ++i) {
    // A fresh callback per ray resets hit and fraction.
    ClosestRaw cb;
    b2Vec2 a(s.origins[i].x / SCALE, s.origins[i].y / SCALE);
    // The end point is the origin plus its translation, converted to metres like the origin.
    b2Vec2 b((s.origins[i].x + s.translations[i].x) / SCALE, (s.origins[i].y + s.translations[i].y) / SCALE);
    world->RayCast(&cb, a, b);
    hits += cb.hit;
  }
  return hits;
}

void BM_Rays_Filtered(benchmark::State& state) {
  PhysicsWorld physics;
  build_engine_rays(&physics);
  int hits = 0;
  // Hits are summed so the casts produce a result that DoNotOptimize keeps.
  for (auto _ : state) hits += cast_engine_rays(&physics, 0, RAYS);
  benchmark::DoNotOptimize(hits);
  state.SetItemsProcessed(state.iterations() * RAYS);
  // The world is destroyed after the timed loop, so teardown is not measured.
  PhysicsWorld_Destroy(&physics);
}
BENCHMARK(BM_Rays_Filtered)->Unit(benchmark::kMillisecond);

void BM_Rays_RawBox2D(benchmark::State& state) {
  b2World world(b2Vec2(0, 0));
  build_raw_rays(&world);
  int hits = 0;
  for (auto _ : state) hits += cast_raw_rays(&world, 0, RAYS);
  benchmark::DoNotOptimize(hits);
  state.SetItemsProcessed(state.iterations() * RAYS);
}
BENCHMARK(BM_Rays_RawBox2D)->Unit(benchmark::kMillisecond);

// Batches of 1000 rays in turn through both: "of_raw_pct" is the engine's
// rays per second as a share of raw Box2D's.
void BM_Rays_Paired(benchmark::State& state) {
  PhysicsWorld physics;
  build_engine_rays(&physics);
  b2World world(b2Vec2(0, 0));
  build_raw_rays(&world);
  double engineSeconds = 0, rawSeconds = 0;
  int hits = 0;
  using Clock = std::chrono::steady_clock;
  for (auto _ : state) {
    // Ten batches of 1000 rays alternate between the two worlds, so both see the same machine
    // load.
    for (int from = 0; from < RAYS; from += 1000) {
      auto t0 = Clock::now();
      hits += cast_engine_rays(&physics, from, from + 1000);
      auto t1 = Clock::now();
      // Engine hits are added and raw hits subtracted, so the total stays 0 only if every batch
      // hits the same number on both sides: 412 and 412 leave 0.
      hits -= cast_raw_rays(&world, from, from + 1000);
      auto t2 = Clock::now();
      engineSeconds += std::chrono::duration<double>(t1 - t0).count();
      rawSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
  }
  if (hits != 0) state.SkipWithError("the engine's rays and raw Box2D's hit different shapes");
  // Raw 1.0 s against engine 1.25 s gives 100*1.0/1.25 = 80.
  state.counters["of_raw_pct"] = 100 * rawSeconds / engineSeconds;
  PhysicsWorld_Destroy(&physics);
}
BENCHMARK(BM_Rays_Paired)->Unit(benchmark::kMillisecond);

}  // namespace
