#include "editor/frame_loop.h"

#include <algorithm>
#include <csignal>
#include <ctime>

#include <imgui.h>
#include <raylib.h>

#include "editor/editor_state.h"
#include "editor/lib/imgui/imgui_impl_raylib.h"
#include "engine/base/arena.h"

Frame_Timing frameTiming;

namespace {

volatile std::sig_atomic_t stopRequested = 0;

void on_stop_signal(int) { stopRequested = 1; }

double ms_between(int64_t from, int64_t to) { return double(to - from) / 1e6; }

void end_phase(Frame_Phase phase) {
  const int64_t now = Frame_Now();
  frameTiming.lastMs[phase] = ms_between(frameTiming.phaseStart, now);
  frameTiming.phaseStart = now;
}

struct Panel_Host {
  const char* title;  // "Label###Id"
  float x, y, w, h;   // fractions of the work area below the menu bar
};

}  // namespace

int64_t Frame_Now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

void Frame_InstallStopSignals() {
  std::signal(SIGTERM, on_stop_signal);
  std::signal(SIGINT, on_stop_signal);
}

void Editor_DrawWorkspace(EditorState* state) {
  const ImGuiViewport* view = ImGui::GetMainViewport();
  const ImVec2 origin = view->WorkPos;
  const ImVec2 size = view->WorkSize;
  // Default layout: Assets above Preview on the left, Scene above Inspector
  // on the right, Viewport and Code in the centre, the bottom panel below.
  const float left = 0.20f, right = 0.25f;
  const float bottom = std::min(std::max(100.0f / std::max(size.y, 1.0f), 0.05f), 0.5f);
  const float centre = 1.0f - left - right;
  const Panel_Host hosts[] = {
      {"Assets###Assets", 0, 0, left, 0.64f},
      {"Preview###Preview", 0, 0.64f, left, 0.36f},
      {"Viewport###Viewport", left, 0, centre, 1.0f - bottom},
      {"Scene###Scene", 1.0f - right, 0, right, 0.5f},
      {"Inspector###Inspector", 1.0f - right, 0.5f, right, 0.5f},
      {"Console###BottomPanelWindow", left, 1.0f - bottom, centre, bottom},
  };
  for (const Panel_Host& h : hosts) {
    ImGui::SetNextWindowPos(ImVec2(origin.x + h.x * size.x, origin.y + h.y * size.y));
    ImGui::SetNextWindowSize(ImVec2(h.w * size.x, h.h * size.y));
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse |
                                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus;
    if (ImGui::Begin(h.title, nullptr, flags)) {
      if (h.title[0] == 'C') {  // the console's lines until its panel is built
        for (const LogEntry& e : state->log) ImGui::TextUnformatted(e.message.c_str());
      }
    }
    ImGui::End();
  }
}

void Editor_Frame(EditorState* state) {
  // Poll.
  frameTiming.frameStart = frameTiming.phaseStart = Frame_Now();
  frameTiming.viewportNs = 0;
  if (frameTiming.uncapped) SetTargetFPS(0);
  if (WindowShouldClose() || stopRequested) {
    stopRequested = 0;
    Editor_RequestQuit(state);
  }
  // Build and game output, live link, dialogs, update check, plugins and hot
  // reload are polled here once those services exist.
  end_phase(PHASE_POLL);

  // GUI.
  imgui_impl_raylib::new_frame();
  ImGui::NewFrame();
  Editor_DrawWorkspace(state);
  ImGui::Render();
  frameTiming.lastMs[PHASE_UI] = ms_between(frameTiming.phaseStart + frameTiming.viewportNs, Frame_Now());
  frameTiming.phaseStart = Frame_Now();

  // Draw.
  BeginDrawing();
  ClearBackground(Color{20, 23, 27, 255});
  imgui_impl_raylib::render_draw_data(ImGui::GetDrawData());
  end_phase(PHASE_DRAW);

  // Present.
  EndDrawing();
  end_phase(PHASE_PRESENT);

  for (int p = 0; p < PHASE_COUNT; ++p) frameTiming.avgMs[p] += (frameTiming.lastMs[p] - frameTiming.avgMs[p]) * 0.05;
  if (frameTiming.benchLeft > 0) {
    for (int p = 0; p < PHASE_COUNT; ++p) frameTiming.benchMs[p] += frameTiming.lastMs[p];
    frameTiming.benchFrameMs += ms_between(frameTiming.frameStart, Frame_Now());
    frameTiming.benchLeft -= 1;
    frameTiming.benchCount += 1;
  }
}

void Editor_RunFrames(EditorState* state) {
  bool first = true;
  while (true) {
    // The first frame keeps what start-up put in the temporary memory.
    if (!first) Temp_FreeAll();
    first = false;
    if (state->quitConfirmed) break;
    Editor_Frame(state);
  }
}
