// Localization lookups: 100k Locale_Get calls over 5k keys, with the tables
// steady and with a file in the folder that cannot be read.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/game.h"
#include "engine/project/locale.h"
#include "engine/base/log.h"

namespace {

constexpr int LOCALE_KEYS = 5000;
constexpr int CALLS = 100000;

int64_t fakeNow = 0;
// Game time moves 1 ms per lookup (a thousand lookups a second), so 100k
// lookups span 100 seconds of checks for changed files.
int64_t stepping_clock() { return fakeNow += 1'000'000; }

struct Project {
  std::string dir;
  Game* game = nullptr;
  std::vector<std::string> keys;

  explicit Project(bool unreadable) {
    Log_SetStderrLevel(LogLevel::Error);
    char pattern[] = "/tmp/tovek_locale_bench_XXXXXX";
    dir = mkdtemp(pattern);
    std::filesystem::create_directories(dir + "/locale");
    // Five files of a thousand keys each, in three languages.
    for (int f = 0; f < 5; ++f) {
      std::ofstream out(dir + "/locale/part" + std::to_string(f) + ".csv");
      out << "key,en,de,fr\n";
      for (int i = f * (LOCALE_KEYS / 5); i < (f + 1) * (LOCALE_KEYS / 5); ++i) {
        std::string key = "menu.item_" + std::to_string(i);
        keys.push_back(key);
        out << key << ",Item number " << i << " for {user},Eintrag " << i << ",\"Objet, " << i << "\"\n";
      }
    }
    if (unreadable) {
      // Fails on reading, even for root.
      if (::symlink("/proc/self/mem", (dir + "/locale/zz_broken.csv").c_str()) != 0) std::abort();
    }
    game = new Game();
    game->assetManager.projectDir = dir;
    Locale_Reset();
    Locale_SetLanguage("de");
  }
  ~Project() {
    Locale_Reset();
    Locale_SetClock(nullptr);
    delete game;
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

void lookups(benchmark::State& state, bool unreadable, bool stepping) {
  Project project(unreadable);
  if (stepping) Locale_SetClock(stepping_clock);
  Locale_Get(project.game, project.keys[0]);  // the first load
  for (auto _ : state) {
    for (int i = 0; i < CALLS; ++i) {
      std::string text = Locale_Get(project.game, project.keys[(size_t)(i * 7919) % LOCALE_KEYS]);
      benchmark::DoNotOptimize(text);
    }
  }
  state.SetItemsProcessed(state.iterations() * CALLS);
}

void BM_LocaleGet(benchmark::State& state) { lookups(state, false, false); }
BENCHMARK(BM_LocaleGet)->Unit(benchmark::kMillisecond);

void BM_LocaleGet_UnreadableFile(benchmark::State& state) { lookups(state, true, false); }
BENCHMARK(BM_LocaleGet_UnreadableFile)->Unit(benchmark::kMillisecond);

void BM_LocaleGet_100sOfChecks(benchmark::State& state) { lookups(state, false, true); }
BENCHMARK(BM_LocaleGet_100sOfChecks)->Unit(benchmark::kMillisecond);

void BM_LocaleGet_100sOfChecks_UnreadableFile(benchmark::State& state) { lookups(state, true, true); }
BENCHMARK(BM_LocaleGet_100sOfChecks_UnreadableFile)->Unit(benchmark::kMillisecond);

void BM_LocaleGetWithArguments(benchmark::State& state) {
  Project project(false);
  Locale_SetLanguage("en");
  Locale_Args args{{"user", "Ann"}};
  Locale_Get(project.game, project.keys[0]);
  for (auto _ : state) {
    for (int i = 0; i < CALLS; ++i) {
      std::string text = Locale_Get(project.game, project.keys[(size_t)(i * 7919) % LOCALE_KEYS], args);
      benchmark::DoNotOptimize(text);
    }
  }
  state.SetItemsProcessed(state.iterations() * CALLS);
}
BENCHMARK(BM_LocaleGetWithArguments)->Unit(benchmark::kMillisecond);

// What every check would cost if an unreadable file forced a full reload.
void BM_LocaleLoad(benchmark::State& state) {
  Project project(false);
  for (auto _ : state) Locale_Load(project.game);
}
BENCHMARK(BM_LocaleLoad)->Unit(benchmark::kMillisecond);

}  // namespace
