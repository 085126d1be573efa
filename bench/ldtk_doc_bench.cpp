// The LDtk document: load and save of a large project with external levels
// against RapidJSON parsing and pretty-writing the same texts; the save of a
// 1024 x 1024 level with every layer changed against RapidJSON writing it,
// and the arena a load of it takes against the file's size; a whole-layer
// auto-rule run against a plain loop matching the same patterns; one-cell
// paints of a 1024 x 1024 level whose rules put in and take out tiles near
// the front of its 1.5 million auto tiles (BM_LdtkRulesPaintLargeLevel: the
// level read from its text as it is opened, a cell painted 2 or back to 1
// and the rules run around it each iteration, the first iteration the
// first paint after reading; goal: under 1 ms a paint); checkpoints,
// undos and redos of a large document against one minified write; the
// definition caches of one rule with many distinct pattern values and of one
// tileset with many tile animations, rebuilt as every definition edit does.
#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/level_bench_level.h"
#include "engine/ldtk_doc/ldtk_doc.h"
#include "engine/ldtk_doc/ldtk_doc_cells.h"
#include "engine/ldtk_doc/ldtk_doc_save.h"
#include "engine/ldtk_doc/ldtk_doc_undo.h"
#include "engine/ldtk_doc/ldtk_rules.h"
#include "engine/osx/files.h"

namespace {

// Parses the generated text into a throwaway arena and writes it back in the Compact style, so the
// files on disk hold the document's own compact form rather than the hand-built string. The result
// is a std::string that owns its bytes, so the arena can be destroyed before returning.
std::string compact(const std::string& minified) {
  Arena arena{};
  ArenaResource memory(&arena);
  std::string out = LdtkJson_ToString(LdtkJson_Parse(minified, &memory), LdtkJson_Style::Compact);
  Arena_Destroy(&arena);
  return out;
}

// A level of one 64 x 64 IntGrid layer with generated tiles.
std::string level_json(int index) {
  std::string csv, tiles;
  for (int i = 0; i < 64 * 64; ++i) {
    // A cell is 1 where (i * 7 + index) % 5 is 0, which is one cell in five. Because 7i mod 5
    // equals 2i mod 5, index only shifts which residue is picked. For example, index 0 sets cells
    // 0, 5, 10 and so on, while index 1 sets cells 2, 7, 12.
    const int v = (i * 7 + index) % 5 == 0 ? 1 : 0;
    csv += (i ? "," : "") + std::to_string(v);
    if (v) {
      if (!tiles.empty()) tiles += ",";
      // Each set cell gets one auto tile at its pixel corner in the 64-wide grid. For example,
      // cell 130 is column 2 and row 2, so px is [32,32]. The first entry of "d" is 3, the uid of
      // the only rule in the project text built by BigProject, and the second is the cell index.
      tiles += R"({"px":[)" + std::to_string((i % 64) * 16) + "," + std::to_string((i / 64) * 16) + R"(],"src":[16,0],"f":0,"t":1,"d":[3,)" +
               std::to_string(i) + R"(],"a":1})";
    }
  }
  // The identifier and iid match the stub that BigProject writes for the same index. layerDefUid 1
  // ties the layer to the project's Ground definition.
  return R"({"__header__":{"app":"LDtk"},"identifier":"Level_)" + std::to_string(index) + R"(","iid":"l)" + std::to_string(index) +
         R"(","pxWid":1024,"pxHei":1024,"layerInstances":[{"__identifier":"Ground","__cWid":64,"__cHei":64,"layerDefUid":1,)"
         R"("seed":7,"intGridCsv":[)" + csv + R"(],"autoLayerTiles":[)" + tiles + R"(],"gridTiles":[]}],"__neighbours":[]})";
}

// Writes the project once under a per-process temp folder: the project file plus one external
// .ldtkl file per level. bytes totals every file written, so throughput is per byte of input. The
// destructor removes the folder.
struct BigProject {
  std::filesystem::path dir;
  std::string path;
  size_t bytes = 0;
  BigProject() {
    dir = std::filesystem::temp_directory_path() / ("ldtk_doc_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "world");
    std::string levels;
    // Levels are added until their compact sizes reach 10 MiB. The level that crosses the limit is
    // still written, so the count depends on each level's compact size.
    for (int i = 0; bytes < 10 * 1024 * 1024; ++i) {
      const std::string name = "Level_" + std::to_string(i);
      const std::string text = compact(level_json(i));
      bytes += text.size();
      std::ofstream(dir / "world" / (name + ".ldtkl"), std::ios::binary) << text;
      // Each project stub has null layerInstances and an externalRelPath naming its file, so the
      // layers are read only from the .ldtkl files.
      levels += (i ? "," : "") + std::string(R"({"identifier":")") + name + R"(","iid":"l)" + std::to_string(i) +
                R"(","worldX":0,"worldY":0,"pxWid":1024,"pxHei":1024,"externalRelPath":"world/)" + name +
                R"(.ldtkl","layerInstances":null,"__neighbours":[]})";
    }
    const std::string project = compact(
        R"({"__header__":{"app":"LDtk"},"iid":"p","externalLevels":true,"flags":[],"toc":[],"defs":{"layers":[{"uid":1,)"
        R"("identifier":"Ground","type":"IntGrid","tilesetDefUid":1,"autoRuleGroups":[{"uid":2,"rules":[{"uid":3,"size":1,)"
        R"("pattern":[1],"tileIds":[1]}]}]}],"entities":[],"tilesets":[{"uid":1,"relPath":"t.png","pxWid":64,"pxHei":64}],)"
        R"("enums":[],"externalEnums":[],"levelFields":[]},"levels":[)" + levels + "]}");
    // The project text is counted as well, so bytes equals the total size of the files that
    // Files() lists.
    bytes += project.size();
    path = (dir / "world.ldtk").string();
    std::ofstream(path, std::ios::binary) << project;
  }
  ~BigProject() { std::filesystem::remove_all(dir); }
  // Lists the project file first, then every entry of the world folder in directory order. The
  // folder holds only the level files written above, so the RapidJSON peer reads the same bytes
  // the load does.
  std::vector<std::string> Files() const {
    std::vector<std::string> files = {path};
    for (const auto& entry : std::filesystem::directory_iterator(dir / "world")) files.push_back(entry.path().string());
    return files;
  }
};

