// The Level tab's canvas over a 1024 x 1024-cell level (grid 16): a full
// IntGrid layer with its auto tiles (the active layer, its values shown over
// the tiles) above a full Tiles layer, at zoom 1 and 0.5, against a plain
// raylib loop that draws only what the view shows of the same tiles,
// squares and lines (it knows the cells in view from the camera) into a
// render texture of the canvas's size. Needs a display (run under xvfb-run).
//   BM_LevelCanvas/{1 / zoom}: one canvas frame (the drawing into its texture and
//     the image put in the GUI's lists) then one frame of the loop (its
//     drawing into its texture), in turn; counters "canvas_ms", "plain_ms"
//     and "ratio" (the median of the frame-by-frame ratios). With the second
//     argument 1 a cell of the IntGrid layer is painted before every canvas
//     frame, as during a paint stroke (a cell in view erased, or painted
//     again, and the layer's rules re-run around it), so the
//     canvas brings its kept tile indices up to the edit each frame (the
//     painting itself is not timed). With 2 the painting and the rule run
//     are timed with the canvas frame, as the editor's frame spends them.
//     "max_ms" is the slowest canvas frame and "first_ms" the first one
//     (with painting, the frame of the first edit after the level loaded).
//   BM_LevelCellsImage/{0: an edit's box, 1: every cell}: the IntGrid values'
//     image brought up to date after a one-cell edit (below).
// Goal: ratio <= 1.5, a canvas frame within 16.7 ms at zoom 1, and no
// painting frame over 50 ms (max_ms) at any zoom; the values' image after
// a one-cell edit reads one cell (cells_read) and takes under half the time
// of the update over every cell.

#include <benchmark/benchmark.h>

#include <imgui.h>
#include <raylib.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <string>
#include <vector>

#include "bench/bench_headless_gui.h"
#include "bench/bench_window.h"
#include "bench/level_bench_level.h"
#include "editor/level/level_canvas.h"
#include "editor/level/level_canvas_chunks.h"
#include "editor/level/level_canvas_cull.h"
#include "editor/level/level_state.h"
#include "engine/base/log.h"
#include "engine/ldtk_doc/ldtk_doc.h"
#include "engine/ldtk_doc/ldtk_doc_cells.h"
#include "engine/ldtk_doc/ldtk_rules.h"

namespace {

using level_bench::CELLS;
using level_bench::flip_of;
using level_bench::GRID;
using level_bench::tile_of;
using level_bench::TILESET_COLUMNS;
using level_bench::value_of;
constexpr int WARM_UP = 10;
constexpr int FRAMES = 100;

int64_t now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

float zoom_of(const benchmark::State& st) { return 1.0f / float(st.range(0)); }

Texture2D tileset_texture() {
  Image image = level_bench::tileset_image();
  Texture2D texture = LoadTextureFromImage(image);
  UnloadImage(image);
  return texture;
}

Ldtk_Doc* make_doc() { return level_bench::make_doc("/tmp/level_canvas_bench/world.ldtk"); }

void frame_begin() {
  ImGui::NewFrame();
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImVec2(1200, 800));
  ImGui::Begin("canvas", nullptr, ImGuiWindowFlags_NoDecoration);
}

// Presents a texture as the editor shows its canvas (not timed), so that
// frames do not pile up in the driver.
void present(const RenderTexture2D& target) {
  BeginDrawing();
  ClearBackground(Color{20, 23, 27, 255});
  DrawTextureRec(target.texture,
                 Rectangle{0, 0, float(target.texture.width), -float(target.texture.height)}, Vector2{0, 0}, WHITE);
  EndDrawing();
}

// The plain loop: the same background, the tiles, value squares and grid
// lines of the cells in view, and the frame, into its own texture of the
// canvas's size.
struct PlainLoop {
  RenderTexture2D target{};
  Texture2D texture{};
  Camera2D camera{};
  float zoom = 1;

