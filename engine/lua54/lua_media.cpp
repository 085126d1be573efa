#include "engine/lua54/lua_media.h"

#include <string>

#include <lua.hpp>

#include "engine/audio/music_node.h"
#include "engine/audio/sound_node.h"
#include "engine/core/game.h"
#include "engine/lua54/lua_args.h"
#include "engine/physics/timer_node.h"
#include "engine/project/project_apply.h"
#include "engine/render/particle_emitter_node.h"
#include "engine/resources/resource_manager.h"
#include "engine/script/script_manager.h"
#include "engine/sprites/animation_player_node.h"
#include "engine/sprites/texture_node.h"

namespace {

template <typename T>
T* kind_arg(lua_State* L) {
  return Node_As<T>(Lua_NodeArg(L, 1));
}

int push_bool(lua_State* L, bool value) {
  lua_pushboolean(L, value);
  return 1;
}

// The context whose game loads the node's files: the node's own when it
// belongs to a game, else the script manager's.
GameContext* loading_context(lua_State* L, Node* node) {
  if (node->gameContext && node->gameContext->game) return node->gameContext;
  ScriptManager* manager = ScriptManager_FromState(L);
  return manager && manager->game ? &manager->context : nullptr;
}

}  // namespace

// ---- Texture nodes -----------------------------------------------------------------

// node:set_texture(path): true when the image loaded (also when it was the
// node's already); a failed load keeps the node as it was.
int lua_texture_set(lua_State* L) {
  auto* node = kind_arg<TextureNode>(L);
  std::string_view path;
  if (!node || !Lua_StringArg(L, 2, &path)) return push_bool(L, false);
  GameContext* ctx = loading_context(L, node);
  Game* game = ctx ? ctx->game : nullptr;
  if (!game) game = Lua_GameOf(L);
  if (!game) return push_bool(L, false);
  std::string owned(path);  // the stack slot's text, kept while loading
  return push_bool(L, TextureNode_Load(node, &game->resourceManager, owned, Project_ResolveAssetPath(ctx, owned)));
}

int lua_texture_get_size(lua_State* L) {
  auto* node = kind_arg<TextureNode>(L);
  return node ? Lua_PushPair(L, node->size.x, node->size.y) : Lua_PushPair(L, 0, 0);
}

// The origin becomes a fraction of the image (the pivot), so it follows later
// changes of size; an axis without size takes the middle.
int lua_texture_set_origin(lua_State* L) {
  auto* node = kind_arg<TextureNode>(L);
  if (!node) return 0;
  Vector2 origin = arg_xy(L, 2);
  node->pivot.x = node->size.x != 0 ? origin.x / node->size.x : 0.5f;
  node->pivot.y = node->size.y != 0 ? origin.y / node->size.y : 0.5f;
  node->origin = Vector2{0, 0};
  return 0;
}

int lua_texture_get_path(lua_State* L) {
  auto* node = kind_arg<TextureNode>(L);
  Lua_PushText(L, node ? node->filePath : std::string_view());
  return 1;
}

// ---- Animation players -------------------------------------------------------------

// player:animation_play([name], [blend]): a name that is no string restarts
// the current animation; blend is the crossfade in seconds.
int lua_animation_play(lua_State* L) {
  auto* player = kind_arg<AnimationPlayerNode>(L);
  if (!player) return 0;
  std::string_view name;
  Lua_StringArg(L, 2, &name);
  float blend = lua_type(L, 3) == LUA_TNUMBER ? Lua_FloatArg(L, 3) : 0.0f;
  AnimationPlayerNode_Play(player, name, blend);
  return 0;
}

int lua_animation_stop(lua_State* L) {
  AnimationPlayerNode_Stop(kind_arg<AnimationPlayerNode>(L));
  return 0;
}

int lua_animation_pause(lua_State* L) {
  AnimationPlayerNode_Pause(kind_arg<AnimationPlayerNode>(L));
  return 0;
}

int lua_animation_resume(lua_State* L) {
  AnimationPlayerNode_Resume(kind_arg<AnimationPlayerNode>(L));
  return 0;
}

int lua_animation_reset(lua_State* L) {
  AnimationPlayerNode_Reset(kind_arg<AnimationPlayerNode>(L));
  return 0;
}

// The player's default rate (at least 0.1); an animation with its own rate
// keeps playing at that.
int lua_animation_set_fps(lua_State* L) {
  AnimationPlayerNode_SetFps(kind_arg<AnimationPlayerNode>(L), Lua_FloatArg(L, 2));
  return 0;
}

