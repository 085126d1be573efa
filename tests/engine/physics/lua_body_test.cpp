// The physics methods of nodes in Lua: dynamic bodies, character movers,
// areas and ray casts, run against a live physics world.

#include <gtest/gtest.h>

#include <lua.hpp>

#include <string>

#include "engine/physics/physics_world.h"
#include "engine/physics/raycast_node.h"
#include "tests/engine/lua54/lua_method_support.h"
#include "tests/engine/physics/physics_test_support.h"

namespace {

// Fixture that runs the Lua node methods against the live physics world. SetUp must call
// StartScripts before it reads scripts.L. It sets scripts.game so that methods which need the
// world can reach it, and some tests clear that pointer again to check the fallback.
class LuaBodyTest : public PhysicsSceneTest {
 protected:
  void SetUp() override {
    PhysicsSceneTest::SetUp();
    StartScripts();
    scripts.game = game;
    L = scripts.L;
  }
  // Returns the chunk's results joined with ", ", or an empty string when the chunk returns
  // nothing. The empty-string expectations below rely on that.
  std::string Run(const std::string& code) { return Lua_Results(L, code); }
  // A dynamic body of one 20 px box, floating, its body made by one frame.
  DynamicBodyNode* FloatingBody(Vector2 at) {
    // Gravity scale 0 keeps the body where it is placed, so velocity checks see only what the
    // script sets. Frame must run before anything reads bodyId.
    auto* body = Make<DynamicBodyNode>("dynamicbody", at);
    body->gravityScale = 0;
    AddBox(body->shapes, body, {20, 20});
    Frame();
    return body;
  }
  // A static box whose body one frame makes.
  StaticBodyNode* Wall(Vector2 at, Vector2 size) {
    // No frame runs here, so each caller calls Frame itself before it casts against the wall or
    // lands on it.
    auto* wall = Make<StaticBodyNode>("staticbody", at);
    AddBox(wall->shapes, wall, size);
    return wall;
  }
  lua_State* L = nullptr;
};

// Every method is called on a plain node, a static body, a freed dynamic body and non-node values.
// Each must return the neutral answer from the table: zero vectors, false, gravity scale 1.0, hit
// fraction 1.0 and hit node nil.
TEST_F(LuaBodyTest, EveryMethodIsNeutralOnOtherKindsDeadHandlesAndNonNodes) {
  Lua_Global(L, "plain", Add("Plain"));
  Lua_Global(L, "wall", Make<StaticBodyNode>("staticbody", {0, 0}));
  // The handle is bound first and then freed by Flush, so the Lua value stays userdata (checked
  // below) while its node is gone.
  Lua_GlobalFreed(L, "gone", &scene, Make<DynamicBodyNode>("dynamicbody", {0, 0}), [this] { Flush(); });
  const std::vector<LuaMethodCase> cases = {
      {"apply_force", ""},
      {"apply_impulse", ""},
      {"get_linear_velocity", "0.0, 0.0"},
      {"set_linear_velocity", ""},
      {"get_angular_velocity", "0.0"},
      {"set_angular_velocity", ""},
      {"get_gravity_scale", "1.0"},
      {"set_gravity_scale", ""},
      {"is_fixed_rotation", "false"},
      {"set_fixed_rotation", ""},
      {"set_linear_damping", ""},
      {"set_angular_damping", ""},
      {"is_awake", "false"},
      {"set_awake", ""},
      {"character_move", ""},
      {"character_is_grounded", "false"},
      {"character_get_velocity", "0.0, 0.0"},
      {"character_set_velocity", ""},
      {"character_set_speed", ""},
      {"character_set_jump_speed", ""},
      {"character_move_and_slide", "false"},
      {"character_is_on_floor", "false"},
      {"character_is_on_wall", "false"},
      {"character_is_on_ceiling", "false"},
      {"character_get_floor_normal", "0.0, 0.0"},
      {"character_get_wall_normal", "0.0, 0.0"},
      {"character_get_last_motion", "0.0, 0.0"},
      {"character_get_gravity", "0.0, 0.0"},
      {"character_set_gravity_scale", ""},
      {"character_set_control_mode", ""},
      {"area_is_overlapping", "false"},
      {"area_get_overlap_count", "0"},
      {"raycast_cast", ""},
      {"raycast_is_colliding", "false"},
      {"raycast_get_hit_point", "0.0, 0.0"},
      {"raycast_get_hit_normal", "0.0, 0.0"},
      {"raycast_get_hit_fraction", "1.0"},
      {"raycast_get_hit_node", "nil"},
      {"raycast_set_direction", ""},
      {"raycast_set_length", ""},
  };
  ASSERT_EQ(Run("type(plain), type(wall), type(gone)"), "userdata, userdata, userdata");
  // Each case is called with each listed value in turn, including the number 7 and nil.
  Lua_ExpectNeutral(L, "plain", cases, {"plain", "wall", "gone", "7", "nil"});
  // The overlap list comes back as an empty table, length 0, whatever value is passed as self.
  for (const char* self : {"plain", "wall", "gone", "7"})
    EXPECT_EQ(Run(std::string("#plain.area_get_overlapping_nodes(") + self + ")"), "0") << self;
}

TEST_F(LuaBodyTest, DynamicBodyVelocitiesAndFlagsGoThroughItsBody) {
  DynamicBodyNode* body = FloatingBody({400, 300});
  Lua_Global(L, "b", body);
  // The setters below reach the world body only while this body id is valid.
  ASSERT_TRUE(PhysicsBody_IsValid(World(), body->bodyId));
  EXPECT_EQ(Run("b:set_linear_velocity(120, -30) return string.format('%.1f, %.1f', b:get_linear_velocity())"),
            "120.0, -30.0");
  // This reads the velocity back from the physics world, not from the node, to show the setter
  // reached the body.
  EXPECT_NEAR(PhysicsBody_GetLinearVelocity(World(), body->bodyId).x, 120, 0.01f);
  // Degrees per second on the way in and out.
  EXPECT_EQ(Run("b:set_angular_velocity(90) return string.format('%.2f', b:get_angular_velocity())"), "90.00");
  EXPECT_EQ(Run("b:set_awake(false) return b:is_awake()"), "false");
  // The setter also takes the {x, y} table form, and setting a velocity wakes a body that was put
  // to sleep.
  EXPECT_EQ(Run("b:set_linear_velocity({x = 1, y = 2}) return b:is_awake()"), "true");  // setting wakes it
  EXPECT_EQ(Run("b:set_fixed_rotation(true) return b:is_fixed_rotation()"), "true");
  EXPECT_TRUE(PhysicsBody_IsFixedRotation(World(), body->bodyId));
  ASSERT_EQ(Run("b:set_linear_damping(2) b:set_angular_damping(3) b:set_gravity_scale(0.5)"), "");
  EXPECT_EQ(body->linearDamping, 2);
  EXPECT_EQ(body->angularDamping, 3);
  EXPECT_EQ(Run("b:get_gravity_scale()"), "0.5");

  // An impulse changes the velocity at once, a force over the next step.
  Run("b:set_linear_velocity(0, 0)");
  // No Frame runs between the impulse and the read, so vy is already positive.
  EXPECT_EQ(Run("b:apply_impulse(0, 500) local _, vy = b:get_linear_velocity() return vy > 0"), "true");
  // The force uses the positional {50000, 0} table form and only shows in the velocity after Frame
  // steps the world.
  Run("b:set_linear_velocity(0, 0) b:apply_force({50000, 0})");
  Frame();
  EXPECT_GT(PhysicsBody_GetLinearVelocity(World(), body->bodyId).x, 0);

  // Once its body is gone the node answers like any other node, though it
  // still keeps and reports its stored fields.
  body->linearVelocity = {5, 5};
  // The getters now give the neutral 0.0, 0.0 and false even though linearVelocity holds {5, 5}.
  // Gravity scale still round-trips at 3.0 through the node's field.
  PhysicsBody_Destroy(World(), body->bodyId);
  EXPECT_EQ(Run("b:get_linear_velocity()"), "0.0, 0.0");
  EXPECT_EQ(Run("b:is_awake()"), "false");
  EXPECT_EQ(Run("b:set_gravity_scale(3) return b:get_gravity_scale()"), "3.0");
}

// A character mover and a static body ignore forces and impulses: the mover's velocity x stays at
// the 0 set below.
TEST_F(LuaBodyTest, ForcesReachOnlyDynamicBodies) {
  auto* mover = Make<CharacterMoverNode>("charactermover", {100, 100});
  StaticBodyNode* wall = Wall({300, 100}, {40, 40});
  Frame();
  mover->controlMode = CharacterMoverMode::Script;
  mover->velocity = {0, 0};
  Lua_Global(L, "m", mover);
  Lua_Global(L, "w", wall);
  ASSERT_EQ(Run("m:apply_force(1000, 0) m:apply_impulse(1000, 0) w:apply_impulse(1000, 0)"), "");
  EXPECT_EQ(mover->velocity.x, 0);
  // Velocity and gravity scale of a mover are its own fields.
  EXPECT_EQ(Run("m:set_linear_velocity(7, 8) return m:get_linear_velocity()"), "7.0, 8.0");
  EXPECT_EQ(Run("m:set_gravity_scale(0.25) return m:get_gravity_scale()"), "0.25");
  EXPECT_EQ(Run("m:is_fixed_rotation()"), "false");
}

// Flush is enough here because the mover's fields are read and written directly and no physics
// step runs.
TEST_F(LuaBodyTest, CharacterJumpsOnceAndTakesItsControlModeByName) {
  auto* mover = Make<CharacterMoverNode>("charactermover", {100, 100});
  Flush();
  Lua_Global(L, "m", mover);
  ASSERT_EQ(Run("m:character_set_speed(200) m:character_set_jump_speed(400)"), "");
  mover->isGrounded = true;
  mover->velocity = {0, 10};
  // Move scales the set speed: 0.5 × 200 gives targetSpeedX 100. The mover is grounded, so the
  // jump sets velocity.y to -400 and clears grounded.
  ASSERT_EQ(Run("m:character_move(0.5, true)"), "");
  EXPECT_EQ(mover->targetSpeedX, 100);
  EXPECT_EQ(mover->velocity.y, -400);
  EXPECT_EQ(Run("m:character_is_grounded()"), "false");
  mover->velocity.y = 10;
  // Move 1 gives targetSpeedX 200. The mover is not grounded, so velocity.y keeps its 10.
  Run("m:character_move(1, true)");  // airborne now: no second jump
  EXPECT_EQ(mover->velocity.y, 10);
  EXPECT_EQ(mover->targetSpeedX, 200);

  // Each case gives the mode before the call and the mode expected after it. Only the exact text
  // 'builtin' picks BuiltIn. 'BuiltIn', 'script' and 5 all give Script, and nil keeps BuiltIn. {}
  // starts in Script and ends there.
  struct ModeCase {
    const char* arg;
    CharacterMoverMode before, after;
  } modes[] = {
      {"'builtin'", CharacterMoverMode::Script, CharacterMoverMode::BuiltIn},
      {"'BuiltIn'", CharacterMoverMode::BuiltIn, CharacterMoverMode::Script},
      {"'script'", CharacterMoverMode::BuiltIn, CharacterMoverMode::Script},
      {"5", CharacterMoverMode::BuiltIn, CharacterMoverMode::Script},
      {"nil", CharacterMoverMode::BuiltIn, CharacterMoverMode::BuiltIn},
      {"{}", CharacterMoverMode::Script, CharacterMoverMode::Script},
  };
  for (const ModeCase& c : modes) {
    mover->controlMode = c.before;
    Run(std::string("m:character_set_control_mode(") + c.arg + ")");
    EXPECT_EQ(mover->controlMode, c.after) << c.arg;
  }

  // These getters return the stored fields as set here, with no physics step in between.
  mover->velocity = {3, 4};
  mover->floorNormal = {0, -1};
  mover->wallNormal = {1, 0};
  mover->lastMotion = {0.5f, 0.25f};
  mover->isOnWall = true;
  EXPECT_EQ(Run("m:character_get_velocity()"), "3.0, 4.0");
  EXPECT_EQ(Run("m:character_set_velocity({x = 6, y = 7}) return m:character_get_velocity()"), "6.0, 7.0");
  EXPECT_EQ(Run("m:character_get_floor_normal()"), "0.0, -1.0");
  EXPECT_EQ(Run("m:character_get_wall_normal()"), "1.0, 0.0");
  EXPECT_EQ(Run("m:character_get_last_motion()"), "0.5, 0.25");
  EXPECT_EQ(Run("m:character_is_on_wall(), m:character_is_on_floor(), m:character_is_on_ceiling()"),
            "true, false, false");
  // Gravity is the world's gravity times the mover's scale: (0, 300) × 0.5 = (0, 150).
  game->physicsWorld.gravity = {0, 300};
  EXPECT_EQ(Run("m:character_set_gravity_scale(0.5) return m:character_get_gravity()"), "0.0, 150.0");
  // With no game behind the scripts there is no world gravity, so the result is the zero vector.
  scripts.game = nullptr;
  EXPECT_EQ(Run("m:character_get_gravity()"), "0.0, 0.0");
}

// The wall top lies at 480 (500 − 20), and the mover starts 180 px above it.
TEST_F(LuaBodyTest, MoveAndSlideTakesOverAndUsesTheFrameDeltaWithoutANumber) {
  Wall({500, 500}, {2000, 40});
  auto* mover = Make<CharacterMoverNode>("charactermover", {500, 300});
  Frame();
  Lua_Global(L, "m", mover);
  mover->velocity = {0, 600};
  mover->frameDelta = 0;  // no time this frame: nothing moves
  float y = mover->position.y;
  // A non-number argument falls back to frameDelta, which is 0, so the mover does not move and the
  // call returns false. Afterwards the mover is in Script mode.
  EXPECT_EQ(Run("m:character_move_and_slide('fast')"), "false");
  EXPECT_EQ(mover->position.y, y);
  EXPECT_EQ(mover->controlMode, CharacterMoverMode::Script);
  EXPECT_EQ(Run("m:character_move_and_slide(1 / 60)"), "false");  // in the air
  // With vy 600 and dt 1/60 the mover moves 600 / 60 = 10 px down.
  EXPECT_NEAR(mover->position.y, y + 10, 0.5f);
  std::string landed = "false";
  // Transforms runs between slides, and the loop stops at the first true or after 60 frames, which
  // is one simulated second.
  for (int i = 0; i < 60 && landed == "false"; ++i) {
    Transforms();
    landed = Run("m:character_move_and_slide(1 / 60)");
  }
  EXPECT_EQ(landed, "true");
  EXPECT_EQ(Run("m:character_is_on_floor()"), "true");
  EXPECT_EQ(mover->controlMode, CharacterMoverMode::Script);
}

TEST_F(LuaBodyTest, AreaListsItsNodesWithHolesForTheDead) {
  auto* area = Make<AreaNode>("area", {0, 0});
  Node* a = Add("A");
  Node* b = Add("B");
  Node* c = Add("C");
  Flush();
  // The overlap fields are filled by hand, so no physics step is needed.
  area->overlappingNodes.assign({a, b, c});
  area->overlapCount = 3;
  area->hasOverlaps = true;
  Lua_Global(L, "area", area);
  Lua_Global(L, "a", a);
  Lua_Global(L, "c", c);
  // Node b is removed and flushed after a, b and c were listed, so b's slot holds a dead node.
  remove_tree(scene.manager, b);
  Flush();
  // The dead node reads as nil at index 2 while the other entries keep their places: c stays at
  // index 3.
  EXPECT_EQ(Run("local t = area:area_get_overlapping_nodes() return t[2]"), "nil");
  EXPECT_EQ(EvalNode("area:area_get_overlapping_nodes()[1]"), a);
  EXPECT_EQ(EvalNode("area:area_get_overlapping_nodes()[3]"), c);
  // The overlap count comes back as a Lua integer, not a float.
  EXPECT_EQ(Run("area:area_is_overlapping(), math.type(area:area_get_overlap_count())"), "true, integer");
}

TEST_F(LuaBodyTest, RayCastsNowAndReportsItsEndOnAMiss) {
  StaticBodyNode* wall = Wall({400, 500}, {200, 40});
  auto* ray = Make<RaycastNode>("raycast", {400, 100});
  Frame();
  // With no update hook the node does not cast each frame, so results change only through
  // raycast_cast.
  ray->update = nullptr;  // only the script casts
  Lua_Global(L, "ray", ray);
  Lua_Global(L, "wall", wall);
  struct RayCase {
    const char* setup;
    const char* colliding;
    const char* point;
    const char* normal;
    const char* fraction;
    const char* node;
  } cases[] = {
      // No direction casts straight down; a length below 1 casts 1 px.
      {"ray:raycast_set_direction(0, 0) ray:raycast_set_length(0.5)", "false", "400.0, 101.0", "0.0, 0.0", "1.00", "false"},
      {"ray:raycast_set_length(1000)", "true", "400.0, 480.0", "0.0, -1.0", "0.38", "true"},
      // Stored as given, not normalised; pointing up misses.
      {"ray:raycast_set_direction({x = 0, y = -3})", "false", "400.0, -900.0", "0.0, 0.0", "1.00", "false"},
  };
  for (const RayCase& c : cases) {
    // The setup and the cast run in one chunk. Each getter then runs in its own chunk, so the
    // results must persist on the node.
    std::string setup = std::string(c.setup) + " ray:raycast_cast() return ";
    EXPECT_EQ(Run(setup + "ray:raycast_is_colliding()"), c.colliding) << c.setup;
    EXPECT_EQ(Run("return string.format('%.1f, %.1f', ray:raycast_get_hit_point())"), c.point) << c.setup;
    // Adding 0 turns a negative zero into a plain one.
    EXPECT_EQ(Run("local x, y = ray:raycast_get_hit_normal() return string.format('%.1f, %.1f', x + 0, y + 0)"),
              c.normal)
        << c.setup;
    EXPECT_EQ(Run("return string.format('%.2f', ray:raycast_get_hit_fraction())"), c.fraction) << c.setup;
    Node* hit = EvalNode("ray:raycast_get_hit_node()");
    // The hit node must be the same node as the global wall, and only in the case that expects it.
    EXPECT_EQ(hit != nullptr && hit == EvalNode("wall"), std::string_view(c.node) == "true") << c.setup;
  }
  EXPECT_EQ(ray->direction.y, -3);
  // Without a game behind the scripts nothing is cast.
  ray->isColliding = true;
  scripts.game = nullptr;
  Run("ray:raycast_cast()");
  EXPECT_TRUE(ray->isColliding);
}

}  // namespace
