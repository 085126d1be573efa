// Play-testing driven by a script in the editor child with the real runner
// under a display.

#include <gtest/gtest.h>

#include <filesystem>
#include <cstdlib>
#include <fstream>

#include "tests/editor/editor_process_support.h"

namespace fs = std::filesystem;

namespace {

class PlaytestDrive : public Editor_DriveTest {
 protected:
  PlaytestDrive() : Editor_DriveTest("tovek_playtest_drive_") {}
  // Runs a drive script with the real runner as the game (not rebuilt) and
  // checks its summary line.
  void RunWithRunner(const fs::path& script, const std::string& summary) {
    Editor_Child child;
    const fs::path shots = root / "shots";
    ASSERT_TRUE(StartDriven(&child, script, {"--shots", shots.string(), "--no-build"},
                            {std::string("TOVEK_GAME_BIN=") + TOVEK_RUNNER_EXE}));
    EXPECT_EQ(child.quit_when_done(), 0) << child.text;
    EXPECT_NE(child.text.find(summary), std::string::npos) << child.text;
  }
};

// A ship script whose ready runs three lines, the last (5) for a breakpoint.
constexpr const char* SHIP_READY = R"(return {
  ready = function(self)
    local a = 1
    local b = a + 1
    self.total = b
  end,
}
)";

// A ship script whose ready calls b, which calls c: a breakpoint on line 5
// stops in c with three frames and the locals x, p, q and r.
constexpr const char* SHIP_NESTED = R"(local function c(x)
  local p = x + 1
  local q = p + 1
  local r = q + 1
  return r
end
local function b(x) return c(x) + 1 end
return {
  ready = function(self)
    local a = b(1)
    self.total = a
  end,
}
)";

}  // namespace

// The runner plays the scene over the live link: a property edited in the
// game comes back, a save reloads the scene in the game, Stop ends it.
TEST_F(PlaytestDrive, TheRealRunnerPlaysTheSceneOverTheLiveLink) {
  // The ship stays where it is: the game never leaves its first scene.
  std::ofstream(project / "scripts/ship.lua") << "return {}\n";
  RunWithRunner(DriveScript("playtest.drive"), "playtest.drive: 14 passed, 0 failed");
}

// Apply to Scene from the Remote inspector with the real runner: the ship the
// game moves and grows keeps the place and size the game gave it, and the
// rotation typed there; the help pane describes the game's selected node.
TEST_F(PlaytestDrive, ApplyToSceneCopiesTheNodesLiveValuesIntoTheScene) {
  std::ofstream(project / "scripts/ship.lua") << R"(return {
  update = function(self, dt)
    local x, y = self.node:get_position()
    self.node:set_position(x + 30 * dt, y)
    self.node:set_scale(1.5, 1.5)
  end,
}
)";
  // Sky is a plain node: the help pane tells the local selection from the game's.
  std::ofstream(project / "scenes/main.scene.json") << R"({"name": "main", "root": {"type": "Node", "name": "root",
      "children": [{"type": "Node", "name": "Sky", "position": [640, 360]},
                   {"type": "TextureNode", "name": "Ship", "position": [200, 360], "script": {"path": "scripts/ship.lua"}}]}})";
  RunWithRunner(fs::path(TOVEK_SOURCE_DIR) / "tests/editor/playtest/remote_apply.drive",
                "remote_apply.drive: 17 passed, 0 failed");
  EXPECT_TRUE(fs::exists(root / "shots/02_remote-rotation-small.png"));
}

// Game > Save Data opens the user-data folder with the desktop's opener (a
// stand-in on PATH) and deletes its save files, keeping everything else.
TEST_F(PlaytestDrive, SaveDataMenuOpensTheFolderAndDeletesOnlySaveFiles) {
  const fs::path data = root / "user-data", bin = root / "bin";
  fs::create_directories(data / "sub");
  fs::create_directories(bin);
  std::ofstream(data / "save.json") << "{}";
  std::ofstream(data / "notes.txt") << "keep";
  std::ofstream(data / "sub/inner.json") << "{}";
  std::ofstream(bin / "xdg-open") << "#!/bin/sh\nprintf '%s' \"$1\" > '" << (project / "opened.txt").string() << "'\n";
  fs::permissions(bin / "xdg-open", fs::perms::owner_all);
  const char* path = std::getenv("PATH");
  Editor_Child child;
  ASSERT_TRUE(StartDriven(&child, fs::path(TOVEK_SOURCE_DIR) / "tests/editor/playtest/save_data.drive",
                          {"--user-data", data.string()},
                          {"PATH=" + bin.string() + ":" + (path != nullptr ? path : "/usr/bin:/bin")}));
  EXPECT_EQ(child.quit_when_done(), 0) << child.text;
  EXPECT_NE(child.text.find(" 0 failed"), std::string::npos) << child.text;
  EXPECT_FALSE(fs::exists(data / "save.json"));
  EXPECT_TRUE(fs::exists(data / "notes.txt"));
  EXPECT_TRUE(fs::exists(data / "sub/inner.json"));
}

