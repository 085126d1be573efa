/*
 * Sets up a temporary project holding scenes a, b and c, a game whose asset and resource managers
 * point at it, and scene tabs tracking the three opened scenes. SetUp writes the same scene text
 * to each file before opening them. TearDown drops history and tabs and ends the game before
 * removing the folder. Helper methods let a test change the edited scene, read a file back, make a
 * save fail and search the log.
 */
#pragma once
// A project folder with three small scene files opened in a hosted game, as
// the editor opens them: the base of the in-process tests of saving, closing
// and quitting.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "editor/editor_state.h"
#include "editor/scene_history.h"
#include "editor/scene_tabs.h"
#include "engine/base/arena.h"
#include "engine/base/log.h"
#include "engine/core/game.h"
#include "engine/core/scene.h"
#include "engine/project/asset_manager.h"
#include "tests/test_dirs.h"

class OpenScenesTest : public ::testing::Test {
 protected:
  // Each scene has a Box at (1, 2), which Edit moves, and a sibling named Other.
  static constexpr const char* SCENE_TEXT =
      R"({"name": "s", "root": {"type": "Node", "name": "root", "children": [{"type": "Node", "name": "Box", "position": [1, 2]}, {"type": "Node", "name": "Other"}]}})";

  void SetUp() override {
    // Only fatal log lines reach stderr during the test; TearDown sets Info back.
    Log_SetStderrLevel(LogLevel::Fatal);
    root = Test_TempDir("tovek_scenes_");
    std::filesystem::create_directories(root / "scenes");
    for (const char* name : {"a", "b", "c"}) std::ofstream(root / "scenes" / (std::string(name) + ".scene.json")) << SCENE_TEXT;
    state.projectDir = root.string();
    state.game = new Game();
    InitializeGame(state.game);
    AssetManager_SetProjectDir(&state.game->assetManager, state.projectDir);
    // The resource manager takes the directory the asset manager stored, so both resolve paths
    // alike.
    state.game->resourceManager.projectDir = state.game->assetManager.projectDir;
    // Tabs left by an earlier test are cleared before the new scenes are tracked.
    SceneTabs_Shutdown();
    for (Scene** scene : {&a, &b, &c}) {
      const std::string file = std::string("scenes/") + "abc"[scene - &a] + ".scene.json";
      *scene = Editor_OpenScene(&state, file);
      ASSERT_NE(*scene, nullptr);
      scene_tabs_track(*scene);
    }
  }
  void TearDown() override {
    // Each scene's undo history is dropped before GameTerminate runs.
    for (Scene* scene : {a, b, c}) Editor_ForgetSceneHistory(&state.history, scene);
    SceneTabs_Shutdown();
    GameTerminate(state.game);
    state.game = nullptr;
    Temp_FreeAll();
    std::filesystem::remove_all(root);
    Log_SetStderrLevel(LogLevel::Info);
  }
  // Moves the edited scene's box, as one undo step.
  void Edit(float x) {
    // The undo step is recorded before the change, so undoing returns the box to its old x.
    Editor_RecordUndo(&state, "Move Box");
    Scene_FindNodeByName(state.scene, "Box")->position.x = x;
  }
  std::string File(const char* name) {
    std::ifstream in(root / "scenes" / name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Makes a scene's file unwritable: a folder stands where it was.
  void BlockFile(const char* name) {
    // A non-empty folder at the file's path makes writing there fail.
    std::filesystem::remove(root / "scenes" / name);
    std::filesystem::create_directories(root / "scenes" / name / "kept");
  }
  bool Logged(const std::string& line) const {
    for (const LogEntry& e : state.log)
      if (e.message == line) return true;
    return false;
  }

  std::filesystem::path root;
  EditorState state;
  Scene* a = nullptr;
  Scene* b = nullptr;
  Scene* c = nullptr;
};
