// LDtk levels: loading a generated 10 MB project (external level files,
// IntGrid CSV, auto-layer tiles, entities with fields) against RapidJSON
// parsing the same texts; and drawing a 256 x 256 level of 16 px tiles (1%
// animated) scrolled through a 1280 x 720 view, with the chunk cache on and
// off, against a plain DrawTexturePro loop over the visible tiles. The
// drawing needs a display: run under xvfb-run (hidden window); skipped
// without one.
#include <benchmark/benchmark.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory_resource>
#include <string>
#include <vector>

#include "engine/base/arena.h"
#include "engine/base/json.h"
#include "engine/base/log.h"
#include "engine/core/game.h"
#include "engine/core/node_registry.h"
#include "engine/core/scene_run.h"
#include "engine/ldtk/ldtk_level_node.h"
#include "engine/ldtk/ldtk_project.h"
#include "engine/render/camera_node.h"
#include "engine/render/tile_cache.h"
#include "bench/bench_window.h"
#include "bench/tile_bench_support.h"

namespace {

// --- Loading ---------------------------------------------------------------------

struct Files {
  // Keyed by path. The transparent std::less<> lets find take the loader's string_view directly,
  // with no std::string built per lookup.
  std::map<std::string, std::string, std::less<>> texts;
  // Total size of every stored text. The generator loop stops on it, and the benchmarks use it for
  // bytes processed and the text_bytes counter.
  size_t bytes = 0;
  // Has the callback shape that Ldtk_LoadProjectFromFile receives, with data pointing at a Files.
  // The view it returns points into the stored string, which lives as long as the static Files
  // built below.
  static bool Read(std::string_view path, void* data, std::string_view* out) {
    auto* self = static_cast<Files*>(data);
    auto found = self->texts.find(path);
    // An unknown path returns false and leaves out untouched.
    if (found == self->texts.end()) return false;
    *out = found->second;
    return true;
  }
};

// One external level file. Its 64 x 64 IntGrid CSV holds 1 where (i * 7 + index) % 5 == 0: for
// index 0, cell 0 gives 1 and cell 1 gives 7 % 5 = 2, so 0. It also holds 2048 auto-layer tiles
// and 40 entities, each with four fields.
std::string level_text(int index) {
  constexpr int CELLS = 64;
  std::string csv, tiles, entities;
  for (int i = 0; i < CELLS * CELLS; ++i) {
    if (i) csv += ",";
    csv += std::to_string((i * 7 + index) % 5 == 0 ? 1 : 0);
  }
  // Half the cells: i runs to 2047, so r = i / 64 stays below 32. For example, i = 65 gives c = 1
  // and r = 1, so px [16,16] and src x = 65 % 16 * 16 = 16.
  for (int i = 0; i < CELLS * CELLS / 2; ++i) {
    if (i) tiles += ",";
    int c = i % CELLS, r = i / CELLS;
    tiles += "{\"px\":[" + std::to_string(c * 16) + "," + std::to_string(r * 16) + "],\"src\":[" +
             std::to_string(i % 16 * 16) + ",0],\"f\":" + std::to_string(i % 4) + ",\"t\":" + std::to_string(i % 16) +
             ",\"d\":[" + std::to_string(i) + "],\"a\":1}";
  }
  // Forty entities along grid row 3, with px x = i * 16. Their iids, "e-<level>-<i>", differ
  // across all levels.
  for (int i = 0; i < 40; ++i) {
    if (i) entities += ",";
    std::string iid = "e-" + std::to_string(index) + "-" + std::to_string(i);
    entities += "{\"__identifier\":\"Enemy\",\"__grid\":[" + std::to_string(i) + ",3],\"__pivot\":[0.5,1],"
                "\"__tags\":[\"foe\"],\"__smartColor\":\"#FF0000\",\"iid\":\"" + iid +
                "\",\"width\":16,\"height\":16,\"defUid\":30,\"px\":[" + std::to_string(i * 16) +
                ",48],\"fieldInstances\":[{\"__identifier\":\"hp\",\"__type\":\"Int\",\"__value\":" +
                std::to_string(i) + "},{\"__identifier\":\"name\",\"__type\":\"String\",\"__value\":\"enemy " +
                std::to_string(i) + "\"},{\"__identifier\":\"speed\",\"__type\":\"Float\",\"__value\":1.5},"
                "{\"__identifier\":\"path\",\"__type\":\"Array<Point>\",\"__value\":[{\"cx\":1,\"cy\":2},"
                "{\"cx\":3,\"cy\":4}]}]}";
  }
  // The uids here, layer defs 10 and 11, tileset 20 and entity def 30, are the ones the project
  // text below declares.
  return "{\"identifier\":\"Level_" + std::to_string(index) + "\",\"iid\":\"l-" + std::to_string(index) +
         "\",\"uid\":" + std::to_string(index) + ",\"worldX\":" + std::to_string(index * 1024) +
         ",\"worldY\":0,\"pxWid\":1024,\"pxHei\":1024,\"layerInstances\":["
         "{\"__identifier\":\"Entities\",\"__type\":\"Entities\",\"__cWid\":64,\"__cHei\":64,\"__gridSize\":16,"
         "\"iid\":\"le-" + std::to_string(index) + "\",\"layerDefUid\":10,\"entityInstances\":[" + entities + "]},"
         "{\"__identifier\":\"Collisions\",\"__type\":\"IntGrid\",\"__cWid\":64,\"__cHei\":64,\"__gridSize\":16,"
         "\"__tilesetDefUid\":20,\"iid\":\"lc-" + std::to_string(index) + "\",\"layerDefUid\":11,\"intGridCsv\":[" +
         csv + "],\"autoLayerTiles\":[" + tiles + "],\"gridTiles\":[],\"entityInstances\":[]}]}";
}

// Built once, on first use, and shared by all three loading benchmarks, so generation stays out of
// their timings.
const Files& big_level_files() {
  static const Files files = [] {
    Files out;
    std::string levels;
    // Only level bytes count toward the 10 MB bound. The project text is added after the loop, so
    // the total ends slightly above it.
    for (int i = 0; out.bytes < 10 * 1024 * 1024; ++i) {
      // The map key puts the project's folder, "bench/", in front of the relative path that the
      // project entry lists, matching the "bench/p.ldtk" path that the loader receives.
      std::string rel = "world/Level_" + std::to_string(i) + ".ldtkl";
      std::string text = level_text(i);
      out.bytes += text.size();
      out.texts["bench/" + rel] = std::move(text);
      if (i) levels += ",";
      // Every project level entry has null layerInstances and an externalRelPath naming its own
      // file.
      levels += "{\"identifier\":\"Level_" + std::to_string(i) + "\",\"iid\":\"l-" + std::to_string(i) +
                "\",\"uid\":" + std::to_string(i) + ",\"worldX\":" + std::to_string(i * 1024) +
                ",\"worldY\":0,\"externalRelPath\":\"" + rel + "\",\"layerInstances\":null,\"fieldInstances\":[]}";
    }
    std::string project =
        R"({"jsonVersion":"1.5.3","externalLevels":true,"defs":{"layers":[
        {"identifier":"Entities","type":"Entities","uid":10,"gridSize":16},
        {"identifier":"Collisions","type":"IntGrid","uid":11,"gridSize":16,"tilesetDefUid":20,
         "intGridValues":[{"value":1,"identifier":"wall","color":"#000000"}]}],
        "entities":[{"identifier":"Enemy","uid":30,"width":16,"height":16,"fieldDefs":[
          {"identifier":"hp","__type":"Int"},{"identifier":"name","__type":"String"}]}],
        "tilesets":[{"identifier":"T","uid":20,"relPath":"t.png","pxWid":256,"pxHei":16,"tileGridSize":16}],
        "enums":[],"externalEnums":[]},"levels":[)" +
        levels + "]}";
    // The project text counts too, so throughput covers every text that is read.
    out.bytes += project.size();
    out.texts["bench/p.ldtk"] = std::move(project);
    return out;
  }();
  return files;
}

