// The bottom panel's tabs driven by scripts in the editor child under a
// display.

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/editor/editor_process_support.h"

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

// Find in Files shows the Search tab; a query lists both scripts and Replace
// All rewrites them.
TEST_F(PanelsDrive, SearchListsAndReplacesAcrossScripts) { Run("search.drive", "search.drive: 8 passed, 0 failed"); }

// The Mixer tab adds buses into project.json and refuses a taken name.
TEST_F(PanelsDrive, MixerAddsAndRenamesBuses) { Run("mixer.drive", "mixer.drive: 8 passed, 0 failed"); }

// The Game tab waits for a game; the Profiler tab shows.
TEST_F(PanelsDrive, GameTabWaitsForAGame) { Run("game_tab.drive", "game_tab.drive: 4 passed, 0 failed"); }
