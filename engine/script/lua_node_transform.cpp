// Node methods for identity, transform, visibility and pausing.
#include <lua.hpp>

#include <string>

#include "engine/base/numbers.h"
#include "engine/core/node.h"
#include "engine/lua54/lua_args.h"
#include "engine/script/lua_node.h"

// A missing node reads as nil. Otherwise the node's name is pushed as text.
int lua_node_get_name(lua_State* L) {
  Node* node = Lua_NodeArg(L, 1);
  if (node) Lua_PushText(L, node->name);
  else lua_pushnil(L);
  return 1;
}

int lua_node_set_name(lua_State* L) {
  Node* node = Lua_NodeArg(L, 1);
  std::string_view name;
  // The view is copied into a std::string before Node_SetName. A second argument that is not text
  // leaves the name unchanged.
  if (node && Lua_TextArg(L, 2, &name)) Node_SetName(node, std::string(name));
  return 0;
}

int lua_node_get_position(lua_State* L) {
  Node* node = Lua_NodeArg(L, 1);
  // A missing node reads as the origin (0, 0). Lua_PushPair's return value is passed back as the
  // result count.
  return node ? Lua_PushPair(L, node->position.x, node->position.y) : Lua_PushPair(L, 0, 0);
}

int lua_node_set_position(lua_State* L) {
  if (Node* node = Lua_NodeArg(L, 1)) node->position = arg_xy(L, 2);
  return 0;
}

int lua_node_translate(lua_State* L) {
  if (Node* node = Lua_NodeArg(L, 1)) {
    // The offset is added to the local position. For example, (10, 5) translated by (2, -1)
    // becomes (12, 4).
    Vector2 d = arg_xy(L, 2);
    node->position.x += d.x;
    node->position.y += d.y;
  }
  return 0;
}

int lua_node_get_rotation(lua_State* L) {
  Node* node = Lua_NodeArg(L, 1);
  lua_pushnumber(L, node ? node->rotation : 0);
  return 1;
}

int lua_node_set_rotation(lua_State* L) {
  // lua_tonumberx yields 0 for a value that is no number, so set_rotation(nil) sets 0 and
  // rotate(nil) adds nothing.
  if (Node* node = Lua_NodeArg(L, 1)) node->rotation = Float_Narrow(lua_tonumberx(L, 2, nullptr));
  return 0;
}

int lua_node_rotate(lua_State* L) {
  if (Node* node = Lua_NodeArg(L, 1)) node->rotation += Float_Narrow(lua_tonumberx(L, 2, nullptr));
  return 0;
}

int lua_node_get_scale(lua_State* L) {
  Node* node = Lua_NodeArg(L, 1);
  // A missing node reads as scale (1, 1), the neutral scale, where a missing node's position reads
  // as (0, 0).
  return node ? Lua_PushPair(L, node->scale.x, node->scale.y) : Lua_PushPair(L, 1, 1);
}

int lua_node_set_scale(lua_State* L) {
  Node* node = Lua_NodeArg(L, 1);
  if (!node) return 0;
  Vector2 s = arg_xy(L, 2);
  // With only one argument after the node, its x is used for both axes. So node:set_scale(2) gives
  // (2, 2), while node:set_scale(2, 3) gives (2, 3).
  node->scale = lua_gettop(L) == 2 ? Vector2{s.x, s.x} : s;
  return 0;
}

int lua_node_get_global_position(lua_State* L) {
  Node* node = Lua_NodeArg(L, 1);
  return node ? Lua_PushPair(L, node->globalPosition.x, node->globalPosition.y) : Lua_PushPair(L, 0, 0);
}

int lua_node_get_global_rotation(lua_State* L) {
  Node* node = Lua_NodeArg(L, 1);
  lua_pushnumber(L, node ? node->globalRotation : 0);
  return 1;
}

int lua_node_is_enabled(lua_State* L) {
  Node* node = Lua_NodeArg(L, 1);
  lua_pushboolean(L, node && node->enabled);
  return 1;
}

int lua_node_set_enabled(lua_State* L) {
  // lua_toboolean treats only nil and false as false, so set_enabled(0) enables the node.
  if (Node* node = Lua_NodeArg(L, 1)) node->enabled = lua_toboolean(L, 2);
  return 0;
}

int lua_node_is_visible(lua_State* L) {
  Node* node = Lua_NodeArg(L, 1);
  lua_pushboolean(L, node && node->renderable);
  return 1;
}

int lua_node_set_visible(lua_State* L) {
  if (Node* node = Lua_NodeArg(L, 1)) node->renderable = lua_toboolean(L, 2);
  return 0;
}

int lua_node_set_paused(lua_State* L) {
  if (Node* node = Lua_NodeArg(L, 1)) node->paused = lua_toboolean(L, 2);
  return 0;
}

int lua_node_is_paused(lua_State* L) {
  Node* node = Lua_NodeArg(L, 1);
  // The result is true if either the node's own flag or pausedNow is set. A node can therefore
  // still read as paused after set_paused(false).
  lua_pushboolean(L, node && (node->paused || node->pausedNow));
  return 1;
}

int lua_node_set_pause_mode(lua_State* L) {
  Node* node = Lua_NodeArg(L, 1);
  // A mode that is not a string is ignored and the current pauseMode is kept.
  if (!node || lua_type(L, 2) != LUA_TSTRING) return 0;
  std::string_view mode = lua_tostring(L, 2);
  // The name is matched in snake case, and an unrecognised name becomes Inherit rather than an
  // error.
  node->pauseMode = Enum_ParseOr(mode, Pause_Mode::Inherit, Enum_Case::Snake);
  return 0;
}
