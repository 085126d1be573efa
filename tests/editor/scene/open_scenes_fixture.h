#pragma once
// A project folder of small scene files opened in a hosted game, as the
// editor opens them: the base of the in-process tests of saving, closing,
// quitting and the frame's upkeep.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "editor/shell/editor_state.h"
#include "editor/scene/scene_history.h"
#include "editor/scene/scene_tabs.h"
#include "engine/base/arena.h"
#include "engine/base/log.h"
#include "engine/core/game.h"
#include "engine/core/scene.h"
#include "engine/project/asset_manager.h"
#include "tests/test_dirs.h"

// Derived fixtures write their scene files with HostScenes and open the
// ones they edit with Open; the scenes opened are forgotten by the history,
// the game ends and the folder goes at the end.
class HostedScenesTest : public ::testing::Test {
 protected:
  // Writes `text` as scenes/<name>.scene.json for each name in a fresh
  // project folder named from `prefix`, and starts a game on the project.
  void HostScenes(const std::string& prefix, const char* text, std::initializer_list<const char*> names) {
    Log_SetStderrLevel(LogLevel::Fatal);
    root = Test_TempDir(prefix);
    std::filesystem::create_directories(root / "scenes");
    for (const char* name : names) std::ofstream(root / "scenes" / (std::string(name) + ".scene.json")) << text;
    state.projectDir = root.string();
    state.game = Editor_NewHostedGame();
    AssetManager_SetProjectDir(&state.game->assetManager, state.projectDir);
    state.game->resourceManager.projectDir = state.game->assetManager.projectDir;
  }
  // Opens scenes/<name>.scene.json as the edited scene.
  Scene* Open(const std::string& name) {
    Scene* scene = Editor_OpenScene(&state, "scenes/" + name + ".scene.json");
    if (scene && std::find(opened.begin(), opened.end(), scene) == opened.end()) opened.push_back(scene);
    return scene;
  }
  void TearDown() override {
    for (Scene* scene : opened) Editor_ForgetSceneHistory(&state.history, scene);
    SceneTabs_Shutdown();  // the tabs point at the scenes freed next
    GameTerminate(state.game);
    state.game = nullptr;
    Temp_FreeAll();
    std::filesystem::remove_all(root);
    Log_SetStderrLevel(LogLevel::Info);
  }
  // A scene file's text as it is on disk.
  std::string File(const char* name) { return ReadText((root / "scenes" / name).string()); }

  std::filesystem::path root;
  EditorState state;
  std::vector<Scene*> opened;
};

// Scenes a, b and c open in tabs, c the edited one.
class OpenScenesTest : public HostedScenesTest {
 protected:
  static constexpr const char* SCENE_TEXT =
      R"({"name": "s", "root": {"type": "Node", "name": "root", "children": [{"type": "Node", "name": "Box", "position": [1, 2]}, {"type": "Node", "name": "Other"}]}})";

  void SetUp() override {
    HostScenes("tovek_scenes_", SCENE_TEXT, {"a", "b", "c"});
    SceneTabs_Shutdown();
    for (Scene** scene : {&a, &b, &c}) {
      *scene = Open(std::string(1, "abc"[scene - &a]));
      ASSERT_NE(*scene, nullptr);
      scene_tabs_track(*scene);
    }
  }
  void TearDown() override {
    SceneTabs_Shutdown();
    HostedScenesTest::TearDown();
  }
  // Moves the edited scene's box, as one undo step.
  void Edit(float x) {
    Editor_RecordUndo(&state, "Move Box");
    Scene_FindNodeByName(state.scene, "Box")->position.x = x;
  }
  // Makes a scene's file unwritable: a folder stands where it was.
  void BlockFile(const char* name) {
    std::filesystem::remove(root / "scenes" / name);
    std::filesystem::create_directories(root / "scenes" / name / "kept");
  }
  bool Logged(const std::string& line) const {
    for (const LogEntry& e : state.log)
      if (e.message == line) return true;
    return false;
  }

  Scene* a = nullptr;
  Scene* b = nullptr;
  Scene* c = nullptr;
};
