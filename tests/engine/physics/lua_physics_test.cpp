// The Lua `Physics` and `Navigation` tables over the game's physics world
// and navigation grids.

#include <gtest/gtest.h>

#include <lua.hpp>

#include <string>

#include "engine/physics/physics_world.h"
#include "engine/physics/navigation.h"
#include "engine/physics/navigation_region_node.h"
#include "engine/script/script_manager.h"
#include "tests/engine/lua_test_support.h"
#include "tests/engine/physics/physics_test_support.h"

namespace {

// SetUp links the script manager and the context both ways, after ScriptManager_Init has bound the
// manager to the game.
class LuaPhysicsTest : public PhysicsSceneTest {
 protected:
  void SetUp() override {
    PhysicsSceneTest::SetUp();
    ASSERT_TRUE(ScriptManager_Init(&scripts, game));
    scripts.context = ctx;
    ctx.scriptManager = &scripts;
  }
  void TearDown() override {
    // Navigation data is forgotten for every navigation region, and layer names are cleared,
    // before the base TearDown runs.
    for (Node* node : scene.manager->navRegions) Nav_Forget(node);
    Physics_SetLayerNames({});
    PhysicsSceneTest::TearDown();
  }
  void Global(const char* name, Node* node) {
    push_node_userdata(scripts.L, node);
    lua_setglobal(scripts.L, name);
  }
  // Returns "ok" when the chunk runs without error.
  std::string Run(const std::string& code) { return Lua_Run(scripts.L, code); }
};

TEST_F(LuaPhysicsTest, TablesHaveTheirMembers) {
  // The member counts pin each table's size, and Physics.set_paused is a function separate from
  // Engine's.
  EXPECT_EQ(Eval("(function() local n = 0 for _ in pairs(Physics) do n = n + 1 end return n end)()"), "8");
  EXPECT_EQ(Eval("(function() local n = 0 for _ in pairs(Navigation) do n = n + 1 end return n end)()"), "1");
  EXPECT_EQ(Eval("(function() local n = 0 for _ in pairs(Input) do n = n + 1 end return n end)()"), "35");
  EXPECT_EQ(Eval("Physics.set_paused ~= Engine.set_paused"), "true");
}

TEST_F(LuaPhysicsTest, GravityDebugDrawAndPause) {
  ASSERT_EQ(Run("Physics.set_gravity({x = 10, y = -20})"), "ok");
  EXPECT_EQ(Eval("table.concat({Physics.get_gravity()}, ',')"), "10.0,-20.0");
  EXPECT_FLOAT_EQ(game->physicsWorld.gravity.y, -20);
  // Gravity is also accepted as two numbers.
  Run("Physics.set_gravity(3, 4)");
  EXPECT_EQ(Eval("table.concat({Physics.get_gravity()}, ',')"), "3.0,4.0");
  // The number 1 counts as true, and nil counts as false for pausing.
  Run("Physics.set_debug_draw(1)");
  EXPECT_TRUE(game->physicsWorld.drawPhysicsDebug);
  EXPECT_EQ(Eval("Physics.get_debug_draw()"), "true");
  Run("Physics.set_paused(true)");
  EXPECT_TRUE(game->physicsWorld.paused);
  EXPECT_FALSE(game->treePaused);  // a flag apart from the game's pause
  EXPECT_EQ(Eval("Physics.is_paused()"), "true");
  Run("Physics.set_paused(nil)");
  EXPECT_EQ(Eval("Physics.is_paused()"), "false");
}

TEST_F(LuaPhysicsTest, LayerNamesByNumber) {
  std::string names[PHYSICS_LAYER_COUNT];
  names[0] = "player";
  names[15] = "water";
  Physics_SetLayerNames(names);
  struct Case {
    const char* arg;
    const char* name;
  } cases[] = {{"1", "player"}, {"16", "water"}, {"2", ""}, {"0", ""}, {"17", ""}, {"2.5", ""}, {"'1'", ""}, {"", ""}};
  for (const Case& c : cases) EXPECT_EQ(Eval(std::string("Physics.layer_name(") + c.arg + ")"), c.name) << c.arg;
}

TEST_F(LuaPhysicsTest, RaycastHitsTheClosestSolidShapeWhateverItsLayers) {
  auto* wall = Make<StaticBodyNode>("staticbody", {300, 100});
  AddBox(wall->shapes, wall, {20, 40});
  wall->shapes[0].maskLayers.bits = 1 << 5;  // layers never hide a shape from scripts
  wall->shapes[0].categoryLayers.bits = 1 << 7;
  auto* far = Make<StaticBodyNode>("staticbody", {500, 100});
  AddBox(far->shapes, far, {20, 40});
  auto* sensor = Make<AreaNode>("area", {100, 100});
  AddBox(sensor->shapes, sensor, {100, 100});
  Frame();
  Global("wall", wall);
  // The sensor area is ignored and the far body lies behind the wall. The wall is 20 px wide and
  // centred at x 300, so the hit is its left face at 290, with fraction (290 − 100) / 600 and
  // normal x -1.
  ASSERT_EQ(Run("hit = Physics.raycast(100, 100, 700, 100)"), "ok");  // starts inside the sensor
  EXPECT_EQ(Eval("hit.hit"), "true");
  EXPECT_NEAR(std::stod(Eval("hit.point_x")), 290, 0.5);
  EXPECT_NEAR(std::stod(Eval("hit.point_y")), 100, 1e-3);
  EXPECT_EQ(Eval("hit.normal_x"), "-1.0");
  EXPECT_NEAR(std::stod(Eval("hit.fraction")), 190.0 / 600, 1e-3);
  EXPECT_EQ(EvalNode("hit.node"), EvalNode("wall"));
  // Vectors at arguments 1 and 3; argument 2 is never read.
  EXPECT_EQ(Eval("Physics.raycast({x = 700, y = 100}, 'skipped', {600, 100})"), "nil");
  // This ray runs toward 400, so it reaches the far box's face at 510.
  EXPECT_EQ(Eval("Physics.raycast({x = 700, y = 100}, nil, {x = 400, y = 100}).point_x > 400"), "true");
  // An end given at argument 2 is not read: the ray goes toward (0, 0).
  EXPECT_EQ(Eval("Physics.raycast({700, 100}, {400, 100})"), "nil");
  EXPECT_EQ(Eval("Physics.raycast(0, 400, 700, 400)"), "nil");  // misses everything
  PhysicsWorld_Destroy(&game->physicsWorld);
  // Once the world is destroyed every cast returns nil.
  EXPECT_EQ(Eval("Physics.raycast(100, 100, 700, 100)"), "nil");
}

TEST_F(LuaPhysicsTest, NavigationFindsPathsOverAGridNode) {
  auto* region = Make<NavigationRegionNode>("NavigationRegionNode", {0, 0});
  region->size = Vector2{100, 100};
  // The region is a 10 × 10 grid of 10 px cells. The wall covers x 40–60 and y 0–80, so it blocks
  // the straight line at y 15.
  region->cellSize = 10;
  auto* wall = Make<StaticBodyNode>("staticbody", {50, 40});
  AddBox(wall->shapes, wall, {20, 80});
  Frame();
  Global("region", region);
  Global("wall", wall);
  ASSERT_EQ(Run("path = Navigation.find_path(region, 15, 15, 85, 15, {diagonal = false, smooth = 'no'})"), "ok");
  int count = std::stoi(Eval("#path"));
  // Going round the wall needs at least one turning waypoint besides the start and goal.
  ASSERT_GE(count, 3);
  EXPECT_EQ(Eval("path[1][1] < 50 and path[#path][1] > 50"), "true");
  // The path goes round the wall's lower end.
  EXPECT_EQ(Eval("(function() for _, p in ipairs(path) do if p[2] > 80 then return true end end return false end)()"),
            "true");
  // A static body is not a navigation region.
  EXPECT_EQ(Eval("Navigation.find_path(wall, 15, 15, 85, 15)"), "nil");  // no grid
  EXPECT_EQ(Eval("Navigation.find_path(nil, 15, 15, 85, 15)"), "nil");
}

}  // namespace
