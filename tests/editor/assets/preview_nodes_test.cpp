// The Preview panel following a node picked in the Scene panel or the
// viewport: through the seam the editor installs, by the node's kind.

#include <gtest/gtest.h>

#include "editor/assets/preview_panel.h"
#include "editor/shell/action_seams.h"
#include "editor/shell/actions.h"
#include "engine/audio/sound_node.h"
#include "engine/script/script_manager.h"
#include "engine/sprites/texture_node.h"
#include "tests/editor/gui_headless.h"
#include "tests/editor/scene/scene_state_fixture.h"

namespace {

class PreviewNodesTest : public SceneStateTest {
 protected:
  void SetUp() override {
    SceneStateTest::SetUp();
    Actions_Init();
    previewMedia = {};
  }
  void TearDown() override {
    previewMedia = {};
    SceneStateTest::TearDown();
  }
  PreviewPanelTab Pick(Node* node) {
    state.previewTab = PreviewPanelTab::Animation;
    actionSeams.nodePicked(&state, node);
    return state.previewTab;
  }
};

}  // namespace

TEST_F(PreviewNodesTest, PickedNodesShowTheTabOfTheirKind) {
  ASSERT_NE(actionSeams.nodePicked, nullptr);
  Node* sound = CreateNode<SoundNode>(scene.manager);
  SceneAddNode(&scene, sound, nullptr);
  EXPECT_EQ(Pick(sound), PreviewPanelTab::Audio);
  EXPECT_EQ(Pick(scene.rootNode), PreviewPanelTab::Scene);
  EXPECT_EQ(Pick(Add("Plain")), PreviewPanelTab::Animation);
  // A sprite without a file changes nothing.
  Node* sprite = CreateNode<TextureNode>(scene.manager);
  SceneAddNode(&scene, sprite, nullptr);
  EXPECT_EQ(Pick(sprite), PreviewPanelTab::Animation);
  Node* scripted = Add("Scripted");
  ScriptInstance instance;
  scripted->scriptInstance = &instance;
  EXPECT_EQ(Pick(scripted), PreviewPanelTab::Animation);
  instance.modulePath = "scripts/hero.lua";
  EXPECT_EQ(Pick(scripted), PreviewPanelTab::Script);
  EXPECT_EQ(previewMedia.scriptPath, "scripts/hero.lua");
  scripted->scriptInstance = nullptr;
}

// With nothing to show, each tab says so in lines that fit a narrow panel.
TEST_F(PreviewNodesTest, EmptyTabsWrapTheirHintInsideANarrowPanel) {
  Gui_Headless gui(1600, 900);
  for (const PreviewPanelTab tab : {PreviewPanelTab::Texture, PreviewPanelTab::Audio, PreviewPanelTab::Animation}) {
    state.previewTab = tab;
    float textRight = 0, textHeight = 0, windowRight = 0, lineHeight = 0;
    gui.frame([&] {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(260, 400));
      ImGui::Begin("Preview");
      PreviewPanel_Render(&state);
      textRight = ImGui::GetItemRectMax().x;
      textHeight = ImGui::GetItemRectSize().y;
      windowRight = ImGui::GetWindowPos().x + ImGui::GetWindowSize().x;
      lineHeight = ImGui::GetTextLineHeight();
      ImGui::End();
    });
    EXPECT_LE(textRight, windowRight) << int(tab);
    EXPECT_GT(textHeight, lineHeight * 1.5f) << int(tab);  // more than one line
  }
}
