// Scene editing driven by a script in the editor child under a display.

#include <gtest/gtest.h>

#include <raylib.h>

#include <filesystem>
#include <fstream>

#include "tests/editor/editor_process_support.h"

namespace fs = std::filesystem;

namespace {

class SceneEditDrive : public Editor_DriveTest {
 protected:
  SceneEditDrive() : Editor_DriveTest("tovek_scene_edit_drive_") {}
  // A 64x64 image of one colour in the project.
  void Image64(const char* rel, Color color) {
    fs::create_directories((project / rel).parent_path());
    ::Image image = GenImageColor(64, 64, color);
    ASSERT_TRUE(ExportImage(image, (project / rel).string().c_str()));
    UnloadImage(image);
  }
  // The project's main scene: sprites Back (Layer1) and Front (Layer2)
  // overlapping at (640..660, 360), and an instance Door at (400, 200) of a
  // component whose child Hinge sits at (600, 200).
  void OverlapScene() {
    Image64("images/red.png", RED);
    Image64("images/blue.png", BLUE);
    fs::create_directories(project / "components");
    std::ofstream(project / "components/door.component.json")
        << R"({"type": "TextureNode", "name": "Door", "texture": "images/red.png", "children": [)"
        << R"({"type": "TextureNode", "name": "Hinge", "position": [200, 0], "texture": "images/blue.png"}]})";
    std::ofstream(project / "scenes/main.scene.json") << R"({"name": "main", "root": {"type": "Node", "name": "root",
      "children": [
        {"type": "TextureNode", "name": "Back", "position": [640, 360], "texture": "images/red.png", "layer": 0},
        {"type": "TextureNode", "name": "Front", "position": [660, 360], "texture": "images/blue.png", "layer": 1},
        {"component": "components/door.component.json", "name": "Door", "position": [400, 200]}]}})";
  }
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

// Picking takes the Layer2 sprite of two overlapping ones, the X arrow moves
// it along x on the grid as one step, and a rubber band over an instance's
// child takes nothing.
TEST_F(SceneEditDrive, PickDragAndRubberBandInTheViewport) {
  OverlapScene();
  Editor_Child child;
  const fs::path shots = root / "shots";
  ASSERT_TRUE(StartDriven(&child, DriveScript("pick_and_drag.drive"), {"--shots", shots.string()}));
  EXPECT_EQ(child.quit_when_done(), 0) << child.text;
  EXPECT_NE(child.text.find("pick_and_drag.drive: 5 passed, 0 failed"), std::string::npos) << child.text;
}

// Copy and paste with the shortcuts, then a rename answered in the Update
// Script References dialog.
TEST_F(SceneEditDrive, ClipboardShortcutsAndTheScriptReferencesDialog) {
  fs::create_directories(project / "scripts");
  std::ofstream(project / "scripts/level.lua")
      << "local Level = {}\nfunction Level:ready()\n  self.door = Scene.find_node(\"Door\")\nend\nreturn Level\n";
  std::ofstream(project / "scenes/main.scene.json") << R"({"name": "main", "root": {"type": "Node", "name": "root",
    "children": [
      {"type": "Node", "name": "Level", "script": {"path": "scripts/level.lua"}},
      {"type": "Node", "name": "Door", "position": [100, 0]}]}})";
  Editor_Child child;
  const fs::path shots = root / "shots";
  ASSERT_TRUE(StartDriven(&child, DriveScript("clipboard_refs.drive"), {"--shots", shots.string()}));
  EXPECT_EQ(child.quit_when_done(), 0) << child.text;
  EXPECT_NE(child.text.find("clipboard_refs.drive: 10 passed, 0 failed"), std::string::npos) << child.text;
}

// A guide from the ruler, alignment and Clear Guides from the commands.
TEST_F(SceneEditDrive, GuidesFromTheRulerAndAlignment) {
  OverlapScene();
  Editor_Child child;
  const fs::path shots = root / "shots";
  ASSERT_TRUE(StartDriven(&child, DriveScript("guides_align.drive"), {"--shots", shots.string()}));
  EXPECT_EQ(child.quit_when_done(), 0) << child.text;
  EXPECT_NE(child.text.find("guides_align.drive: 8 passed, 0 failed"), std::string::npos) << child.text;
}

// A drag on the X arrow snaps to the other sprite without the grid; Alt on
// the centre handle moves the pivot only.
TEST_F(SceneEditDrive, SmartSnappingAndPivotMovesInTheViewport) {
  OverlapScene();
  Editor_Child child;
  const fs::path shots = root / "shots";
  ASSERT_TRUE(StartDriven(&child, DriveScript("smart_snap.drive"), {"--shots", shots.string()}));
  EXPECT_EQ(child.quit_when_done(), 0) << child.text;
  EXPECT_NE(child.text.find("smart_snap.drive: 6 passed, 0 failed"), std::string::npos) << child.text;
}
