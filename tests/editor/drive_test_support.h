#pragma once
// For the test driver's tests: a GUI context without a window and the driver's global state put back after a test.

#include <imgui.h>

#include "editor/test_drive.h"
#include "tests/editor/gui_test_window.h"

inline void DriveTest_StartGui() { GuiTest_StartHeadless(800, 600); }

inline void DriveTest_StopGui() {
  for (Arena& arena : GlobalDrive.arenas) Arena_Destroy(&arena);
  GlobalDrive = Drive_State{};
  driveNoScroll = false;
  driveDialogAnswers.clear();
  driveDrop = Drive_Drop{};
  ImGui::DestroyContext();
}
