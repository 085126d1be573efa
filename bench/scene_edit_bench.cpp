// Viewport picking, the rubber band's release and the start of a smart-snap
// drag over 10k sprites spread on 6400x6400 (10% text nodes), each against
// one collection of the scene's drawables, the work every drawn frame does
// anyway (goal: each at most 3x). And the undo step a drag records as it
// starts, on scenes of about 300 KB and 3 MB of JSON: its chunk packing
// against zlib's compress2 at level 1 over the same text (goal: at most 1x).
// And duplicating 1k/2k/4k siblings of one stem ("Enemy", "Enemy2", ...) at
// once, against instantiating the same nodes without naming them: the names
// add linear work per node at most.

#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include <zlib.h>

#include "editor/scene/clipboard.h"
#include "editor/scene/scene_edit_ops.h"
#include "editor/scene/scene_history.h"
#include "engine/render/scene_draw.h"
#include "editor/scene/smart_snap.h"
#include "editor/scene/undo_store.h"
#include "editor/scene/viewport_tools.h"
#include "editor/shell/editor_state.h"
#include "engine/base/arena.h"
#include "engine/core/node_manager.h"
#include "engine/core/node_registry.h"
#include "engine/core/scene.h"
#include "engine/core/scene_run.h"
#include "engine/scene_files/scene_file.h"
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

void BM_SmartSnapBegin10k(benchmark::State& state) {
  PickScene& s = pick_scene();
  Node* dragged = s.scene.manager->nodes.back();
  s.state.selection = {dragged};
  s.state.selected = dragged;
  s.state.smartSnapping = true;
  for (auto _ : state) {
    SmartSnap_Begin(&s.state);
    benchmark::DoNotOptimize(smartSnap.xs.data());
    Temp_FreeAll();
  }
  s.state.selection.clear();
  s.state.selected = nullptr;
}
BENCHMARK(BM_SmartSnapBegin10k)->Unit(benchmark::kMillisecond);

// A scene of `count` named sprites under groups of 50, serialized: about
// 300 bytes a node.
struct UndoScene {
  Scene scene;
  GameContext ctx;
  EditorState state;
  std::string text;
  explicit UndoScene(int count) {
    InitializeScene(&scene);
    std::mt19937 rng(11);
    Node* group = nullptr;
    for (int i = 0; i < count; ++i) {
      if (i % 50 == 0) {
        group = Node_CreateByTypeName(&scene, "Node", nullptr);
        Node_SetName(group, "Group" + std::to_string(i / 50));
      }
      Node* node = Node_CreateByTypeName(&scene, i % 10 == 0 ? "TextNode" : "TextureNode", group);
      Node_SetName(node, "Enemy" + std::to_string(i));
      node->position = Vector2{float(rng() % 6400), float(rng() % 6400)};
      node->rotation = float(rng() % 360);
      if (auto* sprite = Node_As<TextureNode>(node)) sprite->size = {32, 32};
    }
    ProcessNodeQueues(scene.manager, &ctx);
    Node_SetGlobalPositions(scene.rootNode, {0, 0}, {1, 1}, 0);
    state.scene = &scene;
    state.history.ctx = &ctx;
    text = Scene_SerializeToJSON(&scene);
  }
};

UndoScene& undo_scene(int count) {
  static UndoScene small(750), large(7500);
  return count <= 750 ? small : large;
}

// The step at a drag's start: the scene written out and packed. The step is
// the same every time, so it is not pushed again (what the history does).
void BM_RecordUndoDragStart(benchmark::State& state) {
  UndoScene& s = undo_scene(int(state.range(0)));
  for (auto _ : state) {
    Editor_RecordUndo(&s.state, "Transform");
    Temp_FreeAll();
  }
  state.counters["kB"] = double(s.text.size()) / 1024;
}
BENCHMARK(BM_RecordUndoDragStart)->Arg(750)->Arg(7500)->Unit(benchmark::kMillisecond);

void BM_UndoPack(benchmark::State& state) {
  UndoScene& s = undo_scene(int(state.range(0)));
  Undo_ChunkList keep = Undo_Pack(s.text);  // the chunks the history holds already
  for (auto _ : state) {
    Undo_ChunkList list = Undo_Pack(s.text);
    benchmark::DoNotOptimize(list.data());
    Undo_Release(&list);
  }
  Undo_Release(&keep);
  state.counters["kB"] = double(s.text.size()) / 1024;
}
BENCHMARK(BM_UndoPack)->Arg(750)->Arg(7500)->Unit(benchmark::kMillisecond);

void BM_Compress2Level1(benchmark::State& state) {
  UndoScene& s = undo_scene(int(state.range(0)));
  std::string out(compressBound(uLong(s.text.size())), '\0');
  for (auto _ : state) {
    uLongf size = uLongf(out.size());
    compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(s.text.data()),
              uLong(s.text.size()), 1);
    benchmark::DoNotOptimize(size);
  }
  state.counters["kB"] = double(s.text.size()) / 1024;
}
BENCHMARK(BM_Compress2Level1)->Arg(750)->Arg(7500)->Unit(benchmark::kMillisecond);

// `count` siblings "Enemy", "Enemy2" ... under the root, and their text.
struct StemScene {
  Scene scene;
  GameContext ctx;
  EditorState state;
  std::string text;
  explicit StemScene(int count) {
    InitializeScene(&scene);
    std::vector<Node*> nodes;
    for (int i = 0; i < count; ++i) {
      Node* node = Node_CreateByTypeName(&scene, "Node", nullptr);
      Node_SetName(node, i == 0 ? std::string("Enemy") : "Enemy" + std::to_string(i + 1));
      nodes.push_back(node);
    }
    ProcessNodeQueues(scene.manager, &ctx);
    state.scene = &scene;
    state.history.ctx = &ctx;
    text = Editor_SerializeNodes(&state, nodes);
  }
  // Removes what a run added after the first `count` children.
  void trim(int count) {
    std::vector<Node*> added;
    for (int32_t i = count; i < scene.rootNode->children.len; ++i) added.push_back(scene.rootNode->children[i]);
    for (Node* node : added) remove_tree(scene.manager, node);
    ProcessNodeQueues(scene.manager, &ctx);
    Temp_FreeAll();
  }
};

// The selection of all the siblings duplicated: each copy named after the
// others.
void BM_DuplicateSameStem(benchmark::State& state) {
  const int count = int(state.range(0));
  StemScene s(count);
  for (auto _ : state) {
    benchmark::DoNotOptimize(Editor_InstantiateNodes(&s.state, s.text, {}, Vector2{16, 16}));
    state.PauseTiming();
    s.trim(count);
    state.ResumeTiming();
  }
  state.counters["siblings"] = count;
}
BENCHMARK(BM_DuplicateSameStem)->Arg(1000)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond);

// The reference: the same nodes instantiated from the same text, unnamed.
void BM_InstantiateSameStem(benchmark::State& state) {
  const int count = int(state.range(0));
  StemScene s(count);
  for (auto _ : state) {
    GameContext* ctx = Editor_GameContext(&s.state);
    for (std::string_view element : split_json_array(s.text)) {
      Scene_InstantiateNodeFromJSON(&s.scene, element, s.scene.rootNode, ctx);
    }
    Editor_FlushScene(&s.state);
    state.PauseTiming();
    s.trim(count);
    state.ResumeTiming();
  }
  state.counters["siblings"] = count;
}
BENCHMARK(BM_InstantiateSameStem)->Arg(1000)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
