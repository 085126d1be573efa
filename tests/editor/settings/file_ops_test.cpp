// File operations: Save As paths, the project switch, new scenes, Save Scene
// As and the .tovek export, on a hosted game.

#include <gtest/gtest.h>

#include <filesystem>

#include "editor/drive/test_drive.h"
#include "editor/scene/scene_tabs.h"
#include "editor/settings/file_ops.h"
#include "editor/settings/recent_dirs.h"
#include "editor/shell/name_prompt.h"
#include "editor/shell/settings.h"
#include "engine/core/game.h"
#include "engine/core/node_manager.h"
#include "engine/core/node_registry.h"
#include "engine/core/scene.h"
#include "engine/core/game_api.h"
#include "engine/project/tovek_package.h"
#include "tests/editor/scene/open_scenes_fixture.h"

namespace fs = std::filesystem;

namespace {

// Runs the editor's file operations on a hosted game. Each test starts from a temporary project
// with one scene, "main", holding a node Box at (10, 20), open in the editor at a 1280x720 virtual
// size. The tests then check files on disk, project.json, the scene list, log messages and open
// tabs. SetUp resets GlobalSettings and points settingsPath into the project. TearDown clears
// settingsPath and turns GlobalDrive off, so no test inherits them. Tests that switch GlobalDrive
// on get answers at once, such as a logged "Would open project" line in place of a real switch.
class FileOps : public HostedScenesTest {
 protected:
  void SetUp() override {
    HostScenes("tovek_file_ops_",
               "{\"name\": \"main\", \"root\": {\"type\": \"Node\", \"name\": \"root\", \"children\": [{\"type\": "
               "\"Node\", \"name\": \"Box\", \"position\": [10, 20]}]}}",
               {"main"});
    // Resetting to defaults keeps projects_dir and recent_projects from one test out of the next.
    GlobalSettings = Editor_DefaultSettings();
    // Settings are written inside the temporary project.
    settingsPath = (root / "settings.ini").string();
    // The new-scene camera is centred at half of this size, (640, 360).
    state.project.virtual_width = 1280;
    state.project.virtual_height = 720;
    // Tests compare the project's scene list against this starting list of one.
    state.project.scenes = {"scenes/main.scene.json"};
    ASSERT_NE(Open("main"), nullptr);
  }
  void TearDown() override {
    settingsPath.clear();
    // Drive mode is set by some tests and must not carry over.
    GlobalDrive.active = false;
    HostedScenesTest::TearDown();
  }
};

}  // namespace

TEST(FileOpsPaths, WithSuffix) {
  struct Case {
    const char* name;
    const char* expected;
  } cases[] = {{"hero", "scripts/hero.lua"}, {"hero.lua", "scripts/hero.lua"}, {"ai/hero", "ai/hero.lua"}};
  // A folder is added only to a bare name, and the suffix only when it is missing. "hero" becomes
  // scripts/hero.lua, "hero.lua" keeps its suffix, and "ai/hero" already has a folder, so it stays
  // out of scripts.
  for (const Case& c : cases) EXPECT_EQ(with_suffix(c.name, "scripts", ".lua"), c.expected) << c.name;
}

TEST_F(FileOps, NewScenesTakeTheFirstFreeNameAndACentredCamera) {
  // new_scene is already taken on disk, so the first free name is new_scene_2.
  WriteText((root / "scenes/new_scene.scene.json").string(), "{}");
  Toolbar_NewScene(&state);
  EXPECT_EQ(state.scene->filePath, "scenes/new_scene_2.scene.json");
  fs::remove(root / "scenes/new_scene_2.scene.json");  // still registered: its name stays taken
  Toolbar_NewScene(&state);
  EXPECT_EQ(state.scene->filePath, "scenes/new_scene_3.scene.json");
  // The new file holds a root and a CameraNode at (640, 360), half of 1280x720.
  EXPECT_EQ(ReadText((root / "scenes/new_scene_3.scene.json").string()),
            "{\"name\": \"new_scene_3\", \"root\": {\"type\": \"Node\", \"name\": \"root\", \"children\": "
            "[{\"type\": \"CameraNode\", \"name\": \"Camera\", \"position\": [640, 360]}]}}");
  EXPECT_EQ(state.project.scenes.back(), "scenes/new_scene_3.scene.json");
  // project.json is rewritten to list the new scene.
  EXPECT_NE(ReadText((root / "project.json").string()).find("scenes/new_scene_3.scene.json"), std::string::npos);
}

