// The plugin reload poll over a plugin folder of many files, once a second
// of a stepped clock, with nothing changing: BM_PluginFolderPoll goes
// through the folder's watch; BM_PluginFolderWalk asks every file for its
// time, as a poll without a watch must. Three sizes each.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "editor/services/plugin_folders.h"
#include "editor/services/plugin_upkeep.h"
#include "editor/services/plugins.h"
#include "editor/shell/editor_state.h"
#include "engine/base/ticker.h"

namespace {

int64_t folderBenchNow = 0;
int64_t folder_bench_clock() { return folderBenchNow; }

// A plugin folder of `files` files, 100 to a sub-folder; removed at the end.
struct Folder_Bench_Plugin {
  std::filesystem::path dir;
  explicit Folder_Bench_Plugin(int64_t files) {
    dir = std::filesystem::temp_directory_path() /
          ("tovek_plugin_folder_bench_" + std::to_string(::getpid()) + "_" + std::to_string(files));
    for (int64_t i = 0; i < files; ++i) {
      const std::filesystem::path sub = dir / ("d" + std::to_string(i / 100));
      if (i % 100 == 0) std::filesystem::create_directories(sub);
      std::ofstream(sub / ("f" + std::to_string(i) + ".lua")) << "return {}\n";
    }
  }
  ~Folder_Bench_Plugin() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

void BM_PluginFolderPoll(benchmark::State& state) {
  Folder_Bench_Plugin folder(state.range(0));
  EditorState editor;
  auto plugin = std::make_unique<Plugin>();
  plugin->id = plugin->name = "bench";
  plugin->folder = folder.dir.string();
  plugin->state = Plugin_State::Off;
  plugin->newestFileNs = plugin_newest(plugin->folder);
  GlobalPlugins.plugins.push_back(std::move(plugin));
  Time_SetClock(folder_bench_clock);
  folderBenchNow += 2'000'000'000;
  Plugins_PollReload(&editor);  // the first poll sets the watch up
  for (auto _ : state) {
    folderBenchNow += 1'000'000'000;
    Plugins_PollReload(&editor);
  }
  Time_SetClock(nullptr);
  GlobalPlugins = Plugin_Registry{};
  PluginFolders_Forget();
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PluginFolderPoll)->Arg(10000)->Arg(20000)->Arg(40000)->Unit(benchmark::kMicrosecond);

void BM_PluginFolderWalk(benchmark::State& state) {
  Folder_Bench_Plugin folder(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(plugin_newest(folder.dir.string()));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PluginFolderWalk)->Arg(10000)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond);

}  // namespace
