/*
 * Drives a whole Game through InitializeGame, GameRun and GameTerminate. It checks defaults,
 * quitting, and scene creation, replacement and change with their setup, enter and exit callbacks.
 * It also covers frozen and paused frames, teardown of scripts and the mixer, per-frame release of
 * temporary memory, frame timing under a fake clock, and the choice of clear color. Each test gets
 * a fresh game from the fixture, and tests that terminate it themselves set the pointer to null so
 * TearDown does not terminate it twice.
 */
#include <gtest/gtest.h>

#include "tests/engine/test_support.h"
#include "engine/audio/mixer.h"
#include "engine/base/ticker.h"
#include "engine/core/game.h"
#include "engine/physics/physics_world.h"
#include "engine/input/input.h"
#include "engine/core/node_registry.h"
#include "engine/physics/dynamic_body_node.h"
#include "engine/render/game_picture.h"
#include "engine/physics/timer_node.h"

class GameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Raised to Warning so routine info lines stay off stderr; TearDown restores Info.
    Log_SetStderrLevel(LogLevel::Warning);
    game = new Game();
    InitializeGame(game);
  }
  void TearDown() override {
    // Null when the test already called GameTerminate.
    if (game) GameTerminate(game);
    Temp_FreeAll();
    Log_SetStderrLevel(LogLevel::Info);
  }
  Game* game = nullptr;
};

TEST_F(GameTest, DefaultsAfterInitialize) {
  EXPECT_EQ(game->state, GameState::Initialized);
  EXPECT_TRUE(game->scriptManager.hotReload);
  EXPECT_TRUE(game->scriptManager.isReady);
  EXPECT_TRUE(game->physicsWorld.drawPhysicsDebug);
  EXPECT_TRUE(game->physicsWorld.enableWarmStarting);
  EXPECT_EQ(game->physicsWorld.gravity.y, 300);
  EXPECT_EQ(game->physicsWorld.lengthUnitsPerMeter, 32);
  EXPECT_EQ(game->physicsWorld.subStepCount, 4);
  EXPECT_TRUE(PhysicsWorld_IsValid(&game->physicsWorld));
  EXPECT_EQ(game->virtualSize.x, 1280);
  EXPECT_EQ(game->virtualSize.y, 720);
  EXPECT_EQ(game->backgroundColor.a, 255);
  EXPECT_TRUE(game->input.enabled);
  EXPECT_EQ(game->gameContext.game, game);
  EXPECT_EQ(game->gameContext.scene, nullptr);
  EXPECT_EQ(game->run, GameRun);
}

TEST_F(GameTest, QuitStopsFurtherFrames) {
  // Quitting with no game must do nothing rather than crash.
  GameQuit(nullptr);
  Scene* s = GameCreateScene(game, "main", true, nullptr);
  // The first frame makes the scene created with true the current one.
  GameRun(game, 0.016f);
  EXPECT_EQ(game->sceneManager.currentScene, s);
  GameQuit(game);
  EXPECT_TRUE(game->shouldQuit);
  EXPECT_EQ(game->state, GameState::Quitting);
  game->sceneManager.nextScene = GameCreateScene(game, "other", false, nullptr);
  // With shouldQuit set, GameRun does no work, so the pending change to "other" is never applied.
  GameRun(game, 0.016f);
  EXPECT_EQ(game->sceneManager.currentScene, s);  // no work was done
}

TEST_F(GameTest, CreatingASceneOfAnExistingNameReplacesIt) {
  Scene* first = GameCreateScene(game, "level", true, nullptr);
  GameRun(game, 0.016f);
  ASSERT_EQ(game->sceneManager.currentScene, first);
  // Reusing a name replaces the registered scene, unloads the old one (its manager becomes null)
  // and leaves no current scene, even though the new one was not made current.
  Scene* second = GameCreateScene(game, "level", false, nullptr);
  EXPECT_NE(first, second);
  EXPECT_EQ(game->sceneManager.scenes["level"], second);
  EXPECT_EQ(game->sceneManager.currentScene, nullptr);
  EXPECT_EQ(first->manager, nullptr);
}

