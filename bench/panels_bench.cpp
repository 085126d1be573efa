// The bottom panel's per-frame and per-search work.
//   BM_ProjectSearch/{Search,Peer}: Code_SearchRun for a literal over 2,000
//     Lua files (40 MB; the word is in one file in twenty) against reading
//     each file whole and memmem over it. Search runs with the default options
//     (no match case) and with match case. Goal: search <= 1.5x peer.
//   BM_ProfilerCount/{Panel,Peer}: the Profiler tab's per-frame count of a
//     scene of 50,000 nodes of mixed kinds in random order against a plain
//     count keyed by type id in a hash map. Goal: panel <= 2x peer.
//   BM_LdtkCollisionPage/{Panel,Peer}: one frame of the LDtk tab's Collision
//     page (headless GUI, world mode) over 100 levels of 256 x 256 IntGrid
//     cells, after its first frame, against a plain loop counting those cells
//     per value. Goal: panel <= 0.05x peer and under 1 ms.

#include <benchmark/benchmark.h>

#include <absl/container/flat_hash_map.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_headless_gui.h"
#include "editor/panels/ldtk_panel.h"
#include "editor/panels/profiler_panel.h"
#include "editor/panels/search_panel.h"
#include "editor/settings/project_files.h"
#include "editor/shell/editor_state.h"
#include "engine/core/node.h"
#include "engine/core/node_manager.h"
#include "engine/core/node_registry.h"
#include "engine/core/scene.h"
#include "engine/ldtk/ldtk_level_node.h"
#include "engine/ldtk/ldtk_project.h"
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

// --- The LDtk tab's Collision page ------------------------------------------------

constexpr int LDTK_LEVELS = 100;
constexpr int64_t LDTK_SIDE = 256;

// A level node in world mode over a project of LDTK_LEVELS levels, each with
// one IntGrid layer "Ground" of random values 0..4.
struct Ldtk_World {
  Scene scene;
  GameContext ctx;
  EditorState state;
  LdtkProject project;
  std::vector<std::string> names;
  LdtkLevelNode* node = nullptr;

  Ldtk_World() {
    std::mt19937 random(11);
    LdtkLayerDef def;
    def.uid = 1;
    def.identifier = "Ground";
    def.type = LdtkLayerType::IntGrid;
    const char* valueNames[] = {"wall", "water", "lava", "ice"};
    for (int v = 1; v <= 4; ++v) {
      LdtkIntGridValueDef value;
      value.value = v;
      value.identifier = valueNames[v - 1];
      value.color = Color{uint8_t(60 * v), 120, 200, 255};
      def.intGridValues.push_back(value);
    }
    project.layerDefs.push_back(def);
    LdtkWorld world;
    world.identifier = "World";
    world.layout = "Free";
    project.worlds.push_back(world);
    names.reserve(LDTK_LEVELS);
    for (int i = 0; i < LDTK_LEVELS; ++i) {
      names.push_back("Level_" + std::to_string(i));
      LdtkLevel level;
      level.identifier = names.back();
      level.iid = names.back();
      level.worldX = (i % 10) * LDTK_SIDE * 16;
      level.worldY = (i / 10) * LDTK_SIDE * 16;
      level.pxWid = level.pxHei = LDTK_SIDE * 16;
      LdtkLayerInstance layer;
      layer.identifier = "Ground";
      layer.type = LdtkLayerType::IntGrid;
      layer.cWid = layer.cHei = LDTK_SIDE;
      layer.gridSize = 16;
      layer.layerDefUid = 1;
      layer.intGrid.resize(size_t(LDTK_SIDE * LDTK_SIDE));
      for (int64_t& cell : layer.intGrid) cell = int64_t(random() % 5);
      level.layers.push_back(std::move(layer));
      project.levels.push_back(std::move(level));
      project.worlds[0].levels.push_back(i);
    }
    InitializeScene(&scene);
    node = Node_As<LdtkLevelNode>(Node_CreateByTypeName(&scene, "LdtkLevelNode", nullptr));
    Node_SetName(node, "Level");
    ProcessNodeQueues(scene.manager, &ctx);
    node->project = &project;
    node->ownsProject = false;
    node->enablePhysics = true;
    node->level = &project.levels[0];
    node->worldMode = true;
    LdtkLevelNode_RefreshActiveLevels(node);
    state.scene = &scene;
    state.history.ctx = &ctx;
    lp = Ldtk_Panel_State{};
    lp.page = 2;
  }

  void frame() {
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(1400, 600));
    ImGui::Begin("ldtk");
    LdtkPanel_Render(&state);
    ImGui::End();
    ImGui::Render();
    Temp_FreeAll();
  }
};

Ldtk_World& ldtk_world() {
  static Ldtk_World* world = [] {
    Bench_HeadlessGui(1400, 600);
    return new Ldtk_World();
  }();
  return *world;
}

void BM_LdtkCollisionPanel(benchmark::State& bench) {
  Ldtk_World& world = ldtk_world();
  world.frame();  // the first frame counts the cells
  const int64_t counted = ldtkCellRecounts;
  for (auto _ : bench) world.frame();
  bench.counters["recounts"] = double(ldtkCellRecounts - counted);
  bench.counters["activeLevels"] = double(world.node->activeLevels.size());
}
BENCHMARK(BM_LdtkCollisionPanel)->Name("BM_LdtkCollisionPage/Panel")->Unit(benchmark::kMicrosecond);

void BM_LdtkCollisionPeer(benchmark::State& bench) {
  Ldtk_World& world = ldtk_world();
  for (auto _ : bench) {
    int64_t counts[5] = {};
    for (const LdtkLevel* level : world.node->activeLevels) {
      for (int64_t cell : level->layers[0].intGrid) {
        if (cell >= 0 && cell < 5) ++counts[cell];
      }
    }
    benchmark::DoNotOptimize(counts);
  }
}
BENCHMARK(BM_LdtkCollisionPeer)->Name("BM_LdtkCollisionPage/Peer")->Unit(benchmark::kMicrosecond);

}  // namespace
