#pragma once
// A hidden window shared by a suite's drawing tests (under a virtual X server
// in CI), and a fresh game with one current scene for every test.

#include <gtest/gtest.h>

#include <raylib.h>

#include "engine/base/log.h"
#include "engine/core/game.h"
#include "engine/core/scene_run.h"

template <int W, int H>
class GlSceneTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    SetTraceLogLevel(LOG_WARNING);
    SetConfigFlags(FLAG_WINDOW_HIDDEN);
    InitWindow(W, H, "drawing test");
  }
  static void TearDownTestSuite() { CloseWindow(); }

  void SetUp() override {
    ASSERT_TRUE(IsWindowReady());
    Log_SetStderrLevel(LogLevel::Warning);
    game = new Game();
    InitializeGame(game);
    game->virtualSize = Vector2{W, H};
    scene = GameCreateScene(game, "s", true, nullptr);
    GameRun(game, 0);  // applies the change without drawing anything visible
    target = LoadRenderTexture(W, H);
  }
  void TearDown() override {
    GameTerminate(game);  // the nodes let go of their textures first
    UnloadRenderTexture(target);
  }

  Game* game = nullptr;
  Scene* scene = nullptr;
  RenderTexture2D target{};
};