  PlainLoop(Vector2 size, float z) : zoom(z) {
    target = LoadRenderTexture(int(size.x), int(size.y));
    texture = tileset_texture();
    camera.offset = Vector2{size.x / 2, size.y / 2};
    camera.target = Vector2{CELLS * GRID / 2.0f, CELLS * GRID / 2.0f};
    camera.zoom = zoom;
  }
  ~PlainLoop() {
    UnloadTexture(texture);
    UnloadRenderTexture(target);
  }
  void tile(int x, int y, int layer) const {
    const float g = GRID;
    const int32_t id = tile_of(x, y, layer);
    const uint8_t f = flip_of(x, y, layer);
    DrawTexturePro(texture,
                   Rectangle{float((id % TILESET_COLUMNS) * GRID), float((id / TILESET_COLUMNS) * GRID),
                             (f & 1) ? -g : g, (f & 2) ? -g : g},
                   Rectangle{float(x) * g, float(y) * g, g, g}, Vector2{0, 0}, 0, WHITE);
  }
  // One frame; gives the nanoseconds of the drawing into the texture.
  int64_t frame() const {
    const float g = GRID, side = CELLS * GRID;
    const Color values[3] = {BLANK, Color{0x40, 0xA0, 0xFF, 89}, Color{0xA0, 0xFF, 0x40, 89}};
    const int64_t start = now_ns();
    // The cells in view, from the camera.
    const float hw = camera.offset.x / zoom, hh = camera.offset.y / zoom;
    const int x0 = std::clamp(int(std::floor((camera.target.x - hw) / g)), 0, CELLS);
    const int x1 = std::clamp(int(std::ceil((camera.target.x + hw) / g)), 0, CELLS);
    const int y0 = std::clamp(int(std::floor((camera.target.y - hh) / g)), 0, CELLS);
    const int y1 = std::clamp(int(std::ceil((camera.target.y + hh) / g)), 0, CELLS);
    BeginTextureMode(target);
    ClearBackground(Color{0x40, 0x46, 0x5B, 255});
    BeginMode2D(camera);
    DrawRectangleRec(Rectangle{0, 0, side, side}, Color{0x69, 0x6A, 0x79, 255});
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) tile(x, y, 1);
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) tile(x, y, 0);
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x)
        DrawRectangleRec(Rectangle{float(x) * g, float(y) * g, g, g}, values[value_of(x, y)]);
    if (zoom * g >= 6) {
      for (int x = x0; x <= x1; ++x)
        DrawLineEx(Vector2{float(x) * g, float(y0) * g}, Vector2{float(x) * g, float(y1) * g}, 1 / zoom,
                   Color{255, 255, 255, 22});
      for (int y = y0; y <= y1; ++y)
        DrawLineEx(Vector2{float(x0) * g, float(y) * g}, Vector2{float(x1) * g, float(y) * g}, 1 / zoom,
                   Color{255, 255, 255, 22});
    }
    DrawRectangleLinesEx(Rectangle{0, 0, side, side}, 2 / zoom, Color{255, 255, 255, 200});
    EndMode2D();
    EndTextureMode();
    const int64_t spent = now_ns() - start;
    present(target);
    return spent;
  }
};