TEST_F(FileOps, SaveAsPromptAndSaveSceneAs) {
  // Save As on a saved scene opens a prompt filled with the scene's path plus "_copy".
  Editor_SaveAsActive(&state);
  EXPECT_EQ(prompt.kind, Prompt_Kind::SaveSceneAs);
  EXPECT_STREQ(prompt.text, "scenes/main_copy.scene.json");
  // A bare name is given the scenes/ folder and the .scene.json suffix.
  ASSERT_TRUE(Editor_SaveSceneAs(&state, "copy"));
  EXPECT_EQ(state.scene->filePath, "scenes/copy.scene.json");
  // The copy holds main's content, including Box.
  EXPECT_NE(ReadText((root / "scenes/copy.scene.json").string()).find("\"Box\""), std::string::npos);
  EXPECT_EQ(state.project.scenes.back(), "scenes/copy.scene.json");
}

TEST_F(FileOps, SaveAsOfANewSceneNamesItAfterItsFileAndLeavesNothingOfTheOldName) {
  WriteText((root / "project.json").string(), "{\"name\": \"Game\"}");
  // This script refers to the untitled scene's path, so the test can check that Save As rewrites
  // such references.
  WriteText((root / "scripts/flow.lua").string(), "Scene.change(\"scenes/new_scene.scene.json\")\n");
  Toolbar_NewScene(&state);
  Scene* scene = state.scene;
  ASSERT_NE(scene, nullptr);
  opened.push_back(scene);
  EXPECT_TRUE(Editor_SceneIsUntitled(&state, scene));
  // Recording an undo step and adding a node gives the scene both history and unsaved edits.
  // ProcessNodeQueues applies the queued creation.
  Editor_RecordUndo(&state, "Add");
  Node_CreateByTypeName(scene, "Node", nullptr);
  ProcessNodeQueues(scene->manager, &state.game->gameContext);

  ASSERT_TRUE(Editor_SaveSceneAs(&state, "scenes/game_over.scene.json"));
  EXPECT_EQ(state.log.back().message, "Saved scene as scenes/game_over.scene.json");
  EXPECT_EQ(state.scene, scene);  // the same scene, its history kept
  EXPECT_TRUE(Editor_CanUndo(&state));
  EXPECT_EQ(scene->filePath, "scenes/game_over.scene.json");
  EXPECT_EQ(state.scenePath, "scenes/game_over.scene.json");
  EXPECT_EQ(scene->name, "game_over");
  // The untitled scene's old name is gone from the scene manager, as well as its file lookup.
  EXPECT_EQ(state.game->sceneManager.scenes.count("new_scene"), 0u);
  EXPECT_EQ(Game_FindSceneByFile(state.game, "scenes/new_scene.scene.json"), nullptr);
  EXPECT_FALSE(Editor_SceneIsModified(&state, scene));
  EXPECT_FALSE(Editor_SceneIsUntitled(&state, scene));
  const std::string text = ReadText((root / "scenes/game_over.scene.json").string());
  // rfind with position 0 checks for a prefix: the pretty-printed file must open with the new
  // name.
  EXPECT_EQ(text.rfind("{\n  \"name\": \"game_over\"", 0), 0u) << text;
  EXPECT_NE(text.find("\"Node\""), std::string::npos);
  // Saving an untitled scene moves its file rather than leaving a copy behind.
  EXPECT_FALSE(fs::exists(root / "scenes/new_scene.scene.json"));
  EXPECT_EQ(state.project.scenes, (std::vector<std::string>{"scenes/main.scene.json", "scenes/game_over.scene.json"}));
  const std::string config = ReadText((root / "project.json").string());
  EXPECT_EQ(config.find("new_scene"), std::string::npos) << config;
  EXPECT_NE(config.find("scenes/game_over.scene.json"), std::string::npos) << config;
  EXPECT_EQ(ReadText((root / "scripts/flow.lua").string()), "Scene.change(\"scenes/game_over.scene.json\")\n");
  for (const Scene* open : sceneTabs.open) EXPECT_NE(open->filePath, "scenes/new_scene.scene.json");
  GlobalDrive.active = true;  // exported beside the project at once
  Toolbar_ExportTovek(&state);
  // The package sits next to the project folder and is named after it with ".tovek" added.
  const fs::path package = root.parent_path() / (root.filename().string() + ".tovek");
  std::unique_ptr<TovekPackage> packed = TovekPackage_Open(package.string());
  ASSERT_NE(packed, nullptr) << state.log.back().message;
  EXPECT_TRUE(TovekPackage_HasFile(packed.get(), "scenes/game_over.scene.json"));
  EXPECT_FALSE(TovekPackage_HasFile(packed.get(), "scenes/new_scene.scene.json"));
  TovekPackage_Close(&packed);
  fs::remove(package);

  // Named now: another Save As copies it and leaves it as it is.
  ASSERT_TRUE(Editor_SaveSceneAs(&state, "again"));
  // The scene is no longer untitled, so this Save As copies and leaves game_over.scene.json in
  // place.
  EXPECT_TRUE(fs::exists(root / "scenes/game_over.scene.json"));
  EXPECT_EQ(state.scene->filePath, "scenes/again.scene.json");
  EXPECT_EQ(state.scene->name, "again");
  opened.push_back(state.scene);
}

