// Node core: queue and flush, liveness lookups and event notifications.
#include <benchmark/benchmark.h>

#include <random>
#include <unordered_set>
#include <vector>

#include "engine/base/arena.h"
#include "engine/core/events.h"
#include "engine/base/log.h"
#include "engine/core/node.h"
#include "engine/core/scene.h"

namespace {

// A tree of `count` nodes: each node gets up to eight children, breadth first.
std::vector<Node*> queue_tree(Scene* scene, int count) {
  std::vector<Node*> nodes;
  nodes.reserve((size_t)count);
  for (int i = 0; i < count; ++i) {
    Node* n = CreateNode<Node>(scene->manager);
    // Parent index (i - 1) / 8 gives breadth-first fan-out of eight: nodes 1 to 8 hang under
    // nodes[0], nodes 9 to 16 under nodes[1], and so on. Node 0 is the only root.
    Node* parent = i == 0 ? nullptr : nodes[(size_t)(i - 1) / 8];
    SceneAddNode(scene, n, parent);
    nodes.push_back(n);
  }
  return nodes;
}

void BM_QueueAndFlush(benchmark::State& state) {
  const int count = (int)state.range(0);
  for (auto _ : state) {
    state.PauseTiming();
    Scene scene;
    InitializeScene(&scene);
    GameContext ctx;
    // Flushes whatever scene setup left queued, so the timed flush below handles only the tree's
    // nodes.
    ProcessNodeQueues(scene.manager, &ctx);
    state.ResumeTiming();

    queue_tree(&scene, count);
    ProcessNodeQueues(scene.manager, &ctx);

    state.PauseTiming();
    // Scene teardown and freeing the temporary allocations stay outside timing, so each round
    // starts from a fresh scene and empty temporary storage.
    TerminateScene(nullptr, &scene);
    Temp_FreeAll();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_QueueAndFlush)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_RemoveTree(benchmark::State& state) {
  const int count = (int)state.range(0);
  for (auto _ : state) {
    state.PauseTiming();
    Scene scene;
    InitializeScene(&scene);
    GameContext ctx;
    std::vector<Node*> nodes = queue_tree(&scene, count);
    ProcessNodeQueues(scene.manager, &ctx);
    // Clears temporary allocations made while building the tree, so the timed removal does not
    // inherit them.
    Temp_FreeAll();
    state.ResumeTiming();

    // Every other node descends from nodes[0], so removing it takes the whole tree. The flush
    // after it is timed because it applies the removal.
    SceneRemoveNode(&scene, nodes[0]);
    ProcessNodeQueues(scene.manager, &ctx);

    state.PauseTiming();
    TerminateScene(nullptr, &scene);
    Temp_FreeAll();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_RemoveTree)->Arg(100000)->Unit(benchmark::kMillisecond);

// Liveness of 1M lookups over a live scene, against a plain pointer set.
struct LivenessData {
  Scene scene;
  std::vector<const Node*> probes;  // half alive, half never registered
  std::unordered_set<const void*> set;
  LivenessData() {
    InitializeScene(&scene);
    std::vector<Node*> nodes = queue_tree(&scene, 100000);
    GameContext ctx;
    ProcessNodeQueues(scene.manager, &ctx);
    // Holds the same live nodes in a hash set, so the set benchmark answers the same question as
    // Node_IsAlive.
    for (Node* n : nodes) set.insert(n);
    std::mt19937 rng(7);
    static char stale[1];
    for (int i = 0; i < 1000000; ++i) {
      // A coin flip picks either a random live node or a pointer into a local static byte that was
      // never made a node. Live nodes are picked with replacement, so repeats are expected.
      probes.push_back(rng() & 1 ? nodes[rng() % nodes.size()] : reinterpret_cast<const Node*>(stale + (rng() % 1)));
    }
    Temp_FreeAll();
  }
};

// Function-local static: the 100k-node scene and probes are built once, on first call, outside any
// timed loop. All lookup benchmarks then share them.
LivenessData& liveness() {
  static LivenessData data;
  return data;
}

void BM_NodeIsAlive(benchmark::State& state) {
  LivenessData& d = liveness();
  for (auto _ : state) {
    int alive = 0;
    // Summing the results and passing the sum to DoNotOptimize keeps the lookups from being
    // optimized away.
    for (const Node* p : d.probes) alive += Node_IsAlive(p);
    benchmark::DoNotOptimize(alive);
  }
  state.SetItemsProcessed(state.iterations() * (int64_t)d.probes.size());
}
BENCHMARK(BM_NodeIsAlive)->Unit(benchmark::kMillisecond);

void BM_UnorderedSetLookup(benchmark::State& state) {
  LivenessData& d = liveness();
  for (auto _ : state) {
    int alive = 0;
    for (const Node* p : d.probes) alive += d.set.count(p) != 0;
    benchmark::DoNotOptimize(alive);
  }
  state.SetItemsProcessed(state.iterations() * (int64_t)d.probes.size());
}
BENCHMARK(BM_UnorderedSetLookup)->Unit(benchmark::kMillisecond);

// Handles resolved the way scripts use them: 1M resolves of handles to live
// nodes of a 100k-node scene, in random order.
void BM_NodeRefResolve(benchmark::State& state) {
  LivenessData& d = liveness();
  std::vector<NodeRef> refs;
  refs.reserve(d.probes.size());
  for (const Node* p : d.probes) {
    // Only probes that are alive become handles, about half of the 1M. const_cast is needed
    // because probes hold const pointers.
    if (Node_IsAlive(p)) refs.push_back(NodeRef_Make(const_cast<Node*>(p)));
  }
  for (auto _ : state) {
    int alive = 0;
    for (NodeRef& ref : refs) alive += NodeRef_Resolve(&ref) != nullptr;
    benchmark::DoNotOptimize(alive);
  }
  state.SetItemsProcessed(state.iterations() * (int64_t)refs.size());
  // refs.size() per iteration as an iteration-invariant rate gives resolves per second. kInvert
  // turns that into time per resolve.
  state.counters["ns_per_resolve"] = benchmark::Counter((double)refs.size(), benchmark::Counter::kIsIterationInvariantRate |
                                                                                 benchmark::Counter::kInvert);
}
BENCHMARK(BM_NodeRefResolve)->Unit(benchmark::kMillisecond);

// The user pointer is the benchmark's call counter, so every delivery to a listener adds one.
void count_listener(Node*, const EventValue&, GameContext*, void* user) { ++*static_cast<int64_t*>(user); }

void BM_Notify100k(benchmark::State& state) {
  const int listeners = (int)state.range(0);
  Scene scene;
  InitializeScene(&scene);
  GameContext ctx;
  Node* owner = CreateNode<Node>(scene.manager);
  SceneAddNode(&scene, owner, nullptr);
  ProcessNodeQueues(scene.manager, &ctx);
  EventSubject subject;
  EventSubject_Init(&subject, owner, "timeout");
  int64_t calls = 0;
  // With an argument of 0 no listener is subscribed, so that run times Notify with nothing to
  // call.
  for (int i = 0; i < listeners; ++i) Subscribe(&subject, count_listener, &calls);
  for (auto _ : state) {
    // Items processed counts these notifications, not listener calls. With eight listeners each
    // notification makes eight calls.
    for (int i = 0; i < 100000; ++i) Notify(&subject, owner, EventValue{int64_t{i}}, &ctx);
    Temp_FreeAll();
  }
  benchmark::DoNotOptimize(calls);
  state.SetItemsProcessed(state.iterations() * 100000);
  TerminateScene(nullptr, &scene);
}
BENCHMARK(BM_Notify100k)->Arg(0)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);

}  // namespace
