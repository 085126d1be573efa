// Painting in the editor's Level tab on a 1024 x 1024-cell level (the level
// of level_bench_level.h, saved into a copy of the demo project and opened
// as a user opens it): whole editor frames with the mouse driven through the
// GUI's input, strokes of the brush across the canvas at the zoom the level
// opens at (fitted: 0.1, the whole canvas's width of the level in view) and
// at zoom 1. Needs a display (run under xvfb-run).
//   BM_LevelPaintEditor/{1 / zoom}/{what}/{step}/{layer}: strokes of
//     STROKE_FRAMES frames, the mouse `step` screen pixels further each frame
//     (at the fitted zoom 24 pixels are 15 cells, 64 pixels 40 cells),
//     starting at a different place of the level each time, the first
//     stroke just after the level opened. `what`: 0 the left button paints
//     (value 2 on the IntGrid layer 0, a tile on the Tiles layer 1), 1 the
//     right button erases, 2 the mouse only moves (no button: the same
//     frames without painting, to set beside them). Each iteration is one
//     frame of a stroke (press to release, manual time: the frame's
//     main-thread work, its present left out). Counters: "max_ms" the
//     slowest frame, "first_stroke_ms" the slowest frame of the first
//     stroke, "cpu_max_ms" the most processor time of the main thread in one
//     frame (under a software renderer the frame's time also holds waits for
//     the renderer's threads, which a loaded machine stretches).
//   BM_LevelPaintOpened/{1 / zoom}/{what}: the same strokes on the level with
//     the value-2 rule (level_bench_level.h: painting value 2 over value 1
//     adds auto tiles near the front of the layer's list, erasing removes
//     them), the level closed and read from its file again before each
//     stroke, so that every stroke is the first after opening. Counters as
//     above, and "first_frame_cpu_ms" the most processor time of the main
//     thread in the first frame of a stroke.
// Goal: no painting frame over 50 ms (max_ms and first_stroke_ms), and none
// over 50 ms of the main thread's processor time (cpu_max_ms), the first
// stroke after opening included.

#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <imgui.h>
#include <raylib.h>

#include "bench/bench_editor.h"
#include "bench/bench_window.h"
#include "bench/level_bench_level.h"
#include "editor/lib/imgui/imgui_impl_raylib.h"
#include "editor/level/level_paint.h"
#include "editor/level/level_project.h"
#include "editor/level/level_state.h"
#include "editor/level/level_sync.h"
#include "editor/scene/scene_tabs.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/frame_loop.h"
#include "engine/base/arena.h"
#include "engine/base/log.h"
#include "engine/ldtk_doc/ldtk_doc_save.h"

namespace fs = std::filesystem;

namespace {

constexpr int STROKES = 4;
constexpr int STROKE_FRAMES = 24;
constexpr const char* EDITOR_LEVEL = "levels/big.ldtk";
constexpr const char* OPENED_LEVEL = "levels/big_two_rules.ldtk";

fs::path demo_copy() { return Bench_DemoCopy("tovek_level_paint_bench_"); }

double thread_ms() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// The editor on the demo copy with the level saved into it and opened.
struct EditorRun {
  EditorState state;
  bool ready = false;

