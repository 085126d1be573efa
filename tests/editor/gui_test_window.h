#pragma once
// A hidden raylib window with a GUI context on the editor's backend, for the
// test suites that draw GUI frames (under a display: run under xvfb-run), and
// a GUI context without any window for headless frames.

#include <raylib.h>

#include <imgui.h>

#include "editor/lib/imgui/imgui_impl_raylib.h"
#include "tests/editor/editor_process_support.h"

// Opens the window and the GUI context; does nothing without a display.
inline void GuiTest_OpenWindow(int width, int height, const char* title) {
  if (!Has_Display()) return;
  SetTraceLogLevel(LOG_WARNING);
  SetConfigFlags(FLAG_WINDOW_HIDDEN);
  InitWindow(width, height, title);
  ImGui::CreateContext();
  ImGui::GetIO().IniFilename = nullptr;
  imgui_impl_raylib::init();
}

// A GUI context without a window: the default font atlas built and a fixed
// display, enough for frames to run without a renderer (no display needed).
inline ImGuiContext* GuiTest_StartHeadless(float width, float height) {
  ImGuiContext* context = ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.DisplaySize = ImVec2(width, height);
  io.DeltaTime = 1.0f / 60.0f;
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  return context;
}

inline void GuiTest_CloseWindow() {
  if (!IsWindowReady()) return;
  imgui_impl_raylib::shutdown();
  ImGui::DestroyContext();
  CloseWindow();
}
