#include "engine/audio/lua_audio.h"

#include <lua.hpp>

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/audio/mixer.h"
#include "engine/audio/music_node.h"
#include "engine/audio/sound_node.h"
#include "engine/base/numbers.h"
#include "engine/core/game.h"
#include "engine/lua54/lua_args.h"
#include "engine/project/project_apply.h"
#include "engine/resources/resource_manager.h"
#include "engine/script/script_manager.h"

namespace {

SoundNode* sound_arg(lua_State* L) { return Node_As<SoundNode>(Lua_NodeArg(L, 1)); }
MusicNode* music_arg(lua_State* L) { return Node_As<MusicNode>(Lua_NodeArg(L, 1)); }

// Distances of positional sounds from the listener: full volume up to the
// first, silence from the second.
constexpr float SOUND_FULL_DISTANCE = 100;
constexpr float SOUND_SILENT_DISTANCE = 900;


// The script manager's context when it has a game.
GameContext* context_of(lua_State* L) {
  ScriptManager* manager = ScriptManager_FromState(L);
  return manager && manager->game ? &manager->context : nullptr;
}

ResourceManager* resources_of(lua_State* L) {
  Game* game = Lua_GameOf(L);
  return game ? &game->resourceManager : nullptr;
}

// The bus named by argument 1 (a string, any letter case), the mixer
// started first; -1 for anything else.
int lua_bus_index(lua_State* L) {
  std::string_view name;
  if (!Lua_StringArg(L, 1, &name)) return -1;
  Mixer_Init();
  return Mixer_FindBus(name);
}

// A bus named by an optional string argument, or -1.
int named_bus(lua_State* L, int index) {
  std::string_view name;
  return Lua_StringArg(L, index, &name) ? Mixer_FindBus(name) : -1;
}

// Which effect slot of `bus` argument 2 names: a 1-based position, or an
// effect key naming the first slot of that kind; -1 otherwise.
int64_t lua_effect_slot(lua_State* L, int bus) {
  if (bus < 0) return -1;
  if (lua_type(L, 2) == LUA_TNUMBER) {
    int exact = 0;
    lua_Integer n = lua_tointegerx(L, 2, &exact);
    return exact ? (int64_t)n - 1 : -1;
  }
  std::string_view key;
  if (!Lua_StringArg(L, 2, &key)) return -1;
  for (int t = 1; t < MIXER_EFFECT_TYPE_COUNT; ++t) {
    if (MIXER_EFFECT_NAMES[t] != key) continue;
    const Mixer_Bus& b = mixer.buses[bus];
    for (int64_t slot = 0; slot < b.effectCount; ++slot)
      if (b.effects[slot].type == (Mixer_Effect_Type)t) return slot;
    return -1;
  }
  return -1;
}

bool effect_exists(int bus, int64_t slot) {
  return bus >= 0 && bus < MIXER_MAX_BUSES && mixer.buses[bus].inUse && slot >= 0 &&
         slot < mixer.buses[bus].effectCount;
}

// The first slot of `type` in Master's chain, or -1.
int64_t master_effect(Mixer_Effect_Type type) {
  Mixer_Init();
  const Mixer_Bus& master = mixer.buses[0];
  for (int64_t slot = 0; slot < master.effectCount; ++slot)
    if (master.effects[slot].type == type) return slot;
  return -1;
}

// The music argument 1 names: one already loaded under the resolved path (or
// the text as given), else loaded now. Nil without a device or on failure.
AudioMusic* lua_music(lua_State* L) {
  std::string_view text;
  GameContext* ctx = context_of(L);
  if (!Lua_TextArg(L, 1, &text) || !ctx || !Mixer_DeviceReady()) return nullptr;
  ResourceManager* resources = &ctx->game->resourceManager;
  std::string path = Project_ResolveAssetPath(ctx, text);
  for (int64_t i = 0; i < resources->musicCount; ++i) {
    AudioMusic& music = resources->audioMusic[i];
    if (!music.filePath.empty() && (music.filePath == path || music.filePath == text)) return &music;
  }
  AudioMusic* music = nullptr;
  if (!resources->loadAudioMusic || !resources->loadAudioMusic(resources, path, &music)) return nullptr;
  return music;
}

// The sound argument 1 names, loaded or reused; nil without a device.
AudioSound* lua_sound(lua_State* L) {
  std::string_view text;
  GameContext* ctx = context_of(L);
  if (!Lua_TextArg(L, 1, &text) || !ctx) return nullptr;
  std::string path = Project_ResolveAssetPath(ctx, text);
  ResourceManager* resources = &ctx->game->resourceManager;
  AudioSound* sound = nullptr;
  if (!Mixer_DeviceReady() || !resources->loadAudioSound || !resources->loadAudioSound(resources, path, &sound))
    return nullptr;
  return sound;
}

void play(const AudioSound* sound, int64_t bus, float volume, float pan, float pitch) {
  if (!Mixer_DeviceReady()) return;
  Mixer_Init();
  Mixer_PlaySound(sound->pcm, bus < 1 ? 0 : bus, sound, volume, pan, pitch);
}

void set_project_volume(lua_State* L, float Game::*field, std::string_view bus, float volume) {
  Game* game = Lua_GameOf(L);
  if (!game) return;
  game->*field = std::isnan(volume) ? 0 : std::clamp(volume, 0.0f, 1.0f);
  Mixer_Init();
  Mixer_SetBusVolume(Mixer_FindBus(bus), game->*field);
}

const Mixer_Bus_Info* bus_info(const std::vector<Mixer_Bus_Info>& buses, int bus) {
  for (const Mixer_Bus_Info& info : buses)
    if (info.index == bus) return &info;
  return nullptr;
}

}  // namespace

