// The script debugger's hooks on a Lua loop of 10^7 calls of a small
// function, beside plain C hooks of the same kinds: no breakpoint (no hook
// at all) against no hook; breakpoints in another file against an empty
// call-and-return hook; a breakpoint in the loop's function that is never
// reached against an empty line hook; and a Lua count hook every 1000
// instructions for scale.
#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <cstring>

#include "engine/script/script_debugger.h"

namespace {

constexpr const char* LOOP = R"(local function f(x) return x + 1 end
local n = 0
for i = 1, 10000000 do
  n = f(n)
  if n < 0 then
    n = 0
  end
end
return n
)";

void empty_hook(lua_State*, lua_Debug*) {}

enum class Hooks { None, EmptyCall, EmptyLine, DebuggerIdle, DebuggerOtherFile, DebuggerInLoop, LuaCount };

void BM_LoopOfCalls(benchmark::State& state, Hooks hooks) {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  if (luaL_loadbufferx(L, LOOP, std::strlen(LOOP), "@bench/loop.lua", "t") != LUA_OK) {
    state.SkipWithError("the loop does not compile");
    lua_close(L);
    return;
  }
  const int loop = lua_gettop(L);
  const bool debugger = hooks == Hooks::DebuggerIdle || hooks == Hooks::DebuggerOtherFile || hooks == Hooks::DebuggerInLoop;
  if (debugger) ScriptDebugger_Bind(L);
  if (hooks == Hooks::EmptyCall) lua_sethook(L, empty_hook, LUA_MASKCALL | LUA_MASKRET, 0);
  if (hooks == Hooks::EmptyLine) lua_sethook(L, empty_hook, LUA_MASKLINE, 0);
  if (hooks == Hooks::DebuggerOtherFile) ScriptDebugger_SetBreaks("bench/other.lua", {1, 5, 20});
  if (hooks == Hooks::DebuggerInLoop) ScriptDebugger_SetBreaks("bench/loop.lua", {6});  // never reached
  if (hooks == Hooks::LuaCount) luaL_dostring(L, "debug.sethook(function() end, '', 1000)");
  for (auto _ : state) {
    lua_pushvalue(L, loop);
    lua_call(L, 0, 1);
    benchmark::DoNotOptimize(lua_tointeger(L, -1));
    lua_pop(L, 1);
  }
  if (debugger) ScriptDebugger_Reset();
  lua_close(L);
}

BENCHMARK_CAPTURE(BM_LoopOfCalls, no_hook, Hooks::None)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_LoopOfCalls, debugger_without_breakpoints, Hooks::DebuggerIdle)
    ->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_LoopOfCalls, empty_c_call_hook, Hooks::EmptyCall)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_LoopOfCalls, debugger_breakpoints_in_another_file, Hooks::DebuggerOtherFile)
    ->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_LoopOfCalls, empty_c_line_hook, Hooks::EmptyLine)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_LoopOfCalls, debugger_breakpoint_in_the_loop_never_hit, Hooks::DebuggerInLoop)
    ->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_LoopOfCalls, lua_count_hook_every_1000, Hooks::LuaCount)
    ->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
