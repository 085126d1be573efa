#pragma once
// The "aseprite_" node methods scripts call on Aseprite nodes: playback,
// frames, layer visibility, and what the artist put into the file (tags,
// slices, user data and properties). On a handle that is no live Aseprite
// node each gives its empty result (nothing, false, 0 or nil).

struct lua_State;

int lua_aseprite_play(lua_State* L);
int lua_aseprite_stop(lua_State* L);
int lua_aseprite_resume(lua_State* L);
int lua_aseprite_is_playing(lua_State* L);
int lua_aseprite_frame(lua_State* L);
int lua_aseprite_set_frame(lua_State* L);
int lua_aseprite_info(lua_State* L);
int lua_aseprite_slice(lua_State* L);
int lua_aseprite_layer_data(lua_State* L);
int lua_aseprite_cel_data(lua_State* L);
int lua_aseprite_set_layer_visible(lua_State* L);
