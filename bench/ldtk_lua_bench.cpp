// The LDtk entity methods from scripts: every spawned node asks for one of
// its fields once a frame, while it hangs under its level node (found among
// its ancestors) and after it was moved elsewhere in the tree (found by
// walking the scene's nodes).
#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/base/arena.h"
#include "engine/base/log.h"
#include "engine/core/game.h"
#include "engine/core/node_manager.h"
#include "engine/core/node_registry.h"
#include "engine/core/scene.h"
#include "engine/ldtk/ldtk_level_node.h"
#include "engine/script/script_manager.h"

namespace {

// A level of `count` entities, each with an Int field "hp".
std::string project_text(int count) {
  // Entity i sits at cell (i % 256, i / 256) of the 256x256 grid, 16 px per cell, with "hp" set to
  // i; for example, i = 300 lands at px (704, 16).
  std::string text = R"({"levels": [{"identifier": "L", "pxWid": 4096, "pxHei": 4096, "layerInstances": [
    {"__identifier": "Entities", "__type": "Entities", "__cWid": 256, "__cHei": 256, "__gridSize": 16,
     "entityInstances": [)";
  for (int i = 0; i < count; ++i) {
    char entity[256];
    std::snprintf(entity, sizeof entity,
                  R"(%s{"__identifier": "Thing", "iid": "e%d", "px": [%d, %d], "width": 8, "height": 8,
                  "fieldInstances": [{"__identifier": "hp", "__type": "Int", "__value": %d}]})",
                  i ? "," : "", i, (i % 256) * 16, (i / 256) * 16, i);
    text += entity;
  }
  return text + "]}]}]}";
}

// Writes the project to a fresh temporary folder, starts a game with one scene, loads level "L"
// into a level node, then times one Lua chunk that sums every spawned entity's "hp".
void run_field_calls(benchmark::State& state, bool movedOut) {
  const int count = (int)state.range(0);
  char folder[] = "/tmp/tovek_ldtk_bench_XXXXXX";
  // mkdtemp fills in the XXXXXX suffix in place; if no folder can be made, the benchmark is
  // skipped before any game exists.
  if (!mkdtemp(folder)) {
    state.SkipWithError("no temporary folder");
    return;
  }
  std::string path = std::string(folder) + "/bench.ldtk";
  std::ofstream(path, std::ios::binary) << project_text(count);

  Game* game = new Game();
  InitializeGame(game);
  Scene* scene = GameCreateScene(game, "bench", true, nullptr);
  GameRun(game, 0);
  GameContext* ctx = &game->gameContext;
  // Other nodes stand before the level node in the scene's list.
  for (int i = 0; i < count; ++i) SceneAddNode(scene, CreateNode<Node>(scene->manager), nullptr);
  // Flushes the queued filler nodes into the scene before the level node is created, so they come
  // ahead of it.
  ProcessNodeQueues(scene->manager, ctx);
  auto* level = static_cast<LdtkLevelNode*>(Node_CreateByTypeName(scene, "LdtkLevelNode", nullptr));
  level->gameContext = ctx;
  // Loading the project and running Ready is what fills spawnedEntities, which is read below.
  LdtkLevelNode_SetProject(level, path, "L");
  LdtkLevelNode_Ready(level, ctx);
  level->isReady = true;
  ProcessNodeQueues(scene->manager, ctx);

  lua_State* L = game->scriptManager.L;
  lua_createtable(L, count, 0);
  for (size_t i = 0; i < level->spawnedEntities.size(); ++i) {
    Node* spawned = level->spawnedEntities[i];
    // Reparents each entity under the root node, so its level node is no longer among its
    // ancestors.
    if (movedOut) AddChild(scene->manager, scene->rootNode, spawned);
    push_node_userdata(L, spawned);
    lua_rawseti(L, -2, (lua_Integer)i + 1);
  }
  lua_setglobal(L, "spawned");
  // Compiled once; luaL_ref pops the chunk into the registry, and each iteration pushes it back
  // because lua_pcall consumes it.
  luaL_loadstring(L, "local sum = 0 for _, n in ipairs(spawned) do sum = sum + n:ldtk_field('hp') end return sum");
  int frame = luaL_ref(L, LUA_REGISTRYINDEX);
  for (auto _ : state) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, frame);
    if (lua_pcall(L, 0, 1, 0) != LUA_OK) {
      state.SkipWithError(lua_tostring(L, -1));
      break;
    }
    benchmark::DoNotOptimize(lua_tointeger(L, -1));
    // Pops the returned sum so the stack stays the same size across iterations.
    lua_pop(L, 1);
    Temp_FreeAll();
  }
  // The per-iteration time is divided by count, giving seconds per field call; for example, 2000
  // calls in 1 ms show as 500 ns.
  state.counters["ns_per_call"] =
      benchmark::Counter((double)count, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  luaL_unref(L, LUA_REGISTRYINDEX, frame);
  GameTerminate(game);
  std::error_code ec;
  // Passing an error_code means a failed cleanup does not throw.
  std::filesystem::remove_all(folder, ec);
}

void BM_LdtkFieldUnderLevelNode(benchmark::State& state) { run_field_calls(state, false); }
void BM_LdtkFieldMovedOutOfLevelNode(benchmark::State& state) { run_field_calls(state, true); }
BENCHMARK(BM_LdtkFieldUnderLevelNode)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LdtkFieldMovedOutOfLevelNode)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace
