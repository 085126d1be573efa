/*
 * Implements the stack readers and pushers declared for engine Lua functions. Each reader checks
 * lua_type before converting, so a wrong type gives false, nullopt, null or 0 instead of a Lua
 * error. Pushers leave their values on top of the stack, and the pair and bool forms return the
 * result count for a C function to return. The game and scene lookups go through the state's
 * ScriptManager.
 */
#include "engine/base/numbers.h"
#include "engine/lua54/lua_args.h"

#include <lua.hpp>

#include "engine/core/node.h"
#include "engine/core/scene.h"
#include "engine/script/script_manager.h"

// Lua_NodeArg is defined beside the node handles (engine/script/lua_node.cpp).

Node* Lua_SceneNodeArg(lua_State* L, int index, Scene** scene) {
  // A scene is resolved only when the node has a game context; the node is returned only if that
  // scene also has a manager, and otherwise both results are cleared.
  Node* node = Lua_NodeArg(L, index);
  *scene = node && node->gameContext ? Script_SceneOf(node->gameContext) : nullptr;
  if (*scene && (*scene)->manager) return node;
  *scene = nullptr;
  return nullptr;
}

bool Lua_TextArg(lua_State* L, int index, std::string_view* out) {
  int type = lua_type(L, index);
  // The type is checked first; for a number, lua_tolstring converts the value in its stack slot to
  // a string in place.
  if (type != LUA_TSTRING && type != LUA_TNUMBER) return false;
  size_t len = 0;
  const char* s = lua_tolstring(L, index, &len);
  *out = std::string_view(s, len);
  return true;
}

std::string_view Lua_TextOr(lua_State* L, int index) {
  std::string_view text;
  Lua_TextArg(L, index, &text);
  return text;
}

bool Lua_StringArg(lua_State* L, int index, std::string_view* out) {
  // Numbers fail the type check here, so Lua_TextArg never converts them.
  return lua_type(L, index) == LUA_TSTRING && Lua_TextArg(L, index, out);
}

std::optional<int64_t> Lua_IntegerArg(lua_State* L, int index, int64_t absent) {
  // None or nil gives absent; 3.0 gives 3 and "7" gives 7; 2.5, "2.5" and tables give nullopt.
  if (lua_isnoneornil(L, index)) return absent;
  if (lua_type(L, index) != LUA_TNUMBER && lua_type(L, index) != LUA_TSTRING) return std::nullopt;
  int isInteger = 0;
  lua_Integer value = lua_tointegerx(L, index, &isInteger);
  if (!isInteger) return std::nullopt;
  return (int64_t)value;
}

Vector2 arg_xy(lua_State* L, int index) {
  // Made absolute because the lambda pushes values, which would shift a negative index.
  index = lua_absindex(L, index);
  if (lua_type(L, index) == LUA_TTABLE) {
    auto component = [&](const char* field, int element) {
      lua_getfield(L, index, field);
      // Field "x" or "y" wins; if it is not a number, the raw array slot [1] or [2] is read
      // instead, and a non-number there reads as 0.
      if (lua_type(L, -1) != LUA_TNUMBER) {
        lua_pop(L, 1);
        lua_rawgeti(L, index, element);
      }
      float v = Float_Narrow(lua_tonumberx(L, -1, nullptr));
      lua_pop(L, 1);
      return v;
    };
    float x = component("x", 1);
    float y = component("y", 2);
    return {x, y};
  }
  // The two-number form reads the slots at index and index + 1.
  return {Float_Narrow(lua_tonumberx(L, index, nullptr)), Float_Narrow(lua_tonumberx(L, index + 1, nullptr))};
}

void Lua_PushText(lua_State* L, std::string_view text) { lua_pushlstring(L, text.data(), text.size()); }

int Lua_PushPair(lua_State* L, double x, double y) {
  lua_pushnumber(L, x);
  lua_pushnumber(L, y);
  return 2;
}

int Lua_PushBool(lua_State* L, bool value) {
  lua_pushboolean(L, value);
  return 1;
}

void Lua_PushPoints(lua_State* L, std::span<const Vector2> points) {
  // The outer table is presized to the point count, and each pair is stored at 1-based position i
  // + 1.
  lua_createtable(L, (int)points.size(), 0);
  for (size_t i = 0; i < points.size(); ++i) {
    lua_createtable(L, 2, 0);
    lua_pushnumber(L, points[i].x);
    lua_rawseti(L, -2, 1);
    lua_pushnumber(L, points[i].y);
    lua_rawseti(L, -2, 2);
    lua_rawseti(L, -2, (lua_Integer)i + 1);
  }
}

void Lua_PushVec2(lua_State* L, Vector2 v) {
  lua_createtable(L, 0, 2);
  lua_pushnumber(L, v.x);
  lua_setfield(L, -2, "x");
  lua_pushnumber(L, v.y);
  lua_setfield(L, -2, "y");
  // lua_getfield pushes the registry value whatever its type, so anything that is not a table is
  // popped and only the vector remains.
  if (lua_getfield(L, LUA_REGISTRYINDEX, "Engine.Vec2") == LUA_TTABLE) {
    lua_setmetatable(L, -2);
  } else {
    lua_pop(L, 1);
  }
}

Game* Lua_GameOf(lua_State* L) {
  ScriptManager* manager = ScriptManager_FromState(L);
  return manager ? manager->game : nullptr;
}

Scene* Lua_SceneOf(lua_State* L) {
  ScriptManager* manager = ScriptManager_FromState(L);
  return manager ? Script_SceneOf(&manager->context) : nullptr;
}

// A missing or non-numeric argument reads as 0 before narrowing to float.
float Lua_FloatArg(lua_State* L, int index) { return Float_Narrow(lua_tonumberx(L, index, nullptr)); }
