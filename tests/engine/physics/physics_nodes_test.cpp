/*
 * Exercises the engine's physics-facing nodes (static, dynamic, area, character mover, joint,
 * raycast and navigation) inside a PhysicsSceneTest scene that is advanced one Frame at a time.
 * Each test builds nodes with Make and AddBox, subscribes recorders to their event subjects, runs
 * frames, and then checks node fields, Box2D world state and the recorded events. Frame calls
 * Flush, steps the physics world, walks the updates and refreshes transforms, so most field
 * changes show only after one or two frames. The parameterised suites (one-way platforms, mover
 * slopes, destroyed area visitors) share one test body over a table of cases, and each case's name
 * field names the generated test.
 */
#include <gtest/gtest.h>

#include <box2d/box2d.h>

#include <cmath>
#include <memory>
#include <string>

#include "engine/physics/physics_world.h"
#include "engine/input/input.h"
#include "engine/physics/joint_node.h"
#include "engine/physics/navigation.h"
#include "engine/physics/navigation_agent_node.h"
#include "engine/physics/navigation_region_node.h"
#include "engine/physics/raycast_node.h"
#include "engine/scene_files/scene_file.h"
#include "tests/engine/physics/physics_test_support.h"

#include <raymath.h>

using PhysicsNodes = PhysicsSceneTest;

// --- Falling, landing, one-way platforms ---------------------------------------------

TEST_F(PhysicsNodes, BoxDroppedFromFarPassesFastSpeedsAndCollidesWithTheFloorOnBothSides) {
  // The floor's top face sits at 2140 - 20 = 2120, about 2000 px below the box, so the box reaches
  // high speeds before its first contact.
  auto* floor = Make<StaticBodyNode>("staticbody", {600, 2140});
  AddBox(floor->shapes, floor, {2000, 40});
  auto* box = Make<DynamicBodyNode>("dynamicbody", {600, 100});
  AddBox(box->shapes, box, {40, 40});
  EventRecorder boxHits, floorHits;
  boxHits.Listen(&box->onCollisionStarted);
  floorHits.Listen(&floor->onCollisionStarted);
  float fastest = 0;
  // Stops at the box's first hit, so fastest holds the peak speed just before landing; 300 frames
  // bound a box that never lands.
  for (int i = 0; i < 300 && boxHits.events.empty(); ++i) {
    Frame();
    // Positive y points down, so the largest y velocity is the fastest fall.
    fastest = std::max(fastest, box->linearVelocity.y);
  }
  EXPECT_GT(fastest, 600);  // an unscaled 2.4.1 world caps bodies near 120 px/s
  // Exactly one started event on each side shows the box hit the floor once and did not pass
  // through it at that speed.
  ASSERT_EQ(boxHits.events.size(), 1u);
  EXPECT_EQ(boxHits.CountValue(floor), 1);
  ASSERT_EQ(floorHits.events.size(), 1u);
  EXPECT_EQ(floorHits.CountValue(box), 1);
  // Two seconds of settling; the expected rest y is 2140 - 20 (floor half height) - 20 (box half
  // height) = 2100.
  for (int i = 0; i < 120; ++i) Frame();
  EXPECT_NEAR(box->position.y, 2140 - 20 - 20, 2);  // resting on the floor
}

// One row per one-way platform scenario, fed to the OneWayPlatforms suite.
struct OneWayCase {
  const char* name;
  // In degrees; 180 turns the platform over.
  float platformRotation;
  Vector2 start;
  Vector2 velocity;
  bool endsAbove;  // ends above the platform (y smaller)
  size_t collisions;  // "collision_started" and "collision_ended" each, on both sides
};

class OneWayPlatforms : public PhysicsSceneTest, public ::testing::WithParamInterface<OneWayCase> {};

TEST_P(OneWayPlatforms, LetBodiesThroughFromBelowAndCatchThemFromAbove) {
  const OneWayCase& c = GetParam();
  // With gravity 300 the rising box is still climbing after 90 frames: y = 520 - 700*1.5 +
  // 150*1.5² ≈ -193, so it passes up through the platform and never comes back down onto it.
  World()->gravity = {0, 300};
  auto* platform = Make<StaticBodyNode>("staticbody", {600, 400});
  platform->rotation = c.platformRotation;
  platform->oneWay = true;
  AddBox(platform->shapes, platform, {300, 20});
  // The platform's top face is at 390 and the box's half height is 15, so a box starting at 300
  // falls 75 px, about 0.7 s at gravity 300, before landing.
  auto* box = Make<DynamicBodyNode>("dynamicbody", c.start);
  box->linearVelocity = c.velocity;
  AddBox(box->shapes, box, {30, 30});
  box->shapes[0].restitution = 0;  // lands without a bounce (Box2D takes the larger of the two)
  platform->shapes[0].restitution = 0;
  EventRecorder started, ended;
  started.Listen(&platform->onCollisionStarted);
  started.Listen(&box->onCollisionStarted);
  ended.Listen(&platform->onCollisionEnded);
  ended.Listen(&box->onCollisionEnded);
  // 90 frames are 1.5 s, enough for the falling cases to land or drop through.
  for (int i = 0; i < 90; ++i) Frame();
  // Compares the box centre with the platform centre at y 400.
  EXPECT_EQ(box->position.y < 400, c.endsAbove) << "y = " << box->position.y;
  EXPECT_TRUE(Physics_IsOneWay(platform));
  EXPECT_EQ(started.events.size(), 2 * c.collisions);  // only a landing raises them
  box->paused = true;  // its body is disabled: a landed box leaves the platform
  Frame();
  Frame();
  // Both the platform and the box listen, so each contact yields two ended events, as it yielded
  // two started ones.
  EXPECT_EQ(ended.events.size(), 2 * c.collisions);
}

