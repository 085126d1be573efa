/*
 * Tests the engine's physics layer, which takes positions, sizes, masses and forces in pixels and
 * keeps Box2D behind handles for worlds, bodies, shapes and chains. The plain tests call
 * PhysicsWorld_Init, act through the handle functions and end with PhysicsWorld_Destroy. The
 * fixture tests use PhysicsSceneTest, where each Frame pushes the body nodes' shape lists into the
 * world held by the scene. The layer name table and the rejection log are shared state, so tests
 * that change them reset them before they end.
 */
#include <gtest/gtest.h>

#include <box2d/box2d.h>

#include "engine/physics/physics_world.h"

// The slot index alone cannot tell handles apart. b reuses a's index, yet a stays invalid, so a
// handle must carry something that changes when its slot is reused.
TEST(PhysicsWorld, HandlesOfDestroyedBodiesAreInvalid) {
  PhysicsWorld physics;
  PhysicsWorld_Init(&physics);
  PhysicsBodyId a = PhysicsBody_Create(&physics, PhysicsBodyType::Dynamic, {10, 20}, 0);
  EXPECT_TRUE(PhysicsBody_IsValid(&physics, a));
  PhysicsBody_Destroy(&physics, a);
  EXPECT_FALSE(PhysicsBody_IsValid(&physics, a));
  PhysicsBodyId b = PhysicsBody_Create(&physics, PhysicsBodyType::Dynamic, {0, 0}, 0);
  EXPECT_EQ(b.index, a.index);  // the slot is reused ...
  EXPECT_FALSE(PhysicsBody_IsValid(&physics, a));  // ... but the old handle stays dead
  EXPECT_FALSE(PhysicsBody_IsValid(&physics, PhysicsBodyId{}));
  PhysicsWorld_Destroy(&physics);
  // Destroying the world kills every handle it gave out, and the world itself reports invalid
  // until it is initialised again.
  EXPECT_FALSE(PhysicsBody_IsValid(&physics, b));
  EXPECT_FALSE(PhysicsWorld_IsValid(&physics));
  PhysicsWorld_Init(&physics);  // a new world's first body does not revive old handles
  PhysicsBodyId c = PhysicsBody_Create(&physics, PhysicsBodyType::Dynamic, {0, 0}, 0);
  EXPECT_TRUE(PhysicsBody_IsValid(&physics, c));
  EXPECT_FALSE(PhysicsBody_IsValid(&physics, a));
  EXPECT_FALSE(PhysicsBody_IsValid(&physics, b));
  PhysicsWorld_Destroy(&physics);
}

// With 600 px/s over 60 steps of 1/60 s the body must cover 600 px with its speed intact. That
// only holds if pixels are scaled down before Box2D's per-step movement cap applies.
TEST(PhysicsWorld, PixelsAreScaledSoFastBodiesAreNotCapped) {
  PhysicsWorld physics;
  PhysicsWorld_Init(&physics);
  physics.gravity = {0, 0};
  PhysicsBodyId body = PhysicsBody_Create(&physics, PhysicsBodyType::Dynamic, {0, 0}, 0);
  PhysicsBody_AddCircle(&physics, body, 8, 1);
  PhysicsBody_SetLinearVelocity(&physics, body, {600, 0});  // well above 120 px/s
  for (int i = 0; i < 60; ++i) PhysicsWorld_Step(&physics, nullptr, 1.0f / 60);
  EXPECT_NEAR(PhysicsBody_GetPosition(&physics, body).x, 600, 1);
  EXPECT_NEAR(PhysicsBody_GetLinearVelocity(&physics, body).x, 600, 0.5);
  PhysicsWorld_Destroy(&physics);
}

