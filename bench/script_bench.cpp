// Script costs: the update walk with a scripted `update` on every node;
// property access by name against the same loop on plain Lua tables and on
// constant-returning metamethods; a node method against a bare C function,
// with the parts of a method call (the method called as a local, a bare
// function found through a C `__index` and through an `__index` table);
// get_property misses against hits.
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

// The floor of any C metamethod: an `__index` that returns a constant and a
// `__newindex` that stores nothing.
int constant_index(lua_State* L) {
  lua_pushnumber(L, 1);
  return 1;
}
int ignore_newindex(lua_State*) { return 0; }
// A bare C function giving two numbers, the floor of a method call.
int two_numbers(lua_State* L) {
  lua_pushnumber(L, 1);
  lua_pushnumber(L, 2);
  return 2;
}

// The floor of a method found through a C `__index` (the C function returns
// `two_numbers` from its upvalue) and through an `__index` table.
int method_index(lua_State* L) {
  lua_pushvalue(L, lua_upvalueindex(1));
  return 1;
}

enum class Target { Node, PlainTable, ConstantIndex, MethodByCIndex, MethodByTableIndex };

// One million get/set pairs by name in Lua: `code` runs with `obj` bound.
void run_loop(benchmark::State& state, Target target, const char* code) {
  const bool onNode = target == Target::Node;
  ScriptedGame g;
  Node* n = CreateNode<Node>(g.scene->manager);
  SceneAddNode(g.scene, n, nullptr);
  ProcessNodeQueues(g.scene->manager, &g.game->gameContext);
  g.Module("holder.lua", "return { properties = { speed = { type = 'float', default = 1 } } }");
  Script_AttachToNode(n, "holder.lua", {}, &g.game->scriptManager);
  lua_State* L = g.L();
  if (onNode) {
    push_node_userdata(L, n);
  } else if (target == Target::ConstantIndex) {
    lua_newuserdatauv(L, 8, 0);
    lua_createtable(L, 0, 2);
    lua_pushcfunction(L, constant_index);
    lua_setfield(L, -2, "__index");
    lua_pushcfunction(L, ignore_newindex);
    lua_setfield(L, -2, "__newindex");
    lua_setmetatable(L, -2);
  } else if (target == Target::MethodByCIndex || target == Target::MethodByTableIndex) {
    lua_newuserdatauv(L, 8, 0);
    lua_createtable(L, 0, 1);
    if (target == Target::MethodByCIndex) {
      lua_pushcfunction(L, two_numbers);
      lua_pushcclosure(L, method_index, 1);
    } else {
      lua_createtable(L, 0, 1);
      lua_pushcfunction(L, two_numbers);
      lua_setfield(L, -2, "get_position");
    }
    lua_setfield(L, -2, "__index");
    lua_setmetatable(L, -2);
  } else {
    luaL_dostring(L, "return { rotation = 0, ['script.speed'] = 1 }");
  }
  lua_pushcfunction(L, two_numbers);
  lua_setglobal(L, "two_numbers");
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

const char GET_POSITION_LOOP[] = "local o = obj for i = 1, 1000000 do local x, y = o:get_position() end";
const char BARE_PAIR_LOOP[] = "local o, f = obj, two_numbers for i = 1, 1000000 do local x, y = f(o) end";
const char LOCAL_GET_POSITION_LOOP[] =
    "local o = obj local f = o.get_position for i = 1, 1000000 do local x, y = f(o) end";
const char PROPERTY_HIT_LOOP[] = "local o = obj for i = 1, 1000000 do local v = o:get_property('rotation') end";
const char PROPERTY_MISS_LOOP[] = "local o = obj for i = 1, 1000000 do local v = o:get_property('no_such_name') end";

// Node property access by name against a plain table field and against the
// constant-returning metamethods (the honest floor for a C `__index`).
void BM_NodePropertyByName(benchmark::State& state) { run_loop(state, Target::Node, FIELD_LOOP); }
void BM_NodeScriptFieldByName(benchmark::State& state) { run_loop(state, Target::Node, SCRIPT_FIELD_LOOP); }
void BM_PlainTableField(benchmark::State& state) { run_loop(state, Target::PlainTable, FIELD_LOOP); }
void BM_PlainTableScriptKey(benchmark::State& state) { run_loop(state, Target::PlainTable, SCRIPT_FIELD_LOOP); }
void BM_ConstantIndexField(benchmark::State& state) { run_loop(state, Target::ConstantIndex, FIELD_LOOP); }
BENCHMARK(BM_NodePropertyByName)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NodeScriptFieldByName)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainTableField)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainTableScriptKey)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConstantIndexField)->Unit(benchmark::kMillisecond);

// A node method giving two numbers against a bare C function doing the same.
void BM_NodeGetPosition(benchmark::State& state) { run_loop(state, Target::Node, GET_POSITION_LOOP); }
void BM_BareCFunctionPair(benchmark::State& state) { run_loop(state, Target::Node, BARE_PAIR_LOOP); }
BENCHMARK(BM_NodeGetPosition)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareCFunctionPair)->Unit(benchmark::kMillisecond);

// The parts of a method call: the node method called as a local function (no
// look-up), and the bare function found by a C `__index` and by an `__index`
// table.
void BM_NodeGetPositionLocal(benchmark::State& state) { run_loop(state, Target::Node, LOCAL_GET_POSITION_LOOP); }
void BM_CIndexMethodPair(benchmark::State& state) { run_loop(state, Target::MethodByCIndex, GET_POSITION_LOOP); }
void BM_TableIndexMethodPair(benchmark::State& state) {
  run_loop(state, Target::MethodByTableIndex, GET_POSITION_LOOP);
}
BENCHMARK(BM_NodeGetPositionLocal)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CIndexMethodPair)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TableIndexMethodPair)->Unit(benchmark::kMillisecond);

// get_property of a name the node lacks (warned once, its key built on every
// call) against a name it has.
void BM_GetPropertyHit(benchmark::State& state) { run_loop(state, Target::Node, PROPERTY_HIT_LOOP); }
void BM_GetPropertyMiss(benchmark::State& state) { run_loop(state, Target::Node, PROPERTY_MISS_LOOP); }
BENCHMARK(BM_GetPropertyHit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetPropertyMiss)->Unit(benchmark::kMillisecond);

}  // namespace
