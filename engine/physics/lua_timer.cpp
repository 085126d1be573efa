/*
 * Lua bindings for timer nodes: each function reads the node from argument 1 with timer_arg, hands
 * it to the TimerNode calls or fields, and pushes at most one result. Only the elapsed and running
 * queries return a value to Lua.
 */
#include "engine/physics/lua_timer.h"

#include <lua.hpp>

#include "engine/lua54/lua_args.h"
#include "engine/physics/timer_node.h"

namespace {

TimerNode* timer_arg(lua_State* L) { return Node_As<TimerNode>(Lua_NodeArg(L, 1)); }
}  // namespace

// ---- Timers ------------------------------------------------------------------------

int lua_timer_start(lua_State* L) {
  TimerNode_Start(timer_arg(L));
  return 0;
}

int lua_timer_stop(lua_State* L) {
  TimerNode_Stop(timer_arg(L));
  return 0;
}

int lua_timer_is_running(lua_State* L) {
  lua_pushboolean(L, TimerNode_IsRunning(timer_arg(L)));
  return 1;
}

// Seconds in double precision: whole seconds plus the nanoseconds left over.
int lua_timer_get_elapsed(lua_State* L) {
  auto* timer = timer_arg(L);
  int64_t ns = timer ? timer->elapsed : 0;
  // Example: 2,500,000,000 ns gives 2 + 0.5 = 2.5 seconds. A null timer reads as 0 ns.
  lua_pushnumber(L, (double)(ns / 1000000000) + (double)(ns % 1000000000) / 1e9);
  return 1;
}

int lua_timer_set_duration(lua_State* L) {
  auto* timer = timer_arg(L);
  // The new duration is read as a float from argument 2. Only a timer with a setDuration hook
  // takes it.
  if (timer && timer->setDuration) timer->setDuration(timer, Lua_FloatArg(L, 2));
  return 0;
}

int lua_timer_set_loop(lua_State* L) {
  TimerNode_SetLoop(timer_arg(L), lua_toboolean(L, 2));
  return 0;
}
