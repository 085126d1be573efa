// Components in the editor: saving a subtree as a component file, linked
// instances, component documents in the tabs, applying and unlinking.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "editor/scene/components.h"
#include "editor/scene/scene_edit_ops.h"
#include "editor/scene/scene_selection.h"
#include "editor/shell/name_prompt.h"
#include "engine/core/node_manager.h"
#include "engine/scene_files/component.h"
#include "engine/script/script_manager.h"
#include "tests/editor/scene/open_scenes_fixture.h"

namespace {

// Hosts scenes a and b from TEXT, writes a two-node enemy component file, then opens a and tracks
// it as a tab.
class ComponentsTest : public HostedScenesTest {
 protected:
  // "ui/hud" holds a slash, which the saved file name turns into an underscore.
  static constexpr const char* TEXT =
      R"({"name": "s", "root": {"type": "Node", "name": "root", "children": [{"type": "Node", "name": "ui/hud", "position": [5, 6], "children": [{"type": "Node", "name": "Bar"}]}, {"type": "Node", "name": "Other", "position": [100, 0]}]}})";
  void SetUp() override {
    HostScenes("tovek_components_", TEXT, {"a", "b"});
    // The tab state is reset so that only the scenes tracked below are listed.
    SceneTabs_Shutdown();
    std::filesystem::create_directories(root / "components");
    std::ofstream(root / "components/enemy.component.json")
        << R"({"type": "Node", "name": "Enemy", "children": [{"type": "Node", "name": "Eye", "position": [3, 0]}]})"
        << "\n";
    a = Open("a");
    ASSERT_NE(a, nullptr);
    scene_tabs_track(a);
  }
  void TearDown() override {
    // Component documents are handed to `opened` so the base TearDown frees them with the scenes;
    // the map key is const, hence the cast.
    for (const auto& [scene, isDoc] : state.componentDocs) opened.push_back(const_cast<Scene*>(scene));
    SceneTabs_Shutdown();
    HostedScenesTest::TearDown();
  }
  std::string LastLog() const { return state.log.empty() ? std::string() : state.log.back().message; }
  Scene* a = nullptr;
};

}  // namespace

TEST_F(ComponentsTest, SavingANodeWritesItsFileAndLinksIt) {
  Node* hud = Scene_FindNodeByName(a, "ui/hud");
  ASSERT_NE(hud, nullptr);
  // An empty name falls back to the node's own name, "ui/hud" becoming "ui_hud" in the path.
  EXPECT_EQ(Editor_SaveComponent(&state, hud, ""), "components/ui_hud.component.json");
  const std::string text = ReadText((root / "components/ui_hud.component.json").string());
  EXPECT_NE(text.find("\"Bar\""), std::string::npos) << text;
  EXPECT_EQ(text.back(), '\n');
  // The saved node stays selected and is now linked to the file.
  Node* linked = state.selected;
  ASSERT_NE(linked, nullptr);
  EXPECT_EQ(linked->componentPath, "components/ui_hud.component.json");
  EXPECT_EQ(LastLog(), "Saved component components/ui_hud.component.json (this node is now linked to it)");
  EXPECT_EQ(state.history.undoStack.back().label, "Save as component");
}

// Instances are named after the file's stem and placed at the given world point under the scene
// root; the second one is named enemy2 because enemy is taken.
TEST_F(ComponentsTest, AnInstanceGoesBesideTheInstanceTheSelectionIsIn) {
  Node* first = Editor_InstantiateComponentFile(&state, "components/enemy.component.json", Vector2{40, 50});
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->name, "enemy");
  EXPECT_EQ(first->parent, a->rootNode);
  EXPECT_EQ(first->globalPosition.x, 40);
  EXPECT_EQ(LastLog(), "Added linked instance of components/enemy.component.json");
  // The selection inside that instance: the next one is its sibling.
  Editor_SelectNode(&state, first->children[0], false);
  Node* second = Editor_InstantiateComponentFile(&state, "components/enemy.component.json", Vector2{0, 0});
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->parent, a->rootNode);
  EXPECT_EQ(second->name, "enemy2");
}

// A component document becomes the active scene with its top node selected, and opening the same
// path again returns that document, not a second one.
TEST_F(ComponentsTest, AComponentDocumentIsATabButNeverListed) {
  Scene* doc = Editor_OpenComponent(&state, "components/enemy.component.json");
  ASSERT_NE(doc, nullptr);
  scene_tabs_track(doc);
  EXPECT_TRUE(Editor_IsComponentDoc(&state, doc));
  EXPECT_EQ(state.scene, doc);
  ASSERT_EQ(doc->rootNode->children.len, 1);
  EXPECT_EQ(state.selected, doc->rootNode->children[0]);
  EXPECT_EQ(Editor_OpenComponent(&state, "components/enemy.component.json"), doc);
  // While the document is in front, the saved tab list holds only a and names no active scene.
  EXPECT_EQ(SceneTabs_Text(&state), "{\"open\": [\"scenes/a.scene.json\"], \"active\": \"\"}\n");
  // Its own instance is refused inside it.
  EXPECT_EQ(Editor_InstantiateComponentFile(&state, "components/enemy.component.json", Vector2{}), nullptr);
  EXPECT_EQ(LastLog(), "A component can't contain itself");
  // Switching back and forth keeps it a component document.
  SceneTabs_Activate(&state, a);
  EXPECT_EQ(state.scene, a);
  SceneTabs_Activate(&state, doc);
  EXPECT_EQ(state.scene, doc);
}

