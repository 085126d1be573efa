// Members of the Lua `Pool` table; the pools themselves are
// engine/core/node_pool.h's.
#include "engine/script/lua_pool.h"

#include <lua.hpp>

#include <optional>
#include <string>

#include "engine/core/node_pool.h"
#include "engine/core/scene_manager.h"
#include "engine/lua54/lua_args.h"
#include "engine/script/script_manager.h"

namespace {

struct PoolScene {
  Scene* scene;
  GameContext* ctx;
};

// The current scene of the game the state belongs to, and its context.
PoolScene pool_scene(lua_State* L) {
  ScriptManager* manager = ScriptManager_FromState(L);
  GameContext* ctx = manager ? &manager->context : nullptr;
  Scene* scene = ctx && ctx->sceneManager ? ctx->sceneManager->currentScene : nullptr;
  return PoolScene{scene, ctx};
}

// Argument 2 of prewarm and set_max. A value that is no integer is reported
// with the calling script's position and the call does nothing.
std::optional<int64_t> count_arg(lua_State* L, const char* function, const char* what) {
  std::optional<int64_t> value = Lua_IntegerArg(L, 2, 0);
  if (!value) {
    luaL_where(L, 1);
    Script_Problem(SCRIPT_WARNING, "%sPool.%s: the %s must be an integer, not %s; ignored", lua_tostring(L, -1),
                   function, what, lua_type(L, 2) == LUA_TNUMBER ? "a fraction" : luaL_typename(L, 2));
    lua_pop(L, 1);
  }
  return value;
}

}  // namespace

int lua_pool_take(lua_State* L) {
  PoolScene s = pool_scene(L);
  std::string component(Lua_TextOr(L, 1));
  Node* parent = Lua_NodeArg(L, 2);
  Vector2 position = !lua_isnoneornil(L, 3) ? arg_xy(L, 3) : Vector2{0, 0};
  luaL_where(L, 1);
  std::string where = lua_tostring(L, -1);
  lua_pop(L, 1);
  Node* node = s.scene ? Pool_Take(s.scene, s.ctx, component, parent, position, where.c_str()) : nullptr;
  push_node_userdata(L, node);
  return 1;
}

int lua_pool_release(lua_State* L) {
  Node* node = nullptr;
  bool isNode = to_node_userdata(L, 1, &node);
  lua_pushboolean(L, isNode && Pool_Release(node, pool_scene(L).ctx));
  return 1;
}

int lua_pool_prewarm(lua_State* L) {
  PoolScene s = pool_scene(L);
  std::optional<int64_t> count = count_arg(L, "prewarm", "count");
  if (s.scene && count) Pool_Prewarm(s.scene, s.ctx, Lua_TextOr(L, 1), *count);
  return 0;
}

int lua_pool_set_max(lua_State* L) {
  PoolScene s = pool_scene(L);
  std::optional<int64_t> max = count_arg(L, "set_max", "max");
  if (s.scene && max) Pool_SetMax(s.scene, Lua_TextOr(L, 1), *max);
  return 0;
}

int lua_pool_stats(lua_State* L) {
  int64_t stats[3];
  Pool_Stats(pool_scene(L).scene, Lua_TextOr(L, 1), stats);
  for (int64_t v : stats) lua_pushinteger(L, v);
  return 3;
}
