#pragma once
// A game with one current scene whose UI is driven by the game's UI test
// input (or, for the pad, by a scripted input device), and helpers that make
// widgets under it.

#include <gtest/gtest.h>

#include <string_view>

#include "engine/base/log.h"
#include "engine/core/game.h"
#include "engine/input/input.h"
#include "engine/core/node_registry.h"
#include "engine/core/scene_run.h"
#include "engine/input/input_device.h"
#include "engine/widgets/ui_element.h"

class UiGameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Log_SetStderrLevel(LogLevel::Fatal);
    Input_SetDevice(&device);
    uiPad = UI_PadState{};
    game = new Game();
    InitializeGame(game);
    scene = GameCreateScene(game, "s", true, nullptr);
    GameRun(game, 0);
    game->uiTestInputEnabled = true;
    ctx = &game->gameContext;
  }
  void TearDown() override {
    GameTerminate(game);
    Input_SetDevice(nullptr);
    uiPad = UI_PadState{};
    uiInputNode = nullptr;
    Temp_FreeAll();
    Log_SetStderrLevel(LogLevel::Info);
  }

  // A widget of the kind, placed under `parent` (the root when nil) at a
  // rectangle; the scene takes it in at the next frame (or Flush).
  template <typename T>
  T* Make(std::string_view kind, Rectangle r, Node* parent = nullptr) {
    auto* node = static_cast<T*>(Node_CreateByTypeName(scene, kind, parent));
    EXPECT_NE(node, nullptr) << kind;
    node->position = Vector2{r.x, r.y};
    node->globalPosition = Vector2{r.x, r.y};
    node->size = Vector2{r.width, r.height};
    return node;
  }
  void Flush() { ProcessNodeQueues(scene->manager, ctx); }
  // One engine frame; the one-frame test flags are cleared after it.
  void Frame(float dt = 1.0f / 32) {
    GameRun(game, dt);
    device.NextFrame();
    game->uiTestMousePressed = game->uiTestMouseReleased = game->uiTestRightPressed = false;
    game->uiTestKeyEnter = game->uiTestKeySpace = game->uiTestKeyTab = false;
    game->uiTestKeyUp = game->uiTestKeyDown = game->uiTestKeyLeft = game->uiTestKeyRight = false;
    game->uiTestKeyBackspace = game->uiTestKeyEscape = false;
  }

  FakeInputDevice device;
  Game* game = nullptr;
  Scene* scene = nullptr;
  GameContext* ctx = nullptr;
};
