// The editor shell's frame costs, against a bare raylib + ImGui loop drawing
// through the same GUI backend. Needs a display (run under xvfb-run).
//   BM_StartToFirstFrame/{Editor,Bare}: editor start-up on the demo project
//     and its first frame (window excluded).
//   BM_ProcessStartToFirstFrame: the editor executable started on the demo
//     project, from the start of the process to its first presented frame
//     (the script line run in the second frame). Goal: under 1 s.
//   BM_IdleCpu: the editor left alone on the demo project (no script): the
//     processor time it takes per second of wall time, as "cores".
//   BM_IdleFrame/{Editor,Bare}: one uncapped idle frame. Goal: editor <= 1.2x bare.
//   BM_GuiVertices/{Buffer,Immediate}: 300 kB of GUI vertices drawn. Goal:
//     buffer path <= 0.5x the immediate fallback. BM_GuiVertices/2 is the
//     floor under both: the same vertices and indices uploaded and drawn by
//     one bare indexed draw call (what is left is the GL driver's own work
//     per vertex and triangle).
//   BM_GuiPanels/{Buffer,Immediate}: a frame shaped like the editor's: six
//     panels of text, buttons and framed child regions (several draw lists,
//     each of many clipped commands), drawn by either path.

#include <benchmark/benchmark.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <imgui.h>
#include <raylib.h>
#include <raymath.h>
#include <rlgl.h>

#include "bench/bench_editor.h"
#include "bench/bench_window.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/frame_loop.h"
#include "editor/shell/gui_fonts.h"
#include "editor/lib/imgui/imgui_impl_raylib.h"
#include "editor/scene/scene_tabs.h"
#include "editor/shell/ui_style.h"
#include "engine/base/log.h"
#include "lib/process/child_process.h"

namespace fs = std::filesystem;
namespace ib = imgui_impl_raylib;

