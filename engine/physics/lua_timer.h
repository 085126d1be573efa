#pragma once
// The `Engine.Node` methods of timer nodes. Any other node, a dead handle or
// a value that is no node gets the neutral result (false, 0) and changes
// nothing.

struct lua_State;

int lua_timer_start(lua_State* L);
int lua_timer_stop(lua_State* L);
int lua_timer_is_running(lua_State* L);
int lua_timer_get_elapsed(lua_State* L);
int lua_timer_set_duration(lua_State* L);
int lua_timer_set_loop(lua_State* L);