TEST_F(FileOps, SaveAsOfASceneWithoutAFileGivesItTheFileAndItsName) {
  Scene* scene = state.scene;
  // Clearing the path and resetting the baseline leaves an unmodified scene with no file.
  scene->filePath.clear();
  Editor_SetSceneBaseline(&state, scene);
  ASSERT_TRUE(Editor_SaveSceneAs(&state, "title"));
  EXPECT_EQ(state.scene, scene);
  EXPECT_EQ(scene->filePath, "scenes/title.scene.json");
  EXPECT_EQ(scene->name, "title");
  EXPECT_EQ(ReadText((root / "scenes/title.scene.json").string()).rfind("{\n  \"name\": \"title\"", 0), 0u);
  EXPECT_EQ(state.project.scenes.back(), "scenes/title.scene.json");
  // The game now finds this same scene by its new file.
  EXPECT_EQ(Game_FindSceneByFile(state.game, "scenes/title.scene.json"), scene);
}

TEST_F(FileOps, SaveSceneAsRefusesPathsOutsideTheProject) {
  // Each entry escapes the project in a different way: by a leading "..", by ".." after
  // normalising, or as an absolute path.
  for (const char* typed : {"../outside", "scenes/../../outside", "/tmp/outside"}) {
    EXPECT_FALSE(Editor_SaveSceneAs(&state, typed)) << typed;
    EXPECT_EQ(state.log.back().level, Editor_LogLevel::Error) << typed;
    EXPECT_NE(state.log.back().message.find("is not a path inside the project"), std::string::npos) << typed;
  }
  // A refusal writes nothing outside the project.
  EXPECT_FALSE(fs::exists(root.parent_path() / "outside.scene.json"));
}

TEST_F(FileOps, SaveSceneAsCleansThePathAndRefusesNamesThatAreEmptyOrBeginWithADot) {
  struct Case {
    const char* typed;
    const char* saved;  // the file written, or "" for a refusal naming `refused`
    const char* refused;
  } cases[] = {
      {"scenes/", "", "scenes/.scene.json"},
      {"", "", "scenes/.scene.json"},
      {".", "", "scenes/..scene.json"},
      {"..", "", "scenes/...scene.json"},
      {"scenes/.hidden", "", "scenes/.hidden.scene.json"},
      {"scenes/./", "", "scenes/.scene.json"},
      {"scenes/../scenes/x", "scenes/x.scene.json", ""},
      {"scenes//y.scene.json", "scenes/y.scene.json", ""},
  };
  for (const Case& c : cases) {
    // An empty saved path marks a case that must be refused. The refusal message names the path
    // after the folder and suffix are added; for example, "." becomes "scenes/..scene.json".
    if (*c.saved == '\0') {
      EXPECT_FALSE(Editor_SaveSceneAs(&state, c.typed)) << c.typed;
      EXPECT_EQ(state.log.back().level, Editor_LogLevel::Error) << c.typed;
      EXPECT_EQ(state.log.back().message,
                std::string(c.refused) + ": a scene's name can't be empty or begin with \".\"") << c.typed;
      continue;
    }
    ASSERT_TRUE(Editor_SaveSceneAs(&state, c.typed)) << c.typed << ": " << state.log.back().message;
    // Saving a named scene as a copy opens the copy, so it logs "Opened scene" rather than "Saved
    // scene as".
    EXPECT_EQ(state.log.back().message, std::string("Opened scene ") + c.saved) << c.typed;
    EXPECT_EQ(state.scene->filePath, c.saved) << c.typed;
    EXPECT_EQ(state.project.scenes.back(), c.saved) << c.typed;
    opened.push_back(state.scene);
  }
  // No refused case left behind a file whose name begins with a dot.
  for (const auto& entry : fs::directory_iterator(root / "scenes"))
    EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
}

