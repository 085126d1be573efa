// The Level tab's search palette: collecting the results of the query "boss"
// over a project of 100,000 entities with two String fields each, against a
// plain loop that lower-cases each searched text into a string and `find`s
// the query in it (the same texts, the same answer).
//   BM_LevelSearch/{Palette,PlainLoop}. Goal: Palette <= 1.5x PlainLoop and
//   under 2 ms. BM_LevelSearch/AfterChange is the first collection after an
//   edit, which reads the entities' texts anew.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cctype>
#include <memory_resource>
#include <string>
#include <vector>

#include "editor/level/level_search.h"
#include "engine/ldtk_doc/ldtk_doc.h"

namespace {

constexpr int ENTITIES = 100000;

// One level, one Entities layer; every 5000th entity mentions a boss in its
// first field, so the scan runs to the end under the result cap.
std::string project_text() {
  std::string text = R"j({"defs": {"layers": [{"uid": 1, "identifier": "Objects", "type": "Entities", "gridSize": 16}],
    "entities": [{"uid": 10, "identifier": "Enemy"}]},
  "levels": [{"identifier": "Arena", "iid": "lv-0", "worldX": 0, "worldY": 0, "pxWid": 4096, "pxHei": 4096,
    "layerInstances": [{"iid": "ly-0", "layerDefUid": 1, "entityInstances": [)j";
  text.reserve(size_t(ENTITIES) * 220);
  for (int i = 0; i < ENTITIES; ++i) {
    if (i) text += ',';
    const std::string n = std::to_string(i);
    text += R"({"__identifier": "Enemy", "iid": "e7c1-)" + n + R"(", "defUid": 10, "px": [0, 0], "fieldInstances": [)";
    text += R"({"__identifier": "title", "__value": ")" + std::string(i % 5000 == 0 ? "The Big BOSS " : "Grunt number ") +
            n + R"("},)";
    text += R"({"__identifier": "note", "__value": "Patrols the western corridor )" + n + R"("}]})";
  }
  text += "]}]}]}";
  return text;
}

Ldtk_Doc* doc() {
  static Ldtk_Doc* loaded = Ldtk_Doc_LoadFromMemory(project_text(), "bench/world.ldtk", std::pmr::new_delete_resource());
  return loaded;
}

bool plain_has(std::string_view text, std::string_view query) {
  std::string lower(text);
  for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
  return lower.find(query) != std::string::npos;
}

void BM_LevelSearch_Palette(benchmark::State& state) {
  Ldtk_Doc* d = doc();
  size_t found = 0;
  for (auto _ : state) {
    const std::vector<Level_Palette_Item> items = level_palette_collect(*d, 0, "boss");
    found = items.size();
    benchmark::DoNotOptimize(items.data());
  }
  state.counters["results"] = double(found);
}

void BM_LevelSearch_AfterChange(benchmark::State& state) {
  Ldtk_Doc* d = doc();
  size_t found = 0;
  for (auto _ : state) {
    ++d->changes;
    const std::vector<Level_Palette_Item> items = level_palette_collect(*d, 0, "boss");
    found = items.size();
    benchmark::DoNotOptimize(items.data());
  }
  state.counters["results"] = double(found);
}

void BM_LevelSearch_PlainLoop(benchmark::State& state) {
  Ldtk_Doc* d = doc();
  size_t found = 0;
  for (auto _ : state) {
    std::vector<const LdtkJson*> hits;
    for (const Ldtk_DocLevel& level : d->levels) {
      for (const Ldtk_DocLayer& layer : level.layers) {
        for (const LdtkJson* e : LdtkJson_Arr(layer.instance, "entityInstances")) {
          bool hit = plain_has(ldtk_text(e, "__identifier"), "boss") || plain_has(ldtk_text(e, "iid"), "boss");
          for (const LdtkJson* f : LdtkJson_Arr(e, "fieldInstances")) {
            if (hit) break;
            const LdtkJson* v = LdtkJson_Get(f, "__value");
            hit = v && v->kind == LdtkJson_Kind::String && plain_has(v->text, "boss");
          }
          if (hit && hits.size() < LEVEL_PALETTE_MAX) hits.push_back(e);
        }
      }
    }
    found = hits.size();
    benchmark::DoNotOptimize(hits.data());
  }
  state.counters["results"] = double(found);
}

}  // namespace

BENCHMARK(BM_LevelSearch_Palette)->Name("BM_LevelSearch/Palette")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LevelSearch_AfterChange)->Name("BM_LevelSearch/AfterChange")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LevelSearch_PlainLoop)->Name("BM_LevelSearch/PlainLoop")->Unit(benchmark::kMicrosecond);
