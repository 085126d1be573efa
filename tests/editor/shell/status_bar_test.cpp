// The status bar's texts and the root tabs, and both drawn in the workspace
// on a GUI context without a window: their places, automation targets and
// clicks.

#include "editor/shell/action_seams.h"
#include "editor/shell/status_bar.h"

#include <gtest/gtest.h>

#include <imgui_internal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "editor/shell/actions.h"
#include "editor/shell/dock_layout.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/frame_loop.h"
#include "editor/services/game_processes.h"
#include "editor/scene/scene_history.h"
#include "editor/scene/scene_tabs.h"
#include "editor/shell/settings.h"
#include "editor/services/system_run.h"
#include "editor/services/update_check.h"
#include "engine/base/arena.h"
#include "engine/core/game.h"
#include "engine/core/scene.h"
#include "engine/project/asset_manager.h"
#include "tests/editor/services/opener_test_support.h"
#include "tests/editor/gui_headless.h"
#include "tests/editor/scene/open_scenes_fixture.h"

namespace fs = std::filesystem;

namespace {

// Prefix that starts every scene text in the status bar.
const std::string CLAP = ICON_CLAPPERBOARD;


// Finding a window by name only shows it was created at some point. Active reports whether it was
// submitted in the most recent frame, which is the frame the checks look at.
bool window_drawn(const char* name) {
  ImGuiWindow* w = ImGui::FindWindowByName(name);
  return w && w->Active;
}

}  // namespace

TEST(StatusBarText, SceneNameDropsTheDocumentEnding) {
  struct Case {
    const char* path;
    const char* name;
  };
  // Only a trailing .scene.json or .component.json is dropped. Other endings, or one followed by
  // more text, keep the whole file name, and an empty path reads "no scene".
  const Case cases[] = {
      {"scenes/intro.scene.json", "intro"},
      {"/p/components/enemy.component.json", "enemy"},
      {"levels/map.json", "map.json"},
      {"odd.scene.json.bak", "odd.scene.json.bak"},
      {"", "no scene"},
  };
  for (const Case& c : cases) EXPECT_EQ(StatusBar_SceneName(c.path), c.name) << c.path;
}

TEST(StatusBarText, ActivityTakesTheFirstThatApplies) {
  struct Case {
    bool building, running, paused, breakpoint, simulating;
    std::string text;
    Status_Tone tone;
  };
  const std::string P = ICON_PLAY, H = ICON_HAMMER, Z = ICON_PAUSE;
  // Building outranks everything. Next comes a running game: a breakpoint outranks a plain pause,
  // and row two shows it wins even with paused false. Then comes simulating. When no game runs,
  // paused and breakpoint are ignored.
  const Case cases[] = {
      {true, true, true, true, true, H + "  Building game...", Status_Tone::Warning},
      {false, true, false, true, true, Z + "  Game paused at a breakpoint (PID 4242)", Status_Tone::Warning},
      {false, true, true, false, false, Z + "  Game paused (PID 4242)", Status_Tone::Warning},
      {false, true, false, false, true, P + "  Game running (PID 4242)", Status_Tone::Success},
      {false, false, true, true, true, P + "  Simulating in editor", Status_Tone::Accent},
      {false, false, false, false, false, "", Status_Tone::Dim},
  };
  // The game: a child that waits on its standard input.
  EditorState state;
  // A real child process gives the game a real PID for the text to show.
  tovek::process::SpawnOptions cat;
  cat.program = "cat";
  std::string error;
  ASSERT_TRUE(state.gameProcess.spawn(cat, &error)) << error;
  const std::string pid = std::to_string(state.gameProcess.pid());
  // Static, so the captureless lambda assigned below can read the value each row sets.
  static bool stopped = false;
  procsDebuggerStopped = [] { return stopped; };
  for (Case c : cases) {
    // Puts the spawned child's PID in place of the 4242 placeholder.
    if (size_t at = c.text.find("4242"); at != std::string::npos) c.text.replace(at, 4, pid);
    state.building = c.building;
    state.gameRunning = c.running;
    state.simulating = c.simulating;
    statusBarGame.paused = c.paused;
    stopped = c.breakpoint;
    const StatusBar_Model m = StatusBar_Read(&state, ImVec2(0, 0), 60);
    EXPECT_EQ(m.activity, c.text);
    EXPECT_EQ(m.activityTone, c.tone) << c.text;
  }
  // Resets the shared pause state and the debugger hook so later tests start clean.
  statusBarGame = {};
  procsDebuggerStopped = nullptr;
}

