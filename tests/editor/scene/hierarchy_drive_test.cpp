// The Scene panel and the scene tab bar driven by scripts in the editor child under a display.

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

// The node menu reorders, hides and moves to the root, the empty area's menu
// selects all, and Move to Scene pastes into the other scene before the
// source loses the node (undo there brings it back).
TEST_F(HierarchyDrive, MenusReorderHideAndMoveToAnotherScene) {
  TreeScene();
  Run("hierarchy_menus.drive", "hierarchy_menus.drive: 11 passed, 0 failed");
}

// Tabs restored from the project's list switch by a click, "Close Others"
// keeps the modified tab, and a modified tab closes through the prompt.
TEST_F(HierarchyDrive, SceneTabsSwitchAndCloseWithThePrompt) {
  fs::create_directories(project / ".tovek");
  std::ofstream(project / ".tovek/open_scenes.json")
      << R"({"open": ["scenes/main.scene.json", "scenes/second.scene.json"], "active": "scenes/main.scene.json"})"
      << "\n";
  Run("scene_tabs.drive", "scene_tabs.drive: 7 passed, 0 failed");
}

// Tabs, the Assets panel and Edit Component switch scenes through one path:
// each scene gets back its own zoom, camera and selection.
TEST_F(HierarchyDrive, EachSceneKeepsItsCameraAndSelection) {
  fs::create_directories(project / ".tovek");
  std::ofstream(project / ".tovek/open_scenes.json")
      << R"({"open": ["scenes/main.scene.json", "scenes/second.scene.json"], "active": "scenes/main.scene.json"})"
      << "\n";
  fs::create_directories(project / "components");
  std::ofstream(project / "components/enemy.component.json") << R"({"type": "Node", "name": "Enemy"})";
  Run("scene_views.drive", "scene_views.drive: 19 passed, 0 failed");
}

// Prompts and windows register their items once they stand where they are
// drawn: a click right after one opens reaches the item aimed at.
TEST_F(HierarchyDrive, ClicksRightAfterAPromptOpensReachIt) {
  fs::create_directories(project / ".tovek");
  std::ofstream(project / ".tovek/open_scenes.json")
      << R"({"open": ["scenes/main.scene.json", "scenes/second.scene.json"], "active": "scenes/main.scene.json"})"
      << "\n";
  Run("prompt_clicks.drive", "prompt_clicks.drive: 4 passed, 0 failed");
}

// A component added as a child from the node menu, opened as its own tab,
// edited and saved: the instance in the scene follows.
TEST_F(HierarchyDrive, ComponentDocumentsOpenInTabsAndUpdateInstances) {
  fs::create_directories(project / "components");
  std::ofstream(project / "components/enemy.component.json")
      << R"({"type": "Node", "name": "Enemy", "children": [{"type": "Node", "name": "Eye", "position": [3, 0]}]})";
  std::ofstream(project / "scenes/main.scene.json") << R"({"name": "main", "root": {"type": "Node", "name": "root",
      "children": [{"type": "Node", "name": "Spawner", "position": [100, 100]}]}})";
  Run("components.drive", "components.drive: 8 passed, 0 failed");
}
