// The inspector driven by scripts in the editor child under a display, each
// on a small scene of its own.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/editor/editor_process_support.h"

namespace fs = std::filesystem;

namespace {

class InspectorDrive : public Editor_DriveTest {
 protected:
  InspectorDrive() : Editor_DriveTest("tovek_inspector_drive_") {}
  // The main scene holds `children` (scene-file node records) under its root.
  void Scene(const char* children) {
    std::ofstream(project / "scenes/main.scene.json")
        << R"({"name": "main", "root": {"type": "Node", "name": "root", "children": [)" << children << "]}}";
  }
  // Runs a script of tests/editor/drive/ and checks its closing count.
  void Run(const char* script, const char* summary, const char* shot) {
    Editor_Child child;
    const fs::path shots = root / "shots";
    ASSERT_TRUE(StartDriven(&child, DriveScript(script), {"--shots", shots.string()}));
    EXPECT_EQ(child.quit_when_done(), 0) << child.text;
    EXPECT_NE(child.text.find(summary), std::string::npos) << child.text;
    EXPECT_TRUE(fs::exists(shots / shot)) << child.text;
  }
};

}  // namespace

TEST_F(InspectorDrive, TagTypedOnTwoNodesIsOneUndoStep) {
  Scene(R"({"type": "Node", "name": "A"}, {"type": "Node", "name": "B", "position": [40, 0]})");
  Run("insp_tags.drive", "insp_tags.drive: 7 passed, 0 failed", "01_tags-added.png");
}

TEST_F(InspectorDrive, LinkedScaleKeepsItsRatio) {
  Scene(R"({"type": "Node", "name": "N", "position": [100, 100], "scale": [2, 1]})");
  Run("insp_transform.drive", "insp_transform.drive: 6 passed, 0 failed", "01_transform.png");
}

TEST_F(InspectorDrive, HoveredRowFillsTheHelpPane) {
  Scene(R"({"type": "AsepriteNode", "name": "Sprite", "position": [200, 200]})");
  Run("insp_help.drive", "insp_help.drive: 4 passed, 0 failed", "01_help.png");
}

TEST_F(InspectorDrive, ScriptPropertyEditsResetsAndHelp) {
  Scene(R"({"type": "TextureNode", "name": "Ship", "position": [200, 360],
            "script": {"path": "scripts/ship.lua", "properties": {"speed": 180}}})");
  Run("insp_script.drive", "insp_script.drive: 8 passed, 0 failed", "01_script.png");
}

TEST_F(InspectorDrive, StateMachineSectionEditsAreUndoSteps) {
  Scene(R"({"type": "StateMachineNode", "name": "Brain", "state_machine": {
              "initial": "idle", "params": [["speed", 0]],
              "states": [{"name": "idle"}, {"name": "run"}],
              "transitions": [{"from": "idle", "to": "run", "when": [[">", "speed", 1]]}]}})");
  Run("insp_state_machine.drive", "insp_state_machine.drive: 10 passed, 0 failed", "02_state-machine.png");
}
