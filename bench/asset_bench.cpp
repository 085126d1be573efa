// The asset side's heavy operations against plain tools on the same data.
//   BM_FolderMove/{Editor,GrepSed}: moving the folder "textures" to "art" and
//     back in a project of 2,000 JSON and Lua files (100 MB) where every
//     tenth file references it, with every reference rewritten, against
//     `grep -rlF` + `sed -i` + `mv` doing the same. Goal: editor <= 1x.
//   BM_FindUsages/{Editor,Grep}: the files referencing the folder, with
//     counts, against `grep -rcF`. Goal: editor <= 1x.
//   BM_Thumbnail/{Editor,LibPng}: a 4096 x 4096 PNG decoded and scaled to a
//     128-pixel thumbnail (no GPU upload: headless) against libpng decoding
//     it. Goal: editor <= 1.5x.
//   BM_ScriptTab/{FirstFrame,LaterFrame}: the Script tab's references over
//     200 scene files of 500 KB, on its first frame and on a later frame.
//     Goal: a later frame under 1 ms.

#include <benchmark/benchmark.h>
#include <png.h>
#include <raylib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "editor/assets/asset_move.h"
#include "editor/assets/preview_scene.h"
#include "editor/settings/project_files.h"
#include "editor/shell/editor_state.h"
#include "engine/base/log.h"

namespace fs = std::filesystem;

namespace {

constexpr int FILES = 2000;
constexpr size_t FILE_BYTES = 50 * 1000;

// 2,000 files of 50 KB: scenes and scripts, every tenth one naming images
// under "textures/".
const fs::path& move_project() {
  static const fs::path root = [] {
    const fs::path dir = fs::temp_directory_path() / "tovek_asset_bench_move";
    fs::remove_all(dir);
    fs::create_directories(dir / "textures");
    for (int i = 0; i < 20; ++i) std::ofstream(dir / "textures" / ("t" + std::to_string(i) + ".png")) << "png";
    std::ofstream(dir / "project.json") << "{\"name\": \"bench\", \"scenes\": []}\n";
    std::string filler;
    while (filler.size() < FILE_BYTES) filler += "{\"type\": \"Node\", \"name\": \"filler node\", \"x\": 12345}\n";
    filler.resize(FILE_BYTES);
    for (int i = 0; i < FILES; ++i) {
      const bool lua = i % 2 == 1;
      const fs::path folder = dir / (lua ? "scripts" : "scenes") / ("group" + std::to_string(i % 40));
      fs::create_directories(folder);
      std::string text = filler;
      if (i % 10 == 0) text.insert(100, lua ? "local t = 'textures/t3.png'\n" : "\"texture\": \"textures/t3.png\",\n");
      std::ofstream(folder / ("f" + std::to_string(i) + (lua ? ".lua" : ".scene.json"))) << text;
    }
    return dir;
  }();
  return root;
}

int run(const std::string& command) { return std::system(command.c_str()); }

void BM_FolderMove_Editor(benchmark::State& bench) {
  Log_SetStderrLevel(LogLevel::Fatal);
  EditorState state;
  state.projectDir = move_project().string();
  for (auto _ : bench) {
    Editor_InvalidateProjectFiles();
    if (!Asset_Move(&state, "textures", "art")) bench.SkipWithError("move failed");
    Editor_InvalidateProjectFiles();
    if (!Asset_Move(&state, "art", "textures")) bench.SkipWithError("move back failed");
  }
}
BENCHMARK(BM_FolderMove_Editor)->Name("BM_FolderMove/Editor")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FolderMove_GrepSed(benchmark::State& bench) {
  const std::string dir = move_project().string();
  auto step = [&](const char* from, const char* to) {
    return "cd '" + dir + "' && grep -rlF --include='*.json' --include='*.lua' \"" + from +
           "/\" . | xargs -r sed -i \"s#\\([\\\"']\\)" + from + "/#\\1" + to + "/#g\" && mv " + from + " " + to;
  };
  for (auto _ : bench) {
    if (run(step("textures", "art")) != 0 || run(step("art", "textures")) != 0) bench.SkipWithError("shell failed");
  }
}
BENCHMARK(BM_FolderMove_GrepSed)->Name("BM_FolderMove/GrepSed")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FindUsages_Editor(benchmark::State& bench) {
  Log_SetStderrLevel(LogLevel::Fatal);
  EditorState state;
  state.projectDir = move_project().string();
  size_t n = 0;
  for (auto _ : bench) {
    Editor_InvalidateProjectFiles();
    n = Asset_FindUsages(&state, "textures", true).size();
  }
  bench.counters["files"] = double(n);
}
BENCHMARK(BM_FindUsages_Editor)->Name("BM_FindUsages/Editor")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FindUsages_Grep(benchmark::State& bench) {
  const std::string command = "cd '" + move_project().string() +
                              "' && grep -rcF --include='*.json' --include='*.lua' '\"textures/' . > /dev/null";
  for (auto _ : bench)
    if (run(command) > 1 * 256) bench.SkipWithError("grep failed");
}
BENCHMARK(BM_FindUsages_Grep)->Name("BM_FindUsages/Grep")->Unit(benchmark::kMillisecond)->UseRealTime();

const std::string& big_png() {
  static const std::string path = [] {
    const std::string p = (fs::temp_directory_path() / "tovek_asset_bench_4096.png").string();
    Image image = GenImagePerlinNoise(4096, 4096, 0, 0, 4.0f);
    ExportImage(image, p.c_str());
    UnloadImage(image);
    return p;
  }();
  return path;
}

void BM_Thumbnail_Editor(benchmark::State& bench) {
  SetTraceLogLevel(LOG_WARNING);
  const std::string& path = big_png();
  for (auto _ : bench) {
    Image image = LoadImage(path.c_str());
    ImageResize(&image, 128, 128);
    benchmark::DoNotOptimize(image.data);
    UnloadImage(image);
  }
}
BENCHMARK(BM_Thumbnail_Editor)->Name("BM_Thumbnail/Editor")->Unit(benchmark::kMillisecond);

void BM_Thumbnail_LibPng(benchmark::State& bench) {
  const std::string& path = big_png();
  std::vector<unsigned char> pixels;
  for (auto _ : bench) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) bench.SkipWithError("libpng failed");
    image.format = PNG_FORMAT_RGBA;
    pixels.resize(PNG_IMAGE_SIZE(image));
    png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr);
    benchmark::DoNotOptimize(pixels.data());
  }
}
BENCHMARK(BM_Thumbnail_LibPng)->Name("BM_Thumbnail/LibPng")->Unit(benchmark::kMillisecond);