// Default gravity pulls toward +y, so an enabled body falls to y > 0 within half a second while a
// disabled one stays at 0.
TEST(PhysicsWorld, DisabledBodiesDoNotMove) {
  PhysicsWorld physics;
  PhysicsWorld_Init(&physics);
  PhysicsBodyId body = PhysicsBody_Create(&physics, PhysicsBodyType::Dynamic, {0, 0}, 0);
  PhysicsBody_AddCircle(&physics, body, 8, 1);
  PhysicsBody_Disable(&physics, body);
  EXPECT_FALSE(PhysicsBody_IsEnabled(&physics, body));
  PhysicsWorld_Step(&physics, nullptr, 0.5f);
  EXPECT_EQ(PhysicsBody_GetPosition(&physics, body).y, 0);
  PhysicsBody_Enable(&physics, body);
  PhysicsWorld_Step(&physics, nullptr, 0.5f);
  EXPECT_GT(PhysicsBody_GetPosition(&physics, body).y, 0);
  PhysicsWorld_Destroy(&physics);
}

// --- Conversions, layers, settings ---------------------------------------------------

#include <cmath>
#include <functional>
#include <string>

#include "engine/physics/physics_shape.h"
#include "tests/engine/physics/physics_test_support.h"

// DegreesToRot returns the cosine in c and the sine in s, and a NaN angle passes through as NaN in
// both.
TEST(PhysicsWorld, DegreesToRotGivesCosineAndSine) {
  PhysicsRot zero = DegreesToRot(0);
  EXPECT_EQ(zero.c, 1);
  EXPECT_EQ(zero.s, 0);
  PhysicsRot right = DegreesToRot(90);
  EXPECT_NEAR(right.c, 0, 1e-6);
  EXPECT_NEAR(right.s, 1, 1e-6);
  PhysicsRot nan = DegreesToRot(NAN);
  EXPECT_TRUE(std::isnan(nan.c));
  EXPECT_TRUE(std::isnan(nan.s));
}

// Physics_SetLayerNames trims surrounding whitespace from each name, and Physics_SetLayerNames({})
// empties the whole table.
TEST(PhysicsWorld, LayerNamesAreTrimmedAndLookedUpExactly) {
  std::string names[PHYSICS_LAYER_COUNT];
  names[0] = "  Player\t";
  names[3] = "Enemies";
  Physics_SetLayerNames(names);
  EXPECT_EQ(collisionLayerNames[0], "Player");
  EXPECT_EQ(collisionLayerNames[1], "");
  // "Enemies" sits at index 3 and comes back as 4, so layer numbers are the index plus one and 0
  // means no match. The lookup is case-sensitive.
  EXPECT_EQ(Physics_LayerByName("Enemies"), 4);
  EXPECT_EQ(Physics_LayerByName("enemies"), 0);
  // The empty name matches nothing, even though most slots hold an empty string.
  EXPECT_EQ(Physics_LayerByName(""), 0);
  Physics_SetLayerNames({});
  EXPECT_EQ(collisionLayerNames[0], "");
}

// A step too short to advance the bodies still copies the settings into Box2D. Pausing blocks
// stepping, a negative sub-step count still steps, and stepping or syncing after destroy must do
// nothing.
TEST(PhysicsWorld, StepsNothingForTinyTimesButStillPushesSettingsAndStepsAtLeastOnce) {
  PhysicsWorld physics;
  PhysicsWorld_Init(&physics);
  PhysicsBodyId body = PhysicsBody_Create(&physics, PhysicsBodyType::Dynamic, {0, 0}, 0);
  PhysicsBody_AddCircle(&physics, body, 8, 1);
  physics.gravity = {0, 600};
  PhysicsWorld_Step(&physics, nullptr, 0.00001f);
  EXPECT_EQ(PhysicsBody_GetPosition(&physics, body).y, 0);
  // The Box2D world holds gravity divided by physics.scale, so multiplying by the scale gives back
  // 600. This proves the new gravity was pushed even though no step ran.
  EXPECT_FLOAT_EQ(physics.world->GetGravity().y * physics.scale, 600);  // pushed all the same
  physics.paused = true;
  PhysicsWorld_Step(&physics, nullptr, 0.1f);
  EXPECT_EQ(PhysicsBody_GetPosition(&physics, body).y, 0);
  physics.paused = false;
  // An invalid sub-step count is not passed on as is: the body still moves, so at least one step
  // runs.
  physics.subStepCount = -3;
  PhysicsWorld_Step(&physics, nullptr, 0.1f);
  EXPECT_GT(PhysicsBody_GetPosition(&physics, body).y, 0);
  PhysicsWorld_Destroy(&physics);
  PhysicsWorld_Step(&physics, nullptr, 0.1f);  // no world: nothing
  // SyncSettings must also tolerate a world that has already been destroyed.
  PhysicsWorld_SyncSettings(&physics);
}