int lua_audio_play_sound(lua_State* L) {
  AudioSound* sound = lua_sound(L);
  if (!sound) return 0;
  int args = lua_gettop(L);
  float volume = args >= 2 ? Lua_FloatArg(L, 2) : 1.0f;
  float pitch = args >= 3 ? Lua_FloatArg(L, 3) : 1.0f;
  int64_t bus = lua_type(L, 4) == LUA_TSTRING ? named_bus(L, 4)
                                              : Audio_BusFor(resources_of(L), sound->filePath, "SFX");
  play(sound, bus, volume, 0, pitch);
  return 0;
}

int lua_audio_play_sound_at(lua_State* L) {
  AudioSound* sound = lua_sound(L);
  if (!sound) return 0;
  Vector2 at{Lua_FloatArg(L, 2), Lua_FloatArg(L, 3)};
  float volume = lua_gettop(L) >= 4 ? Lua_FloatArg(L, 4) : 1.0f;
  Audio_Placement heard = Audio_Place(context_of(L), at, volume, SOUND_FULL_DISTANCE, SOUND_SILENT_DISTANCE);
  play(sound, Audio_BusFor(resources_of(L), sound->filePath, "SFX"), heard.volume, heard.pan, 1);
  return 0;
}

int lua_audio_play_music(lua_State* L) {
  AudioMusic* music = lua_music(L);
  if (!music) return 0;
  Mixer_Init();
  bool loop = lua_isboolean(L, 2) ? lua_toboolean(L, 2) : true;
  int64_t bus = lua_type(L, 3) == LUA_TSTRING ? named_bus(L, 3)
                                              : Audio_BusFor(resources_of(L), music->filePath, "Music");
  Mixer_StopVoice(music->voice);
  music->voice = Mixer_PlayMusic(music->streamData, music->filePath, bus < 1 ? 0 : bus, loop, music,
                                 music->gain > 0 ? music->gain : 1.0f);
  return 0;
}

int lua_audio_stop_music(lua_State* L) {
  if (AudioMusic* music = lua_music(L)) {
    Mixer_StopVoice(music->voice);
    music->voice = Mixer_Voice_Handle{};
  }
  return 0;
}

