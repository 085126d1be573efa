// The dock layer drawn in a hidden 1600x900 window: where the panel windows
// land, and which panels do no work.

#include <gtest/gtest.h>

#include <raylib.h>

#include <cmath>

#include <imgui.h>
#include <imgui_internal.h>

#include "editor/panels/bottom_panel.h"
#include "editor/shell/dock_layout.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/frame_loop.h"
#include "editor/lib/imgui/imgui_impl_raylib.h"
#include "tests/editor/gui_test_window.h"

namespace ib = imgui_impl_raylib;

namespace {

class DockDraw : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { GuiTest_OpenWindow(1600, 900, "dock test"); }
  static void TearDownTestSuite() { GuiTest_CloseWindow(); }
  void SetUp() override {
    if (!IsWindowReady()) GTEST_SKIP() << "needs a display (run under xvfb-run)";
    Dock_Reset(&GlobalDock);
  }

  // One GUI frame of the workspace; gives the panel window's rectangle when it
  // was drawn this frame.
  void frame() {
    ib::new_frame();
    ImGui::NewFrame();
    Editor_DrawWorkspace(&state);
    ImGui::Render();
  }
  static bool drawn(const char* title, ImRect* rect) {
    ImGuiWindow* w = ImGui::FindWindowByName(title);
    if (!w || !w->Active) return false;  // begun in this frame
    *rect = w->Rect();
    return true;
  }

  EditorState state;
};

}  // namespace

// The Default layout gives the bottom panel the height its rows read well at,
// as the panel measures it in the GUI frame.
TEST_F(DockDraw, DefaultBottomPanelReadsWellAndAnimationRebuildsInTheSameFrame) {
  float (*const saved)() = dockBottomHeight;
  dockBottomHeight = BottomPanel_ReadableHeight;
  frame();
  dockBottomHeight = saved;
  ImRect console;
  ASSERT_TRUE(drawn(WINDOW_CONSOLE, &console));
  EXPECT_NEAR(console.GetHeight(), BottomPanel_ReadableHeight(), 0.5f);
  EXPECT_GT(console.GetHeight(), DOCK_DEFAULT_BOTTOM_PX / 2);
  EXPECT_FLOAT_EQ(console.Max.y, 900 - 28);
  const float workHeight = GlobalDock.space.get(GlobalDock.editorDockspaceID)->rect.h;

  GlobalDock.layoutRequest = int64_t(Layout_Preset::Animation);
  frame();
  ASSERT_TRUE(drawn(WINDOW_CONSOLE, &console));
  EXPECT_NEAR(console.GetHeight(), 0.46f * workHeight, 0.5f);
  // The bottom panel took the layout's request for its Animation tab, which
  // its tab strip shows from the next frame.
  EXPECT_FALSE(GlobalDock.animTabRequest);
  frame();
  EXPECT_EQ(state.bottomTab, BottomTab::Animation);
}

TEST_F(DockDraw, OnlyTheSelectedTabOfALeafIsDrawn) {
  frame();
  frame();
  ImRect r;
  EXPECT_TRUE(drawn(WINDOW_VIEWPORT, &r));
  EXPECT_FALSE(drawn(WINDOW_CODE, &r));
  // The two-tab centre shows its strip above the viewport's content.
  const Dock_Node* centre = GlobalDock.space.leaf_of(WINDOW_VIEWPORT);
  EXPECT_FLOAT_EQ(r.Min.y, centre->rect.y + DOCK_TAB_STRIP_PX);
  GlobalDock.space.select(WINDOW_CODE);
  frame();
  EXPECT_FALSE(drawn(WINDOW_VIEWPORT, &r));
  EXPECT_TRUE(drawn(WINDOW_CODE, &r));
}