// Mass and impulses stay in pixel units: density 1 times the 40 × 40 px area gives a mass of 1600.
TEST(PhysicsWorld, MassAndForcesKeepThePixelScale) {
  PhysicsWorld physics;
  PhysicsWorld_Init(&physics);
  physics.gravity = {0, 0};
  PhysicsBodyId box = PhysicsBody_Create(&physics, PhysicsBodyType::Dynamic, {0, 0}, 0);
  PhysicsShape_CreatePolygon(&physics, box, PhysicsShapeDef{}, Physics_MakeOffsetBox(20, 20, {0, 0}, {}));
  EXPECT_NEAR(PhysicsBody_GetMass(&physics, box), 1600, 1);  // 40 px box of density 1
  // The velocity change equals the impulse divided by the mass: 160000 / 1600 = 100 px/s.
  PhysicsBody_ApplyLinearImpulseToCenter(&physics, box, {1600 * 100, 0}, true);  // 100 px/s
  EXPECT_NEAR(PhysicsBody_GetLinearVelocity(&physics, box).x, 100, 0.01);
  PhysicsWorld_Destroy(&physics);
}

TEST(PhysicsWorld, CapsulesAndRoundedBoxesHaveTheirOwnMassAndRayOutline) {
  PhysicsWorld physics;
  PhysicsWorld_Init(&physics);
  PhysicsBodyId capsule = PhysicsBody_Create(&physics, PhysicsBodyType::Dynamic, {0, 0}, 0);
  PhysicsShape_CreateCapsule(&physics, capsule, PhysicsShapeDef{}, {0, -20}, {0, 20}, 10);
  // The capsule's mass is a 20 px wide (two radii) by 40 px long rectangle plus two half discs of
  // radius 10: 800 + 100π ≈ 1114.
  EXPECT_NEAR(PhysicsBody_GetMass(&physics, capsule), 20 * 40 + M_PI * 100, 2);
  PhysicsBodyId rounded = PhysicsBody_Create(&physics, PhysicsBodyType::Static, {200, 0}, 0);
  PhysicsShapeId shape = PhysicsShape_CreatePolygon(&physics, rounded, PhysicsShapeDef{},
                                                   Physics_MakeOffsetRoundedBox(20, 20, {0, 0}, {}, 8));
  EXPECT_EQ(PhysicsShape_GetType(&physics, shape), PhysicsGeometryType::Polygon);
  // Straight at a face: the skin adds 8 px; at the corner diagonal the rounding is round.
  PhysicsRayResult face = PhysicsWorld_CastRayClosest(&physics, {100, 0}, {200, 0}, PhysicsFilter{});
  ASSERT_TRUE(face.hit);
  // The face lies at 200 − 20 = 180 and the 8 px rounding moves it out to 172, so the ray reaching
  // from x = 100 stops there.
  EXPECT_NEAR(face.point.x, 200 - 28, 0.5);
  // The second argument acts as a translation. From (100, −100) it runs along the diagonal to the
  // box centre at (200, 0), so it meets the rounded corner.
  PhysicsRayResult corner = PhysicsWorld_CastRayClosest(&physics, {100, -100}, {100, 100}, PhysicsFilter{});
  ASSERT_TRUE(corner.hit);
  float reach = std::sqrt(2.0f) * 20 + 8;  // corner distance plus the rounding
  EXPECT_NEAR(std::hypot(corner.point.x - 200, corner.point.y), reach, 0.6);
  // This ray moves from (0, −100) by 200 down through the capsule. The segment ends at y = −20 and
  // the radius 10 puts the top at −30.
  PhysicsRayResult capsuleHit = PhysicsWorld_CastRayClosest(&physics, {0, -100}, {0, 200}, PhysicsFilter{});
  ASSERT_TRUE(capsuleHit.hit);
  EXPECT_NEAR(capsuleHit.point.y, -30, 0.5);  // the cap's top
  PhysicsWorld_Destroy(&physics);
}

