#pragma once
// Frames of editor code on a GUI context without a window (the driver's test
// helpers), with their automation targets recorded and clicks fed as GUI
// input events.

#include <imgui.h>

#include "editor/drive/test_drive.h"
#include "tests/editor/drive/drive_test_support.h"
#include "tests/editor/gui_test_window.h"

class Gui_Headless {
 public:
  Gui_Headless(float width, float height) {
    GuiTest_StartHeadless(width, height);
    Drive_Activate();
  }
  ~Gui_Headless() { DriveTest_StopGui(); }
  Gui_Headless(const Gui_Headless&) = delete;
  Gui_Headless& operator=(const Gui_Headless&) = delete;

  // One frame running `draw`; the targets it drew are then Drive_Find's.
  template <typename Draw>
  void frame(Draw draw) {
    ImGui::NewFrame();
    draw();
    ImGui::Render();
    Drive_Rotate();
  }
  // Presses and releases the left button on the centre of a target drawn in
  // the last frame, running `draw` for the frames that takes and one more;
  // false when the target was not drawn.
  template <typename Draw>
  bool click(const char* id, Draw draw) {
    const Drive_Rect* r = Drive_Find(id);
    if (!r) return false;
    ImGuiIO& io = ImGui::GetIO();
    io.AddMousePosEvent((r->min.x + r->max.x) / 2, (r->min.y + r->max.y) / 2);
    frame(draw);
    io.AddMouseButtonEvent(0, true);
    frame(draw);
    io.AddMouseButtonEvent(0, false);
    frame(draw);
    frame(draw);  // what the click changed shows in the next frame
    return true;
  }
};
