#pragma once
// The `Audio` table: sounds (also heard from a listener) and music by file,
// bus volume, mute, solo, pan and levels, effect parameters, a whole-mix
// low-pass and reverb, the listener and crossfades between music nodes. No
// member raises a Lua error; a failed lookup leaves everything unchanged.
// Values the audio thread reads are written through the mixer's setters
// (relaxed atomic stores or the mixer lock), never as plain stores.

struct lua_State;

int lua_audio_play_sound(lua_State* L);
int lua_audio_play_music(lua_State* L);
int lua_audio_stop_music(lua_State* L);
int lua_audio_pause_music(lua_State* L);
int lua_audio_resume_music(lua_State* L);
int lua_audio_is_music_playing(lua_State* L);
int lua_audio_play_sound_at(lua_State* L);
int lua_audio_set_bus_volume(lua_State* L);
int lua_audio_get_bus_volume(lua_State* L);
int lua_audio_set_bus_mute(lua_State* L);
int lua_audio_set_bus_solo(lua_State* L);
int lua_audio_set_bus_pan(lua_State* L);
int lua_audio_get_buses(lua_State* L);
int lua_audio_bus_peak(lua_State* L);
int lua_audio_set_effect(lua_State* L);
int lua_audio_set_effect_enabled(lua_State* L);
// Audio.set_lowpass(hz): the first low-pass on Master; the cutoff is held to
// the effect's 40..20000 Hz so the filter stays stable.
int lua_audio_set_lowpass(lua_State* L);
int lua_audio_set_reverb(lua_State* L);
int lua_audio_set_listener(lua_State* L);
int lua_audio_crossfade(lua_State* L);
int lua_audio_set_music_volume(lua_State* L);
int lua_audio_set_master_volume(lua_State* L);

// The `Engine.Node` methods of sound and music nodes; any other node, a dead
// handle or a value that is no node is left alone.
int lua_sound_play(lua_State* L);
int lua_sound_stop(lua_State* L);
int lua_sound_pause(lua_State* L);
int lua_sound_resume(lua_State* L);
int lua_music_play(lua_State* L);
int lua_music_stop(lua_State* L);
int lua_music_pause(lua_State* L);
int lua_music_resume(lua_State* L);
int lua_music_fade(lua_State* L);
