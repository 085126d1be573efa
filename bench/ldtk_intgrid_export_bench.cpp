// The Tiled export of one level whose IntGrid layer uses many values: the
// cells and the values double together at each size, so the time should
// double too (each cell finds its value at once, not by a walk of the list).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory_resource>
#include <string>

#include "engine/ldtk_doc/ldtk_doc.h"
#include "engine/ldtk_doc/ldtk_doc_export.h"

namespace {

// A project of one level with a square IntGrid layer of `cells` cells
// (rounded) using `values` values in turn.
std::string export_bench_project(int64_t cells, int64_t values) {
  const int64_t side = (int64_t)std::sqrt((double)cells);
  std::string defs, csv;
  for (int64_t v = 1; v <= values; ++v) {
    defs += (v > 1 ? "," : "") + std::string(R"({"value": )") + std::to_string(v) + R"(, "identifier": "v)" +
            std::to_string(v) + R"(", "color": "#FF0000"})";
  }
  for (int64_t i = 0; i < side * side; ++i) csv += (i ? "," : "") + std::to_string(values - i % values);
  return R"({"nextUid": 100, "defs": {"tilesets": [], "layers": [{"identifier": "Walls", "type": "IntGrid", "uid": 2,
    "gridSize": 8, "intGridValues": [)" + defs + R"(]}]}, "levels": [{"identifier": "L", "iid": "i0", "uid": 10,
    "worldX": 0, "worldY": 0, "pxWid": )" + std::to_string(side * 8) + R"(, "pxHei": )" + std::to_string(side * 8) +
         R"(, "layerInstances": [{"__identifier": "Walls", "__cWid": )" + std::to_string(side) + R"(, "__cHei": )" +
         std::to_string(side) + R"(, "layerDefUid": 2, "intGridCsv": [)" + csv + "]}]}]}";
}

void BM_LdtkTiledIntGridValues(benchmark::State& state) {
  const int64_t cells = state.range(0), values = cells / 64;
  Ldtk_Doc* doc = Ldtk_Doc_LoadFromMemory(export_bench_project(cells, values), "/tmp/export_bench.ldtk",
                                          std::pmr::new_delete_resource());
  for (auto _ : state) {
    Ldtk_ExportResult result;
    benchmark::DoNotOptimize(tiled_level(doc, 0, 8, ".", &result));
  }
  Ldtk_Doc_Destroy(doc);
  state.SetItemsProcessed(state.iterations() * cells);
}
BENCHMARK(BM_LdtkTiledIntGridValues)->Arg(16384)->Arg(32768)->Arg(65536)->Unit(benchmark::kMillisecond);

}  // namespace
