#pragma once
// A game driven by a fake input device, with scripts, a scene to attach
// them to and its user-data folder in a temporary folder.

#include <gtest/gtest.h>

#include <lua.hpp>

#include <string>

#include "engine/core/game.h"
#include "engine/input/input.h"
#include "engine/core/scene_run.h"
#include "engine/input/input_device.h"
#include "engine/project/save.h"
#include "tests/engine/project_test_support.h"
#include "tests/engine/test_support.h"

// An input system alone, read through a fake device.
class FakeDeviceInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Input_SetDevice(&device);
    Input_Init(&input);
  }
  void TearDown() override {
    InputSystem_Destroy(&input);
    Input_SetDevice(nullptr);
  }
  // Runs one frame of input, then opens the device's next frame.
  void Frame(float dt = 0.1f) {
    Input_Update(&input, dt);
    device.NextFrame();
  }

  FakeInputDevice device;
  InputSystem input;
};

class InputGameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Log_SetStderrLevel(LogLevel::Fatal);
    Input_SetDevice(&device);
    Save_SetDirectory(user.path());
    game = new Game();
    InitializeGame(game);
    scene = GameCreateScene(game, "s", true, nullptr);
    GameRun(game, 0);
    device.NextFrame();
  }
  void TearDown() override {
    GameTerminate(game);
    Input_SetDevice(nullptr);
    Save_ResetState();
    Temp_FreeAll();
    Log_SetStderrLevel(LogLevel::Info);
  }

  // One game frame, then the device's next frame opens.
  void Frame(float dt = 0.1f) {
    GameRun(game, dt);
    device.NextFrame();
  }
  // Runs a chunk; gives "ok" or the error.
  std::string Run(const std::string& code) { return Lua_Run(game->scriptManager.L, code); }
  // A Lua expression's value through tostring.
  std::string Eval(const std::string& expr) { return Lua_Value(game->scriptManager.L, expr); }
  // A node in the scene with a ready script made from code returning a table.
  ScriptInstance* AttachScript(const std::string& code) {
    Node* node = CreateNode<Node>(scene->manager);
    SceneAddNode(scene, node, nullptr);
    ProcessNodeQueues(scene->manager, &game->gameContext);
    lua_State* L = game->scriptManager.L;
    if (luaL_dostring(L, code.c_str()) != LUA_OK) {
      ADD_FAILURE() << lua_tostring(L, -1);
      lua_settop(L, 0);
      return nullptr;
    }
    ScriptInstance* instance = ScriptInstance_AttachTable(&game->scriptManager, node, "pads.lua");
    if (instance) instance->isReady = true;
    return instance;
  }
  std::string UserFile(const std::string& name) { return ReadText(user / name); }

  FakeInputDevice device;
  TempDir user;
  Game* game = nullptr;
  Scene* scene = nullptr;
};