// Each iteration loads the whole project through Files::Read from memory, with no disk access. It
// then destroys the project and empties the temp allocator, so iterations start alike.
void BM_LdtkLoadProject(benchmark::State& state) {
  Log_SetStderrLevel(LogLevel::Warning);
  const Files& files = big_level_files();
  size_t arenaBytes = 0;
  // The const_cast only fits Read's void* parameter; Read only looks texts up.
  for (auto _ : state) {
    LdtkProject* p = Ldtk_LoadProjectFromFile("bench/p.ldtk", std::pmr::new_delete_resource(), &Files::Read,
                                              const_cast<Files*>(&files));
    // A failed load marks the run as an error and leaves the loop, so no null project is touched.
    if (!p) {
      state.SkipWithError("the project did not load");
      break;
    }
    // The arena use of the last load, reported beside text_bytes to compare the loaded project's
    // memory with its source size.
    arenaBytes = Arena_Used(&p->memory.arena);
    Ldtk_DestroyProject(p);
    Temp_FreeAll();
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)files.bytes);
  state.counters["arena_bytes"] = (double)arenaBytes;
  state.counters["text_bytes"] = (double)files.bytes;
}
BENCHMARK(BM_LdtkLoadProject)->Unit(benchmark::kMillisecond)->MinTime(3);

