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

// Tree rows name their parent row and themselves; an id made of a prefix and
// the names from the top down finds them the frame after.
TEST_F(DriveHooks, TreeRowsAreFoundByTheirPathOfNames) {
  frame([] {
    const int32_t level = Drive_TreeRect("hier:", DRIVE_NO_ROW, "Level", false, ImVec2(0, 0), ImVec2(1, 1));
    const int32_t enemies = Drive_TreeRect("hier:", level, "Enemies", false, ImVec2(0, 1), ImVec2(1, 2));
    Drive_TreeRect("hier:", enemies, "Bat", false, ImVec2(0, 2), ImVec2(1, 3));
    Drive_TreeRect("hier.vis:", enemies, "Bat", false, ImVec2(5, 2), ImVec2(6, 3));
    Drive_TreeRect("hier:", level, "Enemies2", false, ImVec2(0, 3), ImVec2(1, 4));
    Drive_TreeRect("hier:", DRIVE_NO_ROW, "Bat", false, ImVec2(0, 4), ImVec2(1, 5));
    // The same path twice: the later row wins.
    Drive_TreeRect("hier:", enemies, "Bat", false, ImVec2(0, 9), ImVec2(1, 10));
    // A handle that is not an earlier row of this frame never matches.
    Drive_TreeRect("hier:", 99, "Ghost", false, ImVec2(0, 0), ImVec2(1, 1));
  });
  struct Case {
    const char* id;
    float minY;  // -1: not found
  } cases[] = {
      {"hier:Level", 0},          {"hier:Level/Enemies", 1}, {"hier:Level/Enemies/Bat", 9},
      {"hier.vis:Level/Enemies/Bat", 2}, {"hier:Level/Enemies2", 3}, {"hier:Bat", 4},
      {"hier:Level/Enemies/", -1}, {"hier:Level/Bat", -1},     {"hier:Enemies/Bat", -1},
      {"hier:Level/Enemies/Bat/", -1}, {"hier.vis:Level/Enemies", -1}, {"hier:Ghost", -1},
      {"other:Level", -1},        {"hier:level", -1},
  };
  for (const Case& c : cases) {
    const Drive_Rect* r = Drive_Find(c.id);
    if (c.minY < 0) {
      EXPECT_EQ(r, nullptr) << c.id;
    } else {
      ASSERT_NE(r, nullptr) << c.id;
      EXPECT_EQ(r->min.y, c.minY) << c.id;
    }
  }
  frame([] {});
  EXPECT_EQ(Drive_Find("hier:Level"), nullptr);
}

TEST(DriveHooksInactive, TreeRowsRecordNothing) {
  GlobalDrive = Drive_State{};
  EXPECT_EQ(Drive_TreeRect("hier:", DRIVE_NO_ROW, "A", true, ImVec2(0, 0), ImVec2(1, 1)), DRIVE_NO_ROW);
  EXPECT_EQ(Drive_TreeItem("hier:", DRIVE_NO_ROW, "A"), DRIVE_NO_ROW);
  EXPECT_TRUE(GlobalDrive.tree_recording.empty());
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
    Drive_ItemRect("canvas.origin", true, ImVec2(60, 60), ImVec2(61, 61));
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
  // A hand-drawn target inside a no-scroll area keeps the flag too.
  ASSERT_NE(Drive_Find("canvas.origin"), nullptr);
  EXPECT_TRUE(Drive_Find("canvas.origin")->no_scroll);
  EXPECT_FALSE(clipped->no_scroll);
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