  EditorRun() {
    const fs::path project = demo_copy();
    fs::create_directories(project / "levels");
    Image image = level_bench::tileset_image();
    ExportImage(image, (project / "levels/tiles.png").c_str());
    UnloadImage(image);
    for (const bool valueTwoRule : {false, true}) {
      const std::string file = (project / (valueTwoRule ? OPENED_LEVEL : EDITOR_LEVEL)).string();
      Ldtk_Doc* doc = level_bench::make_doc(file, "tiles.png", valueTwoRule);
      if (!doc || !Ldtk_Doc_Save(doc, file)) {
        if (doc) Ldtk_Doc_Destroy(doc);
        return;
      }
      Ldtk_Doc_Destroy(doc);
    }
    Bench_GuiStart();
    imgui_impl_raylib::input_override = true;
    Editor_Args args;
    args.argv = {"tovek_editor", "--project", project.string()};
    Editor_Init(&state, args);
    frameTiming.uncapped = true;
    ready = open(EDITOR_LEVEL);
  }
  // Closes the level open (its changes dropped) and reads `path` afresh.
  bool open(const char* path) {
    level_close_doc();
    if (!LevelEditor_Open(&state, path)) return false;
    // Frames until the canvas shows the level (fitted) and nothing is left
    // to do in the background.
    for (int i = 0; i < 30; ++i) frame();
    return GlobalLevel.doc != nullptr;
  }
  ~EditorRun() {
    frameTiming.uncapped = false;
    imgui_impl_raylib::input_override = false;
    sceneTabs = Scene_Tabs{};
    Editor_Shutdown(&state);
    Bench_GuiStop();
    fs::remove_all(demo_copy());
  }
  // One frame as the editor's loop runs it; gives its main-thread work in
  // ms (the present left out) and the thread's processor time.
  void frame(double* ms = nullptr, double* cpu = nullptr) {
    Temp_FreeAll();
    const double cpuStart = thread_ms();
    Editor_Frame(&state);
    if (cpu) *cpu = thread_ms() - cpuStart;
    double work = 0;
    for (int p = 0; p < PHASE_COUNT; ++p)
      if (p != PHASE_PRESENT) work += frameTiming.lastMs[p];
    if (ms) *ms = work;
  }
};

// Made by the first benchmark; closed before the window.
EditorRun* editorRun = nullptr;

// The view and tool of a stroke benchmark: zoom 1 (centred) or fitted, the
// active layer, value 2 and tile 7 to paint with; settles the view.
struct StrokeSetup {
  bool fitted = false;
  int button = -1;
  float stepPx = 0;
  float left = 0, top = 0, rows = 1, columns = 1;

