// The command palette's ranking on one keystroke: fuzzy_score over 50,000
// candidates (command texts and project paths) against glibc's strcasestr
// looking for the same query in the same texts.
//   BM_Keystroke/{Fuzzy,Strcasestr}/<query>. Goal: fuzzy <= 2x strcasestr.
// One frame of the palette in Files mode over 20,000 project paths with the
// query "a": the rows built and ranked by the palette's own sort, by
// std::stable_sort and by an insertion sort of the same rows (all three give
// one order).
//   BM_FilesFrame/{Palette,StdStableSort,InsertionSort}. Goal: Palette <=
//   StdStableSort, under 2 ms.

#include <benchmark/benchmark.h>

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "editor/dialogs/palette_popup.h"
#include "editor/shell/palette.h"

namespace {

constexpr int CANDIDATES = 50000;

const std::vector<std::string>& candidates() {
  // Built once on first use. Even i gives "Category: Label words N"; for example, i = 2 gives
  // "Save: Scene Scene 2". Odd i gives a path; for example, i = 1 gives
  // "assets/Scene/Scene_1.png".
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

// Indexed by the benchmark argument, which DenseRange(0, 4) runs over.
const char* const QUERIES[] = {"s", "sav", "player", "sc_1", "zqx"};

void BM_Fuzzy(benchmark::State& bench) {
  const std::vector<std::string>& texts = candidates();
  const char* query = QUERIES[bench.range(0)];
  int64_t matched = 0;
  for (auto _ : bench) {
    matched = 0;
    // A score of 0 or more counts as a match.
    for (const std::string& t : texts) matched += fuzzy_score(t, query) >= 0;
    benchmark::DoNotOptimize(matched);
  }
  // Reported from the last iteration only. Every iteration gives the same count.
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
    // strcasestr is a case-insensitive substring search, the plain baseline for the fuzzy matcher.
    for (const std::string& t : texts) matched += strcasestr(t.c_str(), query) != nullptr;
    benchmark::DoNotOptimize(matched);
  }
  bench.counters["matched"] = double(matched);
  bench.SetLabel(query);
}
BENCHMARK(BM_Strcasestr)->Name("BM_Keystroke/Strcasestr")->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);

const std::vector<std::string>& project_paths() {
  // Folders cycle every index and every eight indices, while stems change only every 64. For
  // example, i = 0 gives "scenes/scenes/player_0.lua".
  static const std::vector<std::string> paths = [] {
    const char* folders[] = {"scenes", "scripts", "images", "audio", "levels", "ui", "enemies", "fx"};
    const char* stems[] = {"player", "boss", "tile", "menu", "intro", "orc", "coin", "door", "wave", "hud"};
    const char* suffixes[] = {".lua", ".png", ".scene.json", ".wav", ".ldtk", ".ogg"};
    std::vector<std::string> out;
    for (int i = 0; i < 20000; ++i)
      out.push_back(std::string(folders[i % 8]) + "/" + folders[(i / 8) % 8] + "/" + stems[(i / 64) % 10] + "_" +
                    std::to_string(i) + suffixes[i % 6]);
    return out;
  }();
  return paths;
}

enum Frame_Sort { SORT_PALETTE, SORT_STABLE, SORT_INSERTION };

// Sorts by descending score. The strict < never moves an item past an equal score, so ties keep
// their order, just as with the stable_sort comparator below.
void insertion_sort(std::vector<Palette_Item>* items) {
  for (size_t i = 1; i < items->size(); ++i) {
    const Palette_Item item = (*items)[i];
    size_t j = i;
    while (j > 0 && (*items)[j - 1].score < item.score) {
      (*items)[j] = (*items)[j - 1];
      --j;
    }
    (*items)[j] = item;
  }
}

void BM_FilesFrame(benchmark::State& bench) {
  const std::vector<std::string>& paths = project_paths();
  // The benchmark argument is read back as the Frame_Sort it was registered with.
  const auto sort = Frame_Sort(bench.range(0));
  Palette_Rows rows;
  // rows is declared outside the loop and reused, so each frame is rebuilt into the same
  // container.
  for (auto _ : bench) {
    palette_file_rows(paths, "a", &rows);
    if (sort == SORT_PALETTE) palette_sort(&rows.items);
    if (sort == SORT_STABLE)
      std::stable_sort(rows.items.begin(), rows.items.end(),
                       [](const Palette_Item& a, const Palette_Item& b) { return a.score > b.score; });
    // Each frame's rows are rebuilt and then ranked by exactly one of the three sorts chosen by
    // the argument.
    if (sort == SORT_INSERTION) insertion_sort(&rows.items);
    benchmark::DoNotOptimize(rows.items.data());
  }
  // The row count from the last frame.
  bench.counters["rows"] = double(rows.items.size());
}
// One function registered three times under different names, one per sort argument.
BENCHMARK(BM_FilesFrame)->Name("BM_FilesFrame/Palette")->Arg(SORT_PALETTE)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FilesFrame)->Name("BM_FilesFrame/StdStableSort")->Arg(SORT_STABLE)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FilesFrame)->Name("BM_FilesFrame/InsertionSort")->Arg(SORT_INSERTION)->Unit(benchmark::kMicrosecond);

}  // namespace
