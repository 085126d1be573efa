// Viewport picking and the rubber band's release over 10k sprites spread on
// 6400x6400 (10% text nodes), each against one collection of the scene's
// drawables, the work every drawn frame does anyway.

#include <benchmark/benchmark.h>

#include <random>

#include "editor/scene/viewport_tools.h"
#include "editor/shell/editor_state.h"
#include "engine/base/arena.h"
#include "engine/core/node_manager.h"
#include "engine/core/node_registry.h"
#include "engine/core/scene.h"
#include "engine/core/scene_run.h"
#include "engine/sprites/texture_node.h"

namespace {

struct PickScene {
  Scene scene;
  GameContext ctx;
  EditorState state;
  PickScene() {
    InitializeScene(&scene);
    std::mt19937 rng(7);
    for (int i = 0; i < 10000; ++i) {
      const bool text = i % 10 == 0;
      Node* node = Node_CreateByTypeName(&scene, text ? "TextNode" : "TextureNode", nullptr);
      if (auto* sprite = Node_As<TextureNode>(node)) {
        sprite->size = {32, 32};
        sprite->pivot = {0.5f, 0.5f};
      }
      node->layer = RenderLayer(rng() % 4);
      node->position = Vector2{float(rng() % 6400), float(rng() % 6400)};
    }
    ProcessNodeQueues(scene.manager, &ctx);
    Node_SetGlobalPositions(scene.rootNode, {0, 0}, {1, 1}, 0);
    state.scene = &scene;
    state.history.ctx = &ctx;
    state.viewZoom = 1;
    Temp_FreeAll();
  }
};

PickScene& pick_scene() {
  static PickScene s;
  return s;
}

void BM_CollectRenderables10k(benchmark::State& state) {
  PickScene& s = pick_scene();
  for (auto _ : state) {
    Render_Buckets buckets = Scene_CollectRenderables(&s.scene);
    benchmark::DoNotOptimize(buckets);
    Temp_FreeAll();
  }
}
BENCHMARK(BM_CollectRenderables10k)->Unit(benchmark::kMillisecond);

void BM_PickNode10k(benchmark::State& state) {
  PickScene& s = pick_scene();
  for (auto _ : state) {
    benchmark::DoNotOptimize(Viewport_PickNode(&s.state, Vector2{3200, 3200}));
    Temp_FreeAll();
  }
}
BENCHMARK(BM_PickNode10k)->Unit(benchmark::kMillisecond);

void BM_BoxSelectRelease10k(benchmark::State& state) {
  PickScene& s = pick_scene();
  for (auto _ : state) {
    Viewport_BoxSelect(&s.state, Vector2{1000, 1000}, Vector2{3000, 3000}, false);
    benchmark::DoNotOptimize(s.state.selection.size());
    Temp_FreeAll();
  }
}
BENCHMARK(BM_BoxSelectRelease10k)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