// The reference parse: one rapidjson::Document per text, each discarded at the end of its loop
// pass.
void BM_LdtkRapidJsonParse(benchmark::State& state) {
  const Files& files = big_level_files();
  for (auto _ : state) {
    for (const auto& [path, text] : files.texts) {
      rapidjson::Document doc;
      doc.Parse(text.data(), text.size());
      benchmark::DoNotOptimize(doc.HasParseError());
    }
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)files.bytes);
}
BENCHMARK(BM_LdtkRapidJsonParse)->Unit(benchmark::kMillisecond)->MinTime(3);

// The engine's own JSON parser over the same texts: the part of the load
// that is parsing.
void BM_LdtkEngineJsonParse(benchmark::State& state) {
  const Files& files = big_level_files();
  for (auto _ : state) {
    // The parsed trees live in the temp allocator. It is freed once per iteration, after every
    // file has been parsed.
    for (const auto& [path, text] : files.texts) benchmark::DoNotOptimize(Json_Parse(text, Temp_Allocator()));
    Temp_FreeAll();
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)files.bytes);
}
BENCHMARK(BM_LdtkEngineJsonParse)->Unit(benchmark::kMillisecond)->MinTime(3);

// --- Drawing ---------------------------------------------------------------------

constexpr int LDTK_W = 1280, LDTK_H = 720;
// SHEET is the number of tiles per sheet row, so tile id t sits at source (t % 16 * 16, t / 16 *
// 16) px. The level is 256 * 16 = 4096 px square.
constexpr int LDTK_TILE = 16, LDTK_CELLS = 256, SHEET = 16;  // sheet of 16 x 16 tiles
constexpr float LDTK_SCROLL = 3.0f;

bool open_ldtk_window() { return Bench_OpenWindow(LDTK_W, LDTK_H, "ldtk levels"); }

// Static tile id in 0..199. For example, (1, 1) gives (31 + 17) % 200 = 48. The project and the
// plain loop both call it, so they draw the same tiles.
int tile_of(int c, int r) { return (c * 31 + r * 17) % 200; }
bool animated(int c, int r) { return (c * 7 + r * 13) % 100 == 0; }  // 1%
// Matches tileId 250 in the tileset's customData below. The plain loop draws 250 + frame, 250 to
// 253.
constexpr int ANIMATED_TILE = 250;

