#pragma once
// The `Engine` table: frame timing, window and virtual sizes, the game-wide
// pause, the fullscreen wish and quitting the game.

struct lua_State;

int lua_engine_get_fps(lua_State* L);
int lua_engine_get_delta_time(lua_State* L);
int lua_engine_get_time(lua_State* L);
int lua_engine_get_window_size(lua_State* L);
int lua_engine_get_virtual_size(lua_State* L);
int lua_engine_set_paused(lua_State* L);
int lua_engine_is_paused(lua_State* L);
int lua_engine_set_fullscreen(lua_State* L);
int lua_engine_is_fullscreen(lua_State* L);
int lua_engine_quit(lua_State* L);
