// The editor's scene viewport over 10,000 32x32 texture nodes spread on
// 6400x6400, at zoom 1 and 0.1 with a grid of 4: whole editor frames on the
// demo project with those sprites added to its open scene, against a plain
// raylib loop drawing the same sprites, the same grid lines and the axes into
// a render texture of the viewport's size. Needs a display (run under
// xvfb-run). A fixed number of frames is timed after a warm-up.
//   BM_ViewportFrame/{zoom}: the Viewport phase of each frame (manual time);
//     "fps" is the whole editor frame's rate. Goals: fps >= 60 at zoom 1, the
//     phase <= 1.2x the loop.
//   BM_PlainLoop/{zoom}: the loop's drawing into its texture (manual time);
//     "fps" counts its frames with the texture shown and presented.

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <raylib.h>
#include <rlgl.h>

#include "bench/bench_editor.h"
#include "bench/bench_window.h"
#include "editor/scene/scene_tabs.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/frame_loop.h"
#include "engine/base/arena.h"
#include "engine/base/log.h"
#include "engine/core/node_manager.h"
#include "engine/core/node_registry.h"
#include "engine/core/scene.h"
#include "engine/resources/shared_texture.h"
#include "engine/sprites/texture_node.h"

namespace fs = std::filesystem;

namespace {

constexpr int SPRITES = 10000;
constexpr float WORLD = 6400;
constexpr float SPRITE = 32;
constexpr float GRID = 4;
constexpr int WARM_UP = 30;
constexpr int FRAMES = 300;

fs::path demo_copy() { return Bench_DemoCopy("tovek_viewport_bench_"); }

Texture2D sprite_texture() {
  Image image = GenImageColor(int(SPRITE), int(SPRITE), Color{230, 230, 240, 255});
  ImageDrawRectangle(&image, 8, 0, 6, 14, Color{250, 180, 190, 255});
  Texture2D texture = LoadTextureFromImage(image);
  UnloadImage(image);
  return texture;
}

// The sprites' top-left corners, the same for both sides.
const std::vector<Vector2>& sprite_positions() {
  static const std::vector<Vector2> positions = [] {
    std::vector<Vector2> out;
    std::mt19937 rng(5);
    for (int i = 0; i < SPRITES; ++i) out.push_back(Vector2{float(rng() % int(WORLD)), float(rng() % int(WORLD))});
    return out;
  }();
  return positions;
}

float zoom_of(const benchmark::State& st) { return st.range(0) == 1 ? 1.0f : 0.1f; }

// The editor on the demo project, its open scene given the sprites.
struct EditorRun {
  EditorState state;
  SharedTexture texture;
  std::vector<TextureNode*> sprites;

