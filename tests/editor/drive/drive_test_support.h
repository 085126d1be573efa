#pragma once
// For the test driver's tests: a GUI context without a window and the driver's global state put back after a test.

#include <imgui.h>

#include "editor/drive/test_drive.h"
#include "tests/editor/gui_test_window.h"

inline void DriveTest_StartGui() { GuiTest_StartHeadless(800, 600); }

// One GUI frame running `draw` inside a window "Host" at (50, 60) of `size`,
// then the driver's end of frame.
template <typename Draw>
void DriveTest_HostFrame(Draw draw, ImVec2 size = ImVec2(300, 200)) {
  ImGui::NewFrame();
  ImGui::SetNextWindowPos(ImVec2(50, 60));
  ImGui::SetNextWindowSize(size);
  ImGui::Begin("Host");
  draw();
  ImGui::End();
  ImGui::Render();
  Drive_Rotate();
}

inline void DriveTest_StopGui() {
  for (Arena& arena : GlobalDrive.arenas) Arena_Destroy(&arena);
  GlobalDrive = Drive_State{};
  driveNoScroll = false;
  driveDialogAnswers.clear();
  driveDrop = Drive_Drop{};
  ImGui::DestroyContext();
}
