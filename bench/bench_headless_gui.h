#pragma once
// A GUI context without a window: draw lists are built, nothing is shown.
// Benchmarks that time a panel's own work start one of these.

#include <imgui.h>

inline void Bench_HeadlessGui(float width, float height) {
  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.DisplaySize = ImVec2(width, height);
  io.DeltaTime = 1.0f / 60.0f;
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
}

// One frame of a 1400 x 900 window "panel" at the top left: the page under
// test draws between the two.
inline void Bench_PanelFrameBegin() {
  ImGui::NewFrame();
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImVec2(1400, 900));
  ImGui::Begin("panel");
}

inline void Bench_PanelFrameEnd() {
  ImGui::End();
  ImGui::Render();
}