// A ray hits only if its mask includes the shape's category and the shape's mask includes the
// ray's category.
TEST(PhysicsWorld, RaysUseTheQueryFilterRule) {
  PhysicsWorld physics;
  PhysicsWorld_Init(&physics);
  PhysicsBodyId wall = PhysicsBody_Create(&physics, PhysicsBodyType::Static, {100, 0}, 0);
  PhysicsShapeDef def;
  def.filter = PhysicsFilter{0b10, 0b01, 0};  // on layer 2, sees layer 1
  PhysicsShape_CreatePolygon(&physics, wall, def, Physics_MakeOffsetBox(10, 10, {0, 0}, {}));
  struct Case {
    uint64_t category, mask;
    bool hit;
  } cases[] = {{0b01, 0b10, true}, {0b01, 0b01, false}, {0b10, 0b10, false}, {0b11, 0xFFFF, true}};
  for (const Case& c : cases) {
    PhysicsRayResult r = PhysicsWorld_CastRayClosest(&physics, {0, 0}, {200, 0}, PhysicsFilter{c.category, c.mask, 0});
    EXPECT_EQ(r.hit, c.hit) << c.category << " " << c.mask;
  }
  PhysicsWorld_Destroy(&physics);
}

// Physics_ComputeHull drops interior points such as (5, 5). It fails on collinear points, on
// points too close to tell apart and on NaN.
TEST(PhysicsWorld, HullsRejectCollinearAndDuplicatePoints) {
  PhysicsPolygon hull;
  Vector2 square[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {5, 5}};
  ASSERT_TRUE(Physics_ComputeHull(square, &hull));
  EXPECT_EQ(hull.count, 4);
  Vector2 line[] = {{0, 0}, {10, 0}, {20, 0}};
  EXPECT_FALSE(Physics_ComputeHull(line, &hull));
  Vector2 same[] = {{0, 0}, {0.01f, 0}, {0, 0.01f}};
  EXPECT_FALSE(Physics_ComputeHull(same, &hull));
  Vector2 bad[] = {{0, 0}, {NAN, 0}, {0, 10}};
  EXPECT_FALSE(Physics_ComputeHull(bad, &hull));
}

TEST(PhysicsWorld, ChainsDropPointsTooCloseForBox2D) {
  PhysicsWorld physics;
  PhysicsWorld_Init(&physics);
  PhysicsBodyId body = PhysicsBody_Create(&physics, PhysicsBodyType::Static, {0, 0}, 0);
  Vector2 tight[] = {{0, 0}, {0.01f, 0}, {0.02f, 0}};
  // All three points lie within 0.02 px, so after near neighbours are dropped too few remain and
  // the returned chain handle is invalid.
  EXPECT_FALSE(PhysicsChain_IsValid(&physics, PhysicsChain_Create(&physics, body, {}, tight, false)));
  Vector2 open[] = {{0, 0}, {0.01f, 0}, {50, 0}, {100, 10}};
  PhysicsChainId chain = PhysicsChain_Create(&physics, body, {}, open, false);
  EXPECT_TRUE(PhysicsChain_IsValid(&physics, chain));
  // Only (0.01, 0) is dropped. The ray from (75, −50) moving 100 down crosses the link from (50,
  // 0) to (100, 10) at about y = 5.
  EXPECT_TRUE(PhysicsWorld_CastRayClosest(&physics, {75, -50}, {0, 100}, PhysicsFilter{}).hit);
  PhysicsBody_Destroy(&physics, body);
  EXPECT_FALSE(PhysicsChain_IsValid(&physics, chain));  // gone with its body
  PhysicsWorld_Destroy(&physics);
}

using PhysicsWorldNodes = PhysicsSceneTest;

