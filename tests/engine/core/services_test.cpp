// The service table: the order in which the game starts, runs and ends its
// services, seen through the engine's rows and through a recording row.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/game.h"
#include "engine/core/node_manager.h"
#include "engine/core/services.h"
#include "tests/engine/core/recording_service.h"
#include "tests/engine/test_support.h"

namespace {

using ServiceNames = std::vector<std::string>;

// The names of the engine rows that have a hook, in the order they are called.
template <auto Hook>
ServiceNames rows_with(bool reversed = false) {
  ServiceNames out;
  // Walks the rows in table order and keeps each row whose hook member is set.
  for (const Engine_Service* row : Services_Rows()) {
    if (row->*Hook) out.emplace_back(row->name);
  }
  // The stop and shutdown cases are compared against the reversed table order, which is the
  // teardown order.
  if (reversed) std::reverse(out.begin(), out.end());
  return out;
}

TEST(ServicesTest, EachHookRunsTheServicesInTheFrameAndTeardownOrder) {
  const std::pair<ServiceNames, ServiceNames> cases[] = {
      {rows_with<&Engine_Service::start>(), {"input", "physics", "resources", "scripts"}},
      {rows_with<&Engine_Service::stop>(true), {"tweens", "scene flow", "decoder", "save", "fonts", "locale"}},
      {rows_with<&Engine_Service::shutdown>(true),
       {"scripts", "assets", "materials", "lighting", "sprite shader", "picture", "post effects", "tile cache", "pixel snap",
        "skeletons", "resources", "mixer", "physics", "input", "subtitles", "widgets", "save", "nodes", "components"}},
      {rows_with<&Engine_Service::reload>(), {"resources", "materials", "scripts"}},
      {rows_with<&Engine_Service::poll>(), {"input", "mixer"}},
      {rows_with<&Engine_Service::dispatch>(), {"input"}},
      {rows_with<&Engine_Service::step>(), {"physics"}},
      {rows_with<&Engine_Service::beforeTree>(), {"widgets"}},
      {rows_with<&Engine_Service::afterTree>(), {"tweens", "visibility", "subtitles"}},
      {rows_with<&Engine_Service::prepareDraw>(), {"tile cache", "lighting"}},
      {rows_with<&Engine_Service::beginMaterial>(), {"materials"}},
      {rows_with<&Engine_Service::endMaterial>(), {"materials"}},
      {rows_with<&Engine_Service::composite>(), {"lighting"}},
      {rows_with<&Engine_Service::drawOver>(), {"widgets", "subtitles"}},
      {rows_with<&Engine_Service::newState>(), {"tweens", "input", "accessibility", "physics"}},
      {rows_with<&Engine_Service::deleteState>(), {"tweens", "input", "accessibility", "physics"}},
      {rows_with<&Engine_Service::nodePaused>(), {"physics"}},
      {rows_with<&Engine_Service::sceneShown>(), {"physics"}},
      {rows_with<&Engine_Service::nodePooled>(), {"physics"}},
      {rows_with<&Engine_Service::nodeParked>(), {"tweens"}},
      {rows_with<&Engine_Service::drawScene>(), {"scene draw"}},
      {rows_with<&Engine_Service::warmFont>(), {"fonts"}},
  };
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(cases[i].first, cases[i].second) << "case " << i;
}

TEST(ServicesTest, RowsAreAddedOnceAndOnlyAddedRowsAreRemoved) {
  size_t engineRows = Services_Rows().size();
  // Only the name is set, so every hook of this row is null.
  const Engine_Service extra{.name = "extra"};
  Services_AddRow(&extra);
  // Adding the same row twice adds it once, and a nullptr is ignored.
  Services_AddRow(&extra);
  Services_AddRow(nullptr);
  ASSERT_EQ(Services_Rows().size(), engineRows + 1);
  EXPECT_EQ(Services_Rows().back(), &extra);
  // Removing an engine row has no effect, which leaves SCRIPTS_SERVICE as the last engine row.
  Services_RemoveRow(&SCRIPTS_SERVICE);
  Services_RemoveRow(&extra);
  EXPECT_EQ(Services_Rows().size(), engineRows);
  EXPECT_EQ(Services_Rows().back(), &SCRIPTS_SERVICE);
}

class RecordingRowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Log_SetStderrLevel(LogLevel::Warning);
  }
  void TearDown() override {
    // The game is terminated only if a test left one running. The start-and-end test hands over
    // the fresh game it created for this step.
    if (game) GameTerminate(game);
    Temp_FreeAll();
    Log_SetStderrLevel(LogLevel::Info);
  }
  // A game on its second frame, with a scene whose root has one updating node.
  void StartGame() {
    game = new Game();
    InitializeGame(game);
    game->update = [](Game*, Scene*, float) { RecordingService::Note("game update"); };
    Scene* scene = GameCreateScene(game, "main", true, nullptr);
    // The first frame runs before the scene update and the node are set up. Clearing the log below
    // leaves only the frames the tests run themselves.
    GameRun(game, 0.016f);
    scene->update = [](Scene*, GameContext*, float) { RecordingService::Note("scene update"); };
    Node* node = CreateNode<Node>(scene->manager);
    node->update = [](Node*, GameContext*, float) { RecordingService::Note("node update"); };
    SceneAddNode(scene, node, nullptr);
    ProcessNodeQueues(scene->manager, &game->gameContext);
    log.clear();
  }
  RecordingService recording;
  // `log` refers to the recording row's calls, so hook names and notes land in one list, in the
  // order they were called.
  ServiceNames& log = recording.calls;
  Game* game = nullptr;
};

TEST_F(RecordingRowTest, ARowSeesTheFrameInItsOrder) {
  StartGame();
  GameRun(game, 0.016f);
  EXPECT_EQ(log, (ServiceNames{"reload", "poll", "dispatch", "step", "game update", "scene update", "before tree",
                        "node update", "after tree", "draw over"}));
  log.clear();
  game->treePaused = true;  // no physics step
  game->scriptManager.hotReload = false;
  GameRun(game, 0.016f);
  // Pausing the tree removes the physics step and the node update, and turning hot reload off
  // removes the reload.
  EXPECT_EQ(log, (ServiceNames{"poll", "dispatch", "game update", "scene update", "before tree", "after tree",
                        "draw over"}));
  log.clear();
  game->frozen = true;  // drawn again, nothing runs
  game->scriptManager.hotReload = true;
  GameRun(game, 0.016f);
  // A frozen game keeps the reload and the draw-over pass, but runs no updates.
  EXPECT_EQ(log, (ServiceNames{"reload", "draw over"}));
}

TEST_F(RecordingRowTest, ARowStartsWithTheGameAndEndsAroundItsScenes) {
  StartGame();
  game->scriptManager.hotReload = false;
  GameTerminate(game);
  // Setting game to null means TearDown terminates the game created below instead of this one,
  // which is already terminated.
  game = nullptr;
  // Stopped while the scenes and Lua live; shut down after the scenes.
  EXPECT_EQ(log, (ServiceNames{"stop with scenes with Lua", "shutdown with Lua"}));
  log.clear();
  game = new Game();
  InitializeGame(game);
  EXPECT_EQ(log, (ServiceNames{"start"}));
}

}  // namespace