int lua_audio_pause_music(lua_State* L) {
  if (AudioMusic* music = lua_music(L)) Mixer_SetVoicePaused(music->voice, true);
  return 0;
}

int lua_audio_resume_music(lua_State* L) {
  if (AudioMusic* music = lua_music(L)) Mixer_SetVoicePaused(music->voice, false);
  return 0;
}

// A paused voice still counts as playing.
int lua_audio_is_music_playing(lua_State* L) {
  AudioMusic* music = lua_music(L);
  lua_pushboolean(L, music && Mixer_VoicePlaying(music->voice));
  return 1;
}

int lua_audio_set_music_volume(lua_State* L) {
  AudioMusic* music = lua_music(L);
  if (!music) return 0;
  float volume = Lua_FloatArg(L, 2);
  Mixer_SetVoice(music->voice, std::isnan(volume) ? 0 : std::max(volume, 0.0f), 0, 1);
  return 0;
}

int lua_audio_set_master_volume(lua_State* L) {
  set_project_volume(L, &Game::masterVolume, "Master", Lua_FloatArg(L, 1));
  return 0;
}

// "sfx", "music" and "master" (exactly so) also set the project's volume,
// held to 0..1; any other name sets only its bus, without an upper limit.
int lua_audio_set_bus_volume(lua_State* L) {
  std::string_view name;
  if (!Lua_GameOf(L) || !Lua_StringArg(L, 1, &name)) return 0;
  float volume = Lua_FloatArg(L, 2);
  if (name == "sfx") {
    set_project_volume(L, &Game::sfxVolume, "SFX", volume);
  } else if (name == "music") {
    set_project_volume(L, &Game::musicVolume, "Music", volume);
  } else if (name == "master") {
    set_project_volume(L, &Game::masterVolume, "Master", volume);
  } else {
    Mixer_Init();
    Mixer_SetBusVolume(Mixer_FindBus(name), volume);
  }
  return 0;
}

int lua_audio_get_bus_volume(lua_State* L) {
  int bus = lua_bus_index(L);
  std::vector<Mixer_Bus_Info> buses = Mixer_Buses();
  const Mixer_Bus_Info* info = bus_info(buses, bus);
  lua_pushnumber(L, info ? info->volume : 1.0f);
  return 1;
}

int lua_audio_set_bus_mute(lua_State* L) {
  Mixer_SetBusMute(lua_bus_index(L), lua_toboolean(L, 2));
  return 0;
}

int lua_audio_set_bus_solo(lua_State* L) {
  Mixer_SetBusSolo(lua_bus_index(L), lua_toboolean(L, 2));
  return 0;
}

int lua_audio_set_bus_pan(lua_State* L) {
  Mixer_SetBusPan(lua_bus_index(L), Lua_FloatArg(L, 2));
  return 0;
}

int lua_audio_get_buses(lua_State* L) {
  Mixer_Init();
  std::vector<Mixer_Bus_Info> buses = Mixer_Buses();
  lua_createtable(L, (int)buses.size(), 0);
  for (size_t i = 0; i < buses.size(); ++i) {
    Lua_PushText(L, buses[i].name);
    lua_rawseti(L, -2, (lua_Integer)i + 1);
  }
  return 1;
}

int lua_audio_bus_peak(lua_State* L) {
  int bus = lua_bus_index(L);
  std::vector<Mixer_Bus_Info> buses = Mixer_Buses();
  const Mixer_Bus_Info* info = bus_info(buses, bus);
  return info ? Lua_PushPair(L, info->peakLeft, info->peakRight) : Lua_PushPair(L, 0, 0);
}

// The value is held to the parameter's range (NaN gives its minimum).
int lua_audio_set_effect(lua_State* L) {
  int bus = lua_bus_index(L);
  int64_t slot = lua_effect_slot(L, bus);
  std::string_view key;
  bool ok = effect_exists(bus, slot) && Lua_StringArg(L, 3, &key) &&
            Mixer_SetEffectParam(bus, slot, key, Lua_FloatArg(L, 4));
  lua_pushboolean(L, ok);
  return 1;
}