// Script breakpoints reach the real runner before its first frame and stop
// it; the steps and Run to Here move the stop; Continue lets it go on.
TEST_F(PlaytestDrive, AGutterBreakpointStopsTheRealRunnerInReady) {
  std::ofstream(project / "scripts/ship.lua") << R"(return {
  ready = function(self)
    local a = 1
    local b = a + 1
    local c = b + 1
    local d = c + 1
    self.total = d
  end,
}
)";
  RunWithRunner(fs::path(TOVEK_SOURCE_DIR) / "tests/editor/code/code_debugger.drive",
                "code_debugger.drive: 14 passed, 0 failed");
}

// In a bottom panel lowered to 100 px the stopped debugger's watch line is
// reached and adds a watch that the game evaluates.
TEST_F(PlaytestDrive, TheWatchLineIsReachedInALowPanel) {
  std::ofstream(project / "scripts/ship.lua") << SHIP_READY;
  RunWithRunner(fs::path(TOVEK_SOURCE_DIR) / "tests/editor/playtest/debug_low.drive",
                "debug_low.drive: 6 passed, 0 failed");
}

// The Default layout at 1600x900 and at 1280x720 shows the Console's lines,
// a stopped debugger's rows and the Inspector's rows.
TEST_F(PlaytestDrive, TheDefaultLayoutReadsAt1600x900And1280x720) {
  std::ofstream(project / "scripts/ship.lua") << SHIP_NESTED;
  RunWithRunner(fs::path(TOVEK_SOURCE_DIR) / "tests/editor/playtest/default_layout.drive",
                "default_layout.drive: 25 passed, 0 failed");
}

// On a 1280x720 screen, as on a 1920x1080 one, a stop shows three rows of each
// of the debugger's lists on the screen.
TEST_F(PlaytestDrive, TheDebuggerShowsItsRowsOnA1280x720Screen) {
  std::ofstream(project / "scripts/ship.lua") << SHIP_NESTED;
  struct Case {
    int w, h;
    const char* size;
  } cases[] = {{1280, 720, "1280x720"}, {1920, 1080, "1600x900"}};
  for (const Case& c : cases) {
    Test_Screen screen;
    ASSERT_TRUE(screen.start(c.w, c.h)) << "Xvfb did not start";
    std::string script = ReadText((fs::path(TOVEK_SOURCE_DIR) / "tests/editor/playtest/debug_screen.drive").string());
    for (size_t at; (at = script.find("$SIZE")) != std::string::npos;) script.replace(at, 5, c.size);
    const fs::path drive = root / "debug_screen.drive";
    std::ofstream(drive) << script;
    const fs::path shots = root / ("shots_" + std::string(c.size));
    Editor_Child child;
    ASSERT_TRUE(StartDriven(&child, drive, {"--shots", shots.string(), "--no-build"},
                            {std::string("TOVEK_GAME_BIN=") + TOVEK_RUNNER_EXE, "DISPLAY=" + screen.display}));
    EXPECT_EQ(child.quit_when_done(), 0) << child.text;
    EXPECT_NE(child.text.find("debug_screen.drive: 13 passed, 0 failed"), std::string::npos) << c.size << "\n"
                                                                                              << child.text;
    EXPECT_TRUE(fs::exists(shots / "01_debugger.png")) << c.size;
  }
}

// With no room beside the editor (1600x900 in the middle of a screen of
// 1920x1080) the game's window goes over the viewport.
TEST_F(PlaytestDrive, TheGameWindowGoesOverTheViewportWhenThereIsNoRoomBeside) {
  Test_Screen screen;
  ASSERT_TRUE(screen.start(1920, 1080)) << "cannot start Xvfb";
  Editor_Child child;
  const fs::path shots = root / "shots";
  ASSERT_TRUE(StartDriven(&child, fs::path(TOVEK_SOURCE_DIR) / "tests/editor/playtest/game_window.drive",
                          {"--shots", shots.string()}, {"DISPLAY=" + screen.display}));
  EXPECT_EQ(child.quit_when_done(), 0) << child.text;
  EXPECT_NE(child.text.find("game_window.drive: 1 passed, 0 failed"), std::string::npos) << child.text;
}

// The editor's window shown (not hidden) beside the real runner's: which of
// the two is in front as the game plays, stops in a script and runs on, at
// 1600x900 and at 1280x720 on a screen of 1920x1080.
TEST_F(PlaytestDrive, TheEditorComesToTheFrontAtAStopAndTheGameWhenItRunsOn) {
  std::ofstream(project / "scripts/ship.lua") << SHIP_READY;
  Test_Screen screen;
  ASSERT_TRUE(screen.start(1920, 1080)) << "cannot start Xvfb";
  const fs::path drive = Drive_WithProgram(DriveScript("../playtest/game_front.drive"), "$STACKING", TOVEK_X11_STACKING, root);
  Editor_Child child;
  const fs::path shots = root / "shots";
  ASSERT_TRUE(child.start({"--project", project.string(), "--drive", drive.string(), "--shots", shots.string(),
                           "--no-build"},
                          home(), {std::string("TOVEK_GAME_BIN=") + TOVEK_RUNNER_EXE, "DISPLAY=" + screen.display}));
  EXPECT_EQ(child.quit_when_done(), 0) << child.text;
  EXPECT_NE(child.text.find("game_front.drive: 29 passed, 0 failed"), std::string::npos) << child.text;
}
