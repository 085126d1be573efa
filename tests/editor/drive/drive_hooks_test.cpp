// The automation hooks on a GUI context without a window: what a frame
// records, the rotation into the table the driver reads, and the menu ids.

#include <gtest/gtest.h>

#include <imgui.h>

#include "editor/drive/test_drive.h"
#include "tests/editor/drive/drive_test_support.h"

namespace {

// A GUI context with a built font atlas and a fixed display: enough for
// frames to run without a window or a renderer.
class DriveHooks : public ::testing::Test {
 protected:
  void SetUp() override {
    DriveTest_StartGui();
    Drive_Activate();
  }
  void TearDown() override { DriveTest_StopGui(); }

  // One GUI frame running `draw` inside a window at (50, 60) of 300 x 200.
  template <typename Draw>
  void frame(Draw draw) { DriveTest_HostFrame(draw); }
};

TEST(DriveHooksInactive, RecordNothingAndNeverAskTheGui) {
  // No GUI context exists: any GUI query would crash.
  ASSERT_EQ(ImGui::GetCurrentContext(), nullptr);
  GlobalDrive = Drive_State{};
  Drive_Item("a");
  Drive_ItemRect("b", true, ImVec2(0, 0), ImVec2(1, 1));
  Drive_Window("inspector");
  Drive_MenuEntry("File");
  EXPECT_TRUE(GlobalDrive.recording.empty());
  Drive_Rotate();
  EXPECT_EQ(Drive_Find("a"), nullptr);
}

TEST_F(DriveHooks, ItemIsFoundOneFrameLaterAndGoneTheFrameAfter) {
  ImVec2 min, max;
  frame([&] {
    ImGui::Button("Press", ImVec2(80, 30));
    Drive_Item("toolbar.play");
    min = ImGui::GetItemRectMin();
    max = ImGui::GetItemRectMax();
  });
  const Drive_Rect* r = Drive_Find("toolbar.play");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->min.x, min.x);
  EXPECT_EQ(r->max.y, max.y);
  EXPECT_TRUE(r->has_clip);
  EXPECT_EQ(r->clip_min.x, 50);
  EXPECT_EQ(r->clip_max.y, 260);
  EXPECT_FALSE(r->no_scroll);
  frame([] {});
  EXPECT_EQ(Drive_Find("toolbar.play"), nullptr);
}

TEST_F(DriveHooks, SecondRegistrationWinsAndIdsAreCaseSensitive) {
  frame([] {
    Drive_ItemRect("insp.name", false, ImVec2(1, 2), ImVec2(3, 4));
    Drive_ItemRect("insp.name", false, ImVec2(10, 20), ImVec2(30, 40));
    Drive_ItemRect("Insp.Name", false, ImVec2(5, 5), ImVec2(6, 6));
  });
  const Drive_Rect* r = Drive_Find("insp.name");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->min.x, 10);
  EXPECT_EQ(r->max.y, 40);
  ASSERT_NE(Drive_Find("Insp.Name"), nullptr);
  EXPECT_EQ(Drive_Find("Insp.Name")->min.x, 5);
  EXPECT_EQ(Drive_Find("INSP.NAME"), nullptr);
}

TEST_F(DriveHooks, ExplicitRectsWindowsAndNoScroll) {
  frame([] {
    Drive_ItemRect("free", false, ImVec2(1, 2), ImVec2(3, 4));
    Drive_ItemRect("clipped", true, ImVec2(1, 2), ImVec2(3, 4));
    Drive_Window("inspector");
    driveNoScroll = true;
    ImGui::Button("In canvas");
    Drive_Item("viewport.handle");
    driveNoScroll = false;
  });
  const Drive_Rect* free = Drive_Find("free");
  ASSERT_NE(free, nullptr);
  EXPECT_FALSE(free->has_clip);
  EXPECT_EQ(free->clip_min.x, 0);
  EXPECT_EQ(free->clip_max.y, 0);
  const Drive_Rect* clipped = Drive_Find("clipped");
  ASSERT_NE(clipped, nullptr);
  EXPECT_TRUE(clipped->has_clip);
  EXPECT_EQ(clipped->clip_min.x, 50);
  EXPECT_EQ(clipped->clip_max.x, 350);
  const Drive_Rect* window = Drive_Find("window:inspector");
  ASSERT_NE(window, nullptr);
  EXPECT_FALSE(window->has_clip);
  EXPECT_EQ(window->min.y, 60);
  EXPECT_EQ(window->max.x, 350);
  ASSERT_NE(Drive_Find("viewport.handle"), nullptr);
  EXPECT_TRUE(Drive_Find("viewport.handle")->no_scroll);
}

// A modal measures itself in a hidden first frame and is placed the frame
// after: its buttons are found only once they stand where they are drawn.
TEST_F(DriveHooks, ModalItemsCountOnlyOnceTheModalIsPlaced) {
  ImVec2 shown;
  auto modal = [&] {
    ImGui::OpenPopup("Prompt");
    ImGui::SetNextWindowPos(ImVec2(400, 300), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    if (ImGui::BeginPopupModal("Prompt", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
      ImGui::Button("Don't Save", ImVec2(120, 30));
      Drive_Item("prompt.discard");
      shown = ImGui::GetItemRectMin();
      Drive_Window("prompt");
      ImGui::EndPopup();
    }
  };
  frame(modal);
  EXPECT_EQ(Drive_Find("prompt.discard"), nullptr);
  EXPECT_EQ(Drive_Find("window:prompt"), nullptr);
  frame(modal);
  const Drive_Rect* r = Drive_Find("prompt.discard");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->min.x, shown.x);
  EXPECT_EQ(r->min.y, shown.y);
  EXPECT_LT(r->min.x, 400);  // centred on (400, 300), not hanging from it
  EXPECT_NE(Drive_Find("window:prompt"), nullptr);
}

TEST_F(DriveHooks, KeysOutliveTheCallersStrings) {
  frame([] {
    std::string id = "hier:Player";
    Drive_ItemRect(id, false, ImVec2(1, 1), ImVec2(2, 2));
    id.assign(id.size(), 'x');
  });
  EXPECT_NE(Drive_Find("hier:Player"), nullptr);
}

TEST_F(DriveHooks, MenusRegisterTheirPath) {
  ImGui::NewFrame();
  if (ImGui::BeginMainMenuBar()) {
    if (Drive_BeginMenu("Help")) Drive_EndMenu();
    if (Drive_BeginMenu("Workspaces (Default)###Workspaces")) Drive_EndMenu();
    ImGui::EndMainMenuBar();
  }
  ImGui::Render();
  Drive_Rotate();
  ASSERT_NE(Drive_Find("menu:Help"), nullptr);
  EXPECT_TRUE(Drive_Find("menu:Help")->no_scroll);
  EXPECT_NE(Drive_Find("menu:Workspaces"), nullptr);
}

}  // namespace
