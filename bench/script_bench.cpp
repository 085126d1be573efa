// Script costs: the update walk with a scripted `update` on every node, and
// property access by name against the same loop on plain Lua tables.
#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <vector>

#include "engine/base/arena.h"
#include "engine/core/game.h"
#include "engine/base/log.h"
#include "engine/core/node.h"
#include "engine/core/scene.h"
#include "engine/core/scene_run.h"
#include "engine/script/script_manager.h"

namespace {

struct QuietScriptLog {
  QuietScriptLog() { Log_SetStderrLevel(LogLevel::Warning); }
} quietScripts;

struct ScriptedGame {
  Game* game = new Game();
  Scene* scene = nullptr;
  ScriptedGame() {
    InitializeGame(game);
    scene = GameCreateScene(game, "bench", true, nullptr);
    GameRun(game, 0);
  }
  ~ScriptedGame() { GameTerminate(game); }
  lua_State* L() const { return game->scriptManager.L; }
  void Module(const char* path, const char* code) {
    luaL_dostring(L(), code);
    ScriptManager_AddModuleTable(&game->scriptManager, path);
  }
};

void BM_ScriptedUpdateWalk(benchmark::State& state) {
  const int count = (int)state.range(0);
  ScriptedGame g;
  g.Module("mover.lua", "return { properties = { speed = { type = 'float', default = 10 } },"
                        " update = function(self, dt) self.t = (self.t or 0) + dt * self.speed end }");
  std::vector<Node*> nodes;
  for (int i = 0; i < count; ++i) {
    Node* n = CreateNode<Node>(g.scene->manager);
    SceneAddNode(g.scene, n, i == 0 ? nullptr : nodes[(size_t)(i - 1) / 8]);
    Script_AttachToNode(n, "mover.lua", {}, &g.game->scriptManager);
    nodes.push_back(n);
  }
  RunScene(g.scene, &g.game->gameContext, 0.016f);
  for (auto _ : state) {
    RunScene(g.scene, &g.game->gameContext, 0.016f);
    Temp_FreeAll();
  }
  state.counters["ns_per_node"] = benchmark::Counter((double)count, benchmark::Counter::kIsIterationInvariantRate |
                                                                         benchmark::Counter::kInvert);
}
BENCHMARK(BM_ScriptedUpdateWalk)->Arg(10000)->Unit(benchmark::kMillisecond);

// One million get/set pairs by name in Lua: `code` runs with `obj` bound.
void run_loop(benchmark::State& state, bool onNode, const char* code) {
  ScriptedGame g;
  Node* n = CreateNode<Node>(g.scene->manager);
  SceneAddNode(g.scene, n, nullptr);
  ProcessNodeQueues(g.scene->manager, &g.game->gameContext);
  g.Module("holder.lua", "return { properties = { speed = { type = 'float', default = 1 } } }");
  Script_AttachToNode(n, "holder.lua", {}, &g.game->scriptManager);
  lua_State* L = g.L();
  if (onNode) {
    push_node_userdata(L, n);
  } else {
    luaL_dostring(L, "return { rotation = 0, ['script.speed'] = 1 }");
  }
  lua_setglobal(L, "obj");
  luaL_loadstring(L, code);
  int fn = luaL_ref(L, LUA_REGISTRYINDEX);
  for (auto _ : state) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, fn);
    if (lua_pcall(L, 0, 0, 0) != LUA_OK) {
      state.SkipWithError(lua_tostring(L, -1));
      lua_pop(L, 1);
      break;
    }
  }
  state.counters["ns_per_get_set"] =
      benchmark::Counter(1e6, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

const char FIELD_LOOP[] = "local o = obj for i = 1, 1000000 do o.rotation = o.rotation + 1 end";
const char SCRIPT_FIELD_LOOP[] =
    "local o = obj for i = 1, 1000000 do o['script.speed'] = o['script.speed'] + 1 end";

void BM_NodePropertyByName(benchmark::State& state) { run_loop(state, true, FIELD_LOOP); }
void BM_NodeScriptFieldByName(benchmark::State& state) { run_loop(state, true, SCRIPT_FIELD_LOOP); }
void BM_PlainTableField(benchmark::State& state) { run_loop(state, false, FIELD_LOOP); }
void BM_PlainTableScriptKey(benchmark::State& state) { run_loop(state, false, SCRIPT_FIELD_LOOP); }
BENCHMARK(BM_NodePropertyByName)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NodeScriptFieldByName)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainTableField)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainTableScriptKey)->Unit(benchmark::kMillisecond);

}  // namespace
