// Tile map drawing: a 1000 x 1000 map of 16 px tiles scrolled through a
// 1280 x 720 view, drawn by the engine (chunk cache prepared and drawn each
// frame), against the visible cells drawn by a plain DrawTexturePro loop, and
// the engine's frame right after a one-cell edit, with the cost of one quad
// over the whole view for reference. Needs a display: run under
// xvfb-run (hidden window, vsync off); skipped without one.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "engine/base/log.h"
#include "engine/core/game.h"
#include "engine/core/node_registry.h"
#include "engine/core/scene_run.h"
#include "engine/render/camera_node.h"
#include "engine/render/tile_map_node.h"
#include "engine/resources/shared_texture.h"
#include "bench/bench_window.h"
#include "bench/tile_bench_support.h"

namespace {

constexpr int MAP_W = 1280, MAP_H = 720;
constexpr int MAP_TILE = 16, MAP_CELLS = 1000;
constexpr float MAP_SCROLL = 3.0f;  // pixels per frame, both axes

bool open_map_window() { return Bench_OpenWindow(MAP_W, MAP_H, "tile maps"); }

// A 256 x 256 sheet of 16 x 16 tiles, each a different colour.
Texture2D tile_sheet() {
  Image image = TileBench_SheetImage();
  Texture2D texture = LoadTextureFromImage(image);
  UnloadImage(image);
  return texture;
}

int32_t cell_value(int64_t c, int64_t r) { return (int32_t)((c * 31 + r * 17) % 300) - 44; }  // ~15% empty

// The camera's centre in frame i: a diagonal scroll that wraps inside the map.
Vector2 map_scroll_at(int64_t i) {
  return TileBench_ScrollAt(i, MAP_SCROLL, MAP_CELLS * MAP_TILE, MAP_CELLS * MAP_TILE, MAP_W, MAP_H);
}

struct EngineMap {
  Game* game = nullptr;
  Scene* scene = nullptr;
  CameraNode* camera = nullptr;
  TileMapNode* map = nullptr;
  SharedTexture sheet;

  EngineMap() {
    Log_SetStderrLevel(LogLevel::Warning);
    sheet.gpu = tile_sheet();
    sheet.refs = 1 << 30;  // held by the benchmark
    game = new Game();
    InitializeGame(game);
    scene = GameCreateScene(game, "tiles", true, nullptr);
    GameRun(game, 0);
    camera = CameraNode_Create(scene, "Camera", nullptr, &game->gameContext);
    map = static_cast<TileMapNode*>(Node_CreateByTypeName(scene, "TileMapNode", nullptr));
    map->tileset = &sheet;
    map->tileSize[0] = map->tileSize[1] = MAP_TILE;
    map->mapSize[0] = map->mapSize[1] = MAP_CELLS;
    TileMapNode_Layout(map);
    for (int64_t r = 0; r < MAP_CELLS; ++r) {
      for (int64_t c = 0; c < MAP_CELLS; ++c) map->tiles[(size_t)(r * MAP_CELLS + c)] = cell_value(c, r);
    }
  }
  ~EngineMap() {
    GameTerminate(game);
    UnloadTexture(sheet.gpu);
  }
  void Frame(int64_t i) {
    camera->position = camera->currentPosition = map_scroll_at(i);
    BeginDrawing();
    ClearBackground(BLACK);
    RunScene(scene, &game->gameContext, 1.0f / 60);
    EndDrawing();
  }
};

void BM_TileMapChunkCache(benchmark::State& state) {
  if (!open_map_window()) {
    state.SkipWithError("no display");
    return;
  }
  {
    EngineMap m;
    int64_t i = 0;
    for (auto _ : state) m.Frame(i++);
  }
  CloseWindow();  // the other benchmarks of this program run without one
}
BENCHMARK(BM_TileMapChunkCache)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_TileMapEditFrame(benchmark::State& state) {
  if (!open_map_window()) {
    state.SkipWithError("no display");
    return;
  }
  auto m = std::make_unique<EngineMap>();
  int64_t i = 0;
  for (auto _ : state) {
    // One visible cell changes: its chunk is drawn again in this frame.
    Vector2 at = map_scroll_at(i);
    int64_t c = (int64_t)(at.x / MAP_TILE), r = (int64_t)(at.y / MAP_TILE);
    TileMapNode_Set(m->map, c, r, TileMapNode_Get(m->map, c, r) == 5 ? 6 : 5);
    m->Frame(i++);
  }
  m.reset();
  CloseWindow();
}
BENCHMARK(BM_TileMapEditFrame)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_TileMapPlainLoop(benchmark::State& state) {
  if (!open_map_window()) {
    state.SkipWithError("no display");
    return;
  }
  Texture2D sheet = tile_sheet();
  std::vector<int32_t> cells((size_t)MAP_CELLS * MAP_CELLS);
  for (int64_t r = 0; r < MAP_CELLS; ++r) {
    for (int64_t c = 0; c < MAP_CELLS; ++c) cells[(size_t)(r * MAP_CELLS + c)] = cell_value(c, r);
  }
  int64_t i = 0;
  for (auto _ : state) {
    TileBench_PlainFrame(sheet, map_scroll_at(i++), MAP_CELLS, MAP_W, MAP_H,
                         [&](int c, int r) { return cells[(size_t)r * MAP_CELLS + (size_t)c]; });
  }
  UnloadTexture(sheet);
  CloseWindow();
}
BENCHMARK(BM_TileMapPlainLoop)->Unit(benchmark::kMillisecond)->MinTime(2);

// The floor of any tile drawing: one textured, blended quad over the whole
// view. Under a software rasterizer the frame is bound by filling pixels, so
// neither path can go below this.
void BM_TileMapFillFloor(benchmark::State& state) {
  if (!open_map_window()) {
    state.SkipWithError("no display");
    return;
  }
  Texture2D sheet = tile_sheet();
  for (auto _ : state) {
    BeginDrawing();
    ClearBackground(BLACK);
    DrawTexturePro(sheet, Rectangle{0, 0, 256, 256}, Rectangle{0, 0, MAP_W, MAP_H}, Vector2{0, 0}, 0, WHITE);
    EndDrawing();
  }
  UnloadTexture(sheet);
  CloseWindow();
}
BENCHMARK(BM_TileMapFillFloor)->Unit(benchmark::kMillisecond)->MinTime(2);

}  // namespace
