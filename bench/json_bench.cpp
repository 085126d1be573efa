// Scene files: parsing, loading and writing a large scene, against RapidJSON
// parsing the same text.
#include <benchmark/benchmark.h>
#include <rapidjson/document.h>

#include <string>

#include "engine/base/arena.h"
#include "engine/base/json.h"
#include "engine/base/log.h"
#include "engine/core/node_registry.h"
#include "engine/core/scene.h"
#include "engine/scene_files/scene_file.h"
#include "engine/core/tags.h"

namespace {

// About 10 MB: groups of texture, timer and camera nodes with properties.
const std::string& big_scene() {
  static const std::string text = [] {
    Log_SetStderrLevel(LogLevel::Warning);
    Scene scene;
    InitializeScene(&scene);
    const char* kinds[] = {"TextureNode", "TimerNode", "Node", "ParticleEmitterNode", "UIButtonNode"};
    std::string out;
    for (int i = 0; out.size() < 10 * 1024 * 1024; ++i) {
      Node* group = Node_CreateByTypeName(&scene, "Node", nullptr);
      Node_SetName(group, "group" + std::to_string(i));
      for (int k = 0; k < 20; ++k) {
        Node* n = Node_CreateByTypeName(&scene, kinds[k % 5], group);
        Node_SetName(n, "node" + std::to_string(k));
        n->position = Vector2{(float)(i * 3 + k), (float)k * 1.25f};
        Node_AddTag(n, "enemy");
      }
      if (i % 50 == 49) {
        GameContext ctx;
        ProcessNodeQueues(scene.manager, &ctx);
        out = Scene_SerializeToJSON(&scene);
      }
    }
    TerminateScene(nullptr, &scene);
    Temp_FreeAll();
    return out;
  }();
  return text;
}

void BM_ParseJson5Reader(benchmark::State& state) {
  const std::string& text = big_scene();
  for (auto _ : state) {
    const JsonValue* v = Json_Parse(text, Temp_Allocator(), nullptr);
    benchmark::DoNotOptimize(v);
    Temp_FreeAll();
  }
  state.SetBytesProcessed(state.iterations() * (int64_t)text.size());
}
BENCHMARK(BM_ParseJson5Reader)->Unit(benchmark::kMillisecond);

void BM_ParseRapidJson(benchmark::State& state) {
  const std::string& text = big_scene();
  for (auto _ : state) {
    rapidjson::Document doc;
    doc.Parse(text.data(), text.size());
    benchmark::DoNotOptimize(doc.IsObject());
  }
  state.SetBytesProcessed(state.iterations() * (int64_t)text.size());
}
BENCHMARK(BM_ParseRapidJson)->Unit(benchmark::kMillisecond);

void BM_LoadScene(benchmark::State& state) {
  const std::string& text = big_scene();
  for (auto _ : state) {
    Scene scene;
    InitializeScene(&scene);
    GameContext ctx;
    Scene_InstantiateFromJSON(&scene, text, &ctx);
    ProcessNodeQueues(scene.manager, &ctx);
    state.PauseTiming();
    TerminateScene(nullptr, &scene);
    Temp_FreeAll();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * (int64_t)text.size());
}
BENCHMARK(BM_LoadScene)->Unit(benchmark::kMillisecond);

void BM_WriteScene(benchmark::State& state) {
  const std::string& text = big_scene();
  Scene scene;
  InitializeScene(&scene);
  GameContext ctx;
  Scene_InstantiateFromJSON(&scene, text, &ctx);
  ProcessNodeQueues(scene.manager, &ctx);
  for (auto _ : state) {
    std::string out = Scene_SerializeToJSON(&scene);
    benchmark::DoNotOptimize(out.data());
    Temp_FreeAll();
  }
  state.SetBytesProcessed(state.iterations() * (int64_t)text.size());
  TerminateScene(nullptr, &scene);
}
BENCHMARK(BM_WriteScene)->Unit(benchmark::kMillisecond);

}  // namespace
