#pragma once
// The `Engine.Node` methods of the node kinds that show or play something:
// texture nodes, animation players, timers, sound and music nodes and
// particle emitters. Each method answers only its own kind; any other node,
// a dead handle or a value that is no node gets the neutral result (false,
// 0, the empty text) and changes nothing. (The level node's identifier is
// read by the LDtk methods.)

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

int lua_timer_start(lua_State* L);
int lua_timer_stop(lua_State* L);
int lua_timer_is_running(lua_State* L);
int lua_timer_get_elapsed(lua_State* L);
int lua_timer_set_duration(lua_State* L);
int lua_timer_set_loop(lua_State* L);

int lua_sound_play(lua_State* L);
int lua_sound_stop(lua_State* L);
int lua_sound_pause(lua_State* L);
int lua_sound_resume(lua_State* L);

int lua_music_play(lua_State* L);
int lua_music_stop(lua_State* L);
int lua_music_pause(lua_State* L);
int lua_music_resume(lua_State* L);
int lua_music_fade(lua_State* L);

int lua_particle_start(lua_State* L);
int lua_particle_stop(lua_State* L);
int lua_particle_is_emitting(lua_State* L);
int lua_particle_set_amount(lua_State* L);
int lua_particle_set_lifetime(lua_State* L);
