#pragma once
// The `Engine.Node` methods of texture nodes and animation players. Each
// method answers only its own kind; any other node, a dead handle or a value
// that is no node gets the neutral result (false, 0, the empty text) and
// changes nothing.

struct lua_State;

int lua_texture_set(lua_State* L);  // node:set_texture(path)
int lua_texture_get_size(lua_State* L);
int lua_texture_set_origin(lua_State* L);
int lua_texture_get_path(lua_State* L);
int lua_animation_play(lua_State* L);
int lua_animation_stop(lua_State* L);
int lua_animation_pause(lua_State* L);
int lua_animation_resume(lua_State* L);
int lua_animation_reset(lua_State* L);
int lua_animation_set_fps(lua_State* L);
int lua_animation_get_current(lua_State* L);