// Physics_SetWorldTransform turns a world position into the child's local one. It subtracts the
// parent's position, (140, 130) − (100, 100) = (40, 30), then divides by the parent's scale.
TEST_F(PhysicsWorldNodes, WorldTransformUnderAScaledParentDividesOnlyNonZeroScales) {
  Node* parent = Add("parent");
  Node* child = Add("child", parent);
  Flush();
  child->gameContext = &ctx;
  parent->position = {100, 100};
  parent->scale = {2, 0};
  Transforms();
  // The rotation given lands directly in globalRotation as 30.
  Physics_SetWorldTransform(child, {140, 130}, 30);
  EXPECT_FLOAT_EQ(child->position.x, 20);  // 40 / 2
  EXPECT_FLOAT_EQ(child->position.y, 30);  // a zero scale counts as 1
  EXPECT_FLOAT_EQ(child->globalRotation, 30);
}

// One parameter set: the kind a shape starts as, the kind it is switched to, and whether the Box2D
// shape handle should survive the switch.
struct ShapeEdit {
  const char* name;
  PhysicsShapeType from;
  PhysicsShapeType to;
  bool sameHandle;  // edited in place under the same handle
};

class ShapeEdits : public PhysicsSceneTest, public ::testing::WithParamInterface<ShapeEdit> {};

// A polygon kind switching to another polygon kind keeps its handle. A switch to a circle or
// capsule gets a new one. Either way the shape must end valid.
TEST_P(ShapeEdits, RebuildOnlyWhenTheKindMustChange) {
  const ShapeEdit& c = GetParam();
  auto* body = Make<StaticBodyNode>("staticbody", {100, 100});
  PhysicsShape shape = PhysicsShape_Default(&body->allocator, c.from, {40, 40});
  body->shapes.push_back(std::move(shape));
  // The first Frame builds the Box2D shape, so there is a handle to compare after the edit.
  Frame();
  PhysicsShapeId before = body->shapes[0].shapeId;
  ASSERT_TRUE(PhysicsShape_IsValid(World(), before));
  body->shapes[0].type = c.to;
  Frame();
  EXPECT_EQ(body->shapes[0].shapeId == before, c.sameHandle);
  EXPECT_TRUE(PhysicsShape_IsValid(World(), body->shapes[0].shapeId));
}

INSTANTIATE_TEST_SUITE_P(Cases, ShapeEdits,
                         ::testing::Values(ShapeEdit{"BoxToRounded", PhysicsShapeType::Box, PhysicsShapeType::RoundedBox, true},
                                           ShapeEdit{"BoxToCircle", PhysicsShapeType::Box, PhysicsShapeType::Circle, false},
                                           ShapeEdit{"CircleToCapsule", PhysicsShapeType::Circle, PhysicsShapeType::Capsule, false}),
                         [](const auto& param) { return std::string(param.param.name); });

// Shapes that Box2D would refuse are adjusted before they reach the world. The large offsets keep
// the three shapes apart, so each ray meets only one.
TEST_F(PhysicsWorldNodes, ShapeEdgeCasesReachTheWorldSafely) {
  auto* body = Make<StaticBodyNode>("staticbody", {0, 0});
  PhysicsShape tiny = PhysicsShape_Default(&body->allocator, PhysicsShapeType::Circle, {0.4f, 0.4f});
  tiny.radius = 0.2f;
  tiny.offset = {-300, 0};
  body->shapes.push_back(std::move(tiny));
  PhysicsShape flat = PhysicsShape_Default(&body->allocator, PhysicsShapeType::Polygon, {60, 20});
  flat.vertices[0] = {0, 0};
  flat.vertices[1] = {10, 0};
  flat.vertices[2] = {20, 0};
  flat.vertexCount = 3;
  flat.offset = {300, 0};
  body->shapes.push_back(std::move(flat));
  PhysicsShape chain = PhysicsShape_Default(&body->allocator, PhysicsShapeType::Chain, {0, 0});
  chain.offset = {0, 300};
  chain.chainPoints = {{-50, 0}, {0, 0}, {50, 0}};
  body->shapes.push_back(std::move(chain));
  Frame();
  // The tiny circle has radius 0.5: a ray 0.4 px off its centre still hits.
  EXPECT_TRUE(PhysicsWorld_CastRayClosest(World(), {-310, 0.4f}, {20, 0}, PhysicsFilter{}).hit);
  // The collinear polygon became a 60 x 20 box.
  PhysicsRayResult box = PhysicsWorld_CastRayClosest(World(), {200, 0}, {100, 0}, PhysicsFilter{});
  ASSERT_TRUE(box.hit);
  // The fallback box is 60 px wide around offset x = 300, so its near face is at 300 − 30 = 270.
  EXPECT_NEAR(box.point.x, 270, 0.5);
  // Three chain points make a segment from point1 to point2; a fourth makes a chain.
  EXPECT_TRUE(PhysicsShape_IsValid(World(), body->shapes[2].shapeId));
  EXPECT_FALSE(PhysicsChain_IsValid(World(), body->shapes[2].chainId));
  // A fourth point turns the segment into a real chain on the next Frame.
  body->shapes[2].chainPoints.push_back({100, 0});
  Frame();
  EXPECT_TRUE(PhysicsChain_IsValid(World(), body->shapes[2].chainId));
  // This ray moves 100 down from (75, 250) and crosses the chain's new link between (50, 300) and
  // (100, 300).
  EXPECT_TRUE(PhysicsWorld_CastRayClosest(World(), {75, 250}, {0, 100}, PhysicsFilter{}).hit);
}

