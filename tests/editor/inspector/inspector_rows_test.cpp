// The inspector drawn on a headless GUI: a vector row's help on hover, the
// reset button of read-only rows, and the scroll kept per node.

#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <string_view>

#include "editor/inspector/inspector.h"
#include "editor/inspector/inspector_fields.h"
#include "editor/inspector/inspector_help.h"
#include "engine/core/node_registry.h"
#include "engine/physics/raycast_node.h"
#include "engine/core/node.h"
#include "tests/editor/gui_headless.h"
#include "tests/editor/scene/scene_state_fixture.h"

namespace {

// Each test draws a RaycastNode that is the only selected node.
class InspectorRows : public SceneStateTest {
 protected:
  void SetUp() override {
    SceneStateTest::SetUp();
    // Node_As gives null if the created node is not a RaycastNode, and the ASSERT stops the test
    // in that case.
    ray = Node_As<RaycastNode>(Node_CreateByTypeName(&scene, "RaycastNode", nullptr));
    ASSERT_NE(ray, nullptr);
    Node_SetName(ray, "Ray");
    Flush();
    state.selected = ray;
    state.selection = {ray};
    inspectorHelp = {};
  }
  void TearDown() override {
    inspectorHelp = {};
    InspectorFields_Shutdown();
    SceneStateTest::TearDown();
  }
  // The rows `direction` (saved) and `hitPoint` (read-only, runtime) in a
  // 420 x 400 inspector window.
  void Draw() {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(420, 400));
    ImGui::Begin("Inspector");
    Node_Property prop;
    if (Node_FindProperty(ray, "direction", &prop)) property_widget(&state, ray, prop, false);
    if (Node_FindProperty(ray, "hitPoint", &prop)) property_widget(&state, ray, prop, true);
    ImGui::End();
  }

  RaycastNode* ray = nullptr;
  Gui_Headless gui{1280, 720};
};

}  // namespace

TEST_F(InspectorRows, HoveringAVectorFieldShowsItsRowsHelp) {
  // The first frame lays out the rows, so that Drive_Find has rectangles to return.
  gui.frame([this] { Draw(); });
  for (const char* field : {"insp.prop:direction.x", "insp.prop:direction.y"}) {
    inspectorHelp = {};
    const Drive_Rect* r = Drive_Find(field);
    ASSERT_NE(r, nullptr) << field;
    // The mouse is placed at the centre of the field. Two frames are then drawn so the hover is
    // processed before help is checked.
    ImGui::GetIO().AddMousePosEvent((r->min.x + r->max.x) / 2, (r->min.y + r->max.y) / 2);
    gui.frame([this] { Draw(); });
    gui.frame([this] { Draw(); });
    EXPECT_EQ(inspectorHelp.path, "direction") << field;
  }
}

TEST_F(InspectorRows, ReadOnlyVectorRowsDrawNoResetButton) {
  ray->hitPoint = Vector2{40, 12};
  ray->direction = Vector2{0, 1};
  gui.frame([this] { Draw(); });
  gui.frame([this] { Draw(); });
  EXPECT_NE(Drive_Find("insp.prop:hitPoint.x"), nullptr);
  // hitPoint is drawn read-only and gets no reset button, while the saved direction row does.
  EXPECT_EQ(Drive_Find("insp.prop:hitPoint.reset"), nullptr);
  EXPECT_NE(Drive_Find("insp.prop:direction.reset"), nullptr);
}

// The whole inspector scrolled down on one node starts at the top for the
// next node selected.
TEST_F(InspectorRows, AnotherNodeStartsAtTheTopOfTheInspector) {
  Node* other = Node_CreateByTypeName(&scene, "RaycastNode", nullptr);
  Node_SetName(other, "Other");
  Flush();
  auto draw = [this] {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(420, 260));
    ImGui::Begin("Inspector");
    Inspector_Window(&state);
    ImGui::End();
  };
  auto body_scroll = [] {
    // The inspector body is the child window whose name contains ##inspbody. It returns -1 when
    // none is found, so the ASSERT below fails.
    for (ImGuiWindow* window : ImGui::GetCurrentContext()->Windows) {
      if (std::string_view(window->Name).find("##inspbody") != std::string_view::npos) return window->Scroll.y;
    }
    return -1.0f;
  };
  gui.frame(draw);
  gui.frame(draw);
  ImGuiIO& io = ImGui::GetIO();
  // The mouse is placed inside the 420 x 260 window, and four wheel steps of -5 scroll the body
  // down.
  io.AddMousePosEvent(200, 60);
  for (int i = 0; i < 4; ++i) {
    io.AddMouseWheelEvent(0, -5);
    gui.frame(draw);
  }
  ASSERT_GT(body_scroll(), 0);
  state.selected = other;
  state.selection = {other};
  // Two frames are drawn after the selection changes before the scroll is read.
  gui.frame(draw);
  gui.frame(draw);
  EXPECT_EQ(body_scroll(), 0);
}