  StrokeSetup(EditorRun& run, const benchmark::State& st, int64_t layer) {
    Level_State& l = GlobalLevel;
    fitted = st.range(0) != 1;
    const int64_t what = st.range(1);
    button = what == 1 ? ImGuiMouseButton_Right : what == 0 ? ImGuiMouseButton_Left : -1;
    stepPx = st.range(2) > 0 ? float(st.range(2)) : 24;
    l.layer = layer;
    level_sync_palette();
    const int32_t tile = 7;
    level_set_tile_sel(std::span<const int32_t>(&tile, 1));
    if (fitted) {
      l.fitPending = true;
    } else {
      l.zoom = 1;
      l.camera = {level_bench::CELLS * level_bench::GRID / 2.0f, level_bench::CELLS * level_bench::GRID / 2.0f};
    }
    l.intGridValue = 2;
    // Settles the view (a frame with the mouse away from the canvas).
    ImGui::GetIO().AddMousePosEvent(-100, -100);
    for (int i = 0; i < 3; ++i) run.frame();
    left = l.canvasPos[0] + 40;
    top = l.canvasPos[1] + 40;
    rows = std::max(l.canvasSize[1] - 80, 1.0f);
    columns = std::max(l.canvasSize[0] - 80, 1.0f);
  }
  // Frame `step` of stroke `stroke`: from the left edge rightwards (back to
  // the left edge when it reaches the right one), each stroke on its own row.
  void frame(EditorRun& run, int stroke, int step, double* ms, double* cpu) const {
    ImGuiIO& io = ImGui::GetIO();
    const float y = top + std::fmod(float(stroke) * 97.0f, rows);
    io.AddMousePosEvent(left + std::fmod(float(step) * stepPx, columns), y);
    if (step == 0 && button >= 0) io.AddMouseButtonEvent(button, true);
    if (step == STROKE_FRAMES - 1 && button >= 0) io.AddMouseButtonEvent(button, false);
    run.frame(ms, cpu);
  }
  void finish(EditorRun& run, benchmark::State& st) const {
    ImGui::GetIO().AddMousePosEvent(-100, -100);
    run.frame();
    Level_State& l = GlobalLevel;
    st.counters["zoom"] = l.zoom;
    static const char* const WHAT[] = {"painting", "erasing", "moving only"};
    st.SetLabel(std::string(fitted ? "fitted zoom, " : "zoom 1, ") + (l.layer == 0 ? "IntGrid, " : "Tiles, ") +
                WHAT[st.range(1)] + ", " + std::to_string(int(stepPx)) + " px a frame");
    l.layer = 0;
    level_sync_palette();
  }
};

EditorRun* editor_run() {
  if (!editorRun) editorRun = new EditorRun();
  return editorRun->ready ? editorRun : nullptr;
}

void BM_LevelPaintEditor(benchmark::State& st) {
  EditorRun* run = editor_run();
  if (!run || (GlobalLevel.path != EDITOR_LEVEL && !run->open(EDITOR_LEVEL))) {
    st.SkipWithError("the level did not open");
    return;
  }
  const StrokeSetup setup(*run, st, st.range(3));
  static bool firstStroke = true;
  double maxMs = 0, cpuMax = 0, firstMs = 0;
  int stroke = 0, step = 0;
  for (auto _ : st) {
    double ms = 0, cpu = 0;
    setup.frame(*run, stroke, step, &ms, &cpu);
    st.SetIterationTime(ms / 1e3);
    maxMs = std::max(maxMs, ms);
    cpuMax = std::max(cpuMax, cpu);
    if (firstStroke && setup.button >= 0) firstMs = std::max(firstMs, ms);
    if (++step == STROKE_FRAMES) {
      step = 0;
      ++stroke;
      if (setup.button >= 0) firstStroke = false;
    }
  }
  setup.finish(*run, st);
  st.counters["max_ms"] = maxMs;
  st.counters["cpu_max_ms"] = cpuMax;
  if (firstMs > 0) st.counters["first_stroke_ms"] = firstMs;
}
BENCHMARK(BM_LevelPaintEditor)
    ->Args({10, 0, 24, 0})
    ->Args({10, 1, 24, 0})
    ->Args({10, 0, 64, 0})
    ->Args({10, 2, 24, 0})
    ->Args({1, 0, 24, 0})
    ->Args({1, 2, 24, 0})
    ->Args({10, 0, 24, 1})
    ->Args({10, 1, 24, 1})
    ->Args({1, 0, 24, 1})
    ->UseManualTime()
    ->Iterations(STROKES * STROKE_FRAMES)
    ->Unit(benchmark::kMillisecond);

void BM_LevelPaintOpened(benchmark::State& st) {
  EditorRun* run = editor_run();
  if (!run) {
    st.SkipWithError("the editor did not start");
    return;
  }
  std::optional<StrokeSetup> setup;
  double maxMs = 0, cpuMax = 0, firstCpu = 0;
  int stroke = 0, step = 0;
  for (auto _ : st) {
    if (step == 0) {
      // A fresh open before each stroke (not timed: manual time).
      if (!run->open(OPENED_LEVEL)) {
        st.SkipWithError("the level did not open");
        return;
      }
      setup.emplace(*run, st, 0);
    }
    double ms = 0, cpu = 0;
    setup->frame(*run, stroke, step, &ms, &cpu);
    st.SetIterationTime(ms / 1e3);
    maxMs = std::max(maxMs, ms);
    cpuMax = std::max(cpuMax, cpu);
    if (step == 0) firstCpu = std::max(firstCpu, cpu);
    if (++step == STROKE_FRAMES) {
      step = 0;
      ++stroke;
    }
  }
  if (setup) setup->finish(*run, st);
  st.counters["max_ms"] = maxMs;
  st.counters["cpu_max_ms"] = cpuMax;
  st.counters["first_frame_cpu_ms"] = firstCpu;
}
BENCHMARK(BM_LevelPaintOpened)
    ->Args({10, 0, 24})
    ->Args({1, 0, 24})
    ->Args({10, 1, 24})
    ->Args({1, 1, 24})
    ->UseManualTime()
    ->Iterations(STROKES * STROKE_FRAMES)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  Log_SetStderrLevel(LogLevel::Warning);
  if (!Bench_OpenWindow(1600, 900, "level paint bench")) return 1;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  delete editorRun;
  CloseWindow();
  return 0;
}
