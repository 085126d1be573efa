// Texture registry costs without a window: registering 5,000 image paths,
// finding them again by path, and the same look-ups in a plain hash map and
// by walking the list, for scale.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/base/log.h"
#include "engine/resources/resource_manager.h"

namespace {

constexpr int RESOURCE_COUNT = 5000;

// Empty image files in a private folder: without a window nothing is decoded,
// so their contents do not matter.
struct ImageFiles {
  std::string dir;
  std::vector<std::string> paths;
  ImageFiles() {
    Log_SetStderrLevel(LogLevel::Warning);
    std::string pattern = (std::filesystem::temp_directory_path() / "tovek_res_bench_XXXXXX").string();
    if (!mkdtemp(pattern.data())) return;
    dir = pattern;
    for (int i = 0; i < RESOURCE_COUNT; ++i) {
      std::string path = dir + "/sprites/tile_" + std::to_string(i) + ".png";
      if (i == 0) std::filesystem::create_directories(dir + "/sprites");
      std::ofstream(path).flush();
      paths.push_back(std::move(path));
    }
  }
  ~ImageFiles() {
    std::error_code ec;
    if (!dir.empty()) std::filesystem::remove_all(dir, ec);
  }
};

ImageFiles& files() {
  static ImageFiles f;
  return f;
}

// Registration: 5,000 new paths into an empty manager (file inspection and
// the import-settings look-up included), then teardown.
void BM_TextureRegister5k(benchmark::State& state) {
  ImageFiles& f = files();
  for (auto _ : state) {
    auto rm = std::make_unique<ResourceManager>();
    ResourceManager_Init(rm.get());
    for (const std::string& path : f.paths) {
      SharedTexture* t = nullptr;
      LoadTexture_FilePath(rm.get(), path, &t);
      benchmark::DoNotOptimize(t);
    }
    ResourceManager_Terminate(rm.get());
  }
  state.SetItemsProcessed(state.iterations() * RESOURCE_COUNT);
}
BENCHMARK(BM_TextureRegister5k)->Unit(benchmark::kMillisecond);

// Look-up: loading each of 5,000 registered paths again (a reuse by path),
// then giving the reference back.
void BM_TextureLookup5k(benchmark::State& state) {
  ImageFiles& f = files();
  auto rm = std::make_unique<ResourceManager>();
  ResourceManager_Init(rm.get());
  for (const std::string& path : f.paths) {
    SharedTexture* t = nullptr;
    LoadTexture_FilePath(rm.get(), path, &t);
  }
  for (auto _ : state) {
    for (const std::string& path : f.paths) {
      SharedTexture* t = nullptr;
      LoadTexture_FilePath(rm.get(), path, &t);
      ResourceManager_ReleaseTexture(rm.get(), t);
    }
  }
  ResourceManager_Terminate(rm.get());
  state.SetItemsProcessed(state.iterations() * RESOURCE_COUNT);
}
BENCHMARK(BM_TextureLookup5k)->Unit(benchmark::kMicrosecond);

// For scale: the same 5,000 paths found in a plain hash map...
void BM_HashLookup5k(benchmark::State& state) {
  ImageFiles& f = files();
  std::unordered_map<std::string, int> map;
  for (int i = 0; i < RESOURCE_COUNT; ++i) map.emplace(f.paths[(size_t)i], i);
  for (auto _ : state) {
    for (const std::string& path : f.paths) {
      auto it = map.find(path);
      benchmark::DoNotOptimize(it);
    }
  }
  state.SetItemsProcessed(state.iterations() * RESOURCE_COUNT);
}
BENCHMARK(BM_HashLookup5k)->Unit(benchmark::kMicrosecond);

// ...and by walking the load-ordered list comparing whole paths.
void BM_ListWalkLookup5k(benchmark::State& state) {
  ImageFiles& f = files();
  auto rm = std::make_unique<ResourceManager>();
  ResourceManager_Init(rm.get());
  for (const std::string& path : f.paths) {
    SharedTexture* t = nullptr;
    LoadTexture_FilePath(rm.get(), path, &t);
  }
  for (auto _ : state) {
    for (const std::string& path : f.paths) {
      ResourceTexture* found = nullptr;
      for (ResourceTexture* t : rm->textures) {
        if (t->path == path) {
          found = t;
          break;
        }
      }
      benchmark::DoNotOptimize(found);
    }
  }
  ResourceManager_Terminate(rm.get());
  state.SetItemsProcessed(state.iterations() * RESOURCE_COUNT);
}
BENCHMARK(BM_ListWalkLookup5k)->Unit(benchmark::kMillisecond);

}  // namespace