  EditorRun() {
    Bench_GuiStart();
    Editor_Args args;
    args.argv = {"tovek_editor", "--project", demo_copy().string()};
    Editor_Init(&state, args);
    texture.gpu = sprite_texture();
    texture.refs = 1 << 30;  // held here, never released by the nodes
    if (!state.scene || !state.scene->rootNode) return;
    for (const Vector2& p : sprite_positions()) {
      auto* t = static_cast<TextureNode*>(Node_CreateByTypeName(state.scene, "TextureNode", nullptr));
      t->texture = &texture;
      t->size = Vector2{SPRITE, SPRITE};
      t->position = p;
      sprites.push_back(t);
    }
  }
  ~EditorRun() {
    for (TextureNode* t : sprites) t->texture = nullptr;
    sceneTabs = Scene_Tabs{};
    Editor_Shutdown(&state);
    Bench_GuiStop();
    UnloadTexture(texture.gpu);
  }
};

// Made by the first benchmark that needs it; closed before the window.
EditorRun* editorRun = nullptr;

EditorRun& editor_run() {
  if (!editorRun) editorRun = new EditorRun();
  return *editorRun;
}

// The viewport's texture size the editor settled on (the loop draws into one
// of the same size).
Vector2 viewportSize{};

void BM_ViewportFrame(benchmark::State& st) {
  EditorRun& run = editor_run();
  if (run.sprites.empty()) {
    st.SkipWithError("the demo project opened no scene");
    return;
  }
  EditorState& state = run.state;
  state.viewTarget = Vector2{WORLD / 2, WORLD / 2};
  state.viewZoom = zoom_of(st);
  state.gridSize = GRID;
  state.showGrid = true;
  frameTiming.uncapped = true;
  // Each frame starts with the temporary memory of the one before freed, as
  // the editor's frame loop does.
  for (int i = 0; i < WARM_UP; ++i) {
    Temp_FreeAll();
    Editor_Frame(&state);
  }
  double frameMs = 0;
  double phaseMs[PHASE_COUNT] = {};
  for (auto _ : st) {
    Temp_FreeAll();
    const int64_t start = Frame_Now();
    Editor_Frame(&state);
    frameMs += double(Frame_Now() - start) / 1e6;
    for (int p = 0; p < PHASE_COUNT; ++p) phaseMs[p] += frameTiming.lastMs[p];
    st.SetIterationTime(frameTiming.lastMs[PHASE_VIEWPORT] / 1e3);
  }
  frameTiming.uncapped = false;
  viewportSize = state.viewportSize;
  const double n = double(st.iterations());
  st.counters["fps"] = 1000.0 * n / frameMs;
  // Where the rest of the frame goes, in ms.
  st.counters["ui"] = phaseMs[PHASE_UI] / n;
  st.counters["draw"] = phaseMs[PHASE_DRAW] / n;
  st.counters["present"] = phaseMs[PHASE_PRESENT] / n;
  st.counters["w"] = state.viewportSize.x;
  st.counters["h"] = state.viewportSize.y;
  st.SetLabel(st.range(0) == 1 ? "editor, zoom 1" : "editor, zoom 0.1");
}
BENCHMARK(BM_ViewportFrame)->Arg(1)->Arg(10)->UseManualTime()->Iterations(FRAMES)->Unit(benchmark::kMillisecond);

// The grid and axes over the visible world, the lines 1 pixel wide, left out
// when closer than 2 pixels (the viewport's own rule).
void plain_grid(Rectangle visible, float zoom) {
  const float px = 1 / zoom;
  if (GRID * zoom >= 2) {
    for (float x = std::floor(visible.x / GRID) * GRID; x <= visible.x + visible.width; x += GRID) {
      DrawLineEx({x, visible.y}, {x, visible.y + visible.height}, px, Color{35, 40, 52, 180});
    }
    for (float y = std::floor(visible.y / GRID) * GRID; y <= visible.y + visible.height; y += GRID) {
      DrawLineEx({visible.x, y}, {visible.x + visible.width, y}, px, Color{35, 40, 52, 180});
    }
  }
  DrawLineEx({visible.x, 0}, {visible.x + visible.width, 0}, 2 * px, Color{235, 77, 75, 220});
  DrawLineEx({0, visible.y}, {0, visible.y + visible.height}, 2 * px, Color{0, 184, 148, 220});
}

void BM_PlainLoop(benchmark::State& st) {
  const Vector2 size = viewportSize.x > 0 ? viewportSize : Vector2{1200, 700};
  const float zoom = zoom_of(st);
  RenderTexture2D target = LoadRenderTexture(int(size.x), int(size.y));
  Texture2D texture = sprite_texture();
  Camera2D camera{};
  camera.offset = Vector2{size.x / 2, size.y / 2};
  camera.target = Vector2{WORLD / 2, WORLD / 2};
  camera.zoom = zoom;
  const Rectangle visible{camera.target.x - size.x / 2 / zoom, camera.target.y - size.y / 2 / zoom, size.x / zoom,
                          size.y / zoom};
  const std::vector<Vector2>& positions = sprite_positions();
  auto frame = [&]() {
    const int64_t start = Frame_Now();
    BeginTextureMode(target);
    ClearBackground(Color{23, 26, 33, 255});
    BeginMode2D(camera);
    plain_grid(visible, zoom);
    for (const Vector2& p : positions) DrawTextureV(texture, p, WHITE);
    EndMode2D();
    EndTextureMode();
    const int64_t spent = Frame_Now() - start;
    // Shown on screen as the editor shows its viewport (not timed).
    BeginDrawing();
    ClearBackground(Color{20, 23, 27, 255});
    DrawTextureRec(target.texture, Rectangle{0, 0, size.x, -size.y}, Vector2{0, 0}, WHITE);
    EndDrawing();
    return spent;
  };
  for (int i = 0; i < WARM_UP; ++i) frame();
  const int64_t begun = Frame_Now();
  for (auto _ : st) st.SetIterationTime(double(frame()) / 1e9);
  st.counters["fps"] = double(st.iterations()) * 1e9 / double(Frame_Now() - begun);
  UnloadTexture(texture);
  UnloadRenderTexture(target);
  st.counters["w"] = size.x;
  st.counters["h"] = size.y;
  st.SetLabel(st.range(0) == 1 ? "plain raylib, zoom 1" : "plain raylib, zoom 0.1");
}
BENCHMARK(BM_PlainLoop)->Arg(1)->Arg(10)->UseManualTime()->Iterations(FRAMES)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  Log_SetStderrLevel(LogLevel::Warning);
  if (!Bench_OpenWindow(1600, 900, "viewport bench")) return 1;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  delete editorRun;
  CloseWindow();
  fs::remove_all(demo_copy());
  return 0;
}
