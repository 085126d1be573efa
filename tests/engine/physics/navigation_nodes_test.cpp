/*
 * Tests the scene nodes for navigation: regions that bake a grid of blocked cells from static
 * physics shapes and from script blocks, and agents that plan a path over a grid and move their
 * parent node along it. The fixture creates nodes by type name. Settle flushes queued nodes and
 * refreshes world transforms before anything is baked. Step runs one agent update and then
 * refreshes transforms again, so the next frame sees where the parent moved. TearDown drops the
 * cached grid of every registered region before the scene itself is torn down, and the last test
 * drives the same calls through the Lua methods.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/core/node_manager.h"
#include "engine/core/node_registry.h"
#include "engine/physics/dynamic_body_node.h"
#include "engine/physics/navigation.h"
#include "engine/physics/navigation_agent_node.h"
#include "engine/physics/navigation_region_node.h"
#include "engine/physics/static_body_node.h"
#include "engine/render/tile_map_node.h"
#include "tests/engine/test_support.h"

namespace {

// Event callback that adds one to the int that data points at, so a test can count how often
// onFinished or onUnreachable fires.
void Count(Node*, const EventValue&, GameContext*, void* data) { ++*static_cast<int*>(data); }

class NavigationNodesTest : public SceneTest {
 protected:
  void TearDown() override {
    // Nav_Forget makes the next Nav_GridFor build the grid again, as ForgottenGridsAreBuiltAgain
    // shows; each region is forgotten here while its node still exists.
    for (Node* node : scene.manager->navRegions) Nav_Forget(node);
    SceneTest::TearDown();
  }
  template <typename T>
  T* Make(const char* kind, Node* parent = nullptr) {
    // The cast is unchecked, so kind must name a type that really is a T.
    return static_cast<T*>(Node_CreateByTypeName(&scene, kind, parent));
  }
  NavigationRegionNode* Region(Vector2 size, float cell) {
    auto* region = Make<NavigationRegionNode>("NavigationRegionNode");
    region->size = size;
    region->cellSize = cell;
    return region;
  }
  StaticBodyNode* Body(Vector2 at, float rotation, PhysicsShape shape) {
    auto* body = Make<StaticBodyNode>("StaticBodyNode");
    body->position = at;
    body->rotation = rotation;
    body->shapes.push_back(shape);
    return body;
  }
  // Adds queued nodes and brings world transforms up to date.
  void Settle() {
    Flush();
    Node_SetGlobalPositions(scene.rootNode, Vector2{0, 0}, Vector2{1, 1}, 0);
  }
  std::string Cells(NavigationRegionNode* region) {
    std::string out;
    for (int64_t y = 0; y < region->cells[1]; ++y) {
      // Blocked bytes are stored row-major at x + y * cols and printed as '.' for 0 (open), '#'
      // for 1 (a wall from physics) and 'D' for 2 (a block set by script).
      for (int64_t x = 0; x < region->cells[0]; ++x) out += ".#D"[region->blocked[x + y * region->cells[0]]];
      out += '\n';
    }
    return out;
  }
  // An agent under a plain walker at `at`.
  NavigationAgentNode* Agent(Vector2 at) {
    // The walker is created first and the agent is its child, so the agent moves the walker;
    // Settle gives the walker its global position before the first update.
    Node* walker = Add("walker");
    walker->position = at;
    auto* agent = Make<NavigationAgentNode>("NavigationAgentNode", walker);
    Settle();
    return agent;
  }
  void Step(NavigationAgentNode* agent, float dt) {
    NavigationAgentNode_Update(agent, &ctx, dt);
    // The update changes the parent's position; the tests read globalPosition afterwards, so it is
    // recomputed here.
    Node_SetGlobalPositions(scene.rootNode, Vector2{0, 0}, Vector2{1, 1}, 0);
  }
};

TEST_F(NavigationNodesTest, RegionSizeGivesItsCellCount) {
  auto* region = Region(Vector2{100, 100}, 16);
  region->position = Vector2{30, 40};
  Settle();
  NavRegion_Bake(region, &ctx);
  // 100 / 16 = 6.25, rounded up to 7, so the last partial cell still covers the region's edge.
  EXPECT_EQ(region->cells[0], 7);
  EXPECT_EQ(region->cells[1], 7);
  // bakedAt records the region's position at bake time, and bakeVersion counts bakes, starting at
  // 1.
  EXPECT_EQ(region->bakedAt.x, 30);
  EXPECT_EQ(region->bakedAt.y, 40);
  EXPECT_TRUE(region->baked);
  EXPECT_EQ(region->bakeVersion, 1);
}

TEST_F(NavigationNodesTest, StaticShapesBlockCellsWhoseCentreTheyHold) {
  // 80 x 40 at 10 px gives 8 columns and 4 rows with cell centres at 5, 15, 25 and so on.
  auto* region = Region(Vector2{80, 40}, 10);
  // A 20 x 20 box centred at (25, 20) holds the centres (15..35, 15..25)...
  Body(Vector2{25, 20}, 0, PhysicsShape_Default(&region->allocator, PhysicsShapeType::Box, Vector2{20, 20}));
  // ... a box turned upright only the centres inside its own frame ...
  Body(Vector2{65, 15}, 90, PhysicsShape_Default(&region->allocator, PhysicsShapeType::Box, Vector2{22, 6}));
  // ... and a circle of radius 5 at a cell centre only that cell.
  PhysicsShape circle = PhysicsShape_Default(&region->allocator, PhysicsShapeType::Circle, Vector2{});
  circle.radius = 5;
  // The upright box above is 6 wide and 22 tall after turning, x 62..68 and y 4..26, so only
  // column 6 (centre 65) in rows 0 to 2 is blocked.
  Body(Vector2{5, 35}, 0, circle);
  Settle();
  NavRegion_Bake(region, &ctx);
  EXPECT_EQ(Cells(region),
            "......#.\n"
            ".###..#.\n"
            ".###..#.\n"
            "#.......\n");
  // With usePhysics off, a rebake ignores the bodies and every cell opens again.
  region->usePhysics = false;
  NavRegion_Bake(region, &ctx);
  EXPECT_EQ(Cells(region).find('#'), std::string::npos);
}

TEST_F(NavigationNodesTest, ScriptBlocksSurviveRebakesAndNeverOpenWalls) {
  // Six columns by two rows; the 10 x 10 box at (15, 5) covers only cell (1, 0).
  auto* region = Region(Vector2{60, 20}, 10);
  Body(Vector2{15, 5}, 0, PhysicsShape_Default(&region->allocator, PhysicsShapeType::Box, Vector2{10, 10}));
  Settle();
  NavRegion_SetBlocked(region, Rectangle{0, 0, 30, 10}, true);  // bakes first
  // The script block over cells 0 to 2 of row 0 marks the two open cells as 'D', and the wall cell
  // keeps its '#'.
  EXPECT_EQ(Cells(region), "D#D...\n......\n");
  int64_t version = region->bakeVersion;
  NavRegion_Bake(region, &ctx);
  EXPECT_EQ(Cells(region), "D#D...\n......\n") << "the door outlives the bake";
  EXPECT_EQ(region->bakeVersion, version + 1);
  NavRegion_SetBlocked(region, Rectangle{0, 0, 60, 20}, false);
  // Clearing the script block removes only the 2s; the physics wall at (1, 0) is not opened.
  EXPECT_EQ(Cells(region), ".#....\n......\n") << "the wall under the door stays";
  Nav_Grid* grid = Nav_GridFor(region, NavOptions{});
  EXPECT_FALSE(Nav_IsOpen(grid, 1, 0, 0));
  EXPECT_TRUE(Nav_IsOpen(grid, 0, 0, 0));
}

TEST_F(NavigationNodesTest, UnusableNumbersNeverBreakTheGrid) {
  const float nan = std::nanf("");
  // NaN size and cell size together with a 1e30 height: the bake still gives at least one column
  // and never more than NAV_MAX_CELLS cells.
  auto* bad = Region(Vector2{nan, 1e30f}, nan);
  Settle();
  NavRegion_Bake(bad, &ctx);
  EXPECT_EQ(bad->cells[0], 1);
  EXPECT_LE(bad->cells[0] * bad->cells[1], NAV_MAX_CELLS);
  auto* region = Region(Vector2{64, 64}, 16);
  NavRegion_Bake(region, &ctx);
  // A rectangle with a NaN x must not break the grid; the following endless rectangle then marks
  // every cell with the script value 2.
  NavRegion_SetBlocked(region, Rectangle{nan, 0, 16, 16}, true);
  NavRegion_SetBlocked(region, Rectangle{-1e30f, -1e30f, 2e30f, 2e30f}, true);
  EXPECT_EQ(region->blocked[0], 2) << "an endless rectangle covers the grid";
  Nav_Grid* grid = Nav_GridFor(region, NavOptions{});
  NavRegion_SetBlocked(region, Rectangle{-1e30f, -1e30f, 2e30f, 2e30f}, false);
  grid = Nav_GridFor(region, NavOptions{});
  // NaN, huge and infinite goals give an empty path and are not walkable when the radius is zero;
  // with a radius, a finite far goal is moved onto the grid instead.
  for (Vector2 far : {Vector2{nan, 0}, Vector2{1e30f, -1e30f}, Vector2{INFINITY, 8}}) {
    EXPECT_TRUE(Nav_FindPath(grid, NavOptions{}, Temp_Allocator(), Vector2{8, 8}, far).empty());
    EXPECT_FALSE(Nav_IsWalkable(grid, NavOptions{}, far));
  }
  NavOptions wide;
  wide.radius = 4;
  EXPECT_FALSE(Nav_FindPath(grid, wide, Temp_Allocator(), Vector2{8, 8}, Vector2{1e30f, 8}).empty())
      << "a goal far outside moves to the nearest edge cell";
}

TEST_F(NavigationNodesTest, AgentWalksItsParentToTheTarget) {
  auto* region = Region(Vector2{160, 160}, 16);
  // The wall is 16 wide and 80 tall at x 72..88, so the straight line from (40, 40) to (120, 40)
  // is cut and the agent must walk around it.
  Body(Vector2{80, 40}, 0, PhysicsShape_Default(&region->allocator, PhysicsShapeType::Box, Vector2{16, 80}));
  NavigationAgentNode* agent = Agent(Vector2{40, 40});
  NavRegion_Bake(region, &ctx);
  int finished = 0, unreachable = 0;
  Subscribe(&agent->onFinished, Count, &finished);
  Subscribe(&agent->onUnreachable, Count, &unreachable);
  NavAgent_SetTarget(agent, Vector2{120, 40});
  // At most 200 frames of 0.05 s, ten seconds in all; the loop stops on the first finish.
  for (int frame = 0; frame < 200 && finished == 0; ++frame) Step(agent, 0.05f);
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(unreachable, 0);
  EXPECT_FALSE(agent->hasTarget);
  Vector2 at = agent->parent->globalPosition;
  EXPECT_LE(std::hypot(at.x - 120, at.y - 40), agent->arriveDistance);
  // One more step after arriving must neither fire onFinished again nor leave the agent with any
  // velocity.
  Step(agent, 0.05f);
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(agent->velocity.x, 0);
}

TEST_F(NavigationNodesTest, AgentNearItsLastWaypointFinishesThatFrame) {
  // The region is never baked by hand here; the agent plans on it anyway.
  Region(Vector2{160, 160}, 16);
  NavigationAgentNode* agent = Agent(Vector2{40, 40});
  int finished = 0;
  Subscribe(&agent->onFinished, Count, &finished);
  // The target is only 2 px away, inside arriveDistance, so the agent finishes on its first update
  // without moving the walker.
  NavAgent_SetTarget(agent, Vector2{42, 40});
  Step(agent, 0.016f);
  EXPECT_EQ(finished, 1);
  EXPECT_TRUE(agent->finished);
  EXPECT_EQ(agent->parent->position.x, 40) << "not moved";
}

TEST_F(NavigationNodesTest, AgentWithoutAGridIsUnreachableOnce) {
  NavigationAgentNode* agent = Agent(Vector2{40, 40});
  int unreachable = 0;
  Subscribe(&agent->onUnreachable, Count, &unreachable);
  NavAgent_SetTarget(agent, Vector2{100, 40});
  // With no region in the scene there is no grid; two updates raise onUnreachable only once,
  // because the target is dropped the first time.
  Step(agent, 0.016f);
  Step(agent, 0.016f);
  EXPECT_EQ(unreachable, 1);
  EXPECT_FALSE(agent->hasTarget);
}

TEST_F(NavigationNodesTest, AgentPlansOnTheMapItsPathNames) {
  auto* map = Make<TileMapNode>("TileMapNode");
  Node_SetName(map, "Floor");
  map->solid = false;
  map->tileSize[0] = map->tileSize[1] = 16;
  map->mapSize[0] = map->mapSize[1] = 10;
  TileMapNode_Layout(map);
  // The map is not solid, so painted tiles (0) are the walkable floor.
  std::fill(map->tiles.begin(), map->tiles.end(), 0);  // painted: the floor
  NavigationAgentNode* agent = Agent(Vector2{24, 24});
  int unreachable = 0;
  Subscribe(&agent->onUnreachable, Count, &unreachable);
  // The path runs from the agent up through the walker to the root, then down to the node named
  // Floor.
  agent->navMap = "../../Floor";
  NavAgent_SetTarget(agent, Vector2{140, 24});
  Step(agent, 0.016f);
  EXPECT_EQ(unreachable, 0);
  ASSERT_FALSE(agent->path.empty());
  // The last waypoint is the exact target, not the centre of its cell.
  EXPECT_EQ(agent->path.back().x, 140);
  // TearDown forgets only regions, so the map's grid is dropped here.
  Nav_Forget(map);
}

TEST_F(NavigationNodesTest, AgentsOnOneSpotArePushedApartSideways) {
  // Two agents at the same point with no target: only avoidance gives them any velocity.
  NavigationAgentNode* a = Agent(Vector2{50, 50});
  NavigationAgentNode* b = Agent(Vector2{50, 50});
  NavigationAgentNode_Update(a, &ctx, 0.016f);
  NavigationAgentNode_Update(b, &ctx, 0.016f);
  EXPECT_EQ(a->velocity.y, 0);
  EXPECT_EQ(b->velocity.y, 0);
  EXPECT_NE(a->velocity.x, 0);
  // They are pushed along x in opposite directions with equal size, never faster than speed, and
  // not along y at all.
  EXPECT_EQ(a->velocity.x, -b->velocity.x);
  EXPECT_LE(std::fabs(a->velocity.x), a->speed);
  a->avoidance = false;
  NavigationAgentNode_Update(a, &ctx, 0.016f);
  EXPECT_EQ(a->velocity.x, 0);
}

TEST_F(NavigationNodesTest, ReplanningFollowsTheInterval) {
  struct Case {
    float interval;
    bool replanned;
  };
  // Interval 0 never replans; 0.1 s replans at least once within the four 0.05 s steps, 0.2 s in
  // all.
  for (Case c : {Case{0, false}, Case{0.1f, true}}) {
    Region(Vector2{400, 160}, 16);
    NavigationAgentNode* agent = Agent(Vector2{40, 40});
    agent->avoidance = false;
    agent->repathInterval = c.interval;
    NavAgent_SetTarget(agent, Vector2{360, 40});
    Step(agent, 0.05f);
    ASSERT_FALSE(agent->path.empty());
    // A new plan replaces the whole path, so the marker is still there only if no replan happened.
    agent->path.push_back(Vector2{-1000, -1000});  // a marker a new plan drops
    for (int i = 0; i < 4; ++i) Step(agent, 0.05f);
    EXPECT_EQ(agent->path.back().x == -1000, !c.replanned) << c.interval;
  }
}

TEST_F(NavigationNodesTest, DrivenBodiesStopWhenTheAgentStops) {
  Region(Vector2{160, 160}, 16);
  auto* body = Make<DynamicBodyNode>("DynamicBodyNode");
  body->position = Vector2{40, 40};
  // The agent's parent is a dynamic body, so it is driven by velocity and not by position.
  auto* agent = Make<NavigationAgentNode>("NavigationAgentNode", body);
  Settle();
  NavAgent_SetTarget(agent, Vector2{120, 40});
  Step(agent, 0.016f);
  EXPECT_GT(body->linearVelocity.x, 0);
  EXPECT_EQ(body->linearVelocity.x, agent->velocity.x);
  EXPECT_EQ(body->position.x, 40) << "bodies move by velocity only";
  // From x 40 to x 120 leaves about 80 px, above the 70 checked here.
  EXPECT_GT(NavAgent_DistanceLeft(agent), 70);
  // Stop clears the plan; after the next update the body's velocity and the distance left are both
  // zero.
  NavAgent_Stop(agent);
  Step(agent, 0.016f);
  EXPECT_EQ(body->linearVelocity.x, 0);
  EXPECT_EQ(NavAgent_DistanceLeft(agent), 0);
}

TEST_F(NavigationNodesTest, NavMethodsForScripts) {
  StartScripts();
  auto* region = Region(Vector2{64, 64}, 16);
  NavigationAgentNode* agent = Agent(Vector2{8, 8});
  Node* plain = Add("plain");
  Settle();
  lua_State* L = scripts.L;
  // Each node is pushed as userdata and bound to a Lua global with the same name.
  for (auto [name, node] : {std::pair<const char*, Node*>{"region", region}, {"agent", agent}, {"plain", plain}}) {
    push_node_userdata(L, node);
    lua_setglobal(L, name);
  }
  EXPECT_EQ(Eval("(function() region:nav_rebake() return 1 end)()"), "1");
  EXPECT_TRUE(region->baked);
  // The region is 4 x 4 cells of 16 px; x 16..32 and y 0..48 block column 1 in rows 0 to 2, and
  // row 3, which starts at y 48, stays open.
  EXPECT_EQ(Eval("(function() region:nav_set_blocked(16, 0, 16, 48) return 1 end)()"), "1");
  EXPECT_EQ(region->blocked[1 + 2 * 4], 2);
  EXPECT_EQ(region->blocked[1 + 3 * 4], 0);
  EXPECT_EQ(Eval("(function() region:nav_set_blocked(16, 0, 16, 48, false) return 1 end)()"), "1");
  EXPECT_EQ(region->blocked[1 + 2 * 4], 0);
  // bakeVersion reaches 3 after the rebake and the two block edits.
  EXPECT_EQ(region->bakeVersion, 3);
  EXPECT_EQ(Eval("agent:nav_is_finished()"), "true");
  EXPECT_EQ(Eval("(function() agent:nav_set_target({x = 56, y = 8}) return agent:nav_is_finished() end)()"), "false");
  Step(agent, 0.016f);
  // In open ground the plan is straightened to one waypoint, the goal (56, 8); Lua prints it as
  // the float 56.0.
  EXPECT_EQ(Eval("#agent:nav_get_path()"), "1");
  EXPECT_EQ(Eval("agent:nav_get_path()[1][1]"), "56.0");
  // From x 8 to x 56 the distance left is 48, above 40.
  EXPECT_EQ(Eval("agent:nav_distance_left() > 40"), "true");
  EXPECT_EQ(Eval("(function() agent:nav_stop() return #agent:nav_get_path() end)()"), "0");
  // A plain node has no navigation: its path is empty, it counts as finished, no distance is left,
  // and rebake or set_target raise no error.
  EXPECT_EQ(Eval("#plain:nav_get_path()"), "0");
  EXPECT_EQ(Eval("plain:nav_is_finished()"), "true");
  EXPECT_EQ(Eval("plain:nav_distance_left()"), "0.0");
  EXPECT_EQ(Eval("(function() plain:nav_rebake() plain:nav_set_target(1, 2) return 'quiet' end)()"), "quiet");
}

}  // namespace
