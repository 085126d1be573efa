// The Level tab's fill of a uniform 1024 x 1024 IntGrid layer and a
// 1024 x 1024 rectangle written through the document, against a plain
// scanline fill and a nested loop over a std::vector<int32_t> (headless).
// The counter "temp_bytes" is the fill's mask plus its span stack at most.
// Then the undo step of that layer after a one-cell and a whole-layer change
// (its capture and its recording at release), against zlib's compress2 at
// level 1 over the same change (the cells before and after, XORed): the
// counter "bytes" is the step's cell data and zlib's output; goals: bytes no
// more than zlib's, time <= 1.2x.
// Then the same fill of a layer with 30 rules (3 x 3 and 5 x 5 patterns):
//   BM_LevelFillRules/0: the rules run at once, in the frame of the click
//     (as before runs were queued); /1: queued, the editor's frames making
//     rows for 8 ms each until the run is put in the layer. Counters:
//     "longest_frame_ms" (the longest the frame is held: the click, a slice
//     of rows or the merge), "frames" and "total_ms". Goal: no frame held
//     longer than about a 60 Hz frame.

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <memory_resource>
#include <vector>

#include "editor/level/level_paint.h"
#include "engine/ldtk_doc/ldtk_doc.h"
#include "engine/ldtk_doc/ldtk_doc_cells.h"
#include "engine/ldtk_doc/ldtk_doc_layers.h"
#include "engine/ldtk_doc/ldtk_doc_level_add.h"
#include "engine/ldtk_doc/ldtk_doc_tilesets.h"
#include "engine/ldtk_doc/ldtk_doc_undo.h"
#include "engine/ldtk_doc/ldtk_json.h"
#include "engine/ldtk_doc/ldtk_rules.h"
#include "engine/ldtk_doc/ldtk_rules_edit.h"

#include <raylib.h>
#include <random>
#include <string>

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
    // As the editor's fill reads an IntGrid layer: its cells in place.
    const int32_t* cells = layer->intGrid.data();
    level_flood_area(layer->cWid, layer->cHei, 0, 0, [&](int64_t x, int64_t y) { return cells[y * layer->cWid + x]; },
                     &area);
    Ldtk_Doc_SetIntGridArea(f.doc, 0, 0, area.x0, area.y0, area.x1, area.y1, value, area.mask.data());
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
    Ldtk_Doc_SetIntGridArea(f.doc, 0, 0, 0, 0, SIDE - 1, SIDE - 1, value);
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

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The change of arg 0 (one cell) or 1 (the whole layer), alternating so that
// every round changes something.
void change(Ldtk_Doc* doc, int64_t arg, int32_t value) {
  if (arg == 0) Ldtk_Doc_SetIntGrid(doc, 0, 0, SIDE / 2, SIDE / 2, value);
  else Ldtk_Doc_SetIntGridArea(doc, 0, 0, 0, 0, SIDE - 1, SIDE - 1, value);
}

size_t undo_bytes(const Ldtk_UndoEntry& entry) {
  return ldtk_undo_cells_bytes(entry);
}