// Saving the document writes the file and rebuilds the instance already in a, which then shows the
// renamed Pupil.
TEST_F(ComponentsTest, SavingADocumentWritesTheFileAndRebuildsInstances) {
  Node* instance = Editor_InstantiateComponentFile(&state, "components/enemy.component.json", Vector2{});
  ASSERT_NE(instance, nullptr);
  Scene* doc = Editor_OpenComponent(&state, "components/enemy.component.json");
  ASSERT_NE(doc, nullptr);
  Node* eye = Scene_FindNodeByName(doc, "Eye");
  Node_SetName(eye, "Pupil");
  ASSERT_TRUE(Editor_SaveSceneDocument(&state, doc));
  EXPECT_NE(ReadText((root / "components/enemy.component.json").string()).find("Pupil"), std::string::npos);
  EXPECT_NE(Scene_FindNodeByName(a, "Pupil"), nullptr);
  EXPECT_EQ(LastLog(), "Saved component components/enemy.component.json (1 instance(s) updated)");
}

// One instance goes into a and, once b is opened, one into b; applying a's renamed Eye updates
// both.
TEST_F(ComponentsTest, ApplyWritesTheInstanceAndUpdatesOtherScenes) {
  Node* here = Editor_InstantiateComponentFile(&state, "components/enemy.component.json", Vector2{});
  ASSERT_NE(here, nullptr);
  Scene* b = Open("b");
  ASSERT_NE(b, nullptr);
  ASSERT_NE(Editor_InstantiateComponentFile(&state, "components/enemy.component.json", Vector2{}), nullptr);
  // Switches back to a, so the rename and the apply act on a's instance.
  Editor_OpenScene(&state, "scenes/a.scene.json");
  Node_SetName(Scene_FindNodeByName(a, "Eye"), "Lens");
  ASSERT_TRUE(Editor_ApplyInstanceToComponent(&state, Scene_FindNodeByName(a, "Lens")));
  EXPECT_EQ(LastLog(), "Applied changes to components/enemy.component.json (2 instance(s) updated)");
  EXPECT_NE(Scene_FindNodeByName(b, "Lens"), nullptr);
}

// Only the instance's root can be unlinked; after that its children no longer count as inside a
// component.
TEST_F(ComponentsTest, UnlinkTakesOnlyAnInstanceRoot) {
  Node* instance = Editor_InstantiateComponentFile(&state, "components/enemy.component.json", Vector2{});
  ASSERT_NE(instance, nullptr);
  EXPECT_FALSE(Editor_UnlinkComponent(&state, instance->children[0]));
  EXPECT_TRUE(Editor_UnlinkComponent(&state, instance));
  EXPECT_TRUE(instance->componentPath.empty());
  EXPECT_FALSE(Editor_InsideComponent(instance->children[0]));
}

// "Save as Component Named..." asks for the name; confirming saves under it.
TEST_F(ComponentsTest, TheNamePromptSavesTheSelectedNodeUnderItsName) {
  Editor_SelectNode(&state, Scene_FindNodeByName(a, "Other"), false);
  // Opens the prompt already holding the text "Hero", as if it had been typed.
  Prompt_Open(Prompt_Kind::SaveComponent, "Hero");
  ASSERT_TRUE(Prompt_Confirm(&state, nullptr));
  EXPECT_TRUE(std::filesystem::exists(root / "components/Hero.component.json"));
  ASSERT_NE(state.selected, nullptr);
  EXPECT_EQ(state.selected->componentPath, "components/Hero.component.json");
  // The prompt is shared state, so it is reset for the next test.
  prompt = Name_Prompt{};
}

// A script attached to one instance is that instance's own until applied:
// the override list names the script itself, not its properties.
TEST_F(ComponentsTest, AScriptAttachedToAnInstanceIsItsOverrideUntilApplied) {
  // The script declares one float property, speed, with a default of 2.
  std::filesystem::create_directories(root / "scripts");
  std::ofstream(root / "scripts/ai.lua") << "return { properties = { speed = { type = \"float\", default = 2 } } }\n";
  Node* one = Editor_InstantiateComponentFile(&state, "components/enemy.component.json", Vector2{});
  Node* two = Editor_InstantiateComponentFile(&state, "components/enemy.component.json", Vector2{});
  ASSERT_NE(one, nullptr);
  ASSERT_NE(two, nullptr);
  one->gameContext = &state.game->gameContext;
  ASSERT_NE(Script_AttachToNode(one, "scripts/ai.lua", {}, &state.game->scriptManager), nullptr);
  // Before applying, the override list names the script, not its speed property.
  EXPECT_EQ(Node_ComponentOverrides(a->manager, one), (std::vector<std::string>{"script"}));
  EXPECT_EQ(two->scriptInstance, nullptr);

  // Applying rebuilds the instances, so both are looked up again by name.
  ASSERT_TRUE(Editor_ApplyInstanceToComponent(&state, one));
  one = Scene_FindNodeByName(a, "enemy");
  two = Scene_FindNodeByName(a, "enemy2");
  ASSERT_NE(one, nullptr);
  ASSERT_NE(two, nullptr);
  // The second copy now gets the script from the file, and the first no longer differs from it.
  EXPECT_NE(two->scriptInstance, nullptr);  // every copy has it now
  EXPECT_TRUE(Node_ComponentOverrides(a->manager, one).empty());
  EXPECT_NE(ReadText((root / "components/enemy.component.json").string()).find("scripts/ai.lua"), std::string::npos);
}