TEST_F(GameTest, ChangingToAnUnknownSceneKeepsThePendingOne) {
  Scene* a = GameCreateScene(game, "a", false, nullptr);
  GameChangeScene(game, "a");
  LogCapture log;
  // An unknown name logs an error and keeps the earlier pending change to a.
  GameChangeScene(game, "nope");
  EXPECT_EQ(log.Count(LogLevel::Error, "Scene: nope, not found"), 1);
  EXPECT_EQ(game->sceneManager.nextScene, a);
  // A null scene is likewise refused and logged, and the pending scene is unchanged.
  ChangeScene_ByPtr(&game->sceneManager, nullptr);
  EXPECT_EQ(log.Count(LogLevel::Error, "Cannot change scene. Scene is nil"), 1);
  EXPECT_EQ(game->sceneManager.nextScene, a);
}

TEST_F(GameTest, FindSceneByFileIsExact) {
  EXPECT_EQ(Game_FindSceneByFile(game, "scenes/a.scene.json"), nullptr);
  Scene* a = GameCreateScene(game, "a", false, nullptr);
  a->filePath = "scenes/a.scene.json";
  EXPECT_EQ(Game_FindSceneByFile(game, "scenes/a.scene.json"), a);
  // Matching is exact, so a path differing only in case finds nothing.
  EXPECT_EQ(Game_FindSceneByFile(game, "Scenes/A.scene.json"), nullptr);
}

TEST_F(GameTest, SceneChangeExitsLoadsAndEnters) {
  // Static because captureless lambdas become plain function pointers; cleared so a rerun starts
  // empty.
  static std::vector<std::string> calls;
  calls.clear();
  Scene* a = GameCreateScene(game, "a", true, [](Scene*, GameContext*) { calls.push_back("setup a"); });
  a->onEnter = [](Scene*, GameContext*) { calls.push_back("enter a"); };
  a->onExit = [](Scene*, GameContext*) { calls.push_back("exit a"); };
  Scene* b = GameCreateScene(game, "b", false, [](Scene*, GameContext*) { calls.push_back("setup b"); });
  GameRun(game, 0.016f);
  EXPECT_EQ(game->gameContext.scene, a);
  GameChangeScene(game, "b");
  GameRun(game, 0.016f);
  EXPECT_EQ(game->sceneManager.currentScene, b);
  EXPECT_FALSE(a->isLoaded);
  // Setup comes before enter on load, and exit before the next scene's setup; b has no onEnter, so
  // nothing follows.
  EXPECT_EQ(calls, (std::vector<std::string>{"setup a", "enter a", "exit a", "setup b"}));
}

TEST_F(GameTest, FrozenGameNeitherChangesScenesNorUpdates) {
  Scene* a = GameCreateScene(game, "a", true, nullptr);
  GameRun(game, 0.016f);
  GameCreateScene(game, "b", true, nullptr);
  // While frozen, the pending switch to b is not applied.
  game->frozen = true;
  GameRun(game, 0.016f);
  EXPECT_EQ(game->sceneManager.currentScene, a);
}

TEST_F(GameTest, HostUpdateThatQuitsEndsTheFrameBeforeTheSceneRuns) {
  static int readies;
  readies = 0;
  GameCreateScene(game, "a", true, [](Scene* s, GameContext*) {
    Node* n = CreateNode<Node>(s->manager);
    n->ready = [](Node*, GameContext*) { ++readies; };
    SceneAddNode(s, n, nullptr);
  });
  // The host update quits in the first frame, after the scene change has already loaded the scene
  // and run the node's ready callback.
  game->update = [](Game* g, Scene*, float) { GameQuit(g); };
  GameRun(game, 0.016f);
  EXPECT_EQ(readies, 1);  // the scene change loaded it before the update
  EXPECT_TRUE(game->shouldQuit);
}