// The function-local static builds the project on first use and shares it with every benchmark
// that asks for it. Its destructor runs at exit and deletes the files.
const BigProject& big_doc_project() {
  static const BigProject project;
  return project;
}

void BM_LdtkDocLoadSave(benchmark::State& state) {
  const BigProject& p = big_doc_project();
  size_t arenaBytes = 0;
  // Each save writes over the file it loaded, so the next iteration loads what the previous save
  // wrote. arenaBytes keeps only the last load's figure.
  for (auto _ : state) {
    Ldtk_Doc* doc = Ldtk_Doc_Load(p.path, std::pmr::new_delete_resource());
    arenaBytes = Arena_Used(&doc->arena);
    Ldtk_Doc_Save(doc, p.path);
    Ldtk_Doc_Destroy(doc);
  }
  state.counters["arena_MB"] = (double)arenaBytes / (1024 * 1024);
  state.counters["arena_per_file"] = (double)arenaBytes / (double)p.bytes;
  // The input size is counted once per iteration, even though each iteration both reads and writes
  // it.
  state.SetBytesProcessed(state.iterations() * (int64_t)p.bytes);
}
BENCHMARK(BM_LdtkDocLoadSave)->Unit(benchmark::kMillisecond);

// RapidJSON's tab-indented text of the tree, written as a save writes.
void rapidjson_pretty_save(const rapidjson::Document& d, const std::string& file) {
  rapidjson::StringBuffer out;
  rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(out);
  // Tab indent of width one. The write error text is collected but not checked.
  writer.SetIndent('\t', 1);
  d.Accept(writer);
  std::string error;
  File_WriteAtomic(file, std::string_view(out.GetString(), out.GetSize()), &error);
}

