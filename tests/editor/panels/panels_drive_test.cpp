// The bottom panel's tabs driven by scripts in the editor child under a
// display.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/editor/editor_process_support.h"
#include "tests/editor/panels/ldtk_panel_fixture.h"

namespace fs = std::filesystem;

namespace {

class PanelsDrive : public Editor_DriveTest {
 protected:
  PanelsDrive() : Editor_DriveTest("tovek_panels_drive_") {}
  // Runs a script of tests/editor/drive/ and checks its summary line.
  void Run(const char* script, const char* summary) {
    Editor_Child child;
    const fs::path shots = root / "shots";
    ASSERT_TRUE(StartDriven(&child, DriveScript(script), {"--shots", shots.string()}));
    EXPECT_EQ(child.quit_when_done(), 0) << child.text;
    EXPECT_NE(child.text.find(summary), std::string::npos) << child.text;
  }
};

}  // namespace

// The Lua line warns without a target and evaluates in the simulation.
TEST_F(PanelsDrive, ConsoleEvaluatesLuaInTheSimulation) { Run("console.drive", "console.drive: 11 passed, 0 failed"); }

// Keys pressed right after Enter in the Lua line stay in the line.
TEST_F(PanelsDrive, TheLuaLineKeepsTheKeysAfterEnter) {
  Run("console_keys.drive", "console_keys.drive: 9 passed, 0 failed");
}

// Find in Files shows the Search tab; a query lists both scripts and Replace
// All rewrites them.
TEST_F(PanelsDrive, SearchListsAndReplacesAcrossScripts) { Run("search.drive", "search.drive: 8 passed, 0 failed"); }

// A regex cut short on one long line names the file and the search goes on.
TEST_F(PanelsDrive, SearchNamesAFileWithACutLineAndGoesOn) {
  std::ofstream(project / "scripts/long.lua") << "-- " << std::string(30000, 'a') << "\nlocal zqhit = 1\n";
  std::ofstream(project / "scripts/other.lua") << "return zqhit\n";
  Run("search_cut.drive", "search_cut.drive: 3 passed, 0 failed");
  EXPECT_TRUE(fs::exists(root / "shots/01_search-cut.png"));
}

// The Mixer tab adds buses into project.json and refuses a taken name.
TEST_F(PanelsDrive, MixerAddsAndRenamesBuses) { Run("mixer.drive", "mixer.drive: 8 passed, 0 failed"); }

// The Game tab waits for a game; the Profiler tab shows.
TEST_F(PanelsDrive, GameTabWaitsForAGame) { Run("game_tab.drive", "game_tab.drive: 4 passed, 0 failed"); }

// The LDtk tab adds a level node, sets a collision value and writes an
// entity's component and script.
TEST_F(PanelsDrive, LdtkTabConfiguresTheLevelNode) {
  fs::create_directories(project / "levels");
  std::ofstream(project / "levels/panel.ldtk") << LDTK_PANEL_PROJECT;
  Run("ldtk_tab.drive", "ldtk_tab.drive: 17 passed, 0 failed");
  EXPECT_TRUE(fs::exists(project / "scripts/door.lua"));
}

// The inspector's particle button requests the Particles tab.
TEST_F(PanelsDrive, ParticleButtonShowsTheParticlesTab) {
  std::ofstream(project / "scenes/main.scene.json") << R"({"name": "main", "root": {"type": "Node", "name": "root",
      "children": [{"type": "ParticleEmitterNode", "name": "Sparks", "position": [100, 100]}]}})";
  Run("particles_button.drive", "particles_button.drive: 3 passed, 0 failed");
}

// A state machine and a particle emitter in the main scene, for the tabs that
// edit them.
constexpr const char* KIND_TABS_SCENE = R"({"name": "main", "root": {"type": "Node", "name": "root", "children": [
  {"type": "StateMachineNode", "name": "Brain", "state_machine": {
    "initial": "idle", "params": [["speed", 0], ["grounded", 1]], "any_pos": [0, 200],
    "states": [{"name": "idle", "pos": [0, 0]}, {"name": "run", "pos": [260, 0], "min_time": 0.5},
               {"name": "jump", "pos": [260, 200], "animation": "jump"}],
    "transitions": [{"from": "idle", "to": "run", "when": [[">", "speed", 1]]},
                    {"from": "run", "to": "idle", "when": [["<", "speed", 1]]},
                    {"from": "*", "to": "jump", "when": [["trigger", "jump"], ["true", "grounded"]]}]}},
  {"type": "ParticleEmitterNode", "name": "Sparks", "position": [300, 300]}]}})";

// Preview, restart and the gradient's stops, each edit one undo step.
TEST_F(PanelsDrive, ParticlesTabEditsTheSelectedEmitter) {
  std::ofstream(project / "scenes/main.scene.json") << KIND_TABS_SCENE;
  Run("particles_tab.drive", "particles_tab.drive: 8 passed, 0 failed");
}

// Selection, linking, the context menu, zoom, live ways and Break on Enter.
TEST_F(PanelsDrive, StateMachineTabEditsAndWatchesTheGraph) {
  std::ofstream(project / "scenes/main.scene.json") << KIND_TABS_SCENE;
  Run("state_graph.drive", "state_graph.drive: 14 passed, 0 failed");
}

// Opposite arrows between idle and run are each picked by a click on them.
TEST_F(PanelsDrive, OppositeArrowsAreEachClickable) {
  std::ofstream(project / "scenes/main.scene.json") << KIND_TABS_SCENE;
  Run("state_arrows.drive", "state_arrows.drive: 4 passed, 0 failed");
}

// In a bottom panel lowered to 100 px the Console's Lua line, the Search
// tab's query and the LDtk tab's add button are each reached and used.
TEST_F(PanelsDrive, TheTabsAreUsableInALowPanel) {
  fs::create_directories(project / "levels");
  std::ofstream(project / "levels/panel.ldtk") << LDTK_PANEL_PROJECT;
  Run("bottom_low.drive", "bottom_low.drive: 7 passed, 0 failed");
}