int lua_animation_get_current(lua_State* L) {
  auto* player = kind_arg<AnimationPlayerNode>(L);
  Lua_PushText(L, player ? AnimationPlayerNode_GetAnimationName(player) : std::string_view());
  return 1;
}

// ---- Timers ------------------------------------------------------------------------

int lua_timer_start(lua_State* L) {
  TimerNode_Start(kind_arg<TimerNode>(L));
  return 0;
}

int lua_timer_stop(lua_State* L) {
  TimerNode_Stop(kind_arg<TimerNode>(L));
  return 0;
}

int lua_timer_is_running(lua_State* L) {
  return push_bool(L, TimerNode_IsRunning(kind_arg<TimerNode>(L)));
}

// Seconds in double precision: whole seconds plus the nanoseconds left over.
int lua_timer_get_elapsed(lua_State* L) {
  auto* timer = kind_arg<TimerNode>(L);
  int64_t ns = timer ? timer->elapsed : 0;
  lua_pushnumber(L, (double)(ns / 1000000000) + (double)(ns % 1000000000) / 1e9);
  return 1;
}

int lua_timer_set_duration(lua_State* L) {
  auto* timer = kind_arg<TimerNode>(L);
  if (timer && timer->setDuration) timer->setDuration(timer, Lua_FloatArg(L, 2));
  return 0;
}

int lua_timer_set_loop(lua_State* L) {
  TimerNode_SetLoop(kind_arg<TimerNode>(L), lua_toboolean(L, 2));
  return 0;
}

// ---- Sound and music nodes ---------------------------------------------------------

int lua_sound_play(lua_State* L) {
  if (auto* sound = kind_arg<SoundNode>(L)) SoundNode_Play(sound);
  return 0;
}

int lua_sound_stop(lua_State* L) {
  SoundNode_Stop(kind_arg<SoundNode>(L));
  return 0;
}

int lua_sound_pause(lua_State* L) {
  SoundNode_SetPaused(kind_arg<SoundNode>(L), true);
  return 0;
}

int lua_sound_resume(lua_State* L) {
  SoundNode_SetPaused(kind_arg<SoundNode>(L), false);
  return 0;
}

int lua_music_play(lua_State* L) {
  if (auto* music = kind_arg<MusicNode>(L)) MusicNode_Play(music);
  return 0;
}

int lua_music_stop(lua_State* L) {
  MusicNode_Stop(kind_arg<MusicNode>(L));
  return 0;
}

// Only a playing node pauses, and only a paused one resumes.
int lua_music_pause(lua_State* L) {
  MusicNode_SetPaused(kind_arg<MusicNode>(L), true);
  return 0;
}

int lua_music_resume(lua_State* L) {
  MusicNode_SetPaused(kind_arg<MusicNode>(L), false);
  return 0;
}

// music:music_fade(volume, seconds, stop_at_end); starts a stopped node.
int lua_music_fade(lua_State* L) {
  if (auto* music = kind_arg<MusicNode>(L))
    MusicNode_FadeTo(music, Lua_FloatArg(L, 2), Lua_FloatArg(L, 3), lua_toboolean(L, 4));
  return 0;
}

// ---- Particle emitters -------------------------------------------------------------

int lua_particle_start(lua_State* L) {
  auto* node = kind_arg<ParticleEmitterNode>(L);
  if (!node) return 0;
  if (node->emitter.start) node->emitter.start(&node->emitter);
  else ParticleEmitter_Start(&node->emitter);
  return 0;
}

int lua_particle_stop(lua_State* L) {
  auto* node = kind_arg<ParticleEmitterNode>(L);
  if (!node) return 0;
  if (node->emitter.stop) node->emitter.stop(&node->emitter);
  else ParticleEmitter_Stop(&node->emitter);
  return 0;
}

int lua_particle_is_emitting(lua_State* L) {
  auto* node = kind_arg<ParticleEmitterNode>(L);
  return push_bool(L, node && node->emitter.emitting);
}

// A count with a fraction, or anything that is no number, sets 0.
int lua_particle_set_amount(lua_State* L) {
  auto* node = kind_arg<ParticleEmitterNode>(L);
  if (node) node->emitter.amount = (int64_t)lua_tointegerx(L, 2, nullptr);
  return 0;
}

int lua_particle_set_lifetime(lua_State* L) {
  if (auto* node = kind_arg<ParticleEmitterNode>(L)) node->emitter.lifetime = Lua_FloatArg(L, 2);
  return 0;
}
