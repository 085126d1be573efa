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

namespace {

constexpr int W = 1280, H = 720;
constexpr int TILE = 16, CELLS = 1000, SHEET_COLUMNS = 16;
constexpr float SCROLL = 3.0f;  // pixels per frame, both axes

bool open_window() {
  if (IsWindowReady()) return true;
  SetTraceLogLevel(LOG_WARNING);
  SetConfigFlags(FLAG_WINDOW_HIDDEN);
  InitWindow(W, H, "tile maps");
  SetTargetFPS(0);
  return IsWindowReady();
}

// A 256 x 256 sheet of 16 x 16 tiles, each a different colour.
Texture2D tile_sheet() {
  Image image = GenImageColor(SHEET_COLUMNS * TILE, SHEET_COLUMNS * TILE, BLANK);
  for (int t = 0; t < SHEET_COLUMNS * SHEET_COLUMNS; ++t) {
    int x = t % SHEET_COLUMNS * TILE, y = t / SHEET_COLUMNS * TILE;
    ImageDrawRectangle(&image, x, y, TILE, TILE, Color{(unsigned char)(t * 7), (unsigned char)(t * 13), 180, 255});
    ImageDrawRectangle(&image, x + 4, y + 4, 8, 8, Color{255, 255, 255, 120});
  }
  Texture2D texture = LoadTextureFromImage(image);
  UnloadImage(image);
  return texture;
}

int32_t cell_value(int64_t c, int64_t r) { return (int32_t)((c * 31 + r * 17) % 300) - 44; }  // ~15% empty

// The camera's centre in frame i: a diagonal scroll that wraps inside the map.
Vector2 scroll_at(int64_t i) {
  float span = (float)(CELLS * TILE - W), spanY = (float)(CELLS * TILE - H);
  return Vector2{W / 2.0f + std::fmod((float)i * SCROLL, span), H / 2.0f + std::fmod((float)i * SCROLL * 0.5f, spanY)};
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
    map->tileSize[0] = map->tileSize[1] = TILE;
    map->mapSize[0] = map->mapSize[1] = CELLS;
    TileMapNode_Layout(map);
    for (int64_t r = 0; r < CELLS; ++r) {
      for (int64_t c = 0; c < CELLS; ++c) map->tiles[(size_t)(r * CELLS + c)] = cell_value(c, r);
    }
  }
  ~EngineMap() {
    GameTerminate(game);
    UnloadTexture(sheet.gpu);
  }
  void Frame(int64_t i) {
    camera->position = camera->currentPosition = scroll_at(i);
    BeginDrawing();
    ClearBackground(BLACK);
    RunScene(scene, &game->gameContext, 1.0f / 60);
    EndDrawing();
  }
};

void BM_TileMapChunkCache(benchmark::State& state) {
  if (!open_window()) {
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
  if (!open_window()) {
    state.SkipWithError("no display");
    return;
  }
  auto m = std::make_unique<EngineMap>();
  int64_t i = 0;
  for (auto _ : state) {
    // One visible cell changes: its chunk is drawn again in this frame.
    Vector2 at = scroll_at(i);
    int64_t c = (int64_t)(at.x / TILE), r = (int64_t)(at.y / TILE);
    TileMapNode_Set(m->map, c, r, TileMapNode_Get(m->map, c, r) == 5 ? 6 : 5);
    m->Frame(i++);
  }
  m.reset();
  CloseWindow();
}
BENCHMARK(BM_TileMapEditFrame)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_TileMapPlainLoop(benchmark::State& state) {
  if (!open_window()) {
    state.SkipWithError("no display");
    return;
  }
  Texture2D sheet = tile_sheet();
  std::vector<int32_t> cells((size_t)CELLS * CELLS);
  for (int64_t r = 0; r < CELLS; ++r) {
    for (int64_t c = 0; c < CELLS; ++c) cells[(size_t)(r * CELLS + c)] = cell_value(c, r);
  }
  int64_t i = 0;
  for (auto _ : state) {
    Vector2 centre = scroll_at(i++);
    Camera2D view{Vector2{W / 2.0f, H / 2.0f}, centre, 0, 1};
    int c0 = std::max(0, (int)std::floor((centre.x - W / 2.0f) / TILE));
    int r0 = std::max(0, (int)std::floor((centre.y - H / 2.0f) / TILE));
    int c1 = std::min(CELLS, (int)std::ceil((centre.x + W / 2.0f) / TILE));
    int r1 = std::min(CELLS, (int)std::ceil((centre.y + H / 2.0f) / TILE));
    BeginDrawing();
    ClearBackground(BLACK);
    BeginMode2D(view);
    for (int r = r0; r < r1; ++r) {
      for (int c = c0; c < c1; ++c) {
        int32_t t = cells[(size_t)r * CELLS + (size_t)c];
        if (t < 0) continue;
        Rectangle source{(float)(t % SHEET_COLUMNS * TILE), (float)(t / SHEET_COLUMNS * TILE), TILE, TILE};
        DrawTexturePro(sheet, source, Rectangle{(float)(c * TILE), (float)(r * TILE), TILE, TILE}, Vector2{0, 0}, 0,
                       WHITE);
      }
    }
    EndMode2D();
    EndDrawing();
  }
  UnloadTexture(sheet);
  CloseWindow();
}
BENCHMARK(BM_TileMapPlainLoop)->Unit(benchmark::kMillisecond)->MinTime(2);

// The floor of any tile drawing: one textured, blended quad over the whole
// view. Under a software rasterizer the frame is bound by filling pixels, so
// neither path can go below this.
void BM_TileMapFillFloor(benchmark::State& state) {
  if (!open_window()) {
    state.SkipWithError("no display");
    return;
  }
  Texture2D sheet = tile_sheet();
  for (auto _ : state) {
    BeginDrawing();
    ClearBackground(BLACK);
    DrawTexturePro(sheet, Rectangle{0, 0, 256, 256}, Rectangle{0, 0, W, H}, Vector2{0, 0}, 0, WHITE);
    EndDrawing();
  }
  UnloadTexture(sheet);
  CloseWindow();
}
BENCHMARK(BM_TileMapFillFloor)->Unit(benchmark::kMillisecond)->MinTime(2);

}  // namespace