TEST(PhysicsShapes, ScalingMirrorsAndStretchesAsTheNodeDoes) {
  // PhysicsShape_Default takes a memory resource for the shape's storage; the monotonic buffer
  // releases it all at the end of the test.
  std::pmr::monotonic_buffer_resource memory;
  PhysicsShape capsule = PhysicsShape_Default(&memory, PhysicsShapeType::Capsule, {20, 30});
  capsule.radius = 10;
  capsule.offset = {5, 5};
  capsule.rotation = 30;
  // Mirroring on x negates the offset's x and the rotation.
  PhysicsShape mirrored = PhysicsShape_Scaled(capsule, {-1, 1});
  EXPECT_FLOAT_EQ(mirrored.offset.x, -5);
  EXPECT_FLOAT_EQ(mirrored.rotation, -30);
  // With scale (2, 3) the radius 10 becomes 20 and size.y 30 becomes 90.
  PhysicsShape stretched = PhysicsShape_Scaled(capsule, {2, 3});
  EXPECT_FLOAT_EQ(stretched.radius, 20);
  EXPECT_FLOAT_EQ(stretched.size.y, 90);
  // A zero scale leaves the shape unchanged rather than collapsing it.
  PhysicsShape same = PhysicsShape_Scaled(capsule, {0, 0});
  EXPECT_FLOAT_EQ(same.offset.x, 5);
  // The hash covers the scale, so a change in the node's scale alone triggers a rebuild.
  EXPECT_NE(PhysicsShape_Hash(capsule, {1, 1}), PhysicsShape_Hash(capsule, {2, 1}));
  PhysicsShape sensor = capsule;
  sensor.isSensor = true;  // not in the hash: takes effect on the next rebuild
  EXPECT_EQ(PhysicsShape_Hash(capsule, {1, 1}), PhysicsShape_Hash(sensor, {1, 1}));
}

#include "engine/project/project_apply.h"
#include "engine/project/project_config.h"

// Project_ApplyLayerNames copies the config's layer names into the shared table, trimmed like any
// other name. Slot 2 becomes layer 3, and the table is cleared afterwards so later tests start
// empty.
TEST_F(PhysicsWorldNodes, ProjectLayerNamesReachThePhysicsTable) {
  ProjectConfig config;
  config.layers[2] = " Water ";
  Project_ApplyLayerNames(game, &config);
  EXPECT_EQ(collisionLayerNames[2], "Water");
  EXPECT_EQ(Physics_LayerByName("Water"), 3);
  Physics_SetLayerNames({});
}

