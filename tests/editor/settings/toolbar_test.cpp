// The toolbar's texts and play controls on a headless GUI, with the play-test
// operations replaced by a recording fake, and the build cancel.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "editor/services/game_processes.h"
#include "editor/settings/toolbar.h"
#include "editor/shell/action_seams.h"
#include "editor/shell/editor_state.h"
#include "engine/base/ticker.h"
#include "tests/editor/gui_headless.h"

namespace {

// Names of the fake play-test operations in the order the toolbar called them; SetUp clears it, so
// each test sees only its own clicks.
std::vector<std::string> calls;

class PlayControls : public ::testing::Test {
 protected:
  void SetUp() override {
    calls.clear();
    // The real operations are kept in saved and put back in TearDown, so fakes installed here
    // never reach later tests.
    saved = actionSeams;
    actionSeams.playRequest = [](EditorState*, bool scene) { calls.push_back(scene ? "play scene" : "play project"); };
    actionSeams.stopGame = [](EditorState*) { calls.push_back("stop"); };
    actionSeams.restartGame = [](EditorState*) { calls.push_back("restart"); };
    actionSeams.toggleGameColliders = [](EditorState*) { calls.push_back("colliders"); };
  }
  void TearDown() override { actionSeams = saved; }
  // Draws the controls in a fixed 1600 by 44 window with no title bar, passing the same 1600 as
  // the width they may use, so every button has room and a stable position across frames.
  void Draw() {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(1600, 44));
    ImGui::Begin("bar", nullptr, ImGuiWindowFlags_NoTitleBar);
    Toolbar_PlayControls(&state, 1600);
    ImGui::End();
  }
  Action_Seams saved;
  EditorState state;
};

}  // namespace

// The scene name drops the folder and the two-part suffix, and an empty path reads "untitled"; an
// empty project name falls back to the project folder's last part, with the trailing slash
// ignored.
TEST(ToolbarText, BreadcrumbsAndStatus) {
  EXPECT_EQ(toolbar_scene_name("scenes/level1.scene.json"), "level1");
  EXPECT_EQ(toolbar_scene_name("components/crate.component.json"), "crate");
  EXPECT_EQ(toolbar_scene_name(""), "untitled");
  EditorState state;
  state.project.name.clear();
  state.projectDir = "/games/demo/";
  EXPECT_EQ(toolbar_project_name(&state), "demo");
  state.project.name = "Demo";
  EXPECT_EQ(toolbar_project_name(&state), "Demo");

  // Building outranks everything else, a stopped game shows no status even when paused, and a
  // paused game shows Breakpoint only when it stopped on one.
  struct Case {
    bool building, running, paused, breakpoint;
    const char* text;
  } cases[] = {{true, true, true, true, "\uF6E3  Building..."}, {false, false, true, true, ""},
               {false, true, true, true, "\uF04C  Breakpoint"}, {false, true, true, false, "\uF04C  Paused"},
               {false, true, false, false, "\uF111  Running"}};
  for (const Case& c : cases) {
    state.building = c.building;
    state.gameRunning = c.running;
    EXPECT_EQ(toolbar_status(&state, c.paused, c.breakpoint), c.text);
  }
}

TEST_F(PlayControls, IdlePlaysRunningStopsBuildingOnlyCancels) {
  Gui_Headless gui(1600, 900);
  auto draw = [&] { Draw(); };
  gui.frame(draw);
  gui.frame(draw);  // a new window shows from its second frame
  EXPECT_EQ(Drive_Find("toolbar.pause"), nullptr);
  ASSERT_TRUE(gui.click("toolbar.play", draw));
  ASSERT_TRUE(gui.click("toolbar.play-scene", draw));
  ASSERT_TRUE(gui.click("toolbar.colliders", draw));
  EXPECT_EQ(calls, (std::vector<std::string>{"play project", "play scene", "colliders"}));

  calls.clear();
  state.gameRunning = true;
  gui.frame(draw);
  EXPECT_EQ(Drive_Find("toolbar.play"), nullptr);
  // Without the live link, pause and step do nothing.
  ASSERT_TRUE(gui.click("toolbar.step", draw));
  ASSERT_TRUE(gui.click("toolbar.restart", draw));
  ASSERT_TRUE(gui.click("toolbar.stop", draw));
  // The step click reaches none of the fakes: only restart and stop are recorded.
  EXPECT_EQ(calls, (std::vector<std::string>{"restart", "stop"}));

  // While a build runs, stop stays as the cancel and the status stays visible, but colliders and
  // restart are hidden.
  state.building = true;
  gui.frame(draw);
  EXPECT_NE(Drive_Find("toolbar.stop"), nullptr);
  EXPECT_EQ(Drive_Find("toolbar.colliders"), nullptr);
  EXPECT_EQ(Drive_Find("toolbar.restart"), nullptr);
  EXPECT_NE(Drive_Find("toolbar.status"), nullptr);
}

TEST(ToolbarBuild, CancelEndsTheBuildsWholeProcessGroupOnlyWhileBuilding) {
  EditorState state;
  EXPECT_FALSE(Toolbar_CancelBuild(&state));  // no build: nothing is signalled
  tovek::process::SpawnOptions options;
  options.program = "sh";
  // The shell starts a background sleeper, prints its pid on the build pipe and waits, so the
  // sleeper is a child in the build's process group.
  options.args = {"-c", "sleep 60 & echo $!; wait"};
  ASSERT_TRUE(Procs_StartBuild(&state, options, Build_Followup::LaunchGame, 0));
  // The shell's child is in the build's group: the cancel ends it too.
  std::string line;
  // Ten seconds in nanoseconds (10'000'000'000 ns), shared by both polling loops below.
  const int64_t deadline = Time_MonotonicNs() + 10'000'000'000;
  // A read that returns nothing yet just loops again, until a full line has arrived or the
  // deadline passes.
  while (line.find('\n') == std::string::npos && Time_MonotonicNs() < deadline) {
    char buffer[64];
    const ssize_t n = read(state.buildPipe.fd(), buffer, sizeof buffer);
    if (n > 0) line.append(buffer, size_t(n));
  }
  // std::stol parses the leading digits and stops at the newline.
  const pid_t sleeper = pid_t(std::stol(line));
  ASSERT_GT(sleeper, 0);
  EXPECT_TRUE(Toolbar_CancelBuild(&state));
  bool gone = false;
  // The third field of /proc/<pid>/stat is the process state; the sleeper counts as gone when the
  // file no longer reads or it is a zombie ("Z") waiting to be reaped.
  while (!gone && Time_MonotonicNs() < deadline) {
    std::ifstream stat("/proc/" + std::to_string(sleeper) + "/stat");
    std::string pid, name, run;
    gone = !(stat >> pid >> name >> run) || run == "Z";
  }
  EXPECT_TRUE(gone);
  // With building cleared, the cancel signals nothing and reports false again.
  state.building = false;
  EXPECT_FALSE(Toolbar_CancelBuild(&state));
}