void BM_LdtkDocLoadSaveRapidJson(benchmark::State& state) {
  const BigProject& p = big_doc_project();
  const std::vector<std::string> files = p.Files();
  for (auto _ : state) {
    // Files are read, parsed and pretty-written one at a time, each back over its own path, as the
    // document's save does for the project and its levels.
    for (const std::string& file : files) {
      std::string text;
      File_ReadAll(file, &text);
      rapidjson::Document d;
      d.Parse(text.c_str(), text.size());
      rapidjson_pretty_save(d, file);
    }
  }
  state.SetBytesProcessed(state.iterations() * (int64_t)p.bytes);
}
BENCHMARK(BM_LdtkDocLoadSaveRapidJson)->Unit(benchmark::kMillisecond);

// --- One large changed level ------------------------------------------------------

// A project holding one 1024 x 1024 level: an IntGrid layer with auto tiles
// on a fifth of its cells and a Tiles layer with a tile on a tenth.
struct BigLevel {
  std::filesystem::path dir;
  std::string path;
  size_t bytes = 0;
  BigLevel() {
    // 1024 cells at 16 px each give the 16384 px level size used in the text below.
    constexpr int side = 1024;
    // In memory where there is a memory file system, so the saves' flushes
    // to disk do not drown the writing.
    std::error_code ec;
    // The error_code overload makes a missing or unreadable /dev/shm return false instead of
    // throwing.
    const std::filesystem::path base =
        std::filesystem::is_directory("/dev/shm", ec) ? std::filesystem::path("/dev/shm") : std::filesystem::temp_directory_path();
    dir = base / ("ldtk_doc_bench_level_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::string csv, autoTiles, gridTiles;
    // src column, flip and tile id cycle with the cell index. For example, cell 10 gives px
    // [160,0], src [48,0], f 2 and t 3. t = i % 7 stays inside the 8 columns of the 128 x 16
    // tileset.
    auto tile = [](std::string* out, int i, const std::string& d) {
      if (!out->empty()) *out += ",";
      *out += R"({"px":[)" + std::to_string((i % side) * 16) + "," + std::to_string((i / side) * 16) + R"(],"src":[)" +
              std::to_string(i % 7 * 16) + R"(,0],"f":)" + std::to_string(i % 4) + R"(,"t":)" + std::to_string(i % 7) +
              R"(,"d":[)" + d + R"(],"a":1})";
    };
    for (int i = 0; i < side * side; ++i) {
      // (i * 7) % 5 is 0 exactly when i % 5 is 0, so cells 0, 5, 10 and so on hold a value. That
      // value cycles 1, 3, 2 over those cells, because i % 3 for 0, 5, 10 is 0, 2, 1.
      const int v = (i * 7) % 5 == 0 ? 1 + i % 3 : 0;
      csv += (i ? "," : "") + std::to_string(v);
      if (v) tile(&autoTiles, i, "3," + std::to_string(i));
      // Cells with i % 10 equal to 3 get a hand tile on the Art layer. Its "d" holds only the cell
      // index.
      if (i % 10 == 3) tile(&gridTiles, i, std::to_string(i));
    }
    const std::string size = std::to_string(side);
    // externalLevels is false, so the one level and both of its layers live in this single file.
    const std::string text = compact(
        R"({"__header__":{"app":"LDtk"},"iid":"p","externalLevels":false,"flags":[],"toc":[],"defs":{"layers":[)"
        R"({"uid":1,"identifier":"Ground","type":"IntGrid","tilesetDefUid":1},{"uid":2,"identifier":"Art","type":"Tiles",)"
        R"("tilesetDefUid":1}],"entities":[],"tilesets":[{"uid":1,"relPath":"t.png","pxWid":128,"pxHei":16}],"enums":[],)"
        R"("externalEnums":[],"levelFields":[]},"levels":[{"identifier":"Big","iid":"big","worldX":0,"worldY":0,)"
        R"("pxWid":16384,"pxHei":16384,"layerInstances":[{"__identifier":"Ground","__type":"IntGrid","__cWid":)" + size +
        R"(,"__cHei":)" + size + R"(,"layerDefUid":1,"seed":7,"intGridCsv":[)" + csv + R"(],"autoLayerTiles":[)" + autoTiles +
        R"(],"gridTiles":[]},{"__identifier":"Art","__type":"Tiles","__cWid":)" + size + R"(,"__cHei":)" + size +
        R"(,"layerDefUid":2,"seed":1,"intGridCsv":[],"autoLayerTiles":[],"gridTiles":[)" + gridTiles +
        R"(]}],"__neighbours":[]}]})");
    bytes = text.size();
    path = (dir / "big.ldtk").string();
    std::ofstream(path, std::ios::binary) << text;
  }
  ~BigLevel() { std::filesystem::remove_all(dir); }
};

const BigLevel& big_level() {
  static const BigLevel level;
  return level;
}

// The level loaded with every layer marked changed.
Ldtk_Doc* big_level_changed() {
  // Only the two flags are set and no cell is edited, so the caches still hold exactly what was
  // loaded.
  Ldtk_Doc* doc = Ldtk_Doc_Load(big_level().path, std::pmr::new_delete_resource());
  for (Ldtk_DocLevel& level : doc->levels) {
    for (Ldtk_DocLayer& layer : level.layers) layer.gridDirty = layer.autoDirty = true;
  }
  return doc;
}

// The level as RapidJSON's tree.
void big_level_rapidjson(rapidjson::Document* d) {
  // Parses the same file the document loads, so both writers start from identical content.
  std::string text;
  File_ReadAll(big_level().path, &text);
  d->Parse(text.c_str(), text.size());
}

// Saves the level with every layer changed (its cells and tiles written
// from the layer caches); the peer is RapidJSON writing the same document
// from its tree.
void BM_LdtkDocSaveChangedLevel(benchmark::State& state) {
  const BigLevel& p = big_level();
  Ldtk_Doc* doc = big_level_changed();
  // Saves go to a separate file in the level's folder, so big.ldtk stays as generated for the
  // other benchmarks.
  const std::string out = (p.dir / "saved.ldtk").string();
  for (auto _ : state) Ldtk_Doc_Save(doc, out);
  Ldtk_Doc_Destroy(doc);
  state.SetBytesProcessed(state.iterations() * (int64_t)p.bytes);
}
BENCHMARK(BM_LdtkDocSaveChangedLevel)->Unit(benchmark::kMillisecond);

void BM_LdtkDocSaveChangedLevelRapidJson(benchmark::State& state) {
  const BigLevel& p = big_level();
  rapidjson::Document d;
  // The tree is parsed once outside the loop, so only the writing is timed.
  big_level_rapidjson(&d);
  const std::string out = (p.dir / "saved_rapidjson.ldtk").string();
  for (auto _ : state) rapidjson_pretty_save(d, out);
  state.SetBytesProcessed(state.iterations() * (int64_t)p.bytes);
}
BENCHMARK(BM_LdtkDocSaveChangedLevelRapidJson)->Unit(benchmark::kMillisecond);

// The same document as minified text in memory (an undo snapshot), against
// RapidJSON's plain writer.
void BM_LdtkDocChangedLevelText(benchmark::State& state) {
  const BigLevel& p = big_level();
  Ldtk_Doc* doc = big_level_changed();
  // Nothing reaches a file. DoNotOptimize keeps the returned texts from being discarded.
  for (auto _ : state) benchmark::DoNotOptimize(ldtk_project_texts(doc));
  Ldtk_Doc_Destroy(doc);
  state.SetBytesProcessed(state.iterations() * (int64_t)p.bytes);
}
BENCHMARK(BM_LdtkDocChangedLevelText)->Unit(benchmark::kMillisecond);

void BM_LdtkDocChangedLevelTextRapidJson(benchmark::State& state) {
  const BigLevel& p = big_level();
  rapidjson::Document d;
  big_level_rapidjson(&d);
  for (auto _ : state) {
    // A fresh buffer and writer each iteration means every write starts from empty. The output is
    // copied into a std::string before DoNotOptimize.
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    d.Accept(writer);
    benchmark::DoNotOptimize(std::string(buffer.GetString(), buffer.GetSize()));
  }
  state.SetBytesProcessed(state.iterations() * (int64_t)p.bytes);
}
BENCHMARK(BM_LdtkDocChangedLevelTextRapidJson)->Unit(benchmark::kMillisecond);

// Loads the level; reports the document arena against the file's size, and
// the layer caches (outside the arena) against it too.
void BM_LdtkDocLoadBigLevel(benchmark::State& state) {
  const BigLevel& p = big_level();
  size_t arenaBytes = 0, cacheBytes = 0;
  for (auto _ : state) {
    Ldtk_Doc* doc = Ldtk_Doc_Load(p.path, std::pmr::new_delete_resource());
    arenaBytes = Arena_Used(&doc->arena);
    // Reset each iteration, so the counter reflects the last load. It uses capacity, not size, so
    // reserved but unused elements are counted too.
    cacheBytes = 0;
    for (const Ldtk_DocLevel& level : doc->levels) {
      for (const Ldtk_DocLayer& layer : level.layers) {
        cacheBytes += layer.intGrid.capacity() * sizeof(int32_t) +
                      (layer.gridTiles.capacity() + layer.autoTiles.capacity()) * sizeof(Ldtk_DocTile);
      }
    }
    Ldtk_Doc_Destroy(doc);
  }
  state.counters["file_MB"] = (double)p.bytes / (1024 * 1024);
  state.counters["arena_per_file"] = (double)arenaBytes / (double)p.bytes;
  state.counters["caches_per_file"] = (double)cacheBytes / (double)p.bytes;
  state.SetBytesProcessed(state.iterations() * (int64_t)p.bytes);
}
BENCHMARK(BM_LdtkDocLoadBigLevel)->Unit(benchmark::kMillisecond);

// --- Rule runs ------------------------------------------------------------------

constexpr int RULE_SIDE = 256;
// Fifty rules whose sizes cycle through 3, 4 and 5.
constexpr int RULE_COUNT = 50;

// Each pattern starts as size*size zeros and receives three writes, with later writes winning on a
// shared index. Index size*size/2 gets 1 or 2. Index r % (size*size) gets -1 on every fourth rule
// and 1 otherwise. Index (r*7) % (size*size) gets 2. For example, rule 0 is 3 x 3 with 2 at index
// 0 and 1 at index 4.
std::vector<std::vector<int32_t>> rule_patterns() {
  std::vector<std::vector<int32_t>> patterns;
  for (int r = 0; r < RULE_COUNT; ++r) {
    const int size = 3 + (r % 3);
    std::vector<int32_t> p((size_t)(size * size), 0);
    p[(size_t)(size * size / 2)] = 1 + r % 2;
    p[(size_t)(r % (size * size))] = r % 4 == 0 ? -1 : 1;
    p[(size_t)((r * 7) % (size * size))] = 2;
    patterns.push_back(p);
  }
  return patterns;
}

std::vector<int32_t> rule_cells() {
  std::vector<int32_t> cells((size_t)(RULE_SIDE * RULE_SIDE));
  // A fixed-seed linear congruential step, so every call returns the same grid. The project text
  // and the plain loop therefore test identical cells, each 0, 1 or 2 from bits 16 and up.
  uint32_t s = 12345;
  for (int32_t& c : cells) {
    s = s * 1103515245u + 12345u;
    c = (int32_t)((s >> 16) % 3);
  }
  return cells;
}

std::string rule_project() {
  std::string rules;
  const auto patterns = rule_patterns();
  for (int r = 0; r < RULE_COUNT; ++r) {
    std::string p;
    for (int32_t v : patterns[(size_t)r]) p += (p.empty() ? "" : ",") + std::to_string(v);
    // Rule uids are 100 + r. Every rule has flipX, and only odd rules have flipY, which matches
    // the plain loop's 2 or 4 variants per rule.
    rules += (r ? "," : "") + std::string(R"({"uid":)") + std::to_string(100 + r) + R"(,"size":)" +
             std::to_string(3 + r % 3) + R"(,"pattern":[)" + p + R"(],"flipX":true,"flipY":)" + (r % 2 ? "true" : "false") +
             R"(,"tileIds":[)" + std::to_string(r % 16) + "]}";
  }
  std::string csv;
  for (int32_t c : rule_cells()) csv += (csv.empty() ? "" : ",") + std::to_string(c);
  return R"({"defs":{"tilesets":[{"uid":1,"relPath":"t.png","pxWid":64,"pxHei":64}],"layers":[{"uid":1,"type":"IntGrid",)"
         R"("tilesetDefUid":1,"intGridValues":[{"value":1},{"value":2}],"autoRuleGroups":[{"uid":2,"rules":[)" + rules +
         R"(]}]}]},"levels":[{"layerInstances":[{"layerDefUid":1,"seed":3,"__cWid":256,"__cHei":256,"intGridCsv":[)" + csv + "]}]}]}";
}

void BM_LdtkRulesWholeLayer(benchmark::State& state) {
  Ldtk_Doc* doc = Ldtk_Doc_LoadFromMemory(rule_project(), "r.ldtk", std::pmr::new_delete_resource());
  // Each run starts from the same cells, so every iteration after the first does the same work.
  // The tile count is read after the last run.
  for (auto _ : state) ldtk_rules_run(doc, &doc->levels[0], &doc->levels[0].layers[0], true, 0, 0, 0, 0);
  state.counters["tiles"] = (double)doc->levels[0].layers[0].autoTiles.size();
  Ldtk_Doc_Destroy(doc);
}
BENCHMARK(BM_LdtkRulesWholeLayer)->Unit(benchmark::kMillisecond);

void BM_LdtkRulesOneCell(benchmark::State& state) {
  Ldtk_Doc* doc = Ldtk_Doc_LoadFromMemory(rule_project(), "r.ldtk", std::pmr::new_delete_resource());
  // One run with the fourth argument true is made before timing, so the timed runs start from a
  // layer that already holds tiles. The timed calls pass false and the bounds 128, 128, 128, 128.
  ldtk_rules_run(doc, &doc->levels[0], &doc->levels[0].layers[0], true, 0, 0, 0, 0);
  for (auto _ : state) ldtk_rules_run(doc, &doc->levels[0], &doc->levels[0].layers[0], false, 128, 128, 128, 128);
  Ldtk_Doc_Destroy(doc);
}
BENCHMARK(BM_LdtkRulesOneCell)->Unit(benchmark::kMicrosecond);

void BM_LdtkRulesPaintLargeLevel(benchmark::State& state) {
  Ldtk_Doc* made = level_bench::make_doc("big.ldtk", "tiles.png", true);
  // A null result from make_doc ends the benchmark with an error instead of crashing on an empty
  // document.
  if (!made) {
    state.SkipWithError("the level was not made");
    return;
  }
  // The built document is turned into text and destroyed. Only the copy reloaded from that text is
  // painted.
  const std::string text = ldtk_project_texts(made)[0];
  Ldtk_Doc_Destroy(made);
  Ldtk_Doc* doc = Ldtk_Doc_LoadFromMemory(text, "big.ldtk", std::pmr::new_delete_resource());
  const Ldtk_DocLayer& layer = doc->levels[0].layers[0];
  int64_t x = 5;
  for (auto _ : state) {
    // Toggles the cell: 1 becomes 2, and anything else becomes 1. A cell visited again therefore
    // alternates between the two values.
    const int64_t value = Ldtk_Doc_GetIntGrid(&layer, x, 3) == 1 ? 2 : 1;
    Ldtk_Doc_SetIntGrid(doc, 0, 0, x, 3, value);
    Ldtk_Doc_ApplyRules(doc, 0, 0, x, 3, x, 3);
    // x steps by 37 and wraps at level_bench::CELLS, visiting 5, 42, 79 and onward along row 3.
    x = (x + 37) % level_bench::CELLS;
  }
  // layer is a reference into doc, so this reads the tile count left by the last paint.
  state.counters["tiles"] = (double)layer.autoTiles.size();
  Ldtk_Doc_Destroy(doc);
}
BENCHMARK(BM_LdtkRulesPaintLargeLevel)->Unit(benchmark::kMicrosecond);

// Every pattern tested at every cell and flip, no index, no tiles kept.
void BM_LdtkRulesPlainLoop(benchmark::State& state) {
  const auto patterns = rule_patterns();
  const auto cells = rule_cells();
  for (auto _ : state) {
    int64_t matches = 0;
    for (int y = 0; y < RULE_SIDE; ++y) {
      for (int x = 0; x < RULE_SIDE; ++x) {
        for (int r = 0; r < RULE_COUNT; ++r) {
          const int size = 3 + r % 3, half = size / 2;
          // Bit 0 of flip mirrors x and bit 1 mirrors y. Odd rules, which have flipY, try all four
          // variants, and even rules try two.
          for (int flip = 0; flip < (r % 2 ? 4 : 2); ++flip) {
            const int dx = flip & 1 ? -1 : 1, dy = flip & 2 ? -1 : 1;
            bool ok = true;
            for (int i = 0; ok && i < size * size; ++i) {
              const int32_t p = patterns[(size_t)r][(size_t)i];
              if (!p) continue;
              // Offsets are taken from the pattern middle and mirrored. For example, with size 3
              // and half 1, index 0 is offset (-1,-1), and with dx = -1 it becomes (+1,-1).
              const int cx = x + (i % size - half) * dx, cy = y + (i / size - half) * dy;
              // Any nonzero pattern entry that lands outside the grid fails this variant.
              if (cx < 0 || cy < 0 || cx >= RULE_SIDE || cy >= RULE_SIDE) {
                ok = false;
                break;
              }
              const int32_t v = cells[(size_t)(cx + RULE_SIDE * cy)];
              // A positive entry needs the cell to equal it. A negative entry needs the cell to
              // differ from its absolute value, so -1 accepts cells 0 and 2.
              ok = p > 0 ? v == p : v != -p;
            }
            matches += ok;
          }
        }
      }
    }
    benchmark::DoNotOptimize(matches);
  }
}
BENCHMARK(BM_LdtkRulesPlainLoop)->Unit(benchmark::kMillisecond);

// --- Undo ------------------------------------------------------------------------

// The process's resident memory in bytes.
size_t resident_bytes() {
  // The second field of /proc/self/statm is resident pages, converted here to bytes. If the read
  // fails, resident stays 0.
  std::ifstream statm("/proc/self/statm");
  size_t pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * (size_t)::sysconf(_SC_PAGESIZE);
}

// 100 checkpoints of one level (0) or of the whole project (1), then 100
// undos and 100 redos; each phase is reported per step, with the resident
// memory the checkpoints added against the texts they hold.
void BM_LdtkDocCheckpoints(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  const BigProject& p = big_doc_project();
  // Argument 0 checkpoints level 0, and argument 1 passes -1 for the whole project. Iterations(1)
  // means the phase figures come from a single pass.
  const bool project = state.range(0) == 1;
  Ldtk_Doc* doc = Ldtk_Doc_Load(p.path, std::pmr::new_delete_resource());
  double phase[3] = {0, 0, 0};
  size_t grown = 0, held = 0;
  for (auto _ : state) {
    const size_t before = resident_bytes();
    const Clock::time_point t0 = Clock::now();
    for (int i = 0; i < 100; ++i) Ldtk_Doc_Checkpoint(doc, project ? -1 : 0, "Step");
    const Clock::time_point t1 = Clock::now();
    grown = resident_bytes() - before;
    held = 0;
    // Sums the text sizes of every entry on the undo list after the 100 checkpoints. This is the
    // figure the resident growth is compared against.
    for (const Ldtk_UndoEntry& entry : doc->undo) {
      for (const auto& text : entry.texts) held += text.size();
    }
    for (int i = 0; i < 100; ++i) Ldtk_Doc_Undo(doc);
    const Clock::time_point t2 = Clock::now();
    // The redos replay the 100 undos just made, so they must come after them.
    for (int i = 0; i < 100; ++i) Ldtk_Doc_Redo(doc);
    const Clock::time_point t3 = Clock::now();
    phase[0] = std::chrono::duration<double, std::milli>(t1 - t0).count() / 100;
    phase[1] = std::chrono::duration<double, std::milli>(t2 - t1).count() / 100;
    phase[2] = std::chrono::duration<double, std::milli>(t3 - t2).count() / 100;
  }
  state.counters["checkpoint_ms"] = phase[0];
  state.counters["undo_ms"] = phase[1];
  state.counters["redo_ms"] = phase[2];
  state.counters["texts_MB"] = (double)held / (1024 * 1024);
  state.counters["rss_per_text"] = held ? (double)grown / (double)held : 0;
  Ldtk_Doc_Destroy(doc);
}
BENCHMARK(BM_LdtkDocCheckpoints)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_LdtkDocOneMinifiedWrite(benchmark::State& state) {
  const BigProject& p = big_doc_project();
  Ldtk_Doc* doc = Ldtk_Doc_Load(p.path, std::pmr::new_delete_resource());
  // The project is loaded once. Each iteration only builds its texts in memory.
  for (auto _ : state) benchmark::DoNotOptimize(ldtk_project_texts(doc));
  Ldtk_Doc_Destroy(doc);
}
BENCHMARK(BM_LdtkDocOneMinifiedWrite)->Unit(benchmark::kMillisecond);

// One rule whose pattern holds `count` distinct values (the smallest odd
// size that fits them), or one tileset with `count` animated tiles.
std::string many_defs_project(int64_t count, bool animations) {
  // Only one of the two lists gets entries. The other stays an empty array, so the text stays well
  // formed either way.
  std::string text = R"({"defs": {"tilesets": [{"uid": 1, "relPath": "t.png", "pxWid": 1024, "pxHei": 1024, "customData": [)";
  if (animations) {
    for (int64_t i = 0; i < count; ++i) {
      // Tile i carries "anim=i,i+1", so every tileset entry has its own animation text.
      text += (i ? ",{\"tileId\":" : "{\"tileId\":") + std::to_string(i) + ",\"data\":\"anim=" + std::to_string(i) + "," +
              std::to_string(i + 1) + "\"}";
    }
  }
  text += R"(]}], "layers": [{"uid": 1, "type": "IntGrid", "tilesetDefUid": 1, "autoRuleGroups": [{"uid": 2, "rules": [)";
  if (!animations) {
    int64_t size = 1;
    while (size * size < count) size += 2;
    text += R"({"uid": 3, "size": )" + std::to_string(size) + R"(, "tileIds": [0], "pattern": [)";
    // The first count entries hold the distinct values 1..count, and the remaining cells are 0.
    for (int64_t i = 0; i < size * size; ++i) text += (i ? "," : "") + std::to_string(i < count ? i + 1 : 0);
    text += "]}";
  }
  return text + "]}]}]}, \"levels\": []}";
}

void defs_refresh(benchmark::State& state, bool animations) {
  const std::string text = many_defs_project(state.range(0), animations);
  Ldtk_Doc* doc = Ldtk_Doc_LoadFromMemory(text, "bench/defs.ldtk", std::pmr::new_delete_resource());
  // A load that returns null ends the benchmark with an error.
  if (!doc) {
    state.SkipWithError("the project did not load");
    return;
  }
  // The definitions never change between iterations, so each refresh rebuilds the caches from the
  // same input.
  for (auto _ : state) Ldtk_Doc_RefreshDefs(doc);
  state.counters["items"] = (double)state.range(0);
  Ldtk_Doc_Destroy(doc);
}

void BM_LdtkDefsDistinctPatternValues(benchmark::State& state) { defs_refresh(state, false); }
BENCHMARK(BM_LdtkDefsDistinctPatternValues)->Arg(50000)->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond);

void BM_LdtkDefsTileAnimations(benchmark::State& state) { defs_refresh(state, true); }
BENCHMARK(BM_LdtkDefsTileAnimations)->Arg(50000)->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond);

}  // namespace
