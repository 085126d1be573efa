// Grid path finding against a plain textbook A* and Boost.Graph's
// astar_search on the same grid and queries; the clearance pass; a frame of
// 200 avoiding agents.
#include <benchmark/benchmark.h>
#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/astar_search.hpp>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <queue>
#include <random>
#include <vector>

#include "engine/base/arena.h"
#include "engine/base/log.h"
#include "engine/core/node_manager.h"
#include "engine/core/node_registry.h"
#include "engine/core/scene.h"
#include "engine/core/scene_manager.h"
#include "engine/physics/navigation.h"
#include "engine/physics/navigation_agent_node.h"
#include "engine/physics/navigation_region_node.h"

namespace {

constexpr int SIDE = 256;
constexpr int QUERIES = 100;

// 256 x 256 cells of 8 px, 30% walls at random, and 100 pairs of open cells.
struct Field {
  Nav_Grid grid;
  std::vector<std::pair<int, int>> queries;
  Field() {
    std::mt19937 rng(12345);
    std::uniform_real_distribution<float> unit(0, 1);
    grid.cols = grid.rows = SIDE;
    grid.blocked.resize(SIDE * SIDE);
    for (uint8_t& b : grid.blocked) b = unit(rng) < 0.3f ? 1 : 0;
    grid.cellWidth = grid.cellHeight = 8;
    grid.version = 1;
    grid.built = true;
    std::uniform_int_distribution<int> cell(0, SIDE * SIDE - 1);
    // Draws random cell pairs and keeps a pair only when both cells are open, so it ends with
    // exactly 100 queries. A pair may repeat a cell, and nothing checks that the goal can be
    // reached through the 30% walls, which is why each benchmark reports a "found" count.
    while ((int)queries.size() < QUERIES) {
      int a = cell(rng), b = cell(rng);
      if (!grid.blocked[(size_t)a] && !grid.blocked[(size_t)b]) queries.emplace_back(a, b);
    }
  }
  // Maps cell index c to its pixel centre on the 8 px grid. For example, c = 257 is column 1 and
  // row 1, which gives (12, 12).
  Vector2 centre(int c) const { return Vector2{(float)(c % SIDE) * 8 + 4, (float)(c / SIDE) * 8 + 4}; }
};

Field& field() {
  static Field f;
  return f;
}

// Runs the 100 queries per iteration, with Arg 0 or 1 in range(0) setting options.smooth. The
// start and goal are passed as cell centres in pixels, not as cell indices.
void BM_NavFindPath(benchmark::State& state) {
  Field& f = field();
  NavOptions options;
  options.smooth = state.range(0) != 0;
  size_t found = 0;
  for (auto _ : state) {
    for (auto [a, b] : f.queries) {
      auto path = Nav_FindPath(&f.grid, options, Temp_Allocator(), f.centre(a), f.centre(b));
      found += path.empty() ? 0 : 1;
      benchmark::DoNotOptimize(path.data());
    }
    // Called once per iteration, after all 100 queries, so one batch's temporary allocations are
    // dropped together instead of after each path.
    Temp_FreeAll();
  }
  // found adds up over every iteration, so dividing by the iteration count gives the number of
  // solved queries per batch of 100.
  state.counters["found"] = (double)found / (double)state.iterations();
}
BENCHMARK(BM_NavFindPath)->ArgName("smooth")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The textbook A*: fresh arrays and a std::priority_queue per query, the same
// moves, costs and heuristic, the cell path as the result.
std::vector<int> textbook_astar(const std::vector<uint8_t>& blocked, int side, int start, int goal) {
  // Every query allocates and fills three full-grid arrays of 65,536 entries. That cost is part of
  // what this baseline measures.
  std::vector<float> g((size_t)(side * side), FLT_MAX);
  std::vector<int> parent((size_t)(side * side), -1);
  std::vector<bool> closed((size_t)(side * side), false);
  using Item = std::pair<float, int>;
  std::priority_queue<Item, std::vector<Item>, std::greater<Item>> open;
  auto free_cell = [&](int x, int y) {
    return x >= 0 && y >= 0 && x < side && y < side && !blocked[(size_t)(x + y * side)];
  };
  int gx = goal % side, gy = goal / side;
  auto h = [&](int x, int y) {
    float dx = (float)std::abs(x - gx), dy = (float)std::abs(y - gy);
    // Octile distance with diagonal steps costing √2. For dx = 3 and dy = 1 it gives 3 + 0.414 =
    // 3.414, the same as two straight steps plus one diagonal. It never overestimates, so popping
    // the goal yields its shortest cost.
    return std::max(dx, dy) + 0.41421357f * std::min(dx, dy);
  };
  const int moves[8][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
  g[(size_t)start] = 0;
  open.push({h(start % side, start / side), start});
  while (!open.empty()) {
    int c = open.top().second;
    open.pop();
    // The queue keeps stale entries after a cell's cost drops. Skipping cells that are already
    // closed discards them instead of expanding a cell twice.
    if (closed[(size_t)c]) continue;
    // Stops on the first pop of the goal, before closing it. With this heuristic, g[goal] is
    // already final at that point.
    if (c == goal) break;
    closed[(size_t)c] = true;
    int x = c % side, y = c / side;
    for (int d = 0; d < 8; ++d) {
      int nx = x + moves[d][0], ny = y + moves[d][1];
      if (!free_cell(nx, ny)) continue;
      // Diagonal moves are allowed only when both orthogonal neighbours are open, so paths never
      // cut a wall corner.
      if (d >= 4 && (!free_cell(nx, y) || !free_cell(x, ny))) continue;
      int n = nx + ny * side;
      if (closed[(size_t)n]) continue;
      float cost = g[(size_t)c] + (d >= 4 ? 1.4142135f : 1.0f);
      if (cost < g[(size_t)n]) {
        g[(size_t)n] = cost;
        parent[(size_t)n] = c;
        open.push({cost + h(nx, ny), n});
      }
    }
  }
  std::vector<int> path;
  // An unreachable goal keeps g at FLT_MAX and returns an empty path. When start equals goal, the
  // path is the single start cell.
  if (g[(size_t)goal] == FLT_MAX) return path;
  // The start's parent stays at -1, which ends the walk back from the goal.
  for (int c = goal; c != -1; c = parent[(size_t)c]) path.push_back(c);
  std::reverse(path.begin(), path.end());
  return path;
}

void BM_TextbookAStar(benchmark::State& state) {
  Field& f = field();
  size_t found = 0;
  for (auto _ : state) {
    for (auto [a, b] : f.queries) {
      std::vector<int> path = textbook_astar(f.grid.blocked, SIDE, a, b);
      found += path.empty() ? 0 : 1;
      benchmark::DoNotOptimize(path.data());
    }
  }
  state.counters["found"] = (double)found / (double)state.iterations();
}
BENCHMARK(BM_TextbookAStar)->Unit(benchmark::kMillisecond);

void BM_NavClearance(benchmark::State& state) {
  Field& f = field();
  for (auto _ : state) {
    f.grid.clearanceVersion = 0;  // stale: the pass runs in full
    Nav_Clearance(&f.grid);
    benchmark::DoNotOptimize(f.grid.clearance.data());
  }
  // Reports the cell count so the time can be read per cell. Each of the 65,536 cells is covered
  // by one full pass.
  state.counters["cells"] = SIDE * SIDE;
}
BENCHMARK(BM_NavClearance)->Unit(benchmark::kMicrosecond);

// One frame of 200 agents crossing a 1024 x 1024 region with scattered
// pillars, every agent avoiding the others and re-planning on its interval.
void BM_NavAgents(benchmark::State& state) {
  SceneManager manager;
  GameContext ctx;
  ctx.sceneManager = &manager;
  Scene scene;
  InitializeScene(&scene);
  Scene_Load(&scene, &ctx);
  manager.currentScene = &scene;
  auto* region = static_cast<NavigationRegionNode*>(Node_CreateByTypeName(&scene, "NavigationRegionNode", nullptr));
  region->size = Vector2{1024, 1024};
  region->cellSize = 16;
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> place(16, 1008);
  std::vector<NavigationAgentNode*> agents;
  // range(0) is the agent count, 200 as registered. Each agent is a child of its own plain Node,
  // placed at random inside a 16 px margin.
  for (int i = 0; i < (int)state.range(0); ++i) {
    Node* walker = CreateNode<Node>(scene.manager);
    walker->position = Vector2{place(rng), place(rng)};
    SceneAddNode(&scene, walker, nullptr);
    auto* agent = static_cast<NavigationAgentNode*>(Node_CreateByTypeName(&scene, "NavigationAgentNode", walker));
    agents.push_back(agent);
  }
  ProcessNodeQueues(scene.manager, &ctx);
  // Global positions are computed before baking and again after every frame, so the region and
  // agents are read at their current world positions.
  Node_SetGlobalPositions(scene.rootNode, Vector2{0, 0}, Vector2{1, 1}, 0);
  NavRegion_Bake(region, &ctx);
  // Adds 120 random 32 x 32 blocked squares after the bake. These may overlap one another.
  for (int i = 0; i < 120; ++i) {
    NavRegion_SetBlocked(region, Rectangle{place(rng), place(rng), 32, 32}, true);
  }
  for (NavigationAgentNode* agent : agents) NavAgent_SetTarget(agent, Vector2{place(rng), place(rng)});
  int64_t frames = 0;
  for (auto _ : state) {
    for (NavigationAgentNode* agent : agents) {
      // Agents with no target get a new random one, so all 200 keep moving across iterations
      // instead of falling idle.
      if (!agent->hasTarget) NavAgent_SetTarget(agent, Vector2{place(rng), place(rng)});
      NavigationAgentNode_Update(agent, &ctx, 1.0f / 60);
    }
    Node_SetGlobalPositions(scene.rootNode, Vector2{0, 0}, Vector2{1, 1}, 0);
    // At 1/60 s per update, this frees temporary memory once per 60 frames, or one simulated
    // second.
    if (++frames % 60 == 0) Temp_FreeAll();
  }
  Temp_FreeAll();
  Nav_Forget(region);
  TerminateScene(&manager, &scene);
}
BENCHMARK(BM_NavAgents)->Arg(200)->Unit(benchmark::kMicrosecond);

}  // namespace

// --- Boost.Graph on the same grid ------------------------------------------------------

namespace {

using BoostGrid = boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS, boost::no_property,
                                        boost::property<boost::edge_weight_t, float>>;
using BoostVertex = boost::graph_traits<BoostGrid>::vertex_descriptor;

// The grid as a graph with the textbook's moves: four straight and four
// diagonal ones, diagonals only past two open sides.
BoostGrid boost_grid(const std::vector<uint8_t>& blocked, int side) {
  // Creates one vertex per cell, blocked cells included, so vertex index and cell index are the
  // same number and the heuristic can recover x and y from it.
  BoostGrid g((size_t)(side * side));
  auto free_cell = [&](int x, int y) {
    return x >= 0 && y >= 0 && x < side && y < side && !blocked[(size_t)(x + y * side)];
  };
  const int moves[8][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      if (!free_cell(x, y)) continue;
      for (int d = 0; d < 8; ++d) {
        int nx = x + moves[d][0], ny = y + moves[d][1];
        if (!free_cell(nx, ny)) continue;
        if (d >= 4 && (!free_cell(nx, y) || !free_cell(x, ny))) continue;
        // Edges are directed. The reverse edge is added when the neighbour's own loop runs, so
        // every open pair is joined both ways.
        boost::add_edge((size_t)(x + y * side), (size_t)(nx + ny * side), d >= 4 ? 1.4142135f : 1.0f, g);
      }
    }
  }
  return g;
}

struct OctileHeuristic : boost::astar_heuristic<BoostGrid, float> {
  int side, gx, gy;
  OctileHeuristic(int s, int goal) : side(s), gx(goal % s), gy(goal / s) {}
  float operator()(BoostVertex v) const {
    // Same formula as the textbook heuristic. The vertex number is split into column (v % side)
    // and row (v / side).
    float dx = (float)std::abs((int)(v % (size_t)side) - gx), dy = (float)std::abs((int)(v / (size_t)side) - gy);
    return std::max(dx, dy) + 0.41421357f * std::min(dx, dy);
  }
};

struct FoundGoal {};
struct StopAtGoal : boost::default_astar_visitor {
  BoostVertex goal;
  explicit StopAtGoal(BoostVertex g) : goal(g) {}
  void examine_vertex(BoostVertex v, const BoostGrid&) const {
    // astar_search has no early-exit option. Throwing when the goal is examined, meaning popped,
    // ends the search at the same point where the textbook version breaks.
    if (v == goal) throw FoundGoal{};
  }
};

void BM_BoostAStar(benchmark::State& state) {
  Field& f = field();
  // The graph and the parent and distance maps are built once, outside the timed loop. Each search
  // overwrites the map entries it uses.
  BoostGrid g = boost_grid(f.grid.blocked, SIDE);
  size_t n = boost::num_vertices(g);
  std::vector<BoostVertex> parent(n);
  std::vector<float> distance(n);
  size_t found = 0;
  for (auto _ : state) {
    for (auto [a, b] : f.queries) {
      std::vector<int> path;
      try {
        boost::astar_search(g, (BoostVertex)a, OctileHeuristic(SIDE, b),
                            boost::predecessor_map(boost::make_iterator_property_map(
                                                       parent.begin(), boost::get(boost::vertex_index, g)))
                                .distance_map(boost::make_iterator_property_map(distance.begin(),
                                                                                boost::get(boost::vertex_index, g)))
                                .visitor(StopAtGoal((BoostVertex)b)));
      } catch (const FoundGoal&) {
        // Boost sets the source as its own predecessor, so the walk stops at the vertex whose
        // parent is itself. A query that never throws leaves the path empty.
        for (BoostVertex v = (BoostVertex)b;; v = parent[v]) {
          path.push_back((int)v);
          if (parent[v] == v) break;
        }
        std::reverse(path.begin(), path.end());
      }
      found += path.empty() ? 0 : 1;
      benchmark::DoNotOptimize(path.data());
    }
  }
  state.counters["found"] = (double)found / (double)state.iterations();
}
BENCHMARK(BM_BoostAStar)->Unit(benchmark::kMillisecond);

}  // namespace