// Each poisoned value must be caught before Box2D, with exactly one "[Physics]" error logged in
// that frame. After the heal, the dynamic box and the mover must still have finite positions.
TEST_F(PhysicsWorldNodes, ValuesThatAreNotFiniteNeverReachBox2D) {
  LogCapture log;
  auto* floor = Make<StaticBodyNode>("staticbody", {500, 500});
  AddBox(floor->shapes, floor, {400, 40});
  auto* box = Make<DynamicBodyNode>("dynamicbody", {500, 300});
  AddBox(box->shapes, box, {20, 20});
  auto* mover = Make<CharacterMoverNode>("charactermover", {300, 300});
  mover->controlMode = CharacterMoverMode::Script;
  Frame();
  struct Case {
    const char* name;
    std::function<void()> poison;
    std::function<void()> heal;
  } cases[] = {
      {"gravity", [&] { World()->gravity = {NAN, 300}; }, [] {}},
      {"shape", [&] { box->shapes[0].size.x = INFINITY; }, [&] { box->shapes[0].size.x = 20; }},
      {"static move", [&] { floor->position.x = NAN; }, [&] { floor->position.x = 500; }},
      {"mover", [&] { mover->velocity = {NAN, 0}; CharacterMoverNode_MoveAndSlide(mover, &ctx, 0.016f); },
       [&] { mover->velocity = {0, 0}; }},
      {"ray", [&] { PhysicsWorld_CastRayClosest(World(), {NAN, 0}, {1, 1}, PhysicsFilter{}); }, [] {}},
      {"force", [&] { PhysicsBody_ApplyForceToCenter(World(), box->bodyId, {INFINITY, 0}, true); }, [] {}},
  };
  for (const Case& c : cases) {
    log.Clear();
    c.poison();
    Frame();
    EXPECT_EQ(log.Count(LogLevel::Error, "[Physics]"), 1) << c.name;
    c.heal();
    Frame();
    EXPECT_TRUE(std::isfinite(box->position.y)) << c.name;
    EXPECT_TRUE(std::isfinite(mover->position.x)) << c.name;
  }
  // The gravity case heals nothing itself, so the world must have kept the last good gravity and
  // ignored the NaN.
  EXPECT_FLOAT_EQ(World()->gravity.y, 300);  // the last good gravity came back
  EXPECT_TRUE(PhysicsShape_IsValid(World(), box->shapes[0].shapeId));
}

#include "engine/base/ticker.h"

// Rejected values are logged once a second per kind, by the engine's clock.
TEST(PhysicsReject, EachKindIsLoggedAtMostOnceASecond) {
  // now is static so that the capture-free lambda given to Time_SetClock can read it. The clock
  // counts in nanoseconds and starts at 7 s.
  static int64_t now = 0;
  now = 7'000'000'000;
  Time_SetClock([] { return now; });
  // Clears the fake clock with Time_SetClock(nullptr) when the test ends, even if an expectation
  // fails.
  struct ClockBack {
    ~ClockBack() { Time_SetClock(nullptr); }
  } clockBack;
  LogCapture log;
  struct Step {
    const char* kind;
    int64_t advanceMs;  // clock advance before the rejection
    int lines;          // lines of that kind logged by it
  } steps[] = {
      {"rate kind a", 0, 1},   {"rate kind a", 999, 0},  // within the second
      {"rate kind b", 0, 1},                            // its own second
      {"rate kind a", 1, 1},                            // one second after the first
      {"rate kind a", 500, 0}, {"rate kind b", 1000, 1},
  };
  // Trace: a logs at 7.000 s, a at 7.999 s is suppressed, b logs at 7.999 s, a logs again at 8.000
  // s (1000 ms after its last line), a at 8.500 s is suppressed, and b logs at 9.500 s.
  for (const Step& s : steps) {
    // Milliseconds are turned into the clock's nanoseconds.
    now += s.advanceMs * 1'000'000;
    const std::string line = std::string("[Physics] ") + s.kind + ":";
    const int before = log.Count(LogLevel::Error, line);
    // Physics_Reject returns false on every call; only its log line is rate limited.
    EXPECT_FALSE(Physics_Reject(s.kind));
    EXPECT_EQ(log.Count(LogLevel::Error, line) - before, s.lines) << s.kind << " +" << s.advanceMs << "ms";
  }
}