TEST_F(GameTest, PausedTreeSkipsPhysicsButRunsTheHostUpdate) {
  GameCreateScene(game, "a", true, nullptr);
  PhysicsBodyId body = PhysicsBody_Create(&game->physicsWorld, PhysicsBodyType::Dynamic, {0, 0}, 0);
  PhysicsBody_AddCircle(&game->physicsWorld, body, 8, 1);
  static int updates;
  updates = 0;
  game->update = [](Game*, Scene*, float) { ++updates; };
  // With the tree paused the body does not fall under gravity, yet the host update still runs
  // once.
  game->treePaused = true;
  GameRun(game, 0.1f);
  EXPECT_EQ(PhysicsBody_GetPosition(&game->physicsWorld, body).y, 0);
  EXPECT_EQ(updates, 1);
  game->treePaused = false;
  GameRun(game, 0.1f);
  EXPECT_GT(PhysicsBody_GetPosition(&game->physicsWorld, body).y, 0);
}

TEST_F(GameTest, TeardownRunsScriptDestroyHandlersBeforeClosingLua) {
  Scene* a = GameCreateScene(game, "a", true, nullptr);
  GameRun(game, 0.016f);
  Node* n = CreateNode<Node>(a->manager);
  SceneAddNode(a, n, nullptr);
  lua_State* L = game->scriptManager.L;
  ASSERT_EQ(luaL_dostring(L, "return { on_destroy = function(self) _G.log_line('destroyed') end }"), LUA_OK);
  // Marked ready so that teardown calls its on_destroy handler.
  ScriptInstance_AttachTable(&game->scriptManager, n, "n.lua")->isReady = true;
  static std::vector<std::string> lines;
  lines.clear();
  // Installed after the script table was made; on_destroy looks log_line up only when it runs,
  // during GameTerminate.
  lua_pushcfunction(L, [](lua_State* S) {
    lines.emplace_back(lua_tostring(S, 1));
    return 0;
  });
  lua_setglobal(L, "log_line");
  // A ref taken before teardown must resolve to null afterwards.
  NodeRef ref = NodeRef_Make(n);
  GameTerminate(game);
  game = nullptr;
  EXPECT_EQ(lines, std::vector<std::string>{"destroyed"});
  EXPECT_EQ(NodeRef_Resolve(&ref), nullptr);
}

TEST_F(GameTest, FrameFreesFinishedVoicesAndTheEndShutsTheMixer) {
  Mixer_Init();
  std::vector<float> samples(64, 0.5f);
  Mixer_Voice_Handle done = Mixer_PlaySound(samples, 0, nullptr, 1, 0, 1);
  Mixer_Voice_Handle playing = Mixer_PlaySound(samples, 0, nullptr, 1, 0, 1);
  // A voice flagged finished is freed by the next frame, while the other stays alive.
  mixer.voices[done.index].finished = true;
  GameRun(game, 0.016f);
  EXPECT_FALSE(Mixer_VoiceAlive(done));
  EXPECT_TRUE(Mixer_VoiceAlive(playing));
  GameTerminate(game);
  game = nullptr;
  // GameTerminate shuts the mixer: the remaining voice dies and no buses are left.
  EXPECT_FALSE(Mixer_VoiceAlive(playing));
  EXPECT_TRUE(Mixer_Buses().empty());
}

TEST_F(GameTest, EachFrameReleasesThePreviousFramesTemporaryMemory) {
  GameRun(game, 0.016f);
  size_t settled = Temp_Used();
  void* leftover = Temp_Allocator()->allocate(1 << 20, 16);  // what one frame's work left behind
  ASSERT_NE(leftover, nullptr);
  ASSERT_GE(Temp_Used(), settled + (1 << 20));
  GameRun(game, 0.016f);
  // The next frame resets the temporary allocator, bringing usage back below the one-megabyte
  // block.
  EXPECT_LT(Temp_Used(), settled + (1 << 20));
}

// --- Frame time -------------------------------------------------------------------

