// The Level tab's fill of a uniform 1024 x 1024 IntGrid layer and a
// 1024 x 1024 rectangle written through the document, against a plain
// scanline fill and a nested loop over a std::vector<int32_t> (headless).
// The counter "temp_bytes" is the fill's mask plus its span stack at most.

#include <benchmark/benchmark.h>

#include <memory_resource>
#include <vector>

#include "editor/level/level_paint.h"
#include "engine/ldtk_doc/ldtk_doc.h"
#include "engine/ldtk_doc/ldtk_doc_cells.h"
#include "engine/ldtk_doc/ldtk_doc_layers.h"
#include "engine/ldtk_doc/ldtk_doc_level_add.h"

namespace {

constexpr int64_t SIDE = 1024;

struct Fixture {
  Ldtk_Doc* doc = nullptr;
  Fixture() {
    doc = Ldtk_Doc_LoadFromMemory(
        R"({"iid": "b", "defaultGridSize": 16, "defaultLevelWidth": 16384, "defaultLevelHeight": 16384,
            "defs": {"layers": [], "entities": [], "tilesets": [], "enums": [], "externalEnums": [], "levelFields": []},
            "levels": [], "worlds": []})",
        "/tmp/level_fill_bench.ldtk", std::pmr::new_delete_resource());
    Ldtk_Doc_AddLevel(doc, 0, 0, 0, 0, 0);
    const int64_t uid = Ldtk_Doc_AddLayerDef(doc, 0, "Ground", -1);
    Ldtk_Doc_AddIntGridValue(doc, uid, "a");
    Ldtk_Doc_AddIntGridValue(doc, uid, "b");
  }
  ~Fixture() { Ldtk_Doc_Destroy(doc); }
};

void BM_LevelFill(benchmark::State& state) {
  Fixture f;
  Ldtk_DocLayer* layer = &f.doc->levels[0].layers[0];
  int32_t value = 1;
  Level_FillArea area;
  for (auto _ : state) {
    level_flood_area(layer->cWid, layer->cHei, 0, 0,
                     [&](int64_t x, int64_t y) { return Ldtk_Doc_GetIntGrid(layer, x, y); }, &area);
    for (int64_t y = area.y0; y <= area.y1; ++y)
      for (int64_t x = area.x0; x <= area.x1; ++x)
        if (area.mask[size_t(y * layer->cWid + x)]) Ldtk_Doc_SetIntGrid(f.doc, 0, 0, x, y, value);
    value = 3 - value;
  }
  // The mask, plus one pair of numbers per pending span (two per row at most).
  state.counters["temp_bytes"] = double(area.mask.size() + size_t(2 * SIDE) * sizeof(std::pair<int64_t, int64_t>));
}
BENCHMARK(BM_LevelFill)->Unit(benchmark::kMillisecond);

void BM_PlainScanlineFill(benchmark::State& state) {
  std::vector<int32_t> cells(size_t(SIDE * SIDE), 0);
  int32_t value = 1;
  std::vector<std::pair<int64_t, int64_t>> stack;
  for (auto _ : state) {
    const int32_t target = cells[0];
    stack.assign(1, {0, 0});
    while (!stack.empty()) {
      auto [x, y] = stack.back();
      stack.pop_back();
      if (cells[size_t(y * SIDE + x)] != target) continue;
      int64_t l = x, r = x;
      while (l > 0 && cells[size_t(y * SIDE + l - 1)] == target) --l;
      while (r + 1 < SIDE && cells[size_t(y * SIDE + r + 1)] == target) ++r;
      for (int64_t i = l; i <= r; ++i) cells[size_t(y * SIDE + i)] = value;
      for (int64_t ny : {y - 1, y + 1}) {
        if (ny < 0 || ny >= SIDE) continue;
        bool run = false;
        for (int64_t i = l; i <= r; ++i) {
          const bool ok = cells[size_t(ny * SIDE + i)] == target;
          if (ok && !run) stack.emplace_back(i, ny);
          run = ok;
        }
      }
    }
    value = 3 - value;
  }
}
BENCHMARK(BM_PlainScanlineFill)->Unit(benchmark::kMillisecond);

void BM_LevelRectangle(benchmark::State& state) {
  Fixture f;
  int32_t value = 1;
  for (auto _ : state) {
    for (int64_t y = 0; y < SIDE; ++y)
      for (int64_t x = 0; x < SIDE; ++x) Ldtk_Doc_SetIntGrid(f.doc, 0, 0, x, y, value);
    value = 3 - value;
  }
}
BENCHMARK(BM_LevelRectangle)->Unit(benchmark::kMillisecond);

void BM_PlainRectangle(benchmark::State& state) {
  std::vector<int32_t> cells(size_t(SIDE * SIDE), 0);
  int32_t value = 1;
  for (auto _ : state) {
    for (int64_t y = 0; y < SIDE; ++y)
      for (int64_t x = 0; x < SIDE; ++x) cells[size_t(y * SIDE + x)] = value;
    benchmark::DoNotOptimize(cells.data());
    value = 3 - value;
  }
}
BENCHMARK(BM_PlainRectangle)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
