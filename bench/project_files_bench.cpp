// The editor's cached project file list on a project of 20,000 files.
//   BM_Rescan/{Cache,Peer}: a full rescan (walk, sort, lower-cased copies)
//     against std::filesystem::recursive_directory_iterator collecting the
//     relative paths plus std::sort. Goal: cache <= 1.2x peer.
//   BM_TenQueries/{Cache,Peer}: ten Editor_ListProjectFiles(".png") on a
//     valid cache against ten ends_with loops over lower-cased copies kept
//     beside the paths. Goal: cache <= 2x peer.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "editor/settings/project_files.h"
#include "editor/shell/editor_state.h"
#include "engine/base/text_case.h"

namespace fs = std::filesystem;

namespace {

// 200 folders of 100 files give the 20,000-file project. Folder f sits under area f % 20, so each
// of the 20 areas holds 10 part folders; for example, f = 45 goes to area5/part45.
constexpr int FOLDERS = 200, FILES_PER_FOLDER = 100;

// The tree is built once, on the first call, by the static's initializer, and all four benchmarks
// share it. Any earlier tree is removed first, so the count stays exactly 20,000.
const std::string& project_folder() {
  static const std::string dir = [] {
    const fs::path root = fs::temp_directory_path() / "tovek_project_files_bench";
    fs::remove_all(root);
    // The suffixes cycle by i % 5, so each folder holds 20 ".png" and 20 ".PNG" files. Once
    // lower-cased, both end in ".png": 40 × 200 = 8,000 matches in the peer.
    const char* kinds[] = {".png", ".lua", ".scene.json", ".wav", ".PNG"};
    for (int f = 0; f < FOLDERS; ++f) {
      const fs::path folder = root / ("area" + std::to_string(f % 20)) / ("part" + std::to_string(f));
      fs::create_directories(folder);
      for (int i = 0; i < FILES_PER_FOLDER; ++i)
        std::ofstream(folder / ("asset_" + std::to_string(i) + kinds[i % 5]));
    }
    return root.string();
  }();
  return dir;
}

// This clock always returns 0. BM_TenQueries_Cache installs it as projectFilesNow, so every query
// sees the same time.
int64_t frozenNow() { return 0; }

void BM_Rescan_Cache(benchmark::State& bench) {
  EditorState state;
  state.projectDir = project_folder();
  size_t n = 0;
  for (auto _ : bench) {
    // Invalidating before each call makes every iteration a full rescan, not a cache hit.
    Editor_InvalidateProjectFiles();
    n = Editor_ProjectFiles(&state).size();
    benchmark::DoNotOptimize(n);
  }
  bench.counters["files"] = double(n);
}
BENCHMARK(BM_Rescan_Cache)->Name("BM_Rescan/Cache")->Unit(benchmark::kMillisecond);

void BM_Rescan_Peer(benchmark::State& bench) {
  const fs::path root = project_folder();
  // This is the root's length plus one separator, so substr leaves the relative path. A root
  // "/tmp/x" of 6 characters gives skip 7.
  const size_t skip = root.string().size() + 1;
  size_t n = 0;
  for (auto _ : bench) {
    std::vector<std::string> files;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(root)) {
      // Directory entries are skipped, so only the 20,000 files are collected.
      if (!e.is_directory()) files.push_back(e.path().string().substr(skip));
    }
    std::sort(files.begin(), files.end());
    n = files.size();
    benchmark::DoNotOptimize(files.data());
  }
  bench.counters["files"] = double(n);
}
BENCHMARK(BM_Rescan_Peer)->Name("BM_Rescan/Peer")->Unit(benchmark::kMillisecond);

void BM_TenQueries_Cache(benchmark::State& bench) {
  EditorState state;
  state.projectDir = project_folder();
  // The clock is frozen and the cache filled before timing, so the loop measures queries on a
  // valid cache alone.
  projectFilesNow = frozenNow;
  Editor_InvalidateProjectFiles();
  Editor_ProjectFiles(&state);
  size_t n = 0;
  for (auto _ : bench) {
    for (int q = 0; q < 10; ++q) {
      // n keeps the last query's count, which is reported as "matches".
      const std::vector<std::string_view> found = Editor_ListProjectFiles(&state, "", {".png"});
      n = found.size();
      benchmark::DoNotOptimize(found.data());
    }
  }
  bench.counters["matches"] = double(n);
}
BENCHMARK(BM_TenQueries_Cache)->Name("BM_TenQueries/Cache")->Unit(benchmark::kMicrosecond);

void BM_TenQueries_Peer(benchmark::State& bench) {
  EditorState state;
  state.projectDir = project_folder();
  Editor_InvalidateProjectFiles();
  const std::vector<std::string> files = Editor_ProjectFiles(&state);
  std::vector<std::string> lower;
  // The lower-cased copies are made once, outside the timed loop, so the peer pays only for the
  // ends_with test.
  for (const std::string& f : files) lower.push_back(Text_Lower(f));
  size_t n = 0;
  for (auto _ : bench) {
    for (int q = 0; q < 10; ++q) {
      std::vector<std::string_view> found;
      // The suffix is tested on the lowered copy, but found keeps views into the original-case
      // path at the same index.
      for (size_t i = 0; i < lower.size(); ++i)
        if (lower[i].ends_with(".png")) found.push_back(files[i]);
      n = found.size();
      benchmark::DoNotOptimize(found.data());
    }
  }
  bench.counters["matches"] = double(n);
}
BENCHMARK(BM_TenQueries_Peer)->Name("BM_TenQueries/Peer")->Unit(benchmark::kMicrosecond);

}  // namespace