void BM_LevelUndoStep(benchmark::State& state) {
  Fixture f;
  int32_t value = 1;
  size_t bytes = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    Ldtk_Doc_BeginCells(f.doc, 0, 0, "Paint");
    double spent = seconds_since(start);
    change(f.doc, state.range(0), value);
    start = std::chrono::steady_clock::now();
    Ldtk_Doc_EndCells(f.doc);
    spent += seconds_since(start);
    state.SetIterationTime(spent);
    bytes = undo_bytes(f.doc->undo.back());
    value = 3 - value;
  }
  state.counters["bytes"] = double(bytes);
  state.SetLabel(state.range(0) == 0 ? "one cell" : "whole layer");
}
BENCHMARK(BM_LevelUndoStep)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_LevelUndoZlib(benchmark::State& state) {
  std::vector<int32_t> before(size_t(SIDE * SIDE), 0), after = before, diff(before.size());
  if (state.range(0) == 0) after[size_t(SIDE / 2 * SIDE + SIDE / 2)] = 1;
  else std::fill(after.begin(), after.end(), 1);
  std::vector<Bytef> out(compressBound(uLong(diff.size() * sizeof(int32_t))));
  uLongf size = 0;
  for (auto _ : state) {
    for (size_t i = 0; i < diff.size(); ++i) diff[i] = before[i] ^ after[i];
    size = uLongf(out.size());
    compress2(out.data(), &size, reinterpret_cast<const Bytef*>(diff.data()), uLong(diff.size() * sizeof(int32_t)), 1);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = double(size);
  state.SetLabel(state.range(0) == 0 ? "one cell" : "whole layer");
}
BENCHMARK(BM_LevelUndoZlib)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The fixture's layer with a 16 x 16 tileset and 30 rules of random values.
struct RulesFixture : Fixture {
  RulesFixture() {
    Image image = GenImageColor(256, 256, GRAY);
    const int64_t tileset = Ldtk_Doc_AddTileset(doc, "tiles.png", image);
    UnloadImage(image);
    const int64_t layer = doc->layerDefs[0].uid;
    LdtkJson_SetInt(doc->layerDefs[0].json, "tilesetDefUid", tileset, &doc->allocator);
    std::mt19937 random(5);
    std::pmr::memory_resource* a = &doc->allocator;
    const int64_t group = Ldtk_Doc_AddRuleGroup(doc, layer, "Walls");
    LdtkJson* groupJson = Ldtk_Doc_FindRuleGroup(doc, group).group;
    for (int i = 0; i < 30; ++i) {
      const int64_t uid = ldtk_rule_add_quiet(doc, groupJson, 1, int64_t(random() % 256));
      LdtkJson* rule = Ldtk_Doc_FindRule(doc, uid).rule;
      const int size = i % 5 == 0 ? 5 : 3;
      LdtkJson* pattern = LdtkJson_New(LdtkJson_Kind::Array, a);
      const int values[] = {0, 0, 1, -1, 2, -2, 1000001, -1000001};
      // The last two match any cell of 1 or 2: every fill makes a tile a cell.
      for (int c = 0; c < size * size; ++c)
        pattern->items.push_back(
            LdtkJson_NewInt(c == size * size / 2 ? 1 + i % 2 : i >= 28 ? 0 : values[random() % 8], a), a);
      LdtkJson_Set(rule, "pattern", pattern, a);
      LdtkJson_SetInt(rule, "size", size, a);
    }
    Ldtk_Doc_RulesChanged(doc, layer);
  }
};

double ms_since(std::chrono::steady_clock::time_point start) { return seconds_since(start) * 1000; }

void BM_LevelFillRules(benchmark::State& state) {
  RulesFixture f;
  const bool queued = state.range(0) == 1;
  Ldtk_Doc_DeferRules(f.doc, queued ? 4096 : 0);
  int32_t value = 1;
  double longest = 0, frames = 0, total = 0, runs = 0;
  for (auto _ : state) {
    // The click: the fill and its rules (queued or run).
    auto start = std::chrono::steady_clock::now();
    const auto first = start;
    Ldtk_Doc_SetIntGridArea(f.doc, 0, 0, 0, 0, SIDE - 1, SIDE - 1, value);
    Ldtk_Doc_ApplyRules(f.doc, 0, 0, 0, 0, SIDE - 1, SIDE - 1);
    double frame = ms_since(start);
    longest = std::max(longest, frame);
    frames = 1;
    // Then a slice a frame, as the editor's frames give it.
    while (Ldtk_Doc_RulesPending(f.doc)) {
      start = std::chrono::steady_clock::now();
      Ldtk_Doc_StepRules(f.doc, 0.008);
      longest = std::max(longest, ms_since(start));
      frames += 1;
    }
    const double spent = ms_since(first);
    total += spent;
    runs += 1;
    state.SetIterationTime(spent / 1000);
    value = 3 - value;
  }
  state.counters["longest_frame_ms"] = longest;
  state.counters["frames"] = frames;
  state.counters["total_ms"] = total / std::max(runs, 1.0);
  state.counters["tiles"] = double(f.doc->levels[0].layers[0].autoTiles.size());
  state.SetLabel(queued ? "queued over frames" : "at once");
}
BENCHMARK(BM_LevelFillRules)->Arg(0)->Arg(1)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
