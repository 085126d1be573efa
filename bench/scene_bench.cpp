// Scene frame costs: the update walk and the render collection; building the
// editable JSON tree that component files and overrides go through.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "engine/render/scene_draw.h"
#include "engine/base/arena.h"
#include "engine/base/json.h"
#include "engine/base/json_tree.h"
#include "engine/core/game.h"
#include "engine/base/log.h"
#include "engine/core/node.h"
#include "engine/core/node_manager.h"
#include "engine/core/scene.h"
#include "engine/core/scene_run.h"
#include "engine/scene_files/component.h"

namespace {

void move_a_little(Node* node, GameContext*, float dt) { node->position.x += dt; }
void draw_nothing(Node*, GameContext*) {}

// A tree of `count` nodes with up to eight children each, every node updating.
void fill_scene(Scene* scene, int count) {
  std::vector<Node*> nodes;
  nodes.reserve((size_t)count);
  for (int i = 0; i < count; ++i) {
    Node* n = CreateNode<Node>(scene->manager);
    n->update = move_a_little;
    SceneAddNode(scene, n, i == 0 ? nullptr : nodes[(size_t)(i - 1) / 8]);
    nodes.push_back(n);
  }
}

// The tree of fill_scene (node i's children are 8i+1 .. 8i+8), made depth
// first, parents before their children: the order in which a scene file's
// reader makes its nodes, and the walk's own order.
void fill_scene_in_walk_order(Scene* scene, int index, Node* parent, int count) {
  Node* n = CreateNode<Node>(scene->manager);
  n->update = move_a_little;
  SceneAddNode(scene, n, parent);
  for (int child = 8 * index + 1; child <= 8 * index + 8 && child < count; ++child) {
    fill_scene_in_walk_order(scene, child, n, count);
  }
}

long resident_kib() {
  rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

void BM_RunSceneUpdateWalk(benchmark::State& state) {
  const int count = (int)state.range(0);
  Game* game = new Game();
  InitializeGame(game);
  Scene* scene = GameCreateScene(game, "bench", true, nullptr);
  GameRun(game, 0);  // the change loads it
  fill_scene(scene, count);
  RunScene(scene, &game->gameContext, 0.016f);
  for (auto _ : state) {
    RunScene(scene, &game->gameContext, 0.016f);
    Temp_FreeAll();
  }
  state.counters["ns_per_node"] = benchmark::Counter((double)count, benchmark::Counter::kIsIterationInvariantRate |
                                                                         benchmark::Counter::kInvert);
  state.counters["max_rss_MiB"] = (double)resident_kib() / 1024.0;
  GameTerminate(game);
}
BENCHMARK(BM_RunSceneUpdateWalk)->Arg(10000)->Arg(50000)->Arg(200000)->Unit(benchmark::kMillisecond);

// The same walk over nodes made in walk order, as a scene read from a file is.
void BM_RunSceneUpdateWalkFileOrder(benchmark::State& state) {
  const int count = (int)state.range(0);
  Game* game = new Game();
  InitializeGame(game);
  Scene* scene = GameCreateScene(game, "bench", true, nullptr);
  GameRun(game, 0);  // the change loads it
  fill_scene_in_walk_order(scene, 0, nullptr, count);
  RunScene(scene, &game->gameContext, 0.016f);
  for (auto _ : state) {
    RunScene(scene, &game->gameContext, 0.016f);
    Temp_FreeAll();
  }
  state.counters["ns_per_node"] = benchmark::Counter((double)count, benchmark::Counter::kIsIterationInvariantRate |
                                                                         benchmark::Counter::kInvert);
  GameTerminate(game);
}
BENCHMARK(BM_RunSceneUpdateWalkFileOrder)->Arg(10000)->Arg(50000)->Arg(200000)->Unit(benchmark::kMillisecond);

// The update walk alone (Scene_UpdateNodeHirearchy from the root) over the
// tree of fill_scene, beside its peer: a plain loop calling the same nodes'
// update hooks from a flat array in walk order.
struct UpdateWalkScene {
  Game* game = new Game();
  Scene* scene = nullptr;
  explicit UpdateWalkScene(int count) {
    InitializeGame(game);
    scene = GameCreateScene(game, "bench", true, nullptr);
    GameRun(game, 0);  // the change loads it
    fill_scene(scene, count);
    RunScene(scene, &game->gameContext, 0.016f);
    Temp_FreeAll();
  }
  ~UpdateWalkScene() { GameTerminate(game); }
  // The nodes in walk order with their parents' places, for the peers.
  std::vector<Node*> flat;
  std::vector<int32_t> parents;
  void Flatten() {
    for (const Node_WalkOrder::Entry& e : Node_WalkOrderOf(&scene->manager->walkOrder, scene->rootNode).entries) {
      flat.push_back(e.node);
      parents.push_back(e.parent);
    }
  }
};

void BM_UpdateWalk(benchmark::State& state) {
  const int count = (int)state.range(0);
  UpdateWalkScene s(count);
  for (auto _ : state) {
    Scene_UpdateNodeHirearchy(s.scene, s.scene->rootNode, &s.game->gameContext, 0.016f);
    Temp_FreeAll();
  }
  state.counters["ns_per_node"] = benchmark::Counter((double)count, benchmark::Counter::kIsIterationInvariantRate |
                                                                         benchmark::Counter::kInvert);
}
BENCHMARK(BM_UpdateWalk)->Arg(10000)->Arg(50000)->Arg(200000)->Unit(benchmark::kMillisecond);

void BM_UpdateHooksFlatArray(benchmark::State& state) {
  const int count = (int)state.range(0);
  UpdateWalkScene s(count);
  s.Flatten();
  const std::vector<Node*>& flat = s.flat;
  GameContext* ctx = &s.game->gameContext;
  for (auto _ : state) {
    for (Node* node : flat) {
      if (node->update) node->update(node, ctx, 0.016f);
    }
    benchmark::ClobberMemory();
  }
  state.counters["ns_per_node"] = benchmark::Counter((double)count, benchmark::Counter::kIsIterationInvariantRate |
                                                                         benchmark::Counter::kInvert);
}
BENCHMARK(BM_UpdateHooksFlatArray)->Arg(10000)->Arg(50000)->Arg(200000)->Unit(benchmark::kMillisecond);

// The peer of BM_RunSceneUpdateWalk: the frame's passes over the same nodes as
// plain loops over flat arrays in walk order: place every node, call every
// update hook, place every node again and read what collecting reads.
void BM_FramePassesFlatArrays(benchmark::State& state) {
  const int count = (int)state.range(0);
  UpdateWalkScene s(count);
  s.Flatten();
  const std::vector<Node*>& flat = s.flat;
  const std::vector<int32_t>& parents = s.parents;
  GameContext* ctx = &s.game->gameContext;
  auto place = [&] {
    Node_SetGlobalTransform(flat[0], Vector2{0, 0}, Vector2{1, 1}, 0);
    for (size_t i = 1; i < flat.size(); ++i) {
      const Node* parent = flat[(size_t)parents[i]];
      Node_SetGlobalTransform(flat[i], parent->globalPosition, parent->globalScale, parent->globalRotation);
    }
  };
  for (auto _ : state) {
    place();
    for (Node* node : flat) {
      if (node->update) node->update(node, ctx, 0.016f);
    }
    place();
    int drawn = 0;
    for (Node* node : flat) drawn += node->enabled && node->renderable && node->render;
    benchmark::DoNotOptimize(drawn);
  }
  state.counters["ns_per_node"] = benchmark::Counter((double)count, benchmark::Counter::kIsIterationInvariantRate |
                                                                         benchmark::Counter::kInvert);
  state.counters["node_bytes"] = (double)sizeof(Node);
}
BENCHMARK(BM_FramePassesFlatArrays)->Arg(10000)->Arg(50000)->Arg(200000)->Unit(benchmark::kMillisecond);

// The transform pass alone: the recursive walk against the flat walk order.
void BM_TransformPassRecursive(benchmark::State& state) {
  Scene scene;
  InitializeScene(&scene);
  fill_scene(&scene, (int)state.range(0));
  GameContext ctx;
  ProcessNodeQueues(scene.manager, &ctx);
  for (auto _ : state) Node_SetGlobalPositions(scene.rootNode, Vector2{0, 0}, Vector2{1, 1}, 0);
  state.counters["ns_per_node"] = benchmark::Counter((double)state.range(0), benchmark::Counter::kIsIterationInvariantRate |
                                                                                  benchmark::Counter::kInvert);
  TerminateScene(nullptr, &scene);
  Temp_FreeAll();
}
BENCHMARK(BM_TransformPassRecursive)->Arg(10000)->Arg(200000)->Unit(benchmark::kMillisecond);

void BM_TransformPassWalkOrder(benchmark::State& state) {
  Scene scene;
  InitializeScene(&scene);
  fill_scene(&scene, (int)state.range(0));
  GameContext ctx;
  ProcessNodeQueues(scene.manager, &ctx);
  for (auto _ : state) Node_PlaceTree(&scene.manager->walkOrder, scene.rootNode);
  state.counters["ns_per_node"] = benchmark::Counter((double)state.range(0), benchmark::Counter::kIsIterationInvariantRate |
                                                                                  benchmark::Counter::kInvert);
  TerminateScene(nullptr, &scene);
  Temp_FreeAll();
}
BENCHMARK(BM_TransformPassWalkOrder)->Arg(10000)->Arg(200000)->Unit(benchmark::kMillisecond);

// 20k drawable nodes over 8 layers, mixed z, one y-sorted group of 2k.
struct CollectScene {
  Scene scene;
  CollectScene() {
    InitializeScene(&scene);
    std::mt19937 rng(1);
    Node* group = CreateNode<Node>(scene.manager);
    group->ySort = true;
    SceneAddNode(&scene, group, nullptr);
    for (int i = 0; i < 20000; ++i) {
      Node* n = CreateNode<Node>(scene.manager);
      n->render = draw_nothing;
      n->layer = (RenderLayer)(rng() % 8);
      n->zIndex = (int32_t)(rng() % 5) - 2;
      n->position = Vector2{(float)(rng() % 1280), (float)(rng() % 720)};
      SceneAddNode(&scene, n, i < 2000 ? group : nullptr);
    }
    GameContext ctx;
    ProcessNodeQueues(scene.manager, &ctx);
    Node_SetGlobalPositions(scene.rootNode, {0, 0}, {1, 1}, 0);
    Temp_FreeAll();
  }
};

CollectScene& collect_scene() {
  static CollectScene s;
  return s;
}

void BM_CollectRenderables20k(benchmark::State& state) {
  CollectScene& s = collect_scene();
  for (auto _ : state) {
    Render_Buckets buckets = Scene_CollectRenderables(&s.scene);
    benchmark::DoNotOptimize(buckets);
    Temp_FreeAll();
  }
  state.SetItemsProcessed(state.iterations() * 20000);
}
BENCHMARK(BM_CollectRenderables20k)->Unit(benchmark::kMillisecond);

std::vector<Render_Item> sort_input() {
  std::mt19937 rng(2);
  std::vector<Render_Item> items(20000);
  for (size_t i = 0; i < items.size(); ++i) {
    items[i] = Render_Item{reinterpret_cast<Node*>(i + 1), (int32_t)(rng() % 9) - 4, (float)(rng() % 720)};
  }
  return items;
}

void BM_SortStable20k(benchmark::State& state) {
  const std::vector<Render_Item> input = sort_input();
  std::vector<Render_Item> items;
  for (auto _ : state) {
    items = input;
    Sort_Stable(items.data(), items.size(), Render_LessZ);
    benchmark::DoNotOptimize(items.data());
    Temp_FreeAll();
  }
}
BENCHMARK(BM_SortStable20k)->Unit(benchmark::kMicrosecond);

void BM_StdStableSort20k(benchmark::State& state) {
  const std::vector<Render_Item> input = sort_input();
  std::vector<Render_Item> items;
  for (auto _ : state) {
    items = input;
    std::stable_sort(items.begin(), items.end(), Render_LessZ);
    benchmark::DoNotOptimize(items.data());
  }
}
BENCHMARK(BM_StdStableSort20k)->Unit(benchmark::kMicrosecond);

// The text of an object of `count` integer members.
std::string wide_object(int64_t count) {
  std::string text = "{";
  for (int64_t i = 0; i < count; ++i) {
    if (i) text += ", ";
    text += "\"key" + std::to_string(i) + "\": " + std::to_string(i);
  }
  return text + "}";
}

// One object of `count` members, as a component record with a huge
// "properties" block would have: parsed, then turned into the editable tree.
void BM_JsonTreeFromWideObject(benchmark::State& state) {
  const std::string text = wide_object(state.range(0));
  for (auto _ : state) {
    const JsonValue* value = Json_Parse(text, Temp_Allocator(), nullptr);
    JsonTree tree = JsonTree_From(value);
    benchmark::DoNotOptimize(tree.members.data());
    Temp_FreeAll();
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_JsonTreeFromWideObject)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

// Override work on wide objects: laying one object over another key by key
// and comparing the result with the source.
void BM_JsonTreeMergeAndCompareWide(benchmark::State& state) {
  const std::string text = wide_object(state.range(0));
  JsonTree base, patch;
  JsonTree_Parse(text, &base);
  JsonTree_Parse(text, &patch);
  Temp_FreeAll();
  for (auto _ : state) {
    JsonTree merged = base;
    merge_keywise(&merged, patch);
    benchmark::DoNotOptimize(json_equal(&merged, &patch));
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_JsonTreeMergeAndCompareWide)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

}  // namespace
