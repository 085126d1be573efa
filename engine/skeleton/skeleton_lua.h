#pragma once
// The "skeleton_" node methods scripts call on skeleton nodes: play and stop,
// skins, the names in the skeleton, bone queries and turns, and animation
// lengths. On a handle that is no live skeleton node each gives its failure
// value (false, nothing, an empty table, nil or 0).

struct lua_State;

int lua_skel_play(lua_State* L);
int lua_skel_stop(lua_State* L);
int lua_skel_is_playing(lua_State* L);
int lua_skel_set_skin(lua_State* L);
int lua_skel_animations(lua_State* L);
int lua_skel_skins(lua_State* L);
int lua_skel_bones(lua_State* L);
int lua_skel_bone_position(lua_State* L);
int lua_skel_bone_rotation(lua_State* L);
int lua_skel_set_bone_rotation(lua_State* L);
int lua_skel_duration(lua_State* L);
