/*
 * Lua methods for shader materials and light nodes. The material methods take the node at argument
 * 1 and delegate to the Material_ functions, which store the shader path, named parameters and
 * blend mode on the node. get_shader_param falls back to the shader's declared defaults, and
 * reading those needs a game context. The light methods write LightNode fields directly.
 */
#include "engine/render/lua_material.h"

#include <lua.hpp>

#include "engine/base/numbers.h"
#include "engine/lua54/lua_args.h"
#include "engine/render/light_node.h"
#include "engine/render/material.h"
#include "engine/script/script_manager.h"

namespace {

// A number at `index` read without metamethods from the table at `table`;
// 0 when it is missing or no number.
float raw_number(lua_State* L, int table, int index) {
  // lua_rawgeti bypasses __index, so a metatable on the parameter table cannot supply components.
  lua_rawgeti(L, table, index);
  float value = Lua_FloatArg(L, -1);
  lua_pop(L, 1);
  return value;
}

// The context a shader's declared defaults are read with.
GameContext* shader_context(lua_State* L, Node* node) {
  // The node's own context comes first, then the context of the state's script manager.
  if (node->gameContext) return node->gameContext;
  ScriptManager* manager = ScriptManager_FromState(L);
  return manager ? &manager->context : nullptr;
}

// Energy and radius take any positive value (the inspector's limits are
// for editing only); anything else is 0.
int set_light_amount(lua_State* L, float LightNode::*field) {
  auto* light = Node_As<LightNode>(Lua_NodeArg(L, 1));
  float value = Lua_FloatArg(L, 2);
  // Using a pointer to member lets energy and radius share one body. NaN also becomes 0, because
  // NaN > 0 is false.
  if (light) light->*field = value > 0 ? value : 0;
  return 0;
}

}  // namespace

int lua_material_set_shader(lua_State* L) {
  Node* node = Lua_NodeArg(L, 1);
  std::string_view shader;
  if (!node) return 0;
  // A value that is not a string leaves `shader` empty, and that empty path is what gets stored.
  Lua_StringArg(L, 2, &shader);
  Material_SetShader(node, shader);
  return 0;
}

int lua_material_set_shader_param(lua_State* L) {
  Node* node = Lua_NodeArg(L, 1);
  std::string_view name;
  if (!node || !Lua_StringArg(L, 2, &name)) return 0;
  std::string_view texture;
  if (Lua_StringArg(L, 3, &texture)) {
    // In the texture form all four numeric components are zero.
    Material_SetParam(node, name, texture, 0, 0, 0, 0);
  } else if (lua_type(L, 3) == LUA_TTABLE) {
    // Table form: entries 1 to 4, with a missing or non-numeric entry read as 0.
    Material_SetParam(node, name, {}, raw_number(L, 3, 1), raw_number(L, 3, 2), raw_number(L, 3, 3), raw_number(L, 3, 4));
  } else {
    Material_SetParam(node, name, {}, Lua_FloatArg(L, 3), Lua_FloatArg(L, 4), Lua_FloatArg(L, 5), Lua_FloatArg(L, 6));
  }
  return 0;
}

int lua_material_get_shader_param(lua_State* L) {
  Node* node = Lua_NodeArg(L, 1);
  std::string_view name;
  float value[4];
  std::string_view texture;
  // Nil comes back when the node has neither its own value nor a shader default.
  if (!node || !Lua_StringArg(L, 2, &name) || !Material_GetParam(node, name, shader_context(L, node), value, &texture)) {
    lua_pushnil(L);
    return 1;
  }
  if (!texture.empty()) {
    Lua_PushText(L, texture);
    return 1;
  }
  // A numeric parameter always returns four numbers, even for a float.
  for (float component : value) lua_pushnumber(L, component);
  return 4;
}

int lua_material_set_blend_mode(lua_State* L) {
  Node* node = Lua_NodeArg(L, 1);
  if (!node) return 0;
  // With no name argument the mode is "alpha".
  std::string_view name = "alpha";
  Lua_StringArg(L, 2, &name);
  if (Node_Material* material = Node_EnsureMaterial(node)) material->blend = Material_BlendParse(name);
  return 0;
}

int lua_light_set_color(lua_State* L) {
  auto* light = Node_As<LightNode>(Lua_NodeArg(L, 1));
  if (!light) return 0;
  // Each channel is given on a 0 to 1 scale. Alpha is always 255.
  light->color = Color{Float_UnitToColorChannel(lua_tonumberx(L, 2, nullptr)),
                       Float_UnitToColorChannel(lua_tonumberx(L, 3, nullptr)),
                       Float_UnitToColorChannel(lua_tonumberx(L, 4, nullptr)), 255};
  return 0;
}

int lua_light_set_energy(lua_State* L) { return set_light_amount(L, &LightNode::energy); }

int lua_light_get_energy(lua_State* L) {
  auto* light = Node_As<LightNode>(Lua_NodeArg(L, 1));
  lua_pushnumber(L, light ? light->energy : 0.0);
  return 1;
}

int lua_light_set_radius(lua_State* L) { return set_light_amount(L, &LightNode::radius); }
