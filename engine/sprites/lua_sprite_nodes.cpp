#include "engine/sprites/lua_sprite_nodes.h"

#include <string>

#include <lua.hpp>

#include "engine/core/game.h"
#include "engine/lua54/lua_args.h"
#include "engine/project/project_apply.h"
#include "engine/resources/resource_manager.h"
#include "engine/script/script_manager.h"
#include "engine/sprites/animation_player_node.h"
#include "engine/sprites/texture_node.h"

namespace {

TextureNode* texture_arg(lua_State* L) { return Node_As<TextureNode>(Lua_NodeArg(L, 1)); }
AnimationPlayerNode* player_arg(lua_State* L) { return Node_As<AnimationPlayerNode>(Lua_NodeArg(L, 1)); }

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
  auto* node = texture_arg(L);
  std::string_view path;
  if (!node || !Lua_StringArg(L, 2, &path)) return Lua_PushBool(L, false);
  GameContext* ctx = loading_context(L, node);
  Game* game = ctx ? ctx->game : nullptr;
  if (!game) game = Lua_GameOf(L);
  if (!game) return Lua_PushBool(L, false);
  std::string owned(path);  // the stack slot's text, kept while loading
  return Lua_PushBool(L, TextureNode_Load(node, &game->resourceManager, owned, Project_ResolveAssetPath(ctx, owned)));
}

int lua_texture_get_size(lua_State* L) {
  auto* node = texture_arg(L);
  return node ? Lua_PushPair(L, node->size.x, node->size.y) : Lua_PushPair(L, 0, 0);
}

// The origin becomes a fraction of the image (the pivot), so it follows later
// changes of size; an axis without size takes the middle.
int lua_texture_set_origin(lua_State* L) {
  auto* node = texture_arg(L);
  if (!node) return 0;
  Vector2 origin = arg_xy(L, 2);
  node->pivot.x = node->size.x != 0 ? origin.x / node->size.x : 0.5f;
  node->pivot.y = node->size.y != 0 ? origin.y / node->size.y : 0.5f;
  node->origin = Vector2{0, 0};
  return 0;
}

int lua_texture_get_path(lua_State* L) {
  auto* node = texture_arg(L);
  Lua_PushText(L, node ? node->filePath : std::string_view());
  return 1;
}

// ---- Animation players -------------------------------------------------------------

// player:animation_play([name], [blend]): a name that is no string restarts
// the current animation; blend is the crossfade in seconds.
int lua_animation_play(lua_State* L) {
  auto* player = player_arg(L);
  if (!player) return 0;
  std::string_view name;
  Lua_StringArg(L, 2, &name);
  float blend = lua_type(L, 3) == LUA_TNUMBER ? Lua_FloatArg(L, 3) : 0.0f;
  AnimationPlayerNode_Play(player, name, blend);
  return 0;
}

int lua_animation_stop(lua_State* L) {
  AnimationPlayerNode_Stop(player_arg(L));
  return 0;
}

int lua_animation_pause(lua_State* L) {
  AnimationPlayerNode_Pause(player_arg(L));
  return 0;
}

int lua_animation_resume(lua_State* L) {
  AnimationPlayerNode_Resume(player_arg(L));
  return 0;
}

int lua_animation_reset(lua_State* L) {
  AnimationPlayerNode_Reset(player_arg(L));
  return 0;
}

// The player's default rate (at least 0.1); an animation with its own rate
// keeps playing at that.
int lua_animation_set_fps(lua_State* L) {
  AnimationPlayerNode_SetFps(player_arg(L), Lua_FloatArg(L, 2));
  return 0;
}

int lua_animation_get_current(lua_State* L) {
  auto* player = player_arg(L);
  Lua_PushText(L, player ? AnimationPlayerNode_GetAnimationName(player) : std::string_view());
  return 1;
}