TEST(StatusBarText, MouseWorldPositionZoomAndFrameRate) {
  update.latest.clear();
  EditorState state;
  state.viewportOrigin = {100, 50};
  state.viewportSize = {800, 600};
  state.viewTarget = {10, 20};
  state.viewZoom = 2;
  // The viewport's centre is (100+400, 50+300) = (500, 350). The mouse at (600, 400) is (100, 50)
  // from it, which divided by zoom 2 gives (50, 25). Adding the view target (10, 20) gives the
  // world point (60, 45).
  EXPECT_EQ(StatusBar_Read(&state, ImVec2(600, 400), 30).right, "60, 45     200%     30 FPS");
  state.viewZoom = 1.5f;
  // With the mouse on the viewport's centre, the world position is exactly the view target,
  // whatever the zoom.
  EXPECT_EQ(StatusBar_Read(&state, ImVec2(500, 350), 60).right, "10, 20     150%     60 FPS");
  const StatusBar_Model m = StatusBar_Read(&state, ImVec2(0, 0), 60);
  EXPECT_EQ(m.scene, CLAP + "  no scene - saved");
  EXPECT_EQ(m.sceneTone, Status_Tone::Dim);
  EXPECT_TRUE(m.node.empty());
  EXPECT_TRUE(m.update.empty());
}

namespace {
// The seam lambda below is captureless, so its answers come from this global.
struct Fake_LevelDoc {
  bool open = false;
  std::string path;
  bool modified = false;
} fakeLevelDoc;
}  // namespace

TEST(RootTabsText, LevelLabelNamesTheOpenDocument) {
  const std::string M = ICON_MAP, C = ICON_CIRCLE;
  rootTabs = {};
  // The seam is saved and restored along with the fake. With no seam set, the label is the bare
  // "Level".
  auto* const saved = actionSeams.levelDocument;
  actionSeams.levelDocument = nullptr;
  EXPECT_EQ(RootTabs_LevelLabel(), M + "  Level");
  actionSeams.levelDocument = [](std::string_view* path, bool* modified) {
    *path = fakeLevelDoc.path;
    *modified = fakeLevelDoc.modified;
    return fakeLevelDoc.open;
  };
  fakeLevelDoc = {};
  EXPECT_EQ(RootTabs_LevelLabel(), M + "  Level");
  fakeLevelDoc.open = true;
  // An open document with an empty path shows "." as its name.
  EXPECT_EQ(RootTabs_LevelLabel(), M + "  Level  -  .");
  fakeLevelDoc.path = "levels/world.ldtk";
  EXPECT_EQ(RootTabs_LevelLabel(), M + "  Level  -  world.ldtk");
  fakeLevelDoc.modified = true;
  // A modified document adds a trailing circle.
  EXPECT_EQ(RootTabs_LevelLabel(), M + "  Level  -  world.ldtk  " + C);
  actionSeams.levelDocument = saved;
  fakeLevelDoc = {};
  rootTabs = {};
}

// --- With a project -----------------------------------------------------------

namespace {

// Box starts at (1.4, 2.6), which the status bar rounds when showing a node.
constexpr const char* STATUS_SCENE_TEXT =
    R"({"name": "a", "root": {"type": "Node", "name": "root", "children": [{"type": "Node", "name": "Box", "position": [1.4, 2.6]}]}})";

class StatusBarScenes : public HostedScenesTest {
 protected:
  void SetUp() override {
    // Opening "other" before "intro" leaves intro as the current scene, as the first status test
    // expects.
    HostScenes("tovek_status_", STATUS_SCENE_TEXT, {"intro", "other"});
    other = Open("other");
    intro = Open("intro");
    ASSERT_NE(intro, nullptr);
    ASSERT_NE(other, nullptr);
    Dock_Editor freshDock;
    GlobalDock = std::move(freshDock);
    GlobalSettings = Editor_DefaultSettings();
    rootTabs = {};
    update.latest.clear();
    update.url.clear();
    openedTargets.clear();
    // Opens are recorded in openedTargets instead of going to the system. TearDown restores the
    // real opener.
    systemOpenProc = OpenerTest_Record;
  }
  void TearDown() override {
    HostedScenesTest::TearDown();
    rootTabs = {};
    update.latest.clear();
    update.url.clear();
    systemOpenProc = System_XdgOpen;
  }
  // Opens the scene, then records the undo step before moving Box, so the step holds the position
  // from before the change.
  void Edit(Scene* scene) {
    Editor_OpenScene(&state, scene == intro ? "scenes/intro.scene.json" : "scenes/other.scene.json");
    Editor_RecordUndo(&state, "Move Box");
    Scene_FindNodeByName(scene, "Box")->position.x += 10;
  }
  Scene* intro = nullptr;
  Scene* other = nullptr;
};

}  // namespace

TEST_F(StatusBarScenes, SceneSavedStateAndSelection) {
  StatusBar_Model m = StatusBar_Read(&state, ImVec2(0, 0), 60);
  EXPECT_EQ(m.scene, CLAP + "  intro - saved");
  EXPECT_EQ(m.sceneTone, Status_Tone::Dim);

  Edit(other);
  Edit(intro);
  m = StatusBar_Read(&state, ImVec2(0, 0), 60);
  // The count covers every modified scene, not just the current one, and any unsaved scene turns
  // the tone to a warning.
  EXPECT_EQ(m.scene, CLAP + "  intro - 2 unsaved");
  EXPECT_EQ(m.sceneTone, Status_Tone::Warning);

  state.selected = Scene_FindNodeByName(intro, "Box");
  state.selected->position = {-3.6f, 2.4f};
  // (-3.6, 2.4) is shown rounded to the nearest whole numbers: (-4, 2).
  EXPECT_EQ(StatusBar_Read(&state, ImVec2(0, 0), 60).node,
            std::string("\uF192") + "  Box  \u00B7  Node  \u00B7  (-4, 2)");
}