// One canvas frame; gives the nanoseconds of the canvas's own part.
int64_t canvas_frame() {
  frame_begin();
  const int64_t start = now_ns();
  LevelCanvas_Render(nullptr);
  const int64_t spent = now_ns() - start;
  ImGui::End();
  ImGui::Render();
  present(GlobalLevel.canvasTarget);
  return spent;
}

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Canvas and loop frames in turn, so that both meet the same load: the
// iteration time is the canvas's; "canvas_ms" and "plain_ms" are medians and
// "ratio" the median of the frame-by-frame ratios.
void BM_LevelCanvas(benchmark::State& st) {
  Bench_HeadlessGui(1600, 900);
  Level_State& l = GlobalLevel;
  l.doc = make_doc();
  if (!l.doc || l.doc->levels.empty()) {
    st.SkipWithError("the project did not load");
    ImGui::DestroyContext();
    return;
  }
  l.tilesetTextures[1] = tileset_texture();
  l.level = 0;
  l.layer = 0;
  l.zoom = zoom_of(st);
  l.camera = {CELLS * GRID / 2.0f, CELLS * GRID / 2.0f};
  canvas_frame();  // sizes the canvas texture
  {
    const PlainLoop plain(Vector2{l.canvasSize[0], l.canvasSize[1]}, l.zoom);
    for (int i = 0; i < WARM_UP; ++i) {
      canvas_frame();
      plain.frame();
    }
    std::vector<double> canvasMs, plainMs, ratios;
    const bool edits = st.range(1) >= 1, timedEdits = st.range(1) == 2;
    int painted = 0;
    for (auto _ : st) {
      const int64_t paintStart = now_ns();
      if (edits) {
        // A cell of a stroke across the view, erased or painted again.
        const int x = CELLS / 2 - 20 + painted % 40, y = CELLS / 2 + (painted / 40) % 8;
        ++painted;
        const int64_t now = Ldtk_Doc_GetIntGrid(&l.doc->levels[0].layers[0], x, y);
        Ldtk_Doc_SetIntGrid(l.doc, 0, 0, x, y, now == 0 ? value_of(x, y) : 0);
        Ldtk_Doc_ApplyRules(l.doc, 0, 0, x, y, x, y);
      }
      const int64_t paint = timedEdits ? now_ns() - paintStart : 0;
      const int64_t c = canvas_frame() + paint;
      const int64_t p = plain.frame();
      st.SetIterationTime(double(c) / 1e9);
      canvasMs.push_back(double(c) / 1e6);
      plainMs.push_back(double(p) / 1e6);
      ratios.push_back(double(c) / double(std::max<int64_t>(p, 1)));
    }
    st.counters["canvas_ms"] = median(canvasMs);
    st.counters["plain_ms"] = median(plainMs);
    st.counters["ratio"] = median(ratios);
    st.counters["max_ms"] = canvasMs.empty() ? 0 : *std::max_element(canvasMs.begin(), canvasMs.end());
    st.counters["first_ms"] = canvasMs.empty() ? 0 : canvasMs.front();
  }
  st.counters["w"] = l.canvasSize[0];
  st.counters["h"] = l.canvasSize[1];
  st.SetLabel(std::string(st.range(0) == 1 ? "zoom 1" : st.range(0) == 2 ? "zoom 0.5" : "zoom 0.1") +
              (st.range(1) == 1 ? ", painting" : st.range(1) == 2 ? ", painting timed" : ""));
  st.counters["chunk_images"] = double(level_chunks_made());
  LevelCanvas_Shutdown();
  level_cull_reset();
  UnloadTexture(l.tilesetTextures[1]);
  Ldtk_Doc_Destroy(l.doc);
  GlobalLevel = Level_State{};
  ImGui::DestroyContext();
}
BENCHMARK(BM_LevelCanvas)->Args({1, 0})->Args({2, 0})->Args({1, 1})->Args({1, 2})->UseManualTime()->Iterations(FRAMES)->Unit(benchmark::kMillisecond);
// Fitted to a large level: the whole level in view, a tile under two screen
// pixels (the loop draws every tile, so fewer frames).
BENCHMARK(BM_LevelCanvas)->Args({10, 0})->Args({10, 1})->Args({10, 2})->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

// The IntGrid values' image of the level's 1024 x 1024 cells brought up to
// date after one cell changed: over the edit's box (a painted cell, logged
// by the document) against the whole image made again from every cell (a
// change that does not say where, as every change was before). Counter
// "cells_read": cells read per update.
void BM_LevelCellsImage(benchmark::State& st) {
  Level_State& l = GlobalLevel;
  l.doc = make_doc();
  if (!l.doc || l.doc->levels.empty()) {
    st.SkipWithError("the project did not load");
    return;
  }
  const bool whole = st.range(0) == 1;
  RenderTexture2D target = LoadRenderTexture(64, 64);
  // The update and the image put in the batch; the drawing into the
  // target is left out.
  auto update = [&] {
    BeginTextureMode(target);
    const int64_t start = now_ns();
    level_cells_draw(0, 0, {0, 0}, 0.35f);
    const int64_t spent = now_ns() - start;
    EndTextureMode();
    return spent;
  };
  update();
  const int64_t read = level_cells_read();
  int edits = 0;
  for (auto _ : st) {
    const int x = 300 + edits % 200, y = 400 + edits / 200 % 100;
    ++edits;
    const int64_t now = Ldtk_Doc_GetIntGrid(&l.doc->levels[0].layers[0], x, y);
    Ldtk_Doc_SetIntGrid(l.doc, 0, 0, x, y, now == 0 ? value_of(x, y) : 0);
    if (whole) Ldtk_Doc_Mark(l.doc);
    st.SetIterationTime(double(update()) / 1e9);
  }
  st.counters["cells_read"] = double(level_cells_read() - read) / double(std::max<int64_t>(edits, 1));
  st.SetLabel(whole ? "every cell again" : "the edit's box");
  UnloadRenderTexture(target);
  level_chunks_reset();
  Ldtk_Doc_Destroy(l.doc);
  GlobalLevel = Level_State{};
}
BENCHMARK(BM_LevelCellsImage)->Arg(0)->Arg(1)->UseManualTime()->Iterations(100)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  Log_SetStderrLevel(LogLevel::Warning);
  if (!Bench_OpenWindow(1600, 900, "level canvas bench")) return 1;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  CloseWindow();
  return 0;
}
