// Games made and ended one after the other in one process: each starts as in
// a fresh process, whatever the one before it left behind.

#include <gtest/gtest.h>

#include <lua.hpp>

#include <string>

#include "engine/core/game.h"
#include "engine/input/accessibility.h"
#include "engine/core/node_manager.h"
#include "engine/physics/physics_world.h"
#include "engine/project/save.h"
#include "engine/render/pixel_snap.h"
#include "engine/skeleton/skeleton_cache.h"
#include "engine/resources/shared_texture.h"
#include "engine/text/subtitles.h"
#include "engine/text/text_font.h"
#include "engine/audio/mixer.h"
#include "tests/engine/test_support.h"

namespace {

// One thing a game can leave behind: `look` gives what the game sees of it
// at its start, and `use` then makes the game leave it.
struct Leftover {
  const char* name;
  std::string (*look)(Game* game);
  void (*use)(Game* game);
  const char* fresh;  // what `look` gives in a fresh process
};

// A node "n" in the game's current scene, with a handle in the Lua global "n".
Node* live_node(Game* game) {
  Scene* scene = GameCreateScene(game, "main", true, nullptr);
  GameRun(game, 0.016f);
  Node* node = CreateNode<Node>(scene->manager);
  Node_SetName(node, "n");
  SceneAddNode(scene, node, nullptr);
  ProcessNodeQueues(scene->manager, &game->gameContext);
  push_node_userdata(game->scriptManager.L, node);
  lua_setglobal(game->scriptManager.L, "n");
  return node;
}

std::string lua_miss_warnings(Game* game) {
  live_node(game);
  LogCapture log;
  if (luaL_dostring(game->scriptManager.L, "local _ = n.missing_a") != LUA_OK) return "error";
  return std::to_string(log.Count(LogLevel::Warning, "has no property \"missing_a\""));
}

std::string physics_rejections(Game*) {
  LogCapture log;
  Physics_Reject("circle");
  return std::to_string(log.Count(LogLevel::Error, "[Physics] circle"));
}

std::string skeleton_failures(Game* game) {
  LogCapture log;
  Skeleton_LoadFile(game, "absent/hero.json", "", "");
  return std::to_string(log.Count(LogLevel::Warning, "absent/hero.json"));
}

const Node* oneWay = nullptr;  // a platform of the game before (compared, never read)

const Leftover LEFTOVERS[] = {
    {"warn-once lines", lua_miss_warnings, [](Game*) {}, "1"},
    {"rate-limited physics lines", physics_rejections, [](Game*) {}, "1"},
    {"reported skeleton files", skeleton_failures, [](Game*) {}, "1"},
    {"fonts", [](Game*) { return std::to_string(Text_FontCount()); },
     [](Game* game) { Text_GetFont("fonts/absent.ttf", 16, false, &game->gameContext); }, "0"},
    {"collision layer names", [](Game*) { return std::to_string(Physics_LayerByName("enemies")); },
     [](Game*) {
       const std::string names[] = {"ground", "enemies"};
       Physics_SetLayerNames(names);
     },
     "0"},
    {"one-way platforms", [](Game*) { return std::string(Physics_IsOneWay(oneWay) ? "one-way" : "none"); },
     [](Game* game) {
       Node* node = live_node(game);
       Physics_SetOneWay(node, true, &game->physicsWorld, Vector2{0, -1});
       oneWay = node;
     },
     "none"},
    {"subtitle ids",
     [](Game* game) {
       return std::to_string(Subtitles_Show(game->access, "Hello", "", false, Color{}, 1));
     },
     [](Game*) {}, "1"},
    {"mixer buses", [](Game*) { return std::to_string(Mixer_FindBus("echoes")); },
     [](Game*) { Mixer_AddBus("echoes"); }, "-1"},
    {"save slot", [](Game*) { return Save_SlotName(); },
     [](Game* game) { Save_SwitchSlot(game->scriptManager.L, "second"); }, "save"},
    {"pixel options", [](Game*) { return std::to_string(renderPixel.pixel_snap) + std::to_string(Texture_PixelSnap); },
     [](Game*) { renderPixel.pixel_snap = Texture_PixelSnap = true; }, "00"},
};

TEST(GameSequenceTest, EachGameStartsAsInAFreshProcess) {
  Log_SetStderrLevel(LogLevel::Error);
  for (const Leftover& leftover : LEFTOVERS) {
    // The first game leaves the thing behind; the next two must not see it.
    for (int round = 0; round < 3; ++round) {
      Game* game = new Game();
      InitializeGame(game);
      std::string seen = leftover.look(game);
      if (round > 0) {
        EXPECT_EQ(seen, leftover.fresh) << leftover.name << ", game " << round + 1;
      }
      leftover.use(game);
      GameTerminate(game);
      Temp_FreeAll();
    }
  }
  Log_SetStderrLevel(LogLevel::Info);
}

}  // namespace