// RisingPassesThrough starts below the platform moving up at 700 px/s; FallingLands drops from
// rest onto the top face; TurnedOverFallingPassesThrough makes the same drop onto the platform
// rotated 180 degrees and is expected to end below it.
INSTANTIATE_TEST_SUITE_P(Cases, OneWayPlatforms,
                         ::testing::Values(OneWayCase{"RisingPassesThrough", 0, {600, 520}, {0, -700}, true, 0},
                                           OneWayCase{"FallingLands", 0, {600, 300}, {0, 0}, true, 1},
                                           OneWayCase{"TurnedOverFallingPassesThrough", 180, {600, 300}, {0, 0}, false, 0}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(PhysicsNodes, ClearingOneWayMakesThePlatformSolidAndDestroyLeavesTheRegistry) {
  auto* platform = Make<StaticBodyNode>("staticbody", {600, 400});
  platform->oneWay = true;
  AddBox(platform->shapes, platform, {300, 20});
  // One frame registers the one-way platform before it is queried.
  Frame();
  ASSERT_TRUE(Physics_IsOneWay(platform));
  platform->oneWay = false;
  // Clearing the field takes effect on the next frame.
  Frame();
  EXPECT_FALSE(Physics_IsOneWay(platform));
  // Same upward launch as RisingPassesThrough, which now has to stop under the solid platform.
  auto* box = Make<DynamicBodyNode>("dynamicbody", {600, 520});
  box->linearVelocity = {0, -700};
  AddBox(box->shapes, box, {30, 30});
  for (int i = 0; i < 90; ++i) Frame();
  EXPECT_GT(box->position.y, 400);  // blocked from below now
  // Set again and registered for one frame, so the removal that follows has an entry to drop.
  platform->oneWay = true;
  Frame();
  remove_tree(scene.manager, platform);
  Flush();
  // The removed node's address is used only as a lookup key here, to show the registry no longer
  // holds it.
  EXPECT_FALSE(Physics_IsOneWay(platform));
}

// --- Event delivery after destruction ---------------------------------------------------

TEST_F(PhysicsNodes, ContactEndedByADestroyedBodyReachesOnlyTheSurvivorWithAnEmptyValue) {
  // The floor's top face is at 480 and the box's bottom at 470, so the box drops 10 px onto it.
  auto* floor = Make<StaticBodyNode>("staticbody", {600, 500});
  AddBox(floor->shapes, floor, {400, 40});
  auto* box = Make<DynamicBodyNode>("dynamicbody", {600, 450});
  AddBox(box->shapes, box, {40, 40});
  EventRecorder ended;
  ended.Listen(&floor->onCollisionEnded);
  // Thirty frames let the box land and come to rest.
  for (int i = 0; i < 30; ++i) Frame();
  ended.events.clear();  // settling may bounce
  remove_tree(scene.manager, box);  // its body goes while touching: Box2D ends the contact inside DestroyBody
  Flush();
  Frame();
  // Only the floor listens, so there is exactly one event, and it is raised on the floor.
  ASSERT_EQ(ended.events.size(), 1u);
  EXPECT_EQ(ended.events[0].source, floor);
  // CountValue(nullptr) counts events whose value holds no Node*, which is the empty value sent
  // for the removed box.
  EXPECT_EQ(ended.CountValue(nullptr), 1);
}

// --- Character mover -----------------------------------------------------------------

struct SlopeCase {
  // One slope angle with the floor and wall flags the mover is expected to report on touching it.
  const char* name;
  float degrees;
  bool floor;
  bool wall;
};

class MoverSlopes : public PhysicsSceneTest, public ::testing::WithParamInterface<SlopeCase> {};

TEST_P(MoverSlopes, ReportFloorOrWallByTheSlopeAngle) {
  const SlopeCase& c = GetParam();
  // A 600 by 40 box turned by the case angle about (500, 500); its top face lies 20 px out along
  // n.
  auto* slope = Make<StaticBodyNode>("staticbody", {500, 500});
  slope->rotation = c.degrees;
  AddBox(slope->shapes, slope, {600, 40});
  float r = c.degrees * PHYSICS_DEG_TO_RAD;
  // For 0 degrees n is (0, -1), straight up; for 45 degrees it is about (0.707, -0.707).
  Vector2 n{std::sin(r), -std::cos(r)};  // the top face's normal
  // Placed 70 px along the normal from the slope centre, that is 50 px above the top face, so it
  // has to fall a short way before touching.
  auto* mover = Make<CharacterMoverNode>("charactermover", {500 + n.x * 70, 500 + n.y * 70});
  mover->controlMode = CharacterMoverMode::Script;
  bool touched = false;
  for (int i = 0; i < 60 && !touched; ++i) {
    Frame();
    // Set after each Frame so the explicit move-and-slide call moves straight down at 300 px/s;
    // the loop ends on the first call that reports a touch.
    mover->velocity = Vector2{0, 300};
    touched = CharacterMoverNode_MoveAndSlide(mover, &ctx, 1.0f / 60);
  }
  ASSERT_TRUE(touched);
  // The 45 degree slope still counts as floor and the 70 degree slope as wall, so the threshold
  // lies between them.
  EXPECT_EQ(mover->isOnFloor, c.floor);
  EXPECT_EQ(mover->isGrounded, c.floor);
  EXPECT_EQ(mover->isOnWall, c.wall);
  EXPECT_FALSE(mover->isOnCeiling);
  if (c.floor) {
    EXPECT_NEAR(mover->floorNormal.y, n.y, 0.02f);
    EXPECT_EQ(mover->floorNode, slope);
  } else {
    EXPECT_NEAR(mover->wallNormal.x, n.x, 0.02f);
  }
  // Never sinks into the slope: the capsule's centre stays about its half
  // extent along the normal away from the surface.
  Vector2 d{mover->position.x - 500, mover->position.y - 500};
  // 20 + 14 - 1 = 33: the slope's half thickness, plus the mover's default radius of 14, less 1 px
  // of tolerance.
  EXPECT_GT(d.x * n.x + d.y * n.y, 20 + 14 - 1);
}

// Flat and 45 degree slopes are expected to be floors; the 70 degree slope is expected to be a
// wall.
INSTANTIATE_TEST_SUITE_P(Cases, MoverSlopes,
                         ::testing::Values(SlopeCase{"Flat", 0, true, false}, SlopeCase{"Slope45", 45, true, false},
                                           SlopeCase{"Slope70", 70, false, true}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(PhysicsNodes, MoverWalkingIntoAStaticAreaRaisesBodyEntered) {
  // The area spans x 350 to 450; moving 5 px per frame, the mover from x 200 reaches it in about
  // 27 frames.
  auto* area = Make<AreaNode>("area", {400, 300});
  AddBox(area->shapes, area, {100, 100});
  auto* mover = Make<CharacterMoverNode>("charactermover", {200, 300});
  mover->controlMode = CharacterMoverMode::Script;
  EventRecorder entered, exited;
  entered.Listen(&area->onBodyEntered);
  exited.Listen(&area->onBodyExited);
  for (int i = 0; i < 60 && entered.events.empty(); ++i) {
    Frame();
    mover->velocity = Vector2{300, 0};
    CharacterMoverNode_MoveAndSlide(mover, &ctx, 1.0f / 60);
  }
  ASSERT_EQ(entered.events.size(), 1u);  // Box2D itself makes no static-kinematic contact
  EXPECT_EQ(entered.CountValue(mover), 1);
  // overlapCount counts nodes, while hasOverlaps reflects whether that count is non-zero.
  EXPECT_EQ(area->overlapCount, 1);
  EXPECT_TRUE(area->hasOverlaps);
  // Keeps walking right until the mover's far side clears x 450.
  for (int i = 0; i < 60 && exited.events.empty(); ++i) {
    Frame();
    mover->velocity = Vector2{300, 0};
    CharacterMoverNode_MoveAndSlide(mover, &ctx, 1.0f / 60);
  }
  ASSERT_EQ(exited.events.size(), 1u);
  EXPECT_EQ(exited.CountValue(mover), 1);
  EXPECT_EQ(area->overlapCount, 0);
}

TEST_F(PhysicsNodes, MoverBuiltInMovementAcceleratesJumpsOnlyWhenGroundedAndIdlesInScriptMode) {
  auto* floor = Make<StaticBodyNode>("staticbody", {500, 500});
  AddBox(floor->shapes, floor, {2000, 40});
  auto* mover = Make<CharacterMoverNode>("charactermover", {500, 440});
  // With the keyboard off, targetSpeedX alone sets the horizontal goal.
  mover->enableKeyboardInput = false;
  mover->targetSpeedX = 300;
  Frame();
  EXPECT_NEAR(mover->velocity.x, 1200.0f / 60, 0.01f);  // acceleration x dt per frame
  // Speed rises by 20 each frame, reaching 300 after 15 frames and holding there; 60 frames leave
  // it exactly at the target.
  for (int i = 0; i < 60; ++i) Frame();
  EXPECT_FLOAT_EQ(mover->velocity.x, 300);
  EXPECT_TRUE(mover->isGrounded);
  mover->enableKeyboardInput = true;
  // The input state is written directly, standing in for a key press.
  game->input.states[(int)InputAction::Jump].pressed = true;
  Frame();
  // The jump sets an upward velocity greater than 300 px/s.
  EXPECT_LT(mover->velocity.y, -300);
  game->input.states[(int)InputAction::Jump].pressed = false;
  for (int i = 0; i < 5; ++i) Frame();
  float vy = mover->velocity.y;
  game->input.states[(int)InputAction::Jump].pressed = true;  // airborne: nothing
  Frame();
  // In the air a held jump adds nothing, so gravity keeps increasing the downward y velocity.
  EXPECT_GT(mover->velocity.y, vy);
  // In Script mode the frame update is expected to neither move the mover nor apply gravity.
  mover->controlMode = CharacterMoverMode::Script;
  Vector2 before = mover->position, velocity = mover->velocity;
  Frame();
  EXPECT_EQ(mover->position.x, before.x);
  EXPECT_EQ(mover->velocity.y, velocity.y);  // no gravity in script mode
  // A zero time step makes move-and-slide report no touch.
  EXPECT_FALSE(CharacterMoverNode_MoveAndSlide(mover, &ctx, 0));
}

TEST_F(PhysicsNodes, MoverPlaneQueryKeepsSixteenPlanesAndAnUnlimitedPushWhenTheLimitIsZero) {
  auto* mover = Make<CharacterMoverNode>("charactermover", {0, 0});
  mover->pushLimit = 0;
  // An upward-facing plane; its last field marks a hit, and the miss below with false in that
  // field is not stored.
  PhysicsPlaneResult plane{{0, -1}, 0.5f, true};
  // Seventeen calls against a cap of sixteen planes: the seventeenth is dropped.
  for (int i = 0; i < 17; ++i) CharacterMover_PlaneResultCallback(PhysicsShapeId{}, &plane, mover);
  EXPECT_EQ(mover->planeCount, 16);
  // A mover pushLimit of 0 is stored on each plane as FLT_MAX, an unlimited push.
  EXPECT_EQ(mover->collisionPlanes[0].pushLimit, FLT_MAX);
  PhysicsPlaneResult miss{{0, -1}, 0.5f, false};
  // Resets the count so the miss can be checked on an empty buffer.
  mover->planeCount = 0;
  CharacterMover_PlaneResultCallback(PhysicsShapeId{}, &miss, mover);
  EXPECT_EQ(mover->planeCount, 0);
}

TEST_F(PhysicsNodes, MoverTakesItsSizeFromARoundFirstShapeAndDynamicBodiesHitIt) {
  auto* mover = Make<CharacterMoverNode>("charactermover", {500, 300});
  mover->controlMode = CharacterMoverMode::Script;
  EventRecorder hits;
  hits.Listen(&mover->onCollisionStarted);
  // One frame so the mover has its first shape to edit.
  Frame();
  // A capsule 20 wide and 40 tall with radius 10; the next move copies these into the mover's
  // radius and height.
  mover->shapes[0].radius = 10;
  mover->shapes[0].size = {20, 40};
  mover->velocity = {0, 0};
  CharacterMoverNode_MoveAndSlide(mover, &ctx, 1.0f / 60);
  EXPECT_EQ(mover->radius, 10);
  EXPECT_EQ(mover->height, 40);
  // Dropped from 100 px above the mover so it falls onto the mover's body.
  auto* box = Make<DynamicBodyNode>("dynamicbody", {500, 200});
  AddBox(box->shapes, box, {20, 20});
  for (int i = 0; i < 90 && hits.events.empty(); ++i) Frame();
  ASSERT_EQ(hits.events.size(), 1u);  // the kinematic proxy body meets dynamic bodies
  EXPECT_EQ(hits.CountValue(box), 1);
}

TEST_F(PhysicsNodes, MoverFieldsAndItsRoundFirstShapeFollowWhicheverChangedLast) {
  struct Case {
    const char* name;
    PhysicsShapeType type;
    void (*change)(CharacterMoverNode* mover);
    // The defaults are radius 14 and height 28; a capsule's width is twice its radius, while the
    // circle case keeps the shape's 28 by 28 size.
    float radius, height;        // the fields after the next move
    float shapeRadius, shapeWidth, shapeHeight;
  };
  const Case cases[] = {
      {"radius typed in", PhysicsShapeType::Capsule, [](CharacterMoverNode* m) { m->radius = 6; }, 6, 28, 6, 12, 28},
      {"height typed in", PhysicsShapeType::Capsule, [](CharacterMoverNode* m) { m->height = 50; }, 14, 50, 14, 28, 50},
      {"both typed in", PhysicsShapeType::Capsule,
       [](CharacterMoverNode* m) {
         m->radius = 9;
         m->height = 33;
       },
       9, 33, 9, 18, 33},
      {"shape resized", PhysicsShapeType::Capsule,
       [](CharacterMoverNode* m) {
         m->shapes[0].radius = 10;
         m->shapes[0].size = {20, 40};
       },
       10, 40, 10, 20, 40},
      {"circle radius typed in", PhysicsShapeType::Circle, [](CharacterMoverNode* m) { m->radius = 7; }, 7, 28, 7, 28, 28},
  };
  for (const Case& c : cases) {
    auto* mover = Make<CharacterMoverNode>("charactermover", {500, 300});
    mover->controlMode = CharacterMoverMode::Script;
    mover->shapes[0].type = c.type;
    // The first move lets the mover and its shape settle on a shared baseline before the change.
    CharacterMoverNode_MoveAndSlide(mover, &ctx, 1.0f / 60);
    c.change(mover);
    // Two moves show that the last change wins and is not undone by the following sync.
    for (int i = 0; i < 2; ++i) CharacterMoverNode_MoveAndSlide(mover, &ctx, 1.0f / 60);
    EXPECT_EQ(mover->radius, c.radius) << c.name;
    EXPECT_EQ(mover->height, c.height) << c.name;
    EXPECT_EQ(mover->shapes[0].radius, c.shapeRadius) << c.name;
    EXPECT_EQ(mover->shapes[0].size.x, c.shapeWidth) << c.name;
    EXPECT_EQ(mover->shapes[0].size.y, c.shapeHeight) << c.name;
  }
}

TEST_F(PhysicsNodes, MoverRadiusSetBeforeAnyMoveIsWrittenIntoItsCapsule) {
  auto* mover = Make<CharacterMoverNode>("charactermover", {500, 300});
  mover->controlMode = CharacterMoverMode::Script;
  CharacterMoverNode_MoveAndSlide(mover, &ctx, 1.0f / 60);
  mover->radius = 6;
  // Serialized straight after the field change, with no further move in between.
  const std::string text = Scene_SerializeToJSON(&scene);
  // The serialized shape carries the typed-in radius 6 and not the default 14.
  EXPECT_NE(text.find("\"radius\": 6"), std::string::npos) << text;
  EXPECT_EQ(text.find("\"radius\": 14"), std::string::npos) << text;
}

TEST_F(PhysicsNodes, MoverRidesAFloorThatMovesALittleButNotOneThatJumps) {
  auto* floor = Make<StaticBodyNode>("staticbody", {500, 500});
  AddBox(floor->shapes, floor, {2000, 40});
  auto* mover = Make<CharacterMoverNode>("charactermover", {500, 440});
  mover->enableKeyboardInput = false;
  // Thirty frames to land, so floorNode names the floor.
  for (int i = 0; i < 30; ++i) Frame();
  ASSERT_EQ(mover->floorNode, floor);
  float x = mover->position.x;
  // A 10 px shift of the floor is expected to carry the mover along with it.
  floor->position.x += 10;
  Frame();
  EXPECT_NEAR(mover->position.x, x + 10, 0.5f);
  // A 300 px shift is expected to be left behind, so the mover stays at x + 10.
  floor->position.x += 300;
  Frame();
  EXPECT_NEAR(mover->position.x, x + 10, 0.5f);
}

// --- Joints --------------------------------------------------------------------------

class JointNodes : public PhysicsSceneTest {
 protected:
  // A 40 px box body named `name` at `at`, static or dynamic.
  Node* Box(const char* name, bool isStatic, Vector2 at) {
    Node* body;
    if (isStatic) {
      auto* s = Make<StaticBodyNode>("staticbody", at);
      AddBox(s->shapes, s, {40, 40});
      body = s;
    } else {
      auto* d = Make<DynamicBodyNode>("dynamicbody", at);
      AddBox(d->shapes, d, {40, 40});
      body = d;
    }
    // The name lets the joint's relative paths "../A" and "../B" find the body among its siblings.
    Node_SetName(body, name);
    return body;
  }
  // A joint node between "A" and "B", after two frames.
  JointNode* Joint() {
    // Created without a parent, like the boxes, so "../A" and "../B" resolve among the same
    // siblings.
    auto* joint = static_cast<JointNode*>(Node_CreateByTypeName(&scene, "joint", nullptr));
    JointNode_SetBodies(joint, "../A", "../B");
    // Two frames let the bodies and then the joint be built before callers read the joint's ids.
    Frame();
    Frame();
    return joint;
  }
};

TEST_F(JointNodes, DestroyingABodyUnderAJointLeavesNoDanglingIdAndTheJointReturns) {
  Box("A", false, {400, 300});
  Node* b = Box("B", false, {480, 300});
  JointNode* joint = Joint();
  // The joint's default type is revolute, so its revolute id is the live one.
  PhysicsJointId first = joint->joint.revolute.jointId;
  ASSERT_TRUE(PhysicsJoint_IsValid(World(), first));
  EXPECT_EQ(World()->world->GetJointCount(), 1);

  remove_tree(scene.manager, b);
  Flush();
  EXPECT_FALSE(PhysicsJoint_IsValid(World(), joint->joint.revolute.jointId));  // Box2D took it with the body
  EXPECT_EQ(World()->world->GetJointCount(), 0);
  // With body B gone, further frames leave the joint without a valid id.
  for (int i = 0; i < 3; ++i) Frame();
  EXPECT_FALSE(PhysicsJoint_IsValid(World(), joint->joint.revolute.jointId));

  // A fresh node under the same name is expected to get the joint rebuilt against its new body
  // within two frames.
  auto* again = static_cast<DynamicBodyNode*>(Box("B", false, {480, 300}));
  Frame();
  Frame();
  EXPECT_TRUE(PhysicsJoint_IsValid(World(), joint->joint.revolute.jointId));
  EXPECT_EQ(joint->joint.revolute.bodyIdB, again->bodyId);
  EXPECT_EQ(World()->world->GetJointCount(), 1);
}

TEST_F(JointNodes, JointEditsApplyLiveAndATypeChangeSwapsTheJoint) {
  Box("A", true, {400, 300});
  // A is static, so a motor on the joint turns B about the shared point.
  auto* b = static_cast<DynamicBodyNode*>(Box("B", false, {400, 300}));
  JointNode* joint = Joint();
  PhysicsJointId revolute = joint->joint.revolute.jointId;
  ASSERT_TRUE(PhysicsJoint_IsValid(World(), revolute));
  joint->joint.revolute.enableMotor = true;
  joint->joint.revolute.motorSpeed = 2;
  // Thirty frames bring B close to the motor's 2 rad/s, which in the node's degrees per second is
  // 2 × 57.3 ≈ 115, above the 90 checked.
  for (int i = 0; i < 30; ++i) Frame();
  EXPECT_EQ(joint->joint.revolute.jointId, revolute);  // pushed through setters, same joint
  EXPECT_GT(b->angularVelocity, 90);                   // about 2 rad/s
  joint->joint.revolute.localAnchorB = {5, 0};  // no setter in Box2D 2.4.1: built anew
  Frame();
  // A new id while the world still counts a single joint shows the old one was removed when the
  // replacement was built.
  EXPECT_NE(joint->joint.revolute.jointId, revolute);
  EXPECT_TRUE(PhysicsJoint_IsValid(World(), joint->joint.revolute.jointId));
  EXPECT_EQ(World()->world->GetJointCount(), 1);
  revolute = joint->joint.revolute.jointId;
  // Switching the type removes the revolute joint and builds a weld in its place.
  joint->joint.type = PhysicsJointType::Weld;
  Frame();
  EXPECT_FALSE(PhysicsJoint_IsValid(World(), revolute));
  EXPECT_TRUE(PhysicsJoint_IsValid(World(), joint->joint.weld.jointId));
  EXPECT_EQ(World()->world->GetJointCount(), 1);
  JointNode_SetBodies(joint, "../A", "");
  Frame();
  EXPECT_EQ(World()->world->GetJointCount(), 0);  // no body B: no joint
  JointNode_SetBodies(joint, "../A", "../A");
  Frame();
  EXPECT_EQ(World()->world->GetJointCount(), 0);  // the same body twice: none
}

TEST_F(JointNodes, ADistanceJointWithoutItsSpringHoldsItsLength) {
  Box("A", true, {400, 300});
  // B starts 100 px below A, at the joint's default length.
  auto* b = static_cast<DynamicBodyNode*>(Box("B", false, {400, 400}));
  b->linearVelocity = {300, 0};  // swings under gravity and pulls on the rod
  auto* joint = static_cast<JointNode*>(Node_CreateByTypeName(&scene, "joint", nullptr));
  joint->joint.type = PhysicsJointType::Distance;  // the defaults: length 100, spring and limit off
  JointNode_SetBodies(joint, "../A", "../B");
  for (int i = 0; i < 120; ++i) {
    Frame();
    // ASSERT ends the test at the first frame whose distance leaves the 1.5 px band.
    ASSERT_NEAR(Vector2Distance(b->position, {400, 300}), 100, 1.5f) << "frame " << i;
  }
  joint->joint.distance.length = 150;  // a longer rod, pushed to the live joint
  for (int i = 0; i < 120; ++i) Frame();
  EXPECT_NEAR(Vector2Distance(b->position, {400, 300}), 150, 1.5f);
  // Aims B straight at A at 400 px/s.
  b->linearVelocity = Vector2Scale(Vector2Normalize(Vector2Subtract({400, 300}, b->position)), 400);
  for (int i = 0; i < 10; ++i) Frame();  // thrown towards A, the rod keeps it out
  EXPECT_NEAR(Vector2Distance(b->position, {400, 300}), 150, 1.5f);
}

// --- Areas and rays --------------------------------------------------------------------

TEST_F(PhysicsNodes, AreaListsANodeOnceWhateverItsShapes) {
  auto* area = Make<AreaNode>("area", {400, 300});
  AddBox(area->shapes, area, {200, 200});
  auto* body = Make<DynamicBodyNode>("dynamicbody", {400, 300});
  // Zero gravity keeps the body inside the area.
  body->gravityScale = 0;
  AddBox(body->shapes, body, {20, 20});
  // A second, 45 degree shape on the same node overlaps the area too.
  AddBox(body->shapes, body, {20, 20}, 45);
  EventRecorder entered;
  entered.Listen(&area->onBodyEntered);
  for (int i = 0; i < 3; ++i) Frame();
  EXPECT_EQ(entered.events.size(), 2u);  // one per shape
  EXPECT_EQ(area->overlapCount, 1);      // the node once
}

// A node destroyed while inside an area leaves it once, on the area's next
// update, with an empty value, whatever kind of body it is and however many
// of its shapes overlap.
struct DestroyedVisitorCase {
  const char* name;
  const char* kind;
  int shapes;
  // Lets gtest print a case by its name.
  friend void PrintTo(const DestroyedVisitorCase& c, std::ostream* os) { *os << c.name; }
};

class AreaDestroyedVisitor : public PhysicsSceneTest, public ::testing::WithParamInterface<DestroyedVisitorCase> {};

TEST_P(AreaDestroyedVisitor, LeavesOnceWithAnEmptyValueOnTheAreasNextUpdate) {
  const DestroyedVisitorCase& c = GetParam();
  auto* area = Make<AreaNode>("area", {400, 300});
  AddBox(area->shapes, area, {100, 100});
  // The kind string picks the node type; the shapes list is then taken from whichever type Node_As
  // finds.
  Node* visitor = Make<Node>(c.kind, {400, 300});
  auto* dynamicBody = Node_As<DynamicBodyNode>(visitor);
  auto* shapes = dynamicBody ? &dynamicBody->shapes : &Node_As<CharacterMoverNode>(visitor)->shapes;
  if (dynamicBody) dynamicBody->gravityScale = 0;
  // Extra shapes turn by 0, 30, 60 degrees and so on, so they are distinct shapes in the same
  // place.
  for (int i = 0; i < c.shapes; ++i) AddBox(*shapes, visitor, {20, 20}, 30.0f * (float)i);
  for (int i = 0; i < 3; ++i) Frame();
  ASSERT_EQ(area->overlapCount, 1);
  EventRecorder exited;
  exited.Listen(&area->onBodyExited);
  visitor->update = nullptr;  // keep the body from being read back
  remove_tree(scene.manager, visitor);
  Flush();
  EXPECT_TRUE(exited.events.empty());  // nothing before the area's update
  Frame();
  // Two frames give the area its update after the removal.
  Frame();
  EXPECT_EQ(area->overlapCount, 0);
  ASSERT_EQ(exited.events.size(), 1u);
  for (const RecordedEvent& e : exited.events) {
    EXPECT_EQ(e.source, area);
    // The exit value holds std::monostate, the empty value, since the node no longer exists.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(e.value)) << "exit value index " << e.value.index();
  }
}

// Covers a dynamic body with one and with two shapes, and a character mover.
INSTANTIATE_TEST_SUITE_P(Kinds, AreaDestroyedVisitor,
                         ::testing::Values(DestroyedVisitorCase{"Crate", "dynamicbody", 1},
                                           DestroyedVisitorCase{"TwoShapes", "dynamicbody", 2},
                                           DestroyedVisitorCase{"Mover", "charactermover", 1}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// Records the events of several subjects in one sequence, by name.
struct EventSequence {
  std::vector<std::string> names;
  void Listen(EventSubject* subject, const char* name) {
    // Each Entry lives behind a unique_ptr, so the pointer given to Subscribe stays valid when the
    // entries vector grows and moves its elements.
    entries.push_back(std::make_unique<Entry>(Entry{this, name}));
    Subscribe(subject, &EventSequence::callback, entries.back().get());
  }

 private:
  struct Entry {
    EventSequence* sequence;
    std::string name;
  };
  // Appends the entry's name, so names keeps the order in which the subjects fired.
  static void callback(Node*, const EventValue&, GameContext*, void* self) {
    auto* entry = static_cast<Entry*>(self);
    entry->sequence->names.push_back(entry->name);
  }
  std::vector<std::unique_ptr<Entry>> entries;
};

TEST_F(PhysicsNodes, AStepRaisesSensorBeginsThenSensorEndsThenContactBeginsThenContactEnds) {
  // No gravity, so each body stays exactly where it is placed.
  World()->gravity = {0, 0};
  auto* area = Make<AreaNode>("area", {300, 300});
  AddBox(area->shapes, area, {100, 100});
  auto* floor = Make<StaticBodyNode>("staticbody", {700, 300});
  AddBox(floor->shapes, floor, {100, 100});
  auto body = [&](Vector2 at) {
    auto* b = Make<DynamicBodyNode>("dynamicbody", at);
    AddBox(b->shapes, b, {20, 20});
    return b;
  };
  DynamicBodyNode* inArea = body({300, 300});
  // Its bottom at 250 meets the floor's top face at 300 - 50 = 250.
  DynamicBodyNode* onFloor = body({700, 240});  // touching the top face
  DynamicBodyNode* arriving = body({500, 600});
  DynamicBodyNode* landing = body({900, 600});
  for (int i = 0; i < 3; ++i) Frame();
  ASSERT_EQ(area->overlapCount, 1);
  EventSequence seen;
  seen.Listen(&area->onBodyEntered, "entered");
  seen.Listen(&area->onBodyExited, "exited");
  seen.Listen(&floor->onCollisionStarted, "started");
  seen.Listen(&floor->onCollisionEnded, "ended");
  // Pausing a body ends its touches at once; the arrivals begin in the next step.
  inArea->paused = true;
  onFloor->paused = true;
  // Moved into the area, where it overlaps the area once the physics world picks up the new
  // position.
  arriving->position = {300, 300};
  // The box now spans y 350 to 370 and meets the floor's bottom face at 350.
  landing->position = {700, 360};
  Frame();
  Frame();
  // Expected order within a step: sensor begins, sensor ends, contact begins, contact ends.
  EXPECT_EQ(seen.names, (std::vector<std::string>{"entered", "exited", "started", "ended"}));
}

TEST_F(PhysicsNodes, RayReportsHitChangesOnceAndHonoursSensorsExclusionAndDirection) {
  auto* wall = Make<StaticBodyNode>("staticbody", {400, 500});
  AddBox(wall->shapes, wall, {200, 40});
  auto* area = Make<AreaNode>("area", {400, 300});
  AddBox(area->shapes, area, {100, 100});
  auto* ray = Make<RaycastNode>("raycast", {400, 100});
  ray->direction = {0, 0};  // straight down
  EventRecorder started, ended;
  started.Listen(&ray->onHitStarted);
  ended.Listen(&ray->onHitEnded);
  Frame();
  Frame();
  ASSERT_TRUE(ray->isColliding);
  EXPECT_EQ(ray->hitNode, wall);  // the area is a sensor
  // The wall's top face is at 500 - 20 = 480.
  EXPECT_NEAR(ray->hitPoint.y, 480, 0.5f);
  EXPECT_NEAR(ray->hitNormal.y, -1, 0.01f);
  EXPECT_EQ(started.events.size(), 1u);
  // With sensors included, the area's top face at 250 comes before the wall.
  ray->collideWithSensors = true;
  Frame();
  EXPECT_EQ(ray->hitNode, area);
  // Changing the hit node raises an ended event for the old one and a started event for the new
  // one.
  EXPECT_EQ(ended.CountValue(wall), 1);
  ray->excludeNode = area;
  Frame();
  EXPECT_EQ(ray->hitNode, wall);
  ray->maskLayers.bits = 0;  // the query filter lets nothing through
  RaycastNode_Cast(ray, &ctx);  // an immediate cast raises nothing
  EXPECT_FALSE(ray->isColliding);
  // Two ends so far: the wall when the area took over, then the area when it was excluded; the
  // immediate cast added none.
  EXPECT_EQ(ended.events.size(), 2u);
  // Faking a current hit on the wall makes the next frame's miss a change, which raises the third
  // ended event.
  ray->isColliding = true;
  ray->hitNode = wall;
  Frame();
  EXPECT_FALSE(ray->isColliding);
  EXPECT_NEAR(ray->hitPoint.y, 100 + ray->length, 0.5f);  // a miss reports the ray's end
  EXPECT_NEAR(ray->hitNormal.y, -1, 0.01f);               // and keeps the last normal
  EXPECT_EQ(started.events.size(), 3u);
  EXPECT_EQ(ended.events.size(), 3u);
}

// --- Bodies follow their nodes ----------------------------------------------------------

TEST_F(PhysicsNodes, StaticBodiesFollowOnlyRealMovesAndDynamicAnglesWrapToPositive) {
  auto* wall = Make<StaticBodyNode>("staticbody", {100, 100});
  AddBox(wall->shapes, wall, {20, 20});
  Frame();
  // A 0.005 px move is below the step at which the static body follows.
  wall->position.x += 0.005f;
  Frame();
  EXPECT_FLOAT_EQ(PhysicsBody_GetPosition(World(), wall->bodyId).x, 100);
  // 0.02 more brings the node to 100.025, and this time the body follows.
  wall->position.x += 0.02f;
  Frame();
  EXPECT_NEAR(PhysicsBody_GetPosition(World(), wall->bodyId).x, 100.025f, 0.001f);

  auto* box = Make<DynamicBodyNode>("dynamicbody", {300, 100});
  box->gravityScale = 0;
  AddBox(box->shapes, box, {20, 20});
  Frame();
  // The body's angle is set to -90 directly; reading it back, the node reports the same angle as
  // the positive value 270.
  PhysicsBody_SetTransform(World(), box->bodyId, {300, 100}, -90);
  Frame();
  EXPECT_NEAR(box->rotation, 270, 0.01f);
  wall->enabled = false;
  // Calls the update directly, so the enabled flag reaches the body without a full frame.
  StaticBodyNode_Update(wall, &ctx, 1.0f / 60);
  EXPECT_FALSE(PhysicsBody_IsEnabled(World(), wall->bodyId));
  PhysicsBodyId same = wall->bodyId;
  wall->enabled = true;
  StaticBodyNode_Update(wall, &ctx, 1.0f / 60);
  EXPECT_TRUE(PhysicsBody_IsEnabled(World(), wall->bodyId));
  // Re-enabling reuses the same body rather than creating a new one.
  EXPECT_EQ(wall->bodyId, same);
}

TEST_F(PhysicsNodes, AddedShapesAttachAtOnceAndOneWayBodiesForcePreSolve) {
  auto* wall = Make<StaticBodyNode>("staticbody", {100, 100});
  wall->oneWay = true;
  // Only Flush and Transforms run, with no physics step or update, before the shape is added.
  Flush();
  Transforms();
  PhysicsShape box = PhysicsShape_Default(&wall->allocator, PhysicsShapeType::Box, {30, 30});
  ASSERT_TRUE(StaticBodyNode_AddShape(wall, box, &ctx));
  EXPECT_TRUE(PhysicsBody_IsValid(World(), wall->bodyId));
  EXPECT_TRUE(PhysicsShape_IsValid(World(), wall->shapes[0].shapeId));
  // A one-way body turns on pre-solve events for its shapes.
  EXPECT_TRUE(wall->shapes[0].enablePreSolveEvents);
  auto* area = Make<AreaNode>("area", {100, 100});
  Flush();
  ASSERT_TRUE(AreaNode_AddShape(area, box, &ctx));
  // An area's shapes become sensors, both in the node's data and in the physics world.
  EXPECT_TRUE(area->shapes[0].isSensor);
  EXPECT_TRUE(PhysicsShape_IsSensor(World(), area->shapes[0].shapeId));
}

TEST_F(PhysicsNodes, NavigationAgentMovesAScriptDrivenMoverParent) {
  auto* region = Make<NavigationRegionNode>("NavigationRegionNode", {0, 0});
  // A navigation region covering 800 by 600 px with 16 px cells.
  region->size = Vector2{800, 600};
  region->cellSize = 16;
  auto* mover = Make<CharacterMoverNode>("charactermover", {200, 300});
  mover->controlMode = CharacterMoverMode::Script;
  // The agent is a child of the mover, which it moves.
  auto* agent = Make<NavigationAgentNode>("NavigationAgentNode", {0, 0}, mover);
  Frame();
  // Baked after the first frame.
  NavRegion_Bake(region, &ctx);
  NavAgent_SetTarget(agent, Vector2{500, 300});
  for (int i = 0; i < 30; ++i) Frame();
  // A script-driven mover moves only through move-and-slide; the agent calls it.
  EXPECT_GT(mover->position.x, 240);
  // The target lies at the same height, so the path keeps y near 300.
  EXPECT_NEAR(mover->position.y, 300, 2);
  Nav_Forget(region);
}
