/*
 * Tests the grid path search on hand-built grids, and then the grids made from tile maps, LDtk
 * levels and oversized regions. MakeGrid turns rows of text into a Nav_Grid of 10 px cells,
 * already marked as built at version 1. The search covers corner rules, straightening, goal moving
 * with a radius, clearance and reuse of its arrays. Paths come from the temporary allocator, which
 * TearDown frees after each test. The source tests keep every node they make in forget, so its
 * cached grid is dropped before the scene goes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/base/arena.h"
#include "engine/core/node_manager.h"
#include "engine/core/node_registry.h"
#include "engine/ldtk/ldtk_project.h"
#include "engine/physics/navigation.h"
#include "engine/physics/navigation_region_node.h"
#include "engine/render/tile_map_node.h"
#include "tests/engine/test_support.h"

#include <raymath.h>

namespace {

// A grid of 10 px cells from rows of text: '#' blocked, anything else open.
Nav_Grid MakeGrid(const std::vector<std::string>& rows) {
  Nav_Grid grid;
  // The width of the first row sets cols, so every row must have the same length or blocked will
  // not hold cols * rows bytes.
  grid.cols = (int64_t)rows[0].size();
  grid.rows = (int64_t)rows.size();
  for (const std::string& row : rows) {
    for (char c : row) grid.blocked.push_back(c == '#' ? 1 : 0);
  }
  grid.cellWidth = grid.cellHeight = 10;
  grid.version = 1;
  grid.built = true;
  return grid;
}

// The pixel centre of cell (x, y); for example (4, 2) gives (45, 25).
Vector2 Centre(int64_t x, int64_t y) { return Vector2{(float)x * 10 + 5, (float)y * 10 + 5}; }

std::pmr::vector<Vector2> Find(Nav_Grid* grid, Vector2 a, Vector2 b, NavOptions options = {}) {
  return Nav_FindPath(grid, options, Temp_Allocator(), a, b);
}

class NavigationTest : public ::testing::Test {
 protected:
  void TearDown() override { Temp_FreeAll(); }
};

TEST_F(NavigationTest, StartAndGoalInOneCellGiveTwoPoints) {
  Nav_Grid grid = MakeGrid({"...", "...", "..."});
  // Start and goal are returned exactly as given, with no snapping to cell centres.
  auto path = Find(&grid, Vector2{11, 12}, Vector2{18, 17});
  ASSERT_EQ(path.size(), 2u);
  EXPECT_EQ(path[0].x, 11);
  EXPECT_EQ(path[0].y, 12);
  EXPECT_EQ(path[1].x, 18);
  EXPECT_EQ(path[1].y, 17);
}

TEST_F(NavigationTest, OpenFieldIsStraightenedToItsEnds) {
  Nav_Grid grid = MakeGrid({".....", ".....", ".....", ".....", "....."});
  // In an open field straightening keeps only the two ends.
  auto path = Find(&grid, Centre(0, 0), Centre(4, 2));
  ASSERT_EQ(path.size(), 2u);
  NavOptions rough;
  rough.smooth = false;
  auto every = Find(&grid, Centre(0, 0), Centre(4, 2), rough);
  // From (0, 0) to (4, 2): 2 diagonal plus 2 straight steps is 4 steps, so 5 points.
  ASSERT_EQ(every.size(), 5u);  // two diagonal and two straight steps
  for (size_t i = 1; i + 1 < every.size(); ++i) {
    EXPECT_EQ(std::fmod(every[i].x - 5, 10.0f), 0) << "waypoints are cell centres";
    EXPECT_EQ(std::fmod(every[i].y - 5, 10.0f), 0);
  }
}

TEST_F(NavigationTest, PathsGoAroundWallsAndNeverCutCorners) {
  // The only route runs down column 0, along row 3 to column 2, up column 2 and along row 0 past
  // the wall in column 3.
  Nav_Grid grid = MakeGrid({
      ".#...",
      ".#.#.",
      ".#.#.",
      "...#.",
  });
  NavOptions rough;
  rough.smooth = false;
  auto path = Find(&grid, Centre(0, 0), Centre(4, 0), rough);
  ASSERT_GE(path.size(), 2u);
  for (size_t i = 1; i < path.size(); ++i) {
    // Dividing by 10 and truncating gives the cell of each waypoint.
    int64_t x0 = (int64_t)(path[i - 1].x / 10), y0 = (int64_t)(path[i - 1].y / 10);
    int64_t x1 = (int64_t)(path[i].x / 10), y1 = (int64_t)(path[i].y / 10);
    EXPECT_TRUE(Nav_IsOpen(&grid, x1, y1, 0));
    if (x0 != x1 && y0 != y1) {
      // A diagonal step is allowed only when both of the cells it passes beside are open.
      EXPECT_TRUE(Nav_IsOpen(&grid, x1, y0, 0) && Nav_IsOpen(&grid, x0, y1, 0)) << "corner cut at " << i;
    }
  }
  // Cells touching only at a corner between two walls are not joined.
  Nav_Grid corner = MakeGrid({".#", "#."});
  EXPECT_TRUE(Find(&corner, Centre(0, 0), Centre(1, 1)).empty());
}

TEST_F(NavigationTest, WithoutDiagonalsEveryStepIsStraight) {
  Nav_Grid grid = MakeGrid({"....", "....", "...."});
  NavOptions options;
  options.diagonal = false;
  options.smooth = false;
  auto path = Find(&grid, Centre(0, 0), Centre(3, 2), options);
  // From (0, 0) to (3, 2) is 3 + 2 = 5 straight steps, so 6 points.
  ASSERT_EQ(path.size(), 6u);  // Manhattan distance 5
  for (size_t i = 1; i < path.size(); ++i) {
    EXPECT_TRUE(path[i].x == path[i - 1].x || path[i].y == path[i - 1].y) << i;
  }
}

TEST_F(NavigationTest, GoalInAWallMovesOnlyWithARadius) {
  Nav_Grid grid = MakeGrid({
      "..........",
      "..........",
      "..........",
      "..........",
      ".......###",
      ".......###",
  });
  Vector2 wall = Centre(8, 5);
  // With radius 0 a goal inside a wall is not moved, so there is no path.
  EXPECT_TRUE(Find(&grid, Centre(0, 0), wall).empty());
  NavOptions wide;
  wide.radius = 12;  // 1.2 cells: the goal cell needs clearance above that
  auto path = Find(&grid, Centre(0, 0), wall, wide);
  ASSERT_GE(path.size(), 2u);
  int64_t gx, gy;
  // Nav_CellAt converts a point into cell coordinates, so the moved goal's clearance can be read
  // back.
  Nav_CellAt(&grid, path.back(), &gx, &gy);
  EXPECT_GT(grid.clearance[(size_t)(gx + gy * grid.cols)], 1.2f);
  EXPECT_EQ(std::fmod(path.back().x - 5, 10.0f), 0) << "the moved goal is a cell centre";
  EXPECT_EQ(std::fmod(path.back().y - 5, 10.0f), 0);
}

TEST_F(NavigationTest, ClearanceCountsCellsToTheNearestWall) {
  Nav_Grid open = MakeGrid({"...", "..."});
  Nav_Clearance(&open);
  // With no wall anywhere, every cell gets the large value 1e9.
  for (float c : open.clearance) EXPECT_EQ(c, 1e9f);
  Nav_Grid grid = MakeGrid({"#....", ".....", "....."});
  Nav_Clearance(&grid);
  EXPECT_EQ(grid.clearance[0], 0);
  EXPECT_EQ(grid.clearance[1], 1);
  EXPECT_EQ(grid.clearance[2], 2);
  // Clearance is the straight-line distance in cells to the nearest blocked cell, so a diagonal
  // neighbour of the wall gets sqrt 2.
  EXPECT_NEAR(grid.clearance[6], 1.4142135f, 1e-6);  // (1, 1)
  // Nav_Clearance sets clearanceVersion to one more than the grid's version.
  EXPECT_EQ(grid.clearanceVersion, grid.version + 1);
}

TEST_F(NavigationTest, WalkableFollowsBlockedBytesOrClearance) {
  Nav_Grid grid = MakeGrid({"#...", "...."});
  EXPECT_FALSE(Nav_IsWalkable(&grid, NavOptions{}, Vector2{-5, 5}));  // outside
  EXPECT_FALSE(Nav_IsWalkable(&grid, NavOptions{}, Centre(0, 0)));
  EXPECT_TRUE(Nav_IsWalkable(&grid, NavOptions{}, Centre(1, 0)));
  NavOptions oneCell;
  oneCell.radius = 10;
  EXPECT_FALSE(Nav_IsWalkable(&grid, oneCell, Centre(1, 0))) << "clearance 1 is not above one cell";
  // Cell (3, 1) is sqrt(3^2 + 1^2), about 3.16, from the wall at (0, 0), which is above one cell.
  EXPECT_TRUE(Nav_IsWalkable(&grid, oneCell, Centre(3, 1)));
}

TEST_F(NavigationTest, NearestOpenCellFromFarOutsideStartsAtTheEdge) {
  Nav_Grid grid = MakeGrid({"....", "...#", "..##"});
  int64_t cell = -1;
  // Coordinates far outside the grid start the search at the nearest edge cell, here the blocked
  // corner (3, 2).
  ASSERT_TRUE(Nav_NearestOpen(&grid, 500, 500, 0, &cell));
  EXPECT_EQ(cell, 2 + 1 * 4);  // (3, 2) is blocked; (2, 1) is the first open cell of the ring
  ASSERT_TRUE(Nav_NearestOpen(&grid, -50, 0, 0, &cell));
  EXPECT_EQ(cell, 0);
  Nav_Grid shut = MakeGrid({"##", "##"});
  // When every cell is blocked there is no open cell, and the call returns false.
  EXPECT_FALSE(Nav_NearestOpen(&shut, 0, 0, 0, &cell));
}

// The search arrays are kept between queries; each query must see only its own.
TEST_F(NavigationTest, KeptSearchArraysGiveTheSameAnswersAsFreshOnes) {
  std::vector<std::string> rows = {
      "........",
      ".######.",
      ".#....#.",
      ".#.##.#.",
      "...#....",
  };
  Nav_Grid kept = MakeGrid(rows);
  struct Query {
    Vector2 from, to;
  };
  const Query queries[] = {{Centre(0, 0), Centre(7, 4)}, {Centre(2, 2), Centre(5, 2)}, {Centre(7, 0), Centre(0, 4)},
                           {Centre(4, 3), Centre(0, 0)}, {Centre(2, 3), Centre(2, 3)}};
  for (int round = 0; round < 3; ++round) {
    for (const Query& q : queries) {
      Nav_Grid fresh = MakeGrid(rows);
      // kept reuses its search arrays for every query in every round, while fresh starts each
      // query with new ones; the answers must match point for point, including the query whose
      // start and goal are the same cell.
      auto a = Find(&kept, q.from, q.to);
      auto b = Find(&fresh, q.from, q.to);
      ASSERT_EQ(a.size(), b.size());
      for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].x, b[i].x);
        EXPECT_EQ(a[i].y, b[i].y);
      }
    }
  }
  // An enclosed goal stays unreachable after reachable queries.
  Nav_Grid walled = MakeGrid({"...#.", "...#.", "...#."});
  // Column 3 is a full wall, so goal (4, 2) cannot be reached; leftover marks from the reachable
  // queries around it must not make it look reachable.
  EXPECT_FALSE(Find(&walled, Centre(0, 0), Centre(2, 2)).empty());
  EXPECT_TRUE(Find(&walled, Centre(0, 0), Centre(4, 2)).empty());
  EXPECT_FALSE(Find(&walled, Centre(0, 2), Centre(2, 0)).empty());
}

class NavigationSourceTest : public SceneTest {
 protected:
  void TearDown() override {
    for (Node* node : forget) Nav_Forget(node);
    SceneTest::TearDown();
  }
  // Sets builtSize and globalScale by hand instead of laying the map out; rows is tiles.size() /
  // cols, so the tile count must be a multiple of cols.
  TileMapNode* Map(bool solid, std::vector<int32_t> tiles, int64_t cols) {
    auto* map = static_cast<TileMapNode*>(Node_CreateByTypeName(&scene, "TileMapNode", nullptr));
    map->solid = solid;
    map->tileSize[0] = map->tileSize[1] = 16;
    map->mapSize[0] = cols;
    map->mapSize[1] = (int64_t)tiles.size() / cols;
    map->tiles.assign(tiles.begin(), tiles.end());
    map->builtSize[0] = map->mapSize[0];
    map->builtSize[1] = map->mapSize[1];
    map->globalScale = Vector2{1, 1};
    forget.push_back(map);
    return map;
  }
  std::vector<Node*> forget;
};

TEST_F(NavigationSourceTest, TileMapsBlockPaintedOrEmptyTilesByTheirRule) {
  // Painted tiles (0) form an L-shaped floor; -1 is empty.
  TileMapNode* map = Map(false, {0, 0, 0, -1, -1, 0, -1, -1, 0}, 3);
  Nav_Grid* grid = Nav_GridFor(map, NavOptions{});
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(grid->cols, 3);
  EXPECT_EQ(grid->rows, 3);
  EXPECT_EQ(grid->cellWidth, 16);
  EXPECT_TRUE(Nav_IsOpen(grid, 2, 2, 0));
  EXPECT_FALSE(Nav_IsOpen(grid, 0, 2, 0));
  // (8, 8) and (40, 40) are the centres of cells (0, 0) and (2, 2), joined along the L.
  EXPECT_FALSE(Nav_FindPath(grid, NavOptions{}, Temp_Allocator(), Vector2{8, 8}, Vector2{40, 40}).empty());
  NavOptions walls;
  walls.hasWalkablePainted = true;
  walls.walkablePainted = false;
  // Other options give a rebuilt grid: with walkablePainted false, painted tiles block and empty
  // ones open.
  grid = Nav_GridFor(map, walls);
  EXPECT_FALSE(Nav_IsOpen(grid, 2, 2, 0)) << "painted tiles are walls now";
  EXPECT_TRUE(Nav_IsOpen(grid, 0, 2, 0));
  map->solid = true;  // solid maps block their painted tiles
  // A solid map blocks its painted tiles: (0, 0) is painted and closed, and (0, 1) is empty and
  // open.
  grid = Nav_GridFor(map, NavOptions{});
  EXPECT_FALSE(Nav_IsOpen(grid, 0, 0, 0));
  EXPECT_TRUE(Nav_IsOpen(grid, 0, 1, 0));
  // A node with no map data, or a null node, has no grid.
  EXPECT_EQ(Nav_GridFor(Add("plain"), NavOptions{}), nullptr);
  EXPECT_EQ(Nav_GridFor(nullptr, NavOptions{}), nullptr);
}

TEST_F(NavigationSourceTest, LdtkGridTakesTheFinestSolidLayer) {
  auto* node = static_cast<LdtkLevelNode*>(Node_CreateByTypeName(&scene, "LdtkLevelNode", nullptr));
  ASSERT_NE(node, nullptr);
  forget.push_back(node);
  node->globalScale = Vector2{1, 1};
  node->globalPosition = Vector2{100, 50};
  node->collisionRules.push_back(LdtkCollisionRule{"Fine", 1, LdtkCollisionType::Solid, 0, 0});
  // Only Solid rules count: Decor is a OneWay layer, so its finer 4 px cells are not used.
  node->collisionRules.push_back(LdtkCollisionRule{"Coarse", 2, LdtkCollisionType::Solid, 0, 0});
  node->collisionRules.push_back(LdtkCollisionRule{"Decor", 1, LdtkCollisionType::OneWay, 0, 0});
  LdtkProject project;
  project.loadId = 1;
  LdtkLevel level;
  LdtkLayerInstance decor{"Decor", LdtkLayerType::IntGrid, 4, 4, 4, {}, {}};
  decor.intGrid.assign(16, 1);  // finer, but nothing Solid
  LdtkLayerInstance coarse{"Coarse", LdtkLayerType::IntGrid, 2, 2, 16, {}, {}};
  coarse.intGrid = {0, 2, 0, 0};  // the top-right 16 px cell
  LdtkLayerInstance fine{"Fine", LdtkLayerType::IntGrid, 4, 4, 8, {}, {}};
  fine.intGrid.assign(16, 0);
  fine.intGrid[12] = 1;  // (0, 3)
  level.layers.push_back(decor);
  level.layers.push_back(coarse);
  level.layers.push_back(fine);
  node->project = &project;
  node->level = &level;
  // The grid uses the finest Solid layer, 4 x 4 cells of 8 px, and starts at the node's global
  // position.
  Nav_Grid* grid = Nav_GridFor(node, NavOptions{});
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(grid->cols, 4);
  EXPECT_EQ(grid->cellWidth, 8);
  EXPECT_EQ(grid->origin.x, 100);
  std::string cells;
  for (uint8_t b : grid->blocked) cells += b ? '#' : '.';
  // Coarse's top-right 16 px cell closes fine cells (2, 0), (3, 0), (2, 1) and (3, 1), and Fine
  // closes index 12, which is (0, 3); both Solid layers meet on the one grid.
  EXPECT_EQ(cells, "..##..##....#...");
  // Without a level there is nothing to build from, and the grid is null.
  node->level = nullptr;
  EXPECT_EQ(Nav_GridFor(node, NavOptions{}), nullptr);
}

TEST_F(NavigationSourceTest, HugeLdtkGridMergesCellsAndKeepsItsLastRow) {
  LogCapture log;
  auto* node = static_cast<LdtkLevelNode*>(Node_CreateByTypeName(&scene, "LdtkLevelNode", nullptr));
  forget.push_back(node);
  node->globalScale = Vector2{1, 1};
  node->collisionRules.push_back(LdtkCollisionRule{"Walls", 1, LdtkCollisionType::Solid, 0, 0});
  LdtkProject project;
  LdtkLevel level;
  LdtkLayerInstance walls{"Walls", LdtkLayerType::IntGrid, 4096, 1025, 8, {}, {}};
  walls.intGrid.assign((size_t)4096 * 1025, 0);
  walls.intGrid[(size_t)4096 * 1024 + 3] = 1;  // the last row, fourth cell
  level.layers.push_back(std::move(walls));
  node->project = &project;
  node->level = &level;
  // 4096 x 1025 cells of 8 px is too many, so 2 x 2 cells merge into one 16 px cell: 2048 columns
  // and 1025 / 2 rounded up to 513 rows, so the odd last row is kept.
  Nav_Grid* grid = Nav_GridFor(node, NavOptions{});
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(grid->cols, 2048);
  EXPECT_EQ(grid->rows, 513);
  EXPECT_EQ(grid->cellWidth, 16);
  // The wall at (3, 1024) falls in merged cell (1, 512); the cell beside it stays open.
  EXPECT_FALSE(Nav_IsOpen(grid, 1, 512, 0));
  EXPECT_TRUE(Nav_IsOpen(grid, 0, 512, 0));
  EXPECT_EQ(log.Count(LogLevel::Warning, "LDtk level"), 1);
}

TEST_F(NavigationSourceTest, LdtkRulesComeFromTheOlderSettingOrExplicitRules) {
  auto& node = *static_cast<LdtkLevelNode*>(Node_CreateByTypeName(&scene, "LdtkLevelNode", nullptr));
  node.collisionRules.clear();
  node.collisionLayer = "Collisions";
  // The older setting names one layer and a list of solid values; spaces, commas and hex are all
  // accepted, so this reads as 1, 3 and 5.
  node.solidValues = "1 , 3,  0x05";
  struct Case {
    std::string_view layer;
    int64_t value;
    LdtkCollisionType want;
  };
  const Case older[] = {{"Collisions", 1, LdtkCollisionType::Solid}, {"Collisions", 3, LdtkCollisionType::Solid},
                        {"Collisions", 5, LdtkCollisionType::Solid}, {"Collisions", 2, LdtkCollisionType::None},
                        {"Collisions", 0, LdtkCollisionType::None},  {"Other", 1, LdtkCollisionType::None}};
  for (const Case& c : older) {
    EXPECT_EQ(LdtkLevelNode_CollisionRule(&node, c.layer, c.value).type, c.want) << c.layer << " " << c.value;
  }
  LdtkCollisionRule solid = LdtkLevelNode_CollisionRule(&node, "Collisions", 1);
  // A rule made from the older setting gets friction 0.5 and restitution 0.2.
  EXPECT_EQ(solid.friction, 0.5f);
  EXPECT_EQ(solid.restitution, 0.2f);
  node.solidValues = "";
  EXPECT_EQ(LdtkLevelNode_CollisionRule(&node, "Collisions", 1).type, LdtkCollisionType::Solid) << "empty means 1";
  node.collisionRules.push_back(LdtkCollisionRule{"Other", 4, LdtkCollisionType::Trigger, 0, 0});
  node.collisionRules.push_back(LdtkCollisionRule{"Other", 0, LdtkCollisionType::Solid, 0, 0});
  // Once any explicit rule exists, the older setting is ignored.
  EXPECT_EQ(LdtkLevelNode_CollisionRule(&node, "Collisions", 1).type, LdtkCollisionType::None) << "explicit only";
  EXPECT_EQ(LdtkLevelNode_CollisionRule(&node, "Other", 4).type, LdtkCollisionType::Trigger);
  // Value 0 never collides, even with an explicit Solid rule.
  EXPECT_EQ(LdtkLevelNode_CollisionRule(&node, "Other", 0).type, LdtkCollisionType::None) << "0 is never a collider";
}

// A 20000 px region with 2 px cells would hold 10^8 cells: the bake makes
// its cells coarser, and queries reuse the grid's arrays.
TEST_F(NavigationSourceTest, HugeRegionIsCappedAndQueriesStaySmall) {
  LogCapture log;
  auto* region = static_cast<NavigationRegionNode*>(Node_CreateByTypeName(&scene, "NavigationRegionNode", nullptr));
  region->size = Vector2{20000, 20000};
  region->cellSize = 2;
  // The region is baked straight away, without Settle.
  NavRegion_Bake(region, &ctx);
  EXPECT_LE(region->cells[0] * region->cells[1], NAV_MAX_CELLS);
  EXPECT_GT(region->bakedCellSize, 2);
  // The coarser cells times the column count still span the full 20000 px.
  EXPECT_GE(region->cells[0] * region->bakedCellSize, 20000) << "the whole area is still covered";
  EXPECT_EQ(log.Count(LogLevel::Warning, "Navigation region"), 1);
  // A 2000 px wide wall from y 0 to y 5000 lies across the straight line at y 100, so a path must
  // bend around it.
  NavRegion_SetBlocked(region, Rectangle{9000, 0, 2000, 5000}, true);
  Nav_Grid* grid = Nav_GridFor(region, NavOptions{});
  ASSERT_NE(grid, nullptr);
  for (int i = 0; i < 3; ++i) {
    size_t before = Temp_Used();
    auto path = Nav_FindPath(grid, NavOptions{}, Temp_Allocator(), Vector2{100, 100}, Vector2{19900, 100});
    ASSERT_GE(path.size(), 3u) << "around the wall";
    // The search arrays live in the grid, so each query takes from temporary memory only about the
    // size of its result.
    EXPECT_LT(Temp_Used() - before, (size_t)4096) << "only the result comes from the frame's memory";
  }
  EXPECT_EQ(grid->search.size(), grid->blocked.size());
  // Three searches add no warning; the only one is the region's.
  EXPECT_EQ(log.Count(LogLevel::Warning, "Navigation"), 1);
  // Tile maps larger than the cap merge 2 x 2 tiles into a cell and still
  // reach their last row, with one warning however often they are asked.
  TileMapNode* map = Map(false, std::vector<int32_t>((size_t)4096 * 2048 + 4096, 0), 4096);
  // Tile (1, 2048) falls in merged cell (0, 1024); in a map that is not solid one empty tile
  // blocks the whole merged cell.
  map->tiles[(size_t)4096 * 2048 + 1] = -1;  // one gap in the last row blocks its merged cell
  Nav_GridFor(map, NavOptions{});
  // The grid is asked for twice, but the warning is logged only once.
  Nav_Grid* mapGrid = Nav_GridFor(map, NavOptions{});
  EXPECT_EQ(mapGrid->cols, 2048);
  EXPECT_EQ(mapGrid->rows, 1025);
  EXPECT_EQ(mapGrid->cellWidth, 32);
  EXPECT_EQ(log.Count(LogLevel::Warning, "tile map"), 1);
  // The centre of the last tile, (4095, 2048), which lies in merged cell (2047, 1024).
  Vector2 lastRow{4096 * 16 - 8, 2048 * 16 + 8};
  auto path = Nav_FindPath(mapGrid, NavOptions{}, Temp_Allocator(), Vector2{8, 8}, lastRow);
  ASSERT_FALSE(path.empty());
  EXPECT_LT(Vector2Distance(path.back(), lastRow), 32);
  EXPECT_FALSE(Nav_IsOpen(mapGrid, 0, 1024, 0));
  EXPECT_TRUE(Nav_IsOpen(mapGrid, 1, 1024, 0));
  // The region goes into forget only here, so its grid is dropped in TearDown.
  forget.push_back(region);
}

TEST_F(NavigationSourceTest, ForgottenGridsAreBuiltAgain) {
  TileMapNode* map = Map(false, {0, 0, -1, 0}, 2);
  Nav_Grid* grid = Nav_GridFor(map, NavOptions{});
  // blocked[0] comes from a painted tile, so the grid would build it open; the 1 set here survives
  // as long as the cached grid is kept.
  grid->blocked[0] = 1;  // a stale mark that only a rebuild clears
  EXPECT_EQ(Nav_GridFor(map, NavOptions{})->blocked[0], 1);
  Nav_Forget(map);
  EXPECT_EQ(Nav_GridFor(map, NavOptions{})->blocked[0], 0);
}

}  // namespace
