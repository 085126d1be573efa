#include "engine/physics/lua_layers.h"

#include <lua.hpp>

#include <charconv>
#include <string_view>

#include "engine/base/text_case.h"
#include "engine/lua54/lua_args.h"
#include "engine/physics/physics_nodes.h"

namespace {

// The layer (1-16) a text names: a project layer name, ignoring case (names
// win over digits), else decimal digits after an optional "Layer" and then
// an optional "layer". 0 when it names none.
int layer_of_text(std::string_view text) {
  for (int i = 0; i < PHYSICS_LAYER_COUNT; ++i) {
    if (!collisionLayerNames[i].empty() && Text_EqualFold(collisionLayerNames[i], text)) return i + 1;
  }
  for (std::string_view prefix : {"Layer", "layer"}) {
    if (text.starts_with(prefix)) text.remove_prefix(prefix.size());
  }
  if (text.empty()) return 0;
  unsigned value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return 0;
  return value >= 1 && value <= PHYSICS_LAYER_COUNT ? (int)value : 0;
}

// Adds the bit of the layer value at `index`; false when it is no layer.
bool layers_arg(lua_State* L, int index, uint64_t* bits) {
  int layer = 0;
  if (lua_type(L, index) == LUA_TNUMBER) {
    int isInteger = 0;
    lua_Integer n = lua_tointegerx(L, index, &isInteger);
    if (isInteger && n >= 1 && n <= PHYSICS_LAYER_COUNT) layer = (int)n;
  } else if (lua_type(L, index) == LUA_TSTRING) {
    size_t len = 0;
    const char* s = lua_tolstring(L, index, &len);
    layer = layer_of_text(std::string_view(s, len));
  }
  if (layer == 0) return false;
  *bits |= uint64_t(1) << (layer - 1);
  return true;
}

// Sets the category (or, with `mask`, the mask) layers of every shape of a
// live body node from arguments 2 onward; tables give their array entries.
int set_layers(lua_State* L, bool mask) {
  Node* node = Lua_NodeArg(L, 1);
  if (!node) return 0;
  uint64_t bits = 0;
  bool unknown = false;
  int top = lua_gettop(L);
  for (int i = 2; i <= top; ++i) {
    if (lua_type(L, i) != LUA_TTABLE) {
      unknown |= !layers_arg(L, i, &bits);
      continue;
    }
    lua_Unsigned count = lua_rawlen(L, i);
    for (lua_Unsigned k = 1; k <= count; ++k) {
      lua_rawgeti(L, i, (lua_Integer)k);
      unknown |= lua_type(L, -1) == LUA_TTABLE || !layers_arg(L, -1, &bits);
      lua_pop(L, 1);
    }
  }
  if (unknown) return luaL_error(L, "unknown collision layer (names from Project Settings > Physics, or 1-16)");
  if (std::pmr::vector<PhysicsShape>* shapes = Node_PhysicsShapes(node)) {
    for (PhysicsShape& shape : *shapes) (mask ? shape.maskLayers : shape.categoryLayers).bits = bits;
  }
  return 0;
}

}  // namespace

int lua_set_collision_layer(lua_State* L) { return set_layers(L, false); }
int lua_set_collision_mask(lua_State* L) { return set_layers(L, true); }
