// The editor's dialogs driven by scripts under a display, on a copy of the
// demo project.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "editor/dialogs/script_templates.h"
#include "tests/editor/editor_process_support.h"

namespace fs = std::filesystem;

namespace {

// Each test runs one drive script from tests/editor/dialogs against the project under `project`.
// Screenshots are written under root/shots.
class DialogsDrive : public Editor_DriveTest {
 protected:
  // The prefix names the temporary folder that holds this test's project copy.
  DialogsDrive() : Editor_DriveTest("tovek_dialogs_drive_") {}

  // Runs a script of this folder; the run's output.
  std::string Run(const char* script) {
    // A run passes only when the child exits with 0 and reports " 0 failed". A script with a
    // failed step therefore fails the test even if the process exits cleanly.
    Editor_Child child;
    EXPECT_TRUE(StartDriven(&child, fs::path(TOVEK_SOURCE_DIR) / "tests/editor/dialogs" / script,
                            {"--shots", (root / "shots").string()}));
    EXPECT_EQ(child.quit_when_done(), 0) << child.text;
    EXPECT_NE(child.text.find(" 0 failed"), std::string::npos) << child.text;
    return child.text;
  }
};

TEST_F(DialogsDrive, AddNodeFindsTheCameraByItsNameAndEnterCreatesIt) {
  // The scene is replaced with an empty root, so the script starts with no children in the tree.
  std::ofstream(project / "scenes/main.scene.json", std::ios::binary)
      << R"({"name": "main", "root": {"type": "Node", "name": "root", "children": []}})";
  Run("add_node.drive");
  EXPECT_TRUE(fs::exists(root / "shots/01_add-node.png"));
}

TEST_F(DialogsDrive, AnEditedUntitledSceneOfAProjectWithoutScenesAsksBeforeQuit) {
  std::ofstream(project / "project.json", std::ios::binary)
      << R"({"name": "No Scenes", "version": "1.0.0", "initial_scene": "", "scenes": []})";
  Run("untitled_quit.drive");
}

// The "empty" template with its placeholders filled for a name.
std::string EmptyScript(const std::string& name, const std::string& klass) {
  std::string text(script_templates[0].text);
  // $CLASS$ is replaced before $NAME$. Each search resumes after the inserted text, so a
  // replacement that contains a placeholder is not replaced again.
  for (auto [from, to] : {std::pair<std::string, std::string>{"$CLASS$", klass}, {"$NAME$", name}})
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
      text.replace(at, from.size(), to);
  return text;
}

TEST_F(DialogsDrive, NewScriptWritesTheTemplateAndTakesTheNextFreeName) {
  Run("new_script.drive");
  // The second script takes the suffix _2 because the first name is taken: "enemy_boss_2" with
  // class "EnemyBoss2".
  EXPECT_EQ(ReadText((project / "scripts/enemy_boss.lua").string()), EmptyScript("enemy_boss", "EnemyBoss"));
  EXPECT_EQ(ReadText((project / "scripts/enemy_boss_2.lua").string()), EmptyScript("enemy_boss_2", "EnemyBoss2"));
  EXPECT_TRUE(fs::exists(root / "shots/01_new-script.png"));
}

TEST_F(DialogsDrive, ConnectSignalWritesTheHandlerAndDisconnectRemovesIt) {
  const std::string script =
      "local Ship = {}\n\nfunction Ship:update(dt)\nend\n\nreturn Ship\n";
  std::ofstream(project / "scripts/ship.lua", std::ios::binary) << script;
  Run("connect_signal.drive");
  // The file must be byte-equal afterwards, so connecting and then disconnecting leaves no trace
  // of the handler.
  EXPECT_EQ(ReadText((project / "scripts/ship.lua").string()), script);
}

TEST_F(DialogsDrive, PaletteOpensFilesLinesAndCommands) {
  std::ofstream(project / "scripts/ship.lua", std::ios::binary) << "local Ship = {}\n\n\n\n\nreturn Ship";
  Run("palette.drive");
  EXPECT_TRUE(fs::exists(root / "shots/01_palette-files.png"));
  EXPECT_TRUE(fs::exists(root / "shots/02_shortcuts.png"));
}

TEST_F(DialogsDrive, SaveSceneAsWritesOnceAndNeverOverwrites) {
  Run("save_as.drive");
  const std::string saved = ReadText((project / "scenes/level2.scene.json").string());
  EXPECT_NE(saved.find("\"Ship\""), std::string::npos);
  // The main scene still matches the demo project's copy, so Save As wrote only the new file.
  EXPECT_EQ(ReadText((project / "scenes/main.scene.json").string()),
            ReadText((fs::path(TOVEK_SOURCE_DIR) / "assets/demo_project/scenes/main.scene.json").string()));
}

TEST_F(DialogsDrive, SaveAsOfANewSceneNamesItAfterItsFileAndLeavesNoNewScene) {
  const std::string output = Run("save_as_new.drive");
  // The exact count of passed steps also catches a script that stops early or skips steps.
  EXPECT_NE(output.find("save_as_new.drive: 16 passed, 0 failed"), std::string::npos) << output;
  EXPECT_FALSE(fs::exists(project / "scenes/new_scene.scene.json"));
  EXPECT_TRUE(fs::exists(root / "shots/03_saved-as-level-two.png"));
}

TEST_F(DialogsDrive, SaveAsOfANewSceneReopenedOrDeletedKeepsTheUsersFiles) {
  const std::string output = Run("save_as_new_later.drive");
  EXPECT_NE(output.find("save_as_new_later.drive: 15 passed, 0 failed"), std::string::npos) << output;
  EXPECT_TRUE(fs::exists(project / "scenes/new_scene.scene.json"));
  EXPECT_TRUE(fs::exists(project / "scenes/kept.scene.json"));
  EXPECT_FALSE(fs::exists(project / "scenes/new_scene_2.scene.json"));
  EXPECT_TRUE(fs::exists(root / "shots/02_saved-as-rescued.png"));
}

TEST_F(DialogsDrive, ScriptingReferenceSearchAndSections) {
  Run("reference.drive");
  EXPECT_TRUE(fs::exists(root / "shots/01_reference.png"));
}

TEST_F(DialogsDrive, OpenProjectBrowsesFoldersAndOpensAProject) {
  // The browser starts in the folder that holds the project.
  fs::create_directories(root / "plain/inner");
  fs::create_directories(root / "other");
  // This gives the browser a second project to open beside the plain folders.
  std::ofstream(root / "other/project.json") << R"({"name": "Other"})";
  Run("open_project.drive");
}

TEST_F(DialogsDrive, AnUnapprovedPluginIsAskedForAtOpenAndNewPluginWritesEscapedFiles) {
  fs::create_directories(project / "plugins/stranger");
  std::ofstream(project / "plugins/stranger/plugin.json") << R"({"name": "Stranger", "main": "main.lua"})";
  Run("new_plugin.drive");
  // The new plugin's main.lua must land in the folder under this exact name.
  EXPECT_TRUE(fs::exists(project / "plugins/fancy_tool__2/main.lua"));
}

}  // namespace
