// Members of the Lua `Tween` table; the tweens are engine/sprites/tween.h's.
#include "engine/sprites/lua_tween.h"

#include <lua.hpp>

#include "engine/base/numbers.h"
#include "engine/core/game.h"
#include "engine/lua54/lua_args.h"
#include "engine/sprites/animation_tracks.h"
#include "engine/sprites/tween.h"

namespace {

// Null when the state belongs to no game, which every tween call below then receives.
Tween_State* tweens_of(lua_State* L) {
  Game* game = Lua_GameOf(L);
  return game ? &game->tweens : nullptr;
}

// The ease named by a string argument; `fallback` for any other value or
// an unknown name.
Ease ease_arg(lua_State* L, int index, Ease fallback) {
  // Only real strings are read; a number is not turned into a name.
  if (lua_type(L, index) != LUA_TSTRING) return fallback;
  bool known = false;
  Ease ease = Ease_Parse(lua_tostring(L, index), &known);
  return known ? ease : fallback;
}

// A tween id argument; 0 for anything that is not an integer.
uint64_t id_arg(lua_State* L, int index) {
  // A negative integer becomes a large unsigned id through the cast.
  std::optional<int64_t> id = Lua_IntegerArg(L, index, 0);
  return id ? (uint64_t)*id : 0;
}

// A numeric field of the options table; `fallback` when missing or not a number.
lua_Number option_number(lua_State* L, int table, const char* key, lua_Number fallback) {
  if (!lua_istable(L, table)) return fallback;
  lua_getfield(L, table, key);
  // A numeric string is not a number here, so it gives the fallback.
  lua_Number value = lua_type(L, -1) == LUA_TNUMBER ? lua_tonumber(L, -1) : fallback;
  lua_pop(L, 1);
  return value;
}

}  // namespace

int lua_tween_to(lua_State* L) {
  Tween_State* state = tweens_of(L);
  Node* node = Lua_NodeArg(L, 1);
  if (!state || !node || lua_type(L, 2) != LUA_TSTRING) {
    lua_pushinteger(L, 0);
    return 1;
  }
  std::string_view property = Lua_TextOr(L, 2);
  Node_Property prop;
  // A property counts as a colour only when it is not a "shader:" property and resolves to a Color
  // track property.
  bool colour = !property.starts_with("shader:") && Node_TrackProperty(node, property, &prop) &&
                prop.kind == Property_Kind::Color;
  float to[4] = {};
  if (lua_istable(L, 3)) {
    for (int i = 0; i < 4; ++i) {
      lua_geti(L, 3, i + 1);  // the script vectors and colours answer to indices too
      if (lua_type(L, -1) == LUA_TNUMBER) to[i] = (float)lua_tonumber(L, -1);
      else if (i == 3 && colour) to[i] = 1;
      lua_pop(L, 1);
    }
  } else {
    // A single number fills the first component; a value that is not a number reads as 0.
    to[0] = (float)lua_tonumber(L, 3);
  }
  if (colour) {
    // Colour components are given in 0 to 1 and scaled to 0 to 255. For example, {1, 0.5, 0}
    // becomes 255, 127.5, 0, 255.
    for (float& c : to) c *= 255;
  }
  float duration = (float)lua_tonumber(L, 4);
  Ease ease = ease_arg(L, 5, Ease::Out_Quad);
  float delay = (float)option_number(L, 6, "delay", 0);
  lua_Number loops = option_number(L, 6, "loops", 0);
  bool yoyo = false;
  int onComplete = 0;
  if (lua_istable(L, 6)) {
    lua_getfield(L, 6, "yoyo");
    yoyo = lua_toboolean(L, -1);
    lua_pop(L, 1);
    lua_getfield(L, 6, "on_complete");
    // luaL_ref pops the function and keeps it in the registry; any other value is popped here.
    if (lua_isfunction(L, -1)) onComplete = luaL_ref(L, LUA_REGISTRYINDEX);
    else lua_pop(L, 1);
  }
  // Very large or infinite loop counts saturate rather than overflow.
  int64_t loopCount = Float_ToInt64Saturated(loops);
  uint64_t id = Tween_To(state, node, property, to, duration, ease, delay, loopCount, yoyo, onComplete);
  // An id of 0 means no tween was made, so the registry reference is released here; otherwise the
  // function would stay referenced forever.
  if (id == 0 && onComplete != 0) luaL_unref(L, LUA_REGISTRYINDEX, onComplete);
  lua_pushinteger(L, (lua_Integer)id);
  return 1;
}

int lua_tween_cancel(lua_State* L) {
  lua_pushboolean(L, Tween_Cancel(tweens_of(L), id_arg(L, 1), L));
  return 1;
}

int lua_tween_cancel_all(lua_State* L) {
  Node* node = Lua_NodeArg(L, 1);
  // A property that is not a string is passed as an empty view.
  std::string_view property = lua_type(L, 2) == LUA_TSTRING ? Lua_TextOr(L, 2) : std::string_view{};
  lua_pushinteger(L, node ? (lua_Integer)Tween_CancelNode(tweens_of(L), node, property, L) : 0);
  return 1;
}

int lua_tween_is_running(lua_State* L) {
  lua_pushboolean(L, Tween_IsRunning(tweens_of(L), id_arg(L, 1)));
  return 1;
}

int lua_tween_ease(lua_State* L) {
  // An unknown or missing name gives Linear, and Ease_Apply clamps t.
  lua_pushnumber(L, Ease_Apply(ease_arg(L, 1, Ease::Linear), (float)lua_tonumber(L, 2)));
  return 1;
}
