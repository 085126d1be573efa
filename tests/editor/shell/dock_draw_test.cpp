// The dock layer drawn in a hidden 1600x900 window: where the panel windows
// land, and which panels do no work.

#include <gtest/gtest.h>

#include <raylib.h>

#include <imgui.h>
#include <imgui_internal.h>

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
    GlobalDock = Dock_Editor{};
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

TEST_F(DockDraw, DefaultConsoleIs100PixelsAndAnimationRebuildsInTheSameFrame) {
  frame();
  ImRect console;
  ASSERT_TRUE(drawn(WINDOW_CONSOLE, &console));
  EXPECT_FLOAT_EQ(console.GetHeight(), 100);
  EXPECT_FLOAT_EQ(console.Max.y, 900 - 28);
  const float workHeight = GlobalDock.space.get(GlobalDock.editorDockspaceID)->rect.h;

  GlobalDock.layoutRequest = int64_t(Layout_Preset::Animation);
  frame();
  ASSERT_TRUE(drawn(WINDOW_CONSOLE, &console));
  EXPECT_NEAR(console.GetHeight(), 0.46f * workHeight, 0.5f);
  EXPECT_TRUE(GlobalDock.animTabRequest);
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
