#pragma once
// A hidden raylib window with a GUI context on the editor's backend, for the
// test suites that draw GUI frames (under a display: run under xvfb-run).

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

inline void GuiTest_CloseWindow() {
  if (!IsWindowReady()) return;
  imgui_impl_raylib::shutdown();
  ImGui::DestroyContext();
  CloseWindow();
}