namespace {

fs::path demo_copy() { return Bench_DemoCopy("tovek_editor_bench_"); }

void gui_start() { Bench_GuiStart(); }

void gui_stop() { Bench_GuiStop(); }

// Opens panel `i` of six in a 3 x 2 grid over the display (End closes it).
void begin_panel(int i) {
  static const char* names[] = {"A###a", "B###b", "C###c", "D###d", "E###e", "F###f"};
  const ImVec2 size = ImGui::GetMainViewport()->WorkSize;
  ImGui::SetNextWindowPos(ImVec2(float(i % 3) * size.x / 3, float(i / 3) * size.y / 2));
  ImGui::SetNextWindowSize(ImVec2(size.x / 3, size.y / 2));
  ImGui::Begin(names[i], nullptr, ImGuiWindowFlags_NoSavedSettings);
}

void bare_frame() {
  ib::new_frame();
  ImGui::NewFrame();
  // As many windows as the editor's panel hosts, covering the same area.
  for (int i = 0; i < 6; ++i) {
    begin_panel(i);
    ImGui::End();
  }
  ImGui::Render();
  BeginDrawing();
  ClearBackground(Color{20, 23, 27, 255});
  ib::render_draw_data(ImGui::GetDrawData());
  EndDrawing();
}

void editor_start(EditorState* state) {
  Editor_Args args;
  args.argv = {"tovek_editor", "--project", demo_copy().string()};
  Editor_Init(state, args);
}

void editor_stop(EditorState* state) {
  sceneTabs = Scene_Tabs{};
  Editor_Shutdown(state);
}

void BM_StartToFirstFrame(benchmark::State& st) {
  const bool editor = st.range(0) == 1;
  for (auto _ : st) {
    gui_start();
    EditorState state;
    if (editor) {
      editor_start(&state);
      Editor_Frame(&state);
    } else {
      bare_frame();
    }
    st.PauseTiming();
    if (editor) editor_stop(&state);
    gui_stop();
    st.ResumeTiming();
  }
  st.SetLabel(editor ? "editor" : "bare raylib + ImGui");
}
BENCHMARK(BM_StartToFirstFrame)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(5);

namespace proc = tovek::process;

// Starts the editor executable on the demo copy with `extra` arguments, in
// `dir` (empty: this process's folder), and reads its output until `line` has
// appeared or the output ends. False with the reason when it cannot start.
bool start_editor(proc::ChildProcess* child, const std::vector<std::string>& extra, const std::string& dir,
                  const char* line, std::string* error) {
  proc::SpawnOptions options;
  options.program = std::string(TOVEK_EDITOR_DIR) + "/tovek_editor";
  options.args = {"--hidden", "--project", demo_copy().string()};
  options.args.insert(options.args.end(), extra.begin(), extra.end());
  options.working_dir = dir;
  options.pipe_stdin = false;
  options.merge_stderr = true;
  if (!child->spawn(options, error)) return false;
  std::string out;
  while (out.find(line) == std::string::npos) {
    if (child->poll_stdout(-1) < 0) break;
    const proc::ReadStatus status = child->read_stdout(out, 1 << 16);
    if (status == proc::ReadStatus::EndOfStream || status == proc::ReadStatus::Error) break;
  }
  return true;
}

void BM_ProcessStartToFirstFrame(benchmark::State& st) {
  const fs::path script = demo_copy() / "first_frame.drive";
  std::ofstream(script) << "wait 1\nlog first frame\nquit\n";
  for (auto _ : st) {
    proc::ChildProcess child;
    std::string error;
    if (!start_editor(&child, {"--drive", script.string()}, "", "[DRIVE] first frame", &error)) {
      st.SkipWithError(error.c_str());
      break;
    }
    st.PauseTiming();
    child.wait(-1);
    st.ResumeTiming();
  }
  st.SetLabel("editor process, demo project");
}
BENCHMARK(BM_ProcessStartToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(5);

// User and system time of a process, in seconds.
double process_cpu_seconds(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  double ticks = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i)
    if (i == 14 || i == 15) ticks += std::stod(field);
  return ticks / double(sysconf(_SC_CLK_TCK));
}

void BM_IdleCpu(benchmark::State& st) {
  const fs::path home = demo_copy().parent_path() / ("tovek_editor_bench_home_" + std::to_string(getpid()));
  fs::create_directories(home);
  const char* userHome = std::getenv("HOME");
  const std::string savedHome = userHome ? userHome : "";
  setenv("HOME", home.c_str(), 1);  // the child's settings stay in the bench's folder
  proc::ChildProcess child;
  std::string error;
  const bool started = start_editor(&child, {}, home.string(), "Tovek GUI Editor initialized", &error);
  setenv("HOME", savedHome.c_str(), 1);
  if (!started) {
    st.SkipWithError(error.c_str());
    return;
  }
  std::this_thread::sleep_for(std::chrono::seconds(2));  // start-up and its warm-up are over
  double cores = 0;
  for (auto _ : st) {
    const double cpu0 = process_cpu_seconds(child.pid());
    const auto t0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    cores = (process_cpu_seconds(child.pid()) - cpu0) / wall;
    st.SetIterationTime(wall);
  }
  st.counters["cores"] = cores;
  kill(child.pid(), SIGTERM);
  child.wait(-1);
  fs::remove_all(home);
  st.SetLabel("editor idle on the demo project");
}
BENCHMARK(BM_IdleCpu)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_IdleFrame(benchmark::State& st) {
  const bool editor = st.range(0) == 1;
  gui_start();
  EditorState state;
  if (editor) editor_start(&state);
  frameTiming.uncapped = true;  // every frame runs and is drawn, as the bare loop's
  for (auto _ : st) {
    if (editor) Editor_Frame(&state);
    else bare_frame();
  }
  frameTiming.uncapped = false;
  if (editor) editor_stop(&state);
  gui_stop();
  st.SetLabel(editor ? "editor" : "bare raylib + ImGui");
}
BENCHMARK(BM_IdleFrame)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(300);

// The floor: each list uploaded to buffers of the bench's own and drawn by
// one indexed draw call with raylib's default shader and culling off (as the
// backend draws), no other state.
struct Bare_Buffers {
  unsigned vao = 0, vbo = 0, ibo = 0;
  static constexpr int kBytes = 1 << 20;
  void draw(const ImDrawData* data) {
    if (vao == 0) {
      vao = rlLoadVertexArray();
      rlEnableVertexArray(vao);
      vbo = rlLoadVertexBuffer(nullptr, kBytes, true);
      ibo = rlLoadVertexBufferElement(nullptr, kBytes, true);
      const int stride = int(sizeof(ImDrawVert));
      rlSetVertexAttribute(RL_DEFAULT_SHADER_ATTRIB_LOCATION_POSITION, 2, RL_FLOAT, false, stride,
                           int(offsetof(ImDrawVert, pos)));
      rlSetVertexAttribute(RL_DEFAULT_SHADER_ATTRIB_LOCATION_TEXCOORD, 2, RL_FLOAT, false, stride,
                           int(offsetof(ImDrawVert, uv)));
      rlSetVertexAttribute(RL_DEFAULT_SHADER_ATTRIB_LOCATION_COLOR, 4, RL_UNSIGNED_BYTE, true, stride,
                           int(offsetof(ImDrawVert, col)));
      rlEnableVertexAttribute(RL_DEFAULT_SHADER_ATTRIB_LOCATION_POSITION);
      rlEnableVertexAttribute(RL_DEFAULT_SHADER_ATTRIB_LOCATION_TEXCOORD);
      rlEnableVertexAttribute(RL_DEFAULT_SHADER_ATTRIB_LOCATION_COLOR);
    }
    rlEnableVertexArray(vao);
    rlDisableBackfaceCulling();  // GUI triangles come wound either way
    rlEnableShader(rlGetShaderIdDefault());
    const Matrix mvp = MatrixMultiply(rlGetMatrixModelview(), rlGetMatrixProjection());
    rlSetUniformMatrix(rlGetShaderLocsDefault()[RL_SHADER_LOC_MATRIX_MVP], mvp);
    for (const ImDrawList* list : data->CmdLists) {
      const int vertices = list->VtxBuffer.Size * int(sizeof(ImDrawVert));
      const int indices = list->IdxBuffer.Size * int(sizeof(ImDrawIdx));
      if (vertices > kBytes || indices > kBytes) continue;
      rlUpdateVertexBuffer(vbo, list->VtxBuffer.Data, vertices, 0);
      rlUpdateVertexBufferElements(ibo, list->IdxBuffer.Data, indices, 0);
      rlDrawVertexArrayElements(0, list->IdxBuffer.Size, nullptr);
    }
    rlDisableVertexArray();
    rlDisableShader();
    rlEnableBackfaceCulling();
  }
  ~Bare_Buffers() {
    if (vao == 0) return;
    rlUnloadVertexBuffer(vbo);
    rlUnloadVertexBuffer(ibo);
    rlUnloadVertexArray(vao);
  }
};

void BM_GuiVertices(benchmark::State& st) {
  gui_start();
  ib::set_fallback(st.range(0) == 0);
  Bare_Buffers bare;
  for (auto _ : st) {
    ib::new_frame();
    ImGui::NewFrame();
    ImDrawList* list = ImGui::GetForegroundDrawList();
    for (int i = 0; i < 3750; ++i) {  // 15,000 vertices: 300 kB
      const float x = float(i % 600);
      list->AddRectFilled(ImVec2(x, 20), ImVec2(x + 2, 22), IM_COL32(0, 200, 0, 255));
    }
    ImGui::Render();
    BeginDrawing();
    ClearBackground(BLACK);
    // Only the backend's work is timed (presenting is the same for both).
    const int64_t start = Frame_Now();
    if (st.range(0) == 2) bare.draw(ImGui::GetDrawData());
    else ib::render_draw_data(ImGui::GetDrawData());
    rlDrawRenderBatchActive();
    st.SetIterationTime(double(Frame_Now() - start) / 1e9);
    EndDrawing();
  }
  ib::set_fallback(false);
  gui_stop();
  static const char* labels[] = {"immediate fallback", "vertex buffers", "one bare draw call"};
  st.SetLabel(labels[st.range(0)]);
}
BENCHMARK(BM_GuiVertices)->Arg(1)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond)->UseManualTime();