int lua_audio_set_effect_enabled(lua_State* L) {
  int bus = lua_bus_index(L);
  int64_t slot = lua_effect_slot(L, bus);
  if (effect_exists(bus, slot)) Mixer_SetEffectEnabled(bus, slot, lua_toboolean(L, 3));
  return 0;
}

// Above 0 Hz the low-pass is (added if need be and) enabled at that cutoff;
// 0 or less bypasses an existing one and keeps its cutoff.
int lua_audio_set_lowpass(lua_State* L) {
  float hz = Lua_FloatArg(L, 1);
  int64_t slot = master_effect(Mixer_Effect_Type::Lowpass);
  if (slot < 0) {
    if (!(hz > 0)) return 0;
    slot = Mixer_AddEffect(0, Mixer_Effect_Type::Lowpass);
    if (slot < 0) return 0;
  }
  if (hz > 0) Mixer_SetEffectParam(0, slot, "cutoff", hz);
  Mixer_SetEffectEnabled(0, slot, hz > 0);
  return 0;
}

int lua_audio_set_reverb(lua_State* L) {
  float mix = Lua_FloatArg(L, 1);
  float size = lua_gettop(L) >= 2 ? Lua_FloatArg(L, 2) : 0.5f;
  int64_t slot = master_effect(Mixer_Effect_Type::Reverb);
  if (slot < 0) {
    if (!(mix > 0)) return 0;
    slot = Mixer_AddEffect(0, Mixer_Effect_Type::Reverb);
    if (slot < 0) return 0;
  }
  Mixer_SetEffectParam(0, slot, "size", size);
  Mixer_SetEffectParam(0, slot, "mix", mix);
  Mixer_SetEffectEnabled(0, slot, mix > 0);
  return 0;
}

int lua_audio_set_listener(lua_State* L) {
  Audio_SetListener(Lua_NodeArg(L, 1));
  return 0;
}

// Fades `from` out (stopping it at the end) and `to` in to full volume; the
// same node at both ends only fades in.
int lua_audio_crossfade(lua_State* L) {
  auto* from = Node_As<MusicNode>(Lua_NodeArg(L, 1));
  auto* to = Node_As<MusicNode>(Lua_NodeArg(L, 2));
  float seconds = Lua_FloatArg(L, 3);
  if (from && from != to && from->isPlaying && !from->isPaused) MusicNode_FadeTo(from, 0, seconds, true);
  if (to) MusicNode_FadeTo(to, 1, seconds, false);
  return 0;
}

// ---- Sound and music nodes ---------------------------------------------------------

int lua_sound_play(lua_State* L) {
  if (auto* sound = sound_arg(L)) SoundNode_Play(sound);
  return 0;
}

int lua_sound_stop(lua_State* L) {
  SoundNode_Stop(sound_arg(L));
  return 0;
}

int lua_sound_pause(lua_State* L) {
  SoundNode_SetPaused(sound_arg(L), true);
  return 0;
}

int lua_sound_resume(lua_State* L) {
  SoundNode_SetPaused(sound_arg(L), false);
  return 0;
}

int lua_music_play(lua_State* L) {
  if (auto* music = music_arg(L)) MusicNode_Play(music);
  return 0;
}

int lua_music_stop(lua_State* L) {
  MusicNode_Stop(music_arg(L));
  return 0;
}

// Only a playing node pauses, and only a paused one resumes.
int lua_music_pause(lua_State* L) {
  MusicNode_SetPaused(music_arg(L), true);
  return 0;
}

int lua_music_resume(lua_State* L) {
  MusicNode_SetPaused(music_arg(L), false);
  return 0;
}

// music:music_fade(volume, seconds, stop_at_end); starts a stopped node.
int lua_music_fade(lua_State* L) {
  if (auto* music = music_arg(L))
    MusicNode_FadeTo(music, Lua_FloatArg(L, 2), Lua_FloatArg(L, 3), lua_toboolean(L, 4));
  return 0;
}
