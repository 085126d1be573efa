// The bottom panel's per-frame and per-search work.
//   BM_ProjectSearch/{Search,Peer}: Code_SearchRun for a literal over 2,000
//     Lua files (40 MB; the word is in one file in twenty) against reading
//     each file whole and memmem over it. Search runs with the default options
//     (no match case) and with match case. Goal: search <= 1.5x peer.
//   BM_ProfilerCount/{Panel,Peer}: the Profiler tab's per-frame count of a
//     scene of 50,000 nodes of mixed kinds in random order against a plain
//     count keyed by type id in a hash map. Goal: panel <= 2x peer.

#include <benchmark/benchmark.h>

#include <absl/container/flat_hash_map.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "editor/panels/profiler_panel.h"
#include "editor/panels/search_panel.h"
#include "editor/settings/project_files.h"
#include "editor/shell/editor_state.h"
#include "engine/core/node.h"
#include "engine/core/node_manager.h"
#include "engine/osx/files.h"

namespace fs = std::filesystem;

namespace {

constexpr int SCRIPT_FILES = 2000;
constexpr size_t FILE_BYTES = 20 * 1000;  // 40 MB in all
constexpr const char* NEEDLE = "needle_value";

const std::string& project_folder() {
  static const std::string dir = [] {
    const fs::path root = fs::temp_directory_path() / "tovek_panels_search_bench";
    fs::remove_all(root);
    std::mt19937 random(7);
    const char* lines[] = {"local x = self.position.x + dt * speed\n", "  if enemy.health <= 0 then return end\n",
                           "function Player:update(dt)\n", "  -- move towards the target and fire\n",
                           "  table.insert(bullets, { x = x, y = y, vx = 0, vy = -400 })\n"};
    for (int f = 0; f < SCRIPT_FILES; ++f) {
      const fs::path folder = root / ("scripts" + std::to_string(f % 40));
      fs::create_directories(folder);
      std::string text;
      while (text.size() < FILE_BYTES) text += lines[random() % 5];
      if (f % 20 == 0) text += std::string("local ") + NEEDLE + " = 1\n";
      std::ofstream(folder / ("script_" + std::to_string(f) + ".lua"), std::ios::binary) << text;
    }
    return root.string();
  }();
  return dir;
}

void BM_Search(benchmark::State& bench) {
  EditorState state;
  state.projectDir = project_folder();
  Editor_InvalidateProjectFiles();
  srch = Code_Search_State{};
  std::snprintf(srch.query, sizeof srch.query, "%s", NEEDLE);
  srch.matchCase = bench.range(0) != 0;
  for (auto _ : bench) {
    Code_SearchRun(&state);
    benchmark::DoNotOptimize(srch.total);
  }
  bench.counters["matches"] = double(srch.total);
}
BENCHMARK(BM_Search)->Name("BM_ProjectSearch/Search")->ArgName("matchCase")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_SearchPeer(benchmark::State& bench) {
  std::vector<std::string> paths;
  for (const auto& entry : fs::recursive_directory_iterator(project_folder()))
    if (entry.is_regular_file()) paths.push_back(entry.path().string());
  std::string text;
  int64_t hits = 0;
  for (auto _ : bench) {
    hits = 0;
    for (const std::string& path : paths) {
      if (!File_ReadAll(path, &text)) continue;
      const char* p = text.data();
      const char* end = text.data() + text.size();
      while (const void* at = memmem(p, size_t(end - p), NEEDLE, std::strlen(NEEDLE))) {
        hits += 1;
        p = static_cast<const char*>(at) + 1;
      }
    }
    benchmark::DoNotOptimize(hits);
  }
  bench.counters["matches"] = double(hits);
}
BENCHMARK(BM_SearchPeer)->Name("BM_ProjectSearch/Peer")->Unit(benchmark::kMillisecond);

// 50,000 nodes of 20 kinds in random order.
struct Node_Set {
  NodeManager manager;
  std::vector<Node> nodes;
  Node_Set() : nodes(50000) {
    std::mt19937 random(3);
    for (Node& node : nodes) {
      node.typeId = NODE_TYPES[random() % 20].typeId;
      manager.nodes.push_back(&node);
    }
  }
};

const Node_Set& node_set() {
  static const Node_Set set;
  return set;
}

void BM_CountPanel(benchmark::State& bench) {
  const Node_Set& set = node_set();
  for (auto _ : bench) {
    const Profiler_Counts counts = Profiler_CountNodes(&set.manager);
    benchmark::DoNotOptimize(counts.total);
  }
}
BENCHMARK(BM_CountPanel)->Name("BM_ProfilerCount/Panel")->Unit(benchmark::kMicrosecond);

void BM_CountPeer(benchmark::State& bench) {
  const Node_Set& set = node_set();
  for (auto _ : bench) {
    absl::flat_hash_map<TypeId, int64_t> counts;
    int64_t total = 0;
    for (const Node* node : set.manager.nodes) {
      if (node == nullptr) continue;
      counts[node->typeId] += 1;
      total += 1;
    }
    benchmark::DoNotOptimize(total);
    benchmark::DoNotOptimize(counts.size());
  }
}
BENCHMARK(BM_CountPeer)->Name("BM_ProfilerCount/Peer")->Unit(benchmark::kMicrosecond);

}  // namespace
