// The project's Lua language-server files.
//   BM_Setup/{Editor,Peer}: Lua_ProjectSetup on a small project whose files
//     are all current (every stub compared, the types rebuilt and compared,
//     nothing written) against reading the same four files whole. Goal:
//     editor <= 2x peer.
//   BM_Types/{Editor,Peer}: Lua_ProjectTypesText on 200 scenes of 200 nodes
//     and 500 scripts (the file list rescanned, as after an edit) against a
//     directory walk, a RapidJSON parse of every scene and a read of every
//     script. Goal: editor <= 2x peer. Nothing is kept between runs: every
//     file is read and parsed.
//   BM_Types/Rebuild: the same project built once, then rebuilt after one
//     scene was rewritten (its time and bytes changed), as after an edit in
//     the editor: only that scene is read and parsed again. Goal: far below
//     BM_Types/Editor.

#include <benchmark/benchmark.h>
#include <rapidjson/document.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "editor/code/lua_project.h"
#include "editor/code/lua_project_types.h"
#include "editor/settings/project_files.h"
#include "editor/shell/editor_state.h"
#include "engine/osx/files.h"

namespace fs = std::filesystem;

namespace {

constexpr int SCENES = 200, NODES = 200, SCRIPTS = 500;

std::string scene_text(int s) {
  std::string text = "{\"name\": \"Scene" + std::to_string(s) + "\", \"root\": {\"name\": \"Root\", \"children\": [";
  for (int n = 0; n < NODES; ++n) {
    if (n) text += ",";
    text += "{\"name\": \"Node" + std::to_string(n) + "\", \"type\": \"" + (n % 3 ? "TextureNode" : "AreaNode") +
            "\", \"position\": [" + std::to_string(n) + ", 10], \"tags\": [\"t" + std::to_string(n % 7) + "\"]";
    if (n % 10 == 0) text += ", \"script\": {\"path\": \"scripts/s" + std::to_string((s * 7 + n) % SCRIPTS) + ".lua\"}";
    text += ", \"children\": [{\"name\": \"Child\", \"type\": \"TimerNode\"}]}";
  }
  return text + "]}}\n";
}

const std::string& big_project() {
  static const std::string dir = [] {
    const fs::path root = fs::temp_directory_path() / "tovek_lua_project_bench";
    fs::remove_all(root);
    fs::create_directories(root / "scenes");
    fs::create_directories(root / "scripts");
    for (int s = 0; s < SCENES; ++s) std::ofstream(root / "scenes" / ("s" + std::to_string(s) + ".scene.json")) << scene_text(s);
    for (int i = 0; i < SCRIPTS; ++i)
      std::ofstream(root / "scripts" / ("s" + std::to_string(i) + ".lua"))
          << "---@class S" << i << "\nlocal S = {}\nfunction S:ready()\n  Save.get('k" << i % 20
          << "')\n  self.node:emit('e" << i % 5 << "')\nend\nreturn S\n";
    return root.string();
  }();
  return dir;
}

const std::string& small_project() {
  static const std::string dir = [] {
    const fs::path root = fs::temp_directory_path() / "tovek_lua_project_bench_small";
    fs::remove_all(root);
    fs::create_directories(root / "plugins");
    fs::create_directories(root / "scenes");
    std::ofstream(root / "scenes/main.scene.json")
        << R"({"name": "Main", "root": {"name": "Root", "children": [{"name": "Player", "type": "AreaNode"}]}})";
    EditorState state;
    state.projectDir = root.string();
    Lua_ProjectSetup(&state);
    return root.string();
  }();
  return dir;
}

void BM_Setup_Editor(benchmark::State& bench) {
  EditorState state;
  state.projectDir = small_project();
  for (auto _ : bench) benchmark::DoNotOptimize(Lua_ProjectSetup(&state));
}
BENCHMARK(BM_Setup_Editor)->Name("BM_Setup/Editor")->Unit(benchmark::kMicrosecond);

void BM_Setup_Peer(benchmark::State& bench) {
  const std::string root = small_project();
  const std::string files[] = {root + "/.tovek/definitions/engine_api.lua", root + "/.tovek/definitions/editor_api.lua",
                               root + "/.luarc.json", root + "/.tovek/definitions/project_types.lua"};
  std::string text;
  for (auto _ : bench)
    for (const std::string& f : files) {
      File_ReadAll(f, &text);
      benchmark::DoNotOptimize(text.data());
    }
}
BENCHMARK(BM_Setup_Peer)->Name("BM_Setup/Peer")->Unit(benchmark::kMicrosecond);

void BM_Types_Editor(benchmark::State& bench) {
  EditorState state;
  state.projectDir = big_project();
  size_t bytes = 0;
  for (auto _ : bench) {
    Lua_ProjectTypesForget();
    Editor_InvalidateProjectFiles();
    bytes = Lua_ProjectTypesText(&state).size();
    benchmark::DoNotOptimize(bytes);
  }
  bench.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_Types_Editor)->Name("BM_Types/Editor")->Unit(benchmark::kMillisecond);

void BM_Types_Rebuild(benchmark::State& bench) {
  EditorState state;
  state.projectDir = big_project();
  const fs::path scene = fs::path(big_project()) / "scenes" / "s0.scene.json";
  const std::string original = scene_text(0);
  Lua_ProjectTypesForget();
  Editor_InvalidateProjectFiles();
  size_t bytes = Lua_ProjectTypesText(&state).size();
  int edits = 0;
  for (auto _ : bench) {
    bench.PauseTiming();
    std::string text = original;
    text.replace(text.find("\"Node1\""), 7, "\"Edit" + std::to_string(++edits) + "\"");
    std::ofstream(scene) << text;
    bench.ResumeTiming();
    Editor_InvalidateProjectFiles();
    bytes = Lua_ProjectTypesText(&state).size();
    benchmark::DoNotOptimize(bytes);
  }
  std::ofstream(scene) << original;
  Lua_ProjectTypesForget();
  bench.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_Types_Rebuild)->Name("BM_Types/Rebuild")->Unit(benchmark::kMillisecond);

void BM_Types_Peer(benchmark::State& bench) {
  const std::string root = big_project();
  std::string text;
  for (auto _ : bench) {
    size_t members = 0;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
      if (!e.is_regular_file()) continue;
      const std::string path = e.path().string();
      File_ReadAll(path, &text);
      if (path.ends_with(".scene.json")) {
        rapidjson::Document doc;
        doc.Parse(text.data(), text.size());
        members += doc.IsObject() ? doc.MemberCount() : 0;
      }
      benchmark::DoNotOptimize(text.data());
    }
    benchmark::DoNotOptimize(members);
  }
}
BENCHMARK(BM_Types_Peer)->Name("BM_Types/Peer")->Unit(benchmark::kMillisecond);

}  // namespace
