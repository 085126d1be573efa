// The scene tab bar's names, close requests and Close Others.

#include <gtest/gtest.h>

#include "editor/scene/scene_edit_ops.h"
#include "editor/scene/scene_tab_bar.h"
#include "engine/core/node_manager.h"
#include "tests/editor/scene/open_scenes_fixture.h"

TEST(SceneTabNames, FileNameWithoutItsDocumentEndings) {
  struct Case {
    const char* path;
    const char* name;
  } cases[] = {
      {"scenes/level1.scene.json", "level1"},
      {"components/enemy.component.json", "enemy"},
      {"a/b/plain.json", "plain"},
      {"odd.scene", "odd"},
      {"noext", "noext"},
  };
  // Each case strips the folder and then the document endings seen here: ".scene.json",
  // ".component.json", ".json" and ".scene". A name with no dot stays whole.
  for (const Case& c : cases) EXPECT_EQ(SceneTab_ShortName(c.path), c.name) << c.path;
}

namespace {

class SceneTabBarTest : public OpenScenesTest {
 protected:
  // Opens the scene, records an undo step and renames its first child, so the scene counts as
  // modified.
  void Modify(Scene* scene) {
    Editor_OpenScene(&state, scene->filePath);
    Editor_RecordUndo(&state, "Edit");
    Node_SetName(scene->rootNode->children[0], "Changed");
  }
  std::string LastLog() const { return state.log.empty() ? std::string() : state.log.back().message; }
};

}  // namespace

TEST_F(SceneTabBarTest, CloseOthersKeepsModifiedTabs) {
  Modify(b);
  Editor_OpenScene(&state, c->filePath);
  // Close Others on `c` closes the unmodified `a` but keeps the modified `b`.
  SceneTabs_CloseOthers(&state, c);
  EXPECT_EQ(sceneTabs.open, (std::vector<Scene*>{b, c}));
}

TEST_F(SceneTabBarTest, AModifiedTabWaitsForThePromptAndSimulationRefuses) {
  Modify(c);
  // A modified scene is not closed. It is parked in `closePrompt` for the user to answer.
  SceneTabs_RequestClose(&state, c);
  EXPECT_EQ(sceneTabs.closePrompt, c);
  EXPECT_EQ(sceneTabs.open.size(), 3u);
  sceneTabs.closePrompt = nullptr;
  state.simulating = true;
  // While simulating, a close request is refused with a log line and every tab stays open.
  SceneTabs_RequestClose(&state, a);
  EXPECT_EQ(LastLog(), "Stop simulating to close scenes");
  EXPECT_EQ(sceneTabs.open.size(), 3u);
  state.simulating = false;
  // Once simulation stops, the unmodified `a` closes at once.
  SceneTabs_RequestClose(&state, a);
  EXPECT_EQ(sceneTabs.open, (std::vector<Scene*>{b, c}));
}

TEST_F(SceneTabBarTest, TheEditedSceneJoinsTheTabsAndUnloadedOnesLeave) {
  sceneTabs.open = {a, b};
  Scene_Unload(b, &state.game->gameContext);
  b->isLoaded = false;
  // The unloaded `b` leaves the tabs and the scene being edited, `c`, joins at the end.
  SceneTabs_TrackEdited(&state);
  EXPECT_EQ(sceneTabs.open, (std::vector<Scene*>{a, c}));
}