// 200 scene files of 500 KB, every fourth one using the script.
const fs::path& script_project() {
  static const fs::path root = [] {
    const fs::path dir = fs::temp_directory_path() / "tovek_asset_bench_script";
    fs::remove_all(dir);
    fs::create_directories(dir / "scenes");
    std::string nodes;
    while (nodes.size() < 500 * 1000) nodes += "{\"type\": \"Node\", \"name\": \"n\", \"position\": [1, 2]},\n";
    nodes += "{\"type\": \"Node\", \"name\": \"last\"}";
    for (int i = 0; i < 200; ++i) {
      const std::string script = i % 4 == 0 ? ", \"script\": {\"path\": \"scripts/hero.lua\"}" : "";
      std::ofstream(dir / "scenes" / ("s" + std::to_string(i) + ".scene.json"))
          << "{\"root\": {\"type\": \"Node\", \"name\": \"root\"" << script << ", \"children\": [" << nodes << "]}}";
    }
    return dir;
  }();
  return root;
}

void BM_ScriptTab_FirstFrame(benchmark::State& bench) {
  EditorState state;
  state.projectDir = script_project().string();
  size_t n = 0;
  int round = 0;
  for (auto _ : bench) {
    // A name no earlier frame asked for: every file is read and parsed.
    n = Preview_ScriptRefs(&state, "hero.lua" + std::string(size_t(round++ % 2), ' ')).size();
  }
  bench.counters["refs"] = double(n);
}
BENCHMARK(BM_ScriptTab_FirstFrame)->Name("BM_ScriptTab/FirstFrame")->Unit(benchmark::kMillisecond);

void BM_ScriptTab_LaterFrame(benchmark::State& bench) {
  EditorState state;
  state.projectDir = script_project().string();
  size_t n = Preview_ScriptRefs(&state, "hero.lua").size();
  for (auto _ : bench) n = Preview_ScriptRefs(&state, "hero.lua").size();
  bench.counters["refs"] = double(n);
}
BENCHMARK(BM_ScriptTab_LaterFrame)->Name("BM_ScriptTab/LaterFrame")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