TEST_F(DockDraw, SplittersShowNoCursorUnderAnOpenPopup) {
  ib::input_override = true;  // only the positions the test gives
  frame();
  const Dock_Node* console = GlobalDock.space.leaf_of(WINDOW_CONSOLE);
  ASSERT_NE(console, nullptr);
  const Dock_Rect grab = GlobalDock.space.splitter_rect(console->parent);
  ImGui::GetIO().AddMousePosEvent(grab.x + grab.w / 2, grab.y + grab.h / 2);
  frame();
  EXPECT_EQ(ImGui::GetMouseCursor(), ImGuiMouseCursor_ResizeNS);

  // The same frames with a popup open (as a menu of the menu bar is).
  auto frame_with_popup = [this](bool keepOpen) {
    ib::new_frame();
    ImGui::NewFrame();
    if (!ImGui::IsPopupOpen("probe") && keepOpen) ImGui::OpenPopup("probe");
    if (ImGui::BeginPopup("probe")) {
      ImGui::TextUnformatted("menu");
      if (!keepOpen) ImGui::CloseCurrentPopup();
      ImGui::EndPopup();
    }
    Editor_DrawWorkspace(&state);
    ImGui::Render();
  };
  for (int i = 0; i < 2; ++i) {
    frame_with_popup(true);
    EXPECT_EQ(ImGui::GetMouseCursor(), ImGuiMouseCursor_Arrow) << i;
  }
  frame_with_popup(false);  // closed: the splitter shows its cursor again
  EXPECT_EQ(ImGui::GetMouseCursor(), ImGuiMouseCursor_ResizeNS);
  ib::input_override = false;
}

TEST_F(DockDraw, ADraggedSplitterIsInTheGuiSettingsForTheNextRun) {
  Dock_RegisterSettings(&GlobalDock);
  ib::input_override = true;
  frame();
  const Dock_Node* console = GlobalDock.space.leaf_of(WINDOW_CONSOLE);
  ASSERT_NE(console, nullptr);
  const float before = console->rect.h;
  const Dock_Rect grab = GlobalDock.space.splitter_rect(console->parent);
  ImGuiIO& io = ImGui::GetIO();
  const float x = grab.x + grab.w / 2, y = grab.y + grab.h / 2;
  io.AddMousePosEvent(x, y);
  frame();
  io.AddMouseButtonEvent(0, true);
  frame();
  for (int step = 1; step <= 4; ++step) {  // 120 pixels up, in four moves
    io.AddMousePosEvent(x, y - 30.0f * float(step));
    frame();
  }
  io.AddMouseButtonEvent(0, false);
  frame();
  ib::input_override = false;
  const float dragged = GlobalDock.space.leaf_of(WINDOW_CONSOLE)->rect.h;
  EXPECT_FLOAT_EQ(dragged, before + 120);

  // What the GUI writes to its settings file brings the layout back.
  const std::string ini = ImGui::SaveIniSettingsToMemory();
  Dock_Editor next;
  std::string error;
  ASSERT_TRUE(Dock_FromSettingsText(ini, &next, &error)) << error << ini;
  EXPECT_FALSE(Dock_Update(&next, next.editorDockspaceID, next.space.get(next.editorDockspaceID)->rect, false, nullptr));
  EXPECT_FLOAT_EQ(next.space.leaf_of(WINDOW_CONSOLE)->rect.h, dragged);
}

// The edge above the bottom panel shows a grip while nothing is over it, and
// a press 3 pixels off the edge still takes it.
TEST_F(DockDraw, TheBottomPanelsEdgeShowsAGripAndTakesANearPress) {
  ib::input_override = true;
  ImGuiIO& io = ImGui::GetIO();
  io.AddMousePosEvent(5, 5);
  frame();
  const Dock_Node* console = GlobalDock.space.leaf_of(WINDOW_CONSOLE);
  ASSERT_NE(console, nullptr);
  const float edge = console->rect.y, x = console->rect.x + console->rect.w * 0.5f;
  // The grip: something drawn over the windows at the middle of the edge.
  bool grip = false;
  for (const ImDrawVert& v : ImGui::GetForegroundDrawList()->VtxBuffer)
    grip = grip || (std::fabs(v.pos.y - edge) <= 2 && std::fabs(v.pos.x - x) <= 16);
  EXPECT_TRUE(grip);
  const float before = console->rect.h;
  io.AddMousePosEvent(x + 40, edge - 3);
  frame();
  io.AddMouseButtonEvent(0, true);
  frame();
  io.AddMousePosEvent(x + 40, edge - 63);
  frame();
  io.AddMouseButtonEvent(0, false);
  frame();
  ib::input_override = false;
  EXPECT_FLOAT_EQ(GlobalDock.space.leaf_of(WINDOW_CONSOLE)->rect.h, before + 60);
}