TEST_F(FileOps, ANewSceneSavedClosedAndOpenedAgainIsCopiedBySaveAs) {
  // Both scenes are tracked as tabs so that closing one tab has something to close.
  scene_tabs_track(state.scene);
  Toolbar_NewScene(&state);
  Scene* scene = state.scene;
  opened.push_back(scene);
  scene_tabs_track(scene);
  // After a first save and a close, the new scene is registered and on disk, so it no longer
  // counts as untitled.
  ASSERT_TRUE(Editor_SaveSceneDocument(&state, scene));
  scene_tabs_close(&state, scene);
  ASSERT_EQ(Open("new_scene"), scene);  // the scene manager keeps it registered
  EXPECT_FALSE(Editor_SceneIsUntitled(&state, scene));

  // Save As therefore copies here, and the original file, path and project entry all stay.
  ASSERT_TRUE(Editor_SaveSceneAs(&state, "kept"));
  EXPECT_EQ(state.scene->filePath, "scenes/kept.scene.json");
  opened.push_back(state.scene);
  EXPECT_TRUE(fs::exists(root / "scenes/new_scene.scene.json"));
  EXPECT_EQ(scene->filePath, "scenes/new_scene.scene.json");
  EXPECT_EQ(state.project.scenes, (std::vector<std::string>{"scenes/main.scene.json", "scenes/new_scene.scene.json",
                                                            "scenes/kept.scene.json"}));
  EXPECT_NE(ReadText((root / "project.json").string()).find("scenes/new_scene.scene.json"), std::string::npos);
}

TEST_F(FileOps, SaveAsOfANewSceneWhoseFileWasDeletedWritesItAtTheNewPath) {
  Toolbar_NewScene(&state);
  Scene* scene = state.scene;
  opened.push_back(scene);
  Editor_RecordUndo(&state, "Add");
  Node_CreateByTypeName(scene, "Node", nullptr);
  ProcessNodeQueues(scene->manager, &state.game->gameContext);
  // Deleting the untitled scene's file leaves Save As nothing to move, yet it still writes the
  // scene at the new path and renames it.
  fs::remove(root / "scenes/new_scene.scene.json");

  ASSERT_TRUE(Editor_SaveSceneAs(&state, "rescued")) << state.log.back().message;
  EXPECT_EQ(state.log.back().message, "Saved scene as scenes/rescued.scene.json");
  EXPECT_EQ(state.scene, scene);
  EXPECT_EQ(scene->filePath, "scenes/rescued.scene.json");
  EXPECT_EQ(scene->name, "rescued");
  EXPECT_FALSE(Editor_SceneIsModified(&state, scene));
  EXPECT_NE(ReadText((root / "scenes/rescued.scene.json").string()).find("\"Node\""), std::string::npos);
  EXPECT_FALSE(fs::exists(root / "scenes/new_scene.scene.json"));
  EXPECT_EQ(state.project.scenes, (std::vector<std::string>{"scenes/main.scene.json", "scenes/rescued.scene.json"}));
  const std::string config = ReadText((root / "project.json").string());
  EXPECT_EQ(config.find("new_scene"), std::string::npos) << config;
  EXPECT_NE(config.find("scenes/rescued.scene.json"), std::string::npos) << config;
}