// A one-level project held inline, with no external files. Its single Tiles layer holds a grid
// tile in every one of the 65536 cells.
std::string draw_project() {
  std::string tiles;
  // About 48 bytes per tile entry, so the string does not regrow while 65536 entries are appended.
  tiles.reserve((size_t)LDTK_CELLS * LDTK_CELLS * 48);
  for (int r = 0; r < LDTK_CELLS; ++r) {
    for (int c = 0; c < LDTK_CELLS; ++c) {
      // For example, t = 48 gives src (48 % 16 * 16, 48 / 16 * 16) = (0, 48).
      int t = animated(c, r) ? ANIMATED_TILE : tile_of(c, r);
      if (!tiles.empty()) tiles += ",";
      tiles += "{\"px\":[" + std::to_string(c * LDTK_TILE) + "," + std::to_string(r * LDTK_TILE) + "],\"src\":[" +
               std::to_string(t % SHEET * LDTK_TILE) + "," + std::to_string(t / SHEET * LDTK_TILE) +
               "],\"f\":0,\"t\":" + std::to_string(t) + "}";
    }
  }
  return R"({"defs":{"layers":[],"tilesets":[{"identifier":"T","uid":20,"relPath":"sheet.png","pxWid":256,
    "pxHei":256,"tileGridSize":16,"customData":[{"tileId":250,"data":"anim=250,251,252,253\nfps: 8"}]}]},
    "worlds":[{"identifier":"W","levels":[{"identifier":"L","pxWid":4096,"pxHei":4096,"__bgColor":"#00000000",
    "layerInstances":[{"__identifier":"Ground","__type":"Tiles","__cWid":256,"__cHei":256,"__gridSize":16,
    "__tilesetDefUid":20,"iid":"g","gridTiles":[)" +
         tiles + "]}]}]}]}";
}

// The camera position for frame i over the 4096 px square level in a 1280 x 720 view. All three
// drawing benchmarks use it, so they cover the same sequence of views.
Vector2 ldtk_scroll_at(int64_t i) {
  return TileBench_ScrollAt(i, LDTK_SCROLL, LDTK_CELLS * LDTK_TILE, LDTK_CELLS * LDTK_TILE, LDTK_W, LDTK_H);
}

// A single-text source: Read returns the same text for any path.
struct Files1 {
  std::string text;
  static bool Read(std::string_view, void* data, std::string_view* out) {
    *out = static_cast<Files1*>(data)->text;
    return true;
  }
};

// Builds a game with one scene, a camera and an LdtkLevelNode showing the generated level. Each
// iteration moves the camera and renders one frame. cacheOff sets the global tile cache switch for
// the run.
void draw_level(benchmark::State& state, bool cacheOff) {
  // Without a display, the benchmark is skipped before any game state exists.
  if (!open_ldtk_window()) {
    state.SkipWithError("no display");
    return;
  }
  Log_SetStderrLevel(LogLevel::Warning);
  {
    Game* game = new Game();
    InitializeGame(game);
    Scene* scene = GameCreateScene(game, "ldtk", true, nullptr);
    GameRun(game, 0);
    CameraNode* camera = CameraNode_Create(scene, "Camera", nullptr, &game->gameContext);
    auto* node = static_cast<LdtkLevelNode*>(Node_CreateByTypeName(scene, "LdtkLevelNode", nullptr));
    Files1 file{draw_project()};
    LdtkProject* p = Ldtk_LoadProjectFromFile("p.ldtk", std::pmr::new_delete_resource(), &Files1::Read, &file);
    Image sheet = TileBench_SheetImage();
    // The texture comes from the generated sheet, not from the tileset's relPath, and is marked
    // loaded. The CPU image is no longer needed once uploaded.
    p->tilesets[0].texture = LoadTextureFromImage(sheet);
    p->tilesets[0].textureLoaded = true;
    UnloadImage(sheet);
    node->project = p;
    // This function never calls Ldtk_DestroyProject; ownsProject is set on the node instead.
    node->ownsProject = true;
    LdtkLevelNode_SetLevel(node, &p->levels[0]);
    // The switch is global, so it is set back to false after the loop, leaving later benchmarks
    // with the cache on.
    TileCache_SetOff(cacheOff);
    int64_t i = 0;
    for (auto _ : state) {
      // Both fields get the scroll point, so the camera is at that point in this frame.
      camera->position = camera->currentPosition = ldtk_scroll_at(i++);
      BeginDrawing();
      ClearBackground(BLACK);
      // A fixed 1/60 s step, so every iteration advances the scene by the same time.
      RunScene(scene, &game->gameContext, 1.0f / 60);
      EndDrawing();
    }
    TileCache_SetOff(false);
    GameTerminate(game);
  }
  CloseWindow();
}

void BM_LdtkDrawCacheOn(benchmark::State& state) { draw_level(state, false); }
BENCHMARK(BM_LdtkDrawCacheOn)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_LdtkDrawCacheOff(benchmark::State& state) { draw_level(state, true); }
BENCHMARK(BM_LdtkDrawCacheOff)->Unit(benchmark::kMillisecond)->MinTime(2);

// The reference: the visible tiles drawn straight from the sheet texture with DrawTexturePro, with
// no scene, node or cache.
void BM_LdtkDrawPlainLoop(benchmark::State& state) {
  if (!open_ldtk_window()) {
    state.SkipWithError("no display");
    return;
  }
  Image image = TileBench_SheetImage();
  Texture2D sheet = LoadTextureFromImage(image);
  UnloadImage(image);
  int64_t i = 0;
  for (auto _ : state) {
    // Eight frames a second over four frames, from wall time. For example, GetTime() = 1.3 gives
    // 10 % 4 = 2, so animated cells draw tile 252.
    int frame = (int)(GetTime() * 8) % 4;
    TileBench_PlainFrame(sheet, ldtk_scroll_at(i++), LDTK_CELLS, LDTK_W, LDTK_H,
                         [&](int c, int r) { return animated(c, r) ? ANIMATED_TILE + frame : tile_of(c, r); });
  }
  UnloadTexture(sheet);
  CloseWindow();
}
BENCHMARK(BM_LdtkDrawPlainLoop)->Unit(benchmark::kMillisecond)->MinTime(2);

}  // namespace
