// The timed autosave on an injected clock, and the scene save and modified
// state it relies on.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "editor/shell/autosave.h"
#include "editor/shell/editor_state.h"
#include "editor/scene/scene_history.h"
#include "editor/scene/scene_tabs.h"
#include "editor/shell/settings.h"
#include "engine/base/arena.h"
#include "engine/core/game.h"
#include "engine/core/scene.h"
#include "engine/project/asset_manager.h"
#include "tests/editor/scene/open_scenes_fixture.h"

namespace fs = std::filesystem;

namespace {

constexpr int64_t AUTOSAVE_SECOND = 1000000000;
constexpr const char* AUTOSAVE_SCENE_TEXT =
    R"({"name": "a", "root": {"type": "Node", "name": "root", "children": [{"type": "Node", "name": "Box", "position": [1, 2]}]}})";

class AutosaveTest : public HostedScenesTest {
 protected:
  void SetUp() override {
    HostScenes("tovek_autosave_", AUTOSAVE_SCENE_TEXT, {"a", "b"});
    savedMinutes = GlobalSettings.autosave_minutes;
    GlobalSettings.autosave_minutes = 1;
    lastAutosave = 0;
    b = Open("b");
    a = Open("a");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
  }
  void TearDown() override {
    HostedScenesTest::TearDown();
    GlobalSettings.autosave_minutes = savedMinutes;
    lastAutosave = 0;
  }
  // Moves scene a's box, as one undo step.
  void Edit(float x) {
    Editor_RecordUndo(&state, "Move Box");
    Scene_FindNodeByName(a, "Box")->position.x = x;
  }
  size_t Autosaves() {
    size_t n = 0;
    for (const LogEntry& e : state.log) n += e.message.rfind("Autosaved ", 0) == 0 ? 1 : 0;
    return n;
  }

  int savedMinutes = 0;
  Scene* a = nullptr;
  Scene* b = nullptr;
};

}  // namespace

TEST_F(AutosaveTest, ModifiedScenesAreSavedOnceTheIntervalHasPassed) {
  const int64_t t0 = 1000 * AUTOSAVE_SECOND;
  EXPECT_FALSE(Editor_SceneIsModified(&state, a));  // opening records the saved state
  Editor_Autosave(&state, t0);                      // sets the clock
  EXPECT_EQ(lastAutosave, t0);
  Edit(50);
  EXPECT_TRUE(Editor_SceneIsModified(&state, a));

  Editor_Autosave(&state, t0 + 59 * AUTOSAVE_SECOND);
  EXPECT_EQ(File("a.scene.json"), AUTOSAVE_SCENE_TEXT);
  EXPECT_EQ(Autosaves(), 0u);

  Editor_Autosave(&state, t0 + 60 * AUTOSAVE_SECOND);
  EXPECT_NE(File("a.scene.json").find("50"), std::string::npos) << File("a.scene.json");
  EXPECT_EQ(File("b.scene.json"), AUTOSAVE_SCENE_TEXT);  // unmodified: not written
  EXPECT_FALSE(Editor_SceneIsModified(&state, a));
  EXPECT_EQ(state.log.back().message, "Autosaved 1 scene(s) and 0 script(s)");
  EXPECT_EQ(a->sourceJson, File("a.scene.json"));

  // Nothing modified when due: nothing written or logged, the clock restarts.
  Editor_Autosave(&state, t0 + 120 * AUTOSAVE_SECOND);
  EXPECT_EQ(Autosaves(), 1u);
  EXPECT_EQ(lastAutosave, t0 + 120 * AUTOSAVE_SECOND);

  // Undoing past the saved state makes the scene modified again.
  Editor_Undo(&state);
  EXPECT_TRUE(Editor_SceneIsModified(&state, a));
}

// Autosave off or a running simulation resets the clock: the interval starts
// again when it ends.
TEST_F(AutosaveTest, OffOrSimulatingResetsTheClock) {
  struct Case {
    int minutes;
    bool simulating;
  };
  for (const Case& c : {Case{0, false}, Case{-3, false}, Case{1, true}}) {
    const int64_t t0 = 5000 * AUTOSAVE_SECOND;
    lastAutosave = t0;
    Edit(float(c.minutes) + 70);
    GlobalSettings.autosave_minutes = c.minutes;
    state.simulating = c.simulating;
    Editor_Autosave(&state, t0 + 600 * AUTOSAVE_SECOND);
    EXPECT_EQ(lastAutosave, t0 + 600 * AUTOSAVE_SECOND) << c.minutes;
    GlobalSettings.autosave_minutes = 1;
    state.simulating = false;
    Editor_Autosave(&state, t0 + 659 * AUTOSAVE_SECOND);
    EXPECT_EQ(File("a.scene.json"), AUTOSAVE_SCENE_TEXT) << c.minutes;
    EXPECT_TRUE(Editor_SceneIsModified(&state, a)) << c.minutes;
  }
  EXPECT_EQ(Autosaves(), 0u);
}

// A failed write keeps the old file and the modified state, and is counted
// out of the autosave line.
TEST_F(AutosaveTest, FailedWriteKeepsTheFileAndTheModifiedState) {
  Edit(50);
  fs::remove(root / "scenes/a.scene.json");
  fs::create_directories(root / "scenes/a.scene.json/kept");  // a folder where the file was
  EXPECT_FALSE(Editor_SaveSceneDocument(&state, a));
  EXPECT_TRUE(fs::exists(root / "scenes/a.scene.json/kept"));
  EXPECT_TRUE(Editor_SceneIsModified(&state, a));
  EXPECT_EQ(state.log.back().message, "Failed to write scene file: " + (root / "scenes/a.scene.json").string());

  lastAutosave = 1;
  Editor_Autosave(&state, 1 + 60 * AUTOSAVE_SECOND);
  EXPECT_EQ(state.log.back().message, "Autosaved 0 scene(s) and 0 script(s)");
  EXPECT_TRUE(Editor_SceneIsModified(&state, a));
  EXPECT_FALSE(Editor_SaveSceneDocument(&state, nullptr));
}
