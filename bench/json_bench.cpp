// Scene files: parsing, loading and writing a large scene, against RapidJSON
// parsing the same text; the memory floor of the editable tree's wide objects.
#include <benchmark/benchmark.h>
#include <rapidjson/document.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/base/arena.h"
#include "engine/base/json.h"
#include "engine/base/json_tree.h"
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

namespace {

// The memory floor under the editable tree's wide-object benchmarks (in
// scene_bench.cpp): copying and freeing the members of an object of `count`
// integers, with no JSON work at all. Its growth from 10k to 100k members is
// what the machine's caches give that layout.
void BM_JsonTreeCopyMembersOnly(benchmark::State& state) {
  std::vector<std::pair<std::string, JsonTree>> members((size_t)state.range(0));
  for (size_t i = 0; i < members.size(); ++i) {
    members[i].first = "key" + std::to_string(i);
    members[i].second.kind = JsonKind::Integer;
    members[i].second.integer = (int64_t)i;
  }
  for (auto _ : state) {
    auto copy = members;
    benchmark::DoNotOptimize(copy.data());
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_JsonTreeCopyMembersOnly)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

}  // namespace
