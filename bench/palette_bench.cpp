// The command palette's ranking on one keystroke: fuzzy_score over 50,000
// candidates (command texts and project paths) against glibc's strcasestr
// looking for the same query in the same texts.
//   BM_Keystroke/{Fuzzy,Strcasestr}/<query>. Goal: fuzzy <= 2x strcasestr.

#include <benchmark/benchmark.h>

#include <strings.h>

#include <cstring>
#include <string>
#include <vector>

#include "editor/shell/palette.h"

namespace {

constexpr int CANDIDATES = 50000;

const std::vector<std::string>& candidates() {
  static const std::vector<std::string> texts = [] {
    const char* words[] = {"Scene", "Node", "Save", "Player", "enemy", "Level", "tile", "Sprite", "Sound", "View",
                           "Zoom", "Camera", "script", "Physics", "Body", "Area", "Path", "Fold", "Select", "Ui"};
    const char* suffixes[] = {".lua", ".png", ".scene.json", ".wav", ".ldtk"};
    std::vector<std::string> out;
    out.reserve(CANDIDATES);
    for (int i = 0; i < CANDIDATES; ++i) {
      std::string t;
      if (i % 2 == 0) {  // "Category: Label words"
        t = std::string(words[i % 20]) + ": " + words[(i / 20) % 20] + " " + words[(i / 400) % 20] + " " +
            std::to_string(i);
      } else {  // "folder/sub/name_N.ext"
        t = std::string("assets/") + words[(i / 7) % 20] + "/" + words[(i / 3) % 20] + "_" + std::to_string(i) +
            suffixes[i % 5];
      }
      out.push_back(std::move(t));
    }
    return out;
  }();
  return texts;
}

const char* const QUERIES[] = {"s", "sav", "player", "sc_1", "zqx"};

void BM_Fuzzy(benchmark::State& bench) {
  const std::vector<std::string>& texts = candidates();
  const char* query = QUERIES[bench.range(0)];
  int64_t matched = 0;
  for (auto _ : bench) {
    matched = 0;
    for (const std::string& t : texts) matched += fuzzy_score(t, query) >= 0;
    benchmark::DoNotOptimize(matched);
  }
  bench.counters["matched"] = double(matched);
  bench.SetLabel(query);
}
BENCHMARK(BM_Fuzzy)->Name("BM_Keystroke/Fuzzy")->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);

void BM_Strcasestr(benchmark::State& bench) {
  const std::vector<std::string>& texts = candidates();
  const char* query = QUERIES[bench.range(0)];
  int64_t matched = 0;
  for (auto _ : bench) {
    matched = 0;
    for (const std::string& t : texts) matched += strcasestr(t.c_str(), query) != nullptr;
    benchmark::DoNotOptimize(matched);
  }
  bench.counters["matched"] = double(matched);
  bench.SetLabel(query);
}
BENCHMARK(BM_Strcasestr)->Name("BM_Keystroke/Strcasestr")->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);

}  // namespace