namespace {

// Installed through Time_SetClock; the clock moves only when the test advances it.
int64_t fakeNowNs = 0;
int64_t fake_now() { return fakeNowNs; }
constexpr int64_t FRAME_NS = 16'666'667;  // one frame at 60 Hz

// A scene that takes 0.9 s to load, holding a box at rest and a 0.25 s timer.
void slow_scene(Scene* scene, GameContext*) {
  auto* box = static_cast<DynamicBodyNode*>(Node_CreateByTypeName(scene, "dynamicbody", nullptr));
  Node_SetName(box, "Box");
  box->position = Vector2{100, 100};
  box->shapes.push_back(PhysicsShape_Default(&box->allocator, PhysicsShapeType::Box, Vector2{20, 20}));
  auto* timer = static_cast<TimerNode*>(Node_CreateByTypeName(scene, "timer", nullptr));
  Node_SetName(timer, "Timer");
  TimerNode_SetDuration(timer, 0.25f);
  TimerNode_Start(timer);
  // Loading advances the fake clock by 0.9 s, as a slow load would.
  fakeNowNs += 900'000'000;
}

void count_event(Node*, const EventValue&, GameContext*, void* counter) { ++*static_cast<int*>(counter); }

}  // namespace

TEST_F(GameTest, TheFirstFramesTimeCountsFromTheEndOfLoading) {
  fakeNowNs = 1'000'000'000;
  Time_SetClock(fake_now);
  GameCreateScene(game, "main", true, slow_scene);
  // The scene itself loads during the first frame, so the frame clock must also leave that load
  // out, which is what the second frame checks.
  Game_RestartFrameClock(game);  // the project has loaded
  auto frame = [&] {
    // One 60 Hz frame passes before each measurement.
    fakeNowNs += FRAME_NS;
    float dt = Game_FrameTime(game);
    GameRun(game, dt);
    return dt;
  };
  EXPECT_NEAR(frame(), 1.0 / 60, 1e-6);  // loads the scene and makes the box's body
  Scene* scene = game->sceneManager.currentScene;
  ASSERT_NE(scene, nullptr);
  auto* box = static_cast<DynamicBodyNode*>(Scene_FindNodeByName(scene, "Box"));
  auto* timer = static_cast<TimerNode*>(Scene_FindNodeByName(scene, "Timer"));
  ASSERT_TRUE(box && timer);
  int timeouts = 0;
  // Subscribed after loading, so only expiries from now on are counted.
  Subscribe(&timer->onExpire, count_event, &timeouts);
  float before = box->position.y;
  EXPECT_NEAR(frame(), 1.0 / 60, 1e-6);  // not the 0.9 s the load took
  EXPECT_LT(box->position.y - before, 1.0f);  // 300 px/s² for one frame: about 0.1 px
  EXPECT_EQ(timeouts, 0);
  // 0.25 s at 1/60 s per frame is 15 frames, so 20 frames bound the wait, and the loop stops at
  // the first timeout.
  for (int i = 0; i < 20 && timeouts == 0; ++i) frame();
  EXPECT_EQ(timeouts, 1);  // a quarter of a second later
  // Restores the real clock for later tests.
  Time_SetClock(nullptr);
}

TEST_F(GameTest, AFrameIsClearedToTheScenesBackgroundElseTheGames) {
  game->backgroundColor = Color{1, 2, 3, 255};
  struct Case {
    Color scene;
    Color want;
  } cases[] = {{{18, 20, 30, 255}, {18, 20, 30, 255}}, {{18, 20, 30, 0}, {1, 2, 3, 255}}};
  Scene* scene = GameCreateScene(game, "main", true, nullptr);
  // No frame has run, so no scene is current and the game's color is used.
  EXPECT_EQ(Game_ClearColor(game).r, 1);  // no scene shown yet
  GameRun(game, 0.016f);
  for (const Case& c : cases) {
    scene->backgroundColor = c.scene;
    Color got = Game_ClearColor(game);
    EXPECT_TRUE(got.r == c.want.r && got.g == c.want.g && got.b == c.want.b && got.a == c.want.a)
        << (int)got.r << "," << (int)got.g << "," << (int)got.b << "," << (int)got.a;
  }
}
