// Play-testing driven by a script in the editor child with the real runner
// under a display.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/editor/editor_process_support.h"

namespace fs = std::filesystem;

namespace {

class PlaytestDrive : public Editor_DriveTest {
 protected:
  PlaytestDrive() : Editor_DriveTest("tovek_playtest_drive_") {}
};

}  // namespace

// The runner plays the scene over the live link: a property edited in the
// game comes back, a save reloads the scene in the game, Stop ends it.
TEST_F(PlaytestDrive, TheRealRunnerPlaysTheSceneOverTheLiveLink) {
  // The ship stays where it is: the game never leaves its first scene.
  std::ofstream(project / "scripts/ship.lua") << "return {}\n";
  Editor_Child child;
  const fs::path shots = root / "shots";
  ASSERT_TRUE(StartDriven(&child, DriveScript("playtest.drive"), {"--shots", shots.string(), "--no-build"},
                          {std::string("TOVEK_GAME_BIN=") + TOVEK_RUNNER_EXE}));
  EXPECT_EQ(child.quit_when_done(), 0) << child.text;
  EXPECT_NE(child.text.find("playtest.drive: 14 passed, 0 failed"), std::string::npos) << child.text;
}