// Six panels covering the display, each with lines of text, a button every
// eighth line and two framed child regions (their own clip rectangles).
void panels_frame() {
  ib::new_frame();
  ImGui::NewFrame();
  const ImVec2 size = ImGui::GetMainViewport()->WorkSize;
  for (int i = 0; i < 6; ++i) {
    begin_panel(i);
    for (int c = 0; c < 2; ++c) {
      ImGui::PushID(c);
      ImGui::BeginChild("child", ImVec2(0, size.y / 5), ImGuiChildFlags_Borders);
      for (int line = 0; line < 16; ++line) {
        if (line % 8 == 0) ImGui::Button("Apply");
        else ImGui::Text("Panel %d, line %d: position 12.50, 48.00", i, line);
      }
      ImGui::EndChild();
      ImGui::PopID();
    }
    ImGui::End();
  }
  ImGui::Render();
}

void BM_GuiPanels(benchmark::State& st) {
  gui_start();
  ib::set_fallback(st.range(0) == 0);
  for (auto _ : st) {
    panels_frame();
    BeginDrawing();
    ClearBackground(BLACK);
    const int64_t start = Frame_Now();
    ib::render_draw_data(ImGui::GetDrawData());
    rlDrawRenderBatchActive();
    st.SetIterationTime(double(Frame_Now() - start) / 1e9);
    EndDrawing();
  }
  const ImDrawData* data = ImGui::GetDrawData();
  int commands = 0;
  for (const ImDrawList* list : data->CmdLists) commands += list->CmdBuffer.Size;
  st.counters["lists"] = double(data->CmdListsCount);
  st.counters["commands"] = double(commands);
  st.counters["vertices"] = double(data->TotalVtxCount);
  ib::set_fallback(false);
  gui_stop();
  st.SetLabel(st.range(0) == 1 ? "vertex buffers" : "immediate fallback");
}
BENCHMARK(BM_GuiPanels)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
  Log_SetStderrLevel(LogLevel::Warning);
  if (!Bench_OpenWindow(1600, 900, "editor bench")) return 1;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  CloseWindow();
  fs::remove_all(demo_copy());
  return 0;
}