TEST_F(StatusBarScenes, DrawnBarsTheirTargetsAndClicks) {
  Gui_Headless gui(1600, 900);
  auto draw = [&] { Editor_DrawWorkspace(&state); };
  gui.frame(draw);
  ImGuiWindow* bar = ImGui::FindWindowByName("StatusBar###FixedStatusBarWindow");
  ImGuiWindow* tabs = ImGui::FindWindowByName("RootTabs###RootTabsWindow");
  ASSERT_NE(bar, nullptr);
  ASSERT_NE(tabs, nullptr);
  EXPECT_FLOAT_EQ(bar->Pos.x, 0);
  // The status bar is 28 high along the bottom edge at full width. The root tabs are 30 high, and
  // the editor dock space begins right under them.
  EXPECT_FLOAT_EQ(bar->Pos.y, 900 - 28);
  EXPECT_FLOAT_EQ(bar->Size.x, 1600);
  EXPECT_FLOAT_EQ(bar->Size.y, 28);
  EXPECT_FLOAT_EQ(tabs->Pos.x, 0);
  EXPECT_FLOAT_EQ(tabs->Size.x, 1600);
  EXPECT_FLOAT_EQ(tabs->Size.y, 30);
  EXPECT_FLOAT_EQ(tabs->Pos.y + 30, GlobalDock.space.get(GlobalDock.editorDockspaceID)->rect.y);
  for (const char* id : {"window:statusbar", "window:roottabs", "root.game", "root.level"})
    EXPECT_NE(Drive_Find(id), nullptr) << id;
  // With no update known, the update button is not drawn at all.
  EXPECT_EQ(Drive_Find("status.update"), nullptr);
  EXPECT_TRUE(window_drawn(WINDOW_VIEWPORT));

  // The Level tab hides the dock space in the frame of the click.
  ASSERT_TRUE(gui.click("root.level", draw));
  EXPECT_TRUE(rootTabs.levelActive);
  EXPECT_FALSE(window_drawn(WINDOW_VIEWPORT));
  EXPECT_TRUE(window_drawn("StatusBar###FixedStatusBarWindow"));
  ASSERT_TRUE(gui.click("root.game", draw));
  EXPECT_FALSE(rootTabs.levelActive);
  EXPECT_TRUE(window_drawn(WINDOW_VIEWPORT));

  // A found update shows its button; a page off the release host is not openedTargets.
  update.latest = "0.2.0";
  update.url = "http://127.0.0.1/r";
  gui.frame(draw);
  ASSERT_NE(Drive_Find("status.update"), nullptr);
  // A page that is not https on the release host is refused, and the refusal is logged instead of
  // opened.
  ASSERT_TRUE(gui.click("status.update", draw));
  EXPECT_TRUE(openedTargets.empty());
  ASSERT_FALSE(state.log.empty());
  EXPECT_EQ(state.log.back().message, "Not opening http://127.0.0.1/r: only https:// pages on tovek.dev are opened");
  update.url = "https://tovek.dev/releases/0.2.0";
  ASSERT_TRUE(gui.click("status.update", draw));
  EXPECT_EQ(openedTargets, std::vector<std::string>{"https://tovek.dev/releases/0.2.0"});
}

TEST(RootTabsRows, GameAndLevelTabCommandsSwitchAndCheck) {
  Actions_Init();
  EditorState state;
  rootTabs = {};
  const Action* game = Action_Find("view.tab_game");
  const Action* level = Action_Find("view.tab_level");
  ASSERT_NE(game, nullptr);
  ASSERT_NE(level, nullptr);
  EXPECT_TRUE(Action_Checked(&state, *game));
  EXPECT_FALSE(Action_Checked(&state, *level));
  ASSERT_TRUE(Action_Run(&state, "view.tab_level"));
  EXPECT_TRUE(rootTabs.levelActive);
  EXPECT_FALSE(Action_Checked(&state, *game));
  EXPECT_TRUE(Action_Checked(&state, *level));
  ASSERT_TRUE(Action_Run(&state, "view.tab_game"));
  EXPECT_FALSE(rootTabs.levelActive);
  // Level is on Primary+Shift+2 and Game on the 1 key.
  EXPECT_EQ(level->chords[0].key, ImGuiKey_2);
  EXPECT_EQ(level->chords[0].mods, CHORD_PRIMARY | CHORD_SHIFT);
  EXPECT_EQ(game->chords[0].key, ImGuiKey_1);
}