TEST_F(FileOps, SwitchProjectRefusesFoldersWithoutAProject) {
  GlobalDrive.active = true;
  // The scenes folder has no project.json, so it is refused.
  Editor_SwitchProject(&state, (root / "scenes").string());
  EXPECT_EQ(state.log.back().message, (root / "scenes").string() + " is not a project (no project.json)");
  WriteText((root / "other/project.json").string(), "{}");
  Editor_SwitchProject(&state, (root / "other/").string());
  // The typed path is logged as given, trailing slash and all.
  EXPECT_EQ(state.log.back().message, "Would open project " + (root / "other/").string());
  // projects_dir remembers the chosen project's parent, which is root.
  EXPECT_EQ(GlobalSettings.projects_dir, root.string());
  // In drive mode, no project is left pending.
  EXPECT_TRUE(state.pendingProject.empty());
  Editor_SwitchProject(&state, "/nowhere/game.tovek");  // a package needs no project.json
  EXPECT_EQ(state.log.back().message, "Would open project /nowhere/game.tovek");
}

TEST_F(FileOps, ExportWritesThePackageBesideTheProjectAndSavesFirst) {
  WriteText((root / "project.json").string(), "{\"name\": \"Game\"}");
  // The undo step records Box at x = 99. The later 77 is an unsaved live edit that the export must
  // save first.
  Scene_FindNodeByName(state.scene, "Box")->position.x = 99;
  Editor_RecordUndo(&state, "Move");
  Scene_FindNodeByName(state.scene, "Box")->position.x = 77;
  GlobalDrive.active = true;  // no dialog answer queued: the default folder at once
  Toolbar_ExportTovek(&state);
  const fs::path package = root.parent_path() / (root.filename().string() + ".tovek");
  EXPECT_TRUE(fs::is_regular_file(package)) << state.log.back().message;
  EXPECT_EQ(state.log.back().message, "Exported portable .tovek archive: " + package.string());
  // The saved scene file holds 77, so the export saved before packing.
  EXPECT_NE(ReadText((root / "scenes/main.scene.json").string()).find("77"), std::string::npos);
  fs::remove(package);
}

TEST_F(FileOps, NewProjectFromThePromptNeverWritesOverAProject) {
  GlobalDrive.active = true;
  // A relative path is taken from the project folder, so "../made" creates a sibling of it.
  ASSERT_TRUE(Editor_NewProjectAt(&state, "../made"));
  const fs::path made = root.parent_path() / "made";
  EXPECT_TRUE(fs::is_regular_file(made / "project.json"));
  ASSERT_GE(state.log.size(), 2u);
  // Creating a project logs two lines in order: the creation, then the open.
  EXPECT_EQ(state.log[state.log.size() - 2].message, "Created project " + made.string());
  EXPECT_EQ(state.log.back().message, "Would open project " + made.string());
  // A second call on the same folder is refused, because project.json is already there.
  EXPECT_FALSE(Editor_NewProjectAt(&state, made.string()));
  EXPECT_EQ(state.log.back().message, made.string() + " already has a project");
  // A folder that cannot be made (under a file) is reported as such.
  const fs::path blocked = made / "project.json" / "inner";
  EXPECT_FALSE(Editor_NewProjectAt(&state, blocked.string()));
  EXPECT_EQ(state.log.back().message, "Could not create " + blocked.string());
  fs::remove_all(made);
}

TEST_F(FileOps, OpenProjectDialogStartsAtTheRememberedOrTheRecentParent) {
  GlobalSettings.recent_projects = {(root / "games/last").string()};
  // With no projects_dir set, the dialog starts in the parent of the most recent project.
  Editor_OpenProjectDialog(&state);
  EXPECT_TRUE(browser.openRequest);
  EXPECT_EQ(browser.folder, (root / "games").string());
  fs::create_directories(root / "kept");
  // Once projects_dir names a folder that exists, it takes precedence over the recent list.
  GlobalSettings.projects_dir = (root / "kept").string();
  Editor_OpenProjectDialog(&state);
  EXPECT_EQ(browser.folder, (root / "kept").string());
  GlobalSettings.recent_projects.clear();
  GlobalSettings.projects_dir.clear();
  Editor_OpenProjectDialog(&state);
  // With neither set, the dialog starts in the open project's parent.
  EXPECT_EQ(browser.folder, root.parent_path().string());
}
