// Plugins hear of every scene document written, with its file, and of none
// that failed.

#include <gtest/gtest.h>

#include "tests/editor/scene/open_scenes_fixture.h"
#include "tests/editor/services/plugin_test_support.h"

namespace {

class SceneSavedEventTest : public OpenScenesTest {
 protected:
  void TearDown() override {
    FakePlugin_ClearAll();
    OpenScenesTest::TearDown();
  }
};

TEST_F(SceneSavedEventTest, ASavedSceneIsAnnouncedWithItsFileAndAFailedSaveIsNot) {
  Plugin* watcher = FakePlugin_Add("watcher", Plugin_State::Running);
  FakePlugin_On(watcher, "scene_saved", "function(path) calls[#calls + 1] = path return false end");
  Edit(7);
  ASSERT_TRUE(Editor_SaveSceneDocument(&state, c));
  EXPECT_EQ(FakePlugin_Calls(watcher), "scenes/c.scene.json");
  EXPECT_EQ(state.log.back().message, "Saved scenes/c.scene.json");  // its "false" is no veto of anything

  BlockFile("a.scene.json");
  EXPECT_FALSE(Editor_SaveSceneDocument(&state, a));
  ASSERT_TRUE(Editor_SaveSceneDocument(&state, b));
  EXPECT_EQ(FakePlugin_Calls(watcher), "scenes/c.scene.json|scenes/b.scene.json");
}

}  // namespace
