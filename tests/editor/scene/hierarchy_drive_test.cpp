// The Scene panel driven by scripts in the editor child under a display.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/editor/editor_process_support.h"

namespace fs = std::filesystem;

namespace {

class HierarchyDrive : public Editor_DriveTest {
 protected:
  HierarchyDrive() : Editor_DriveTest("tovek_hierarchy_drive_") {}
  // Player, Enemies { EnemyBoss #boss, EnemyGrunt }, a locked Wall.
  void TreeScene() {
    std::ofstream(project / "scenes/main.scene.json") << R"({"name": "main", "root": {"type": "Node", "name": "root",
      "children": [
        {"type": "Node", "name": "Player", "position": [100, 100]},
        {"type": "Node", "name": "Enemies", "position": [50, 0], "children": [
          {"type": "Node", "name": "EnemyBoss", "position": [10, 10], "tags": ["boss"]},
          {"type": "Node", "name": "EnemyGrunt", "position": [20, 10]}]},
        {"type": "Node", "name": "Wall", "position": [0, 300], "editor_locked": true}]}})";
  }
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

// Rows select on release, move under another row, before a row and to the
// empty area by dragging, a move undoes, and the filter keeps its matches.
TEST_F(HierarchyDrive, RowsAreDraggedSelectedAndFiltered) {
  TreeScene();
  Run("hierarchy.drive", "hierarchy.drive: 13 passed, 0 failed");
}
