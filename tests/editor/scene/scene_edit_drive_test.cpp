// Scene editing driven by a script in the editor child under a display.

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/editor/editor_process_support.h"

namespace fs = std::filesystem;

namespace {

class SceneEditDrive : public Editor_DriveTest {
 protected:
  SceneEditDrive() : Editor_DriveTest("tovek_scene_edit_drive_") {}
};

}  // namespace

// Select all, rename through the prompt, duplicate, nudge, delete and undo,
// each checked by the script's own queries.
TEST_F(SceneEditDrive, NodeEditsRunFromTheCommandsAndTheRenamePrompt) {
  Editor_Child child;
  const fs::path shots = root / "shots";
  ASSERT_TRUE(StartDriven(&child, DriveScript("node_edits.drive"), {"--shots", shots.string()}));
  EXPECT_EQ(child.quit_when_done(), 0) << child.text;
  EXPECT_NE(child.text.find("node_edits.drive: 12 passed, 0 failed"), std::string::npos) << child.text;
  EXPECT_TRUE(fs::exists(shots / "01_rename-prompt.png")) << child.text;
}
