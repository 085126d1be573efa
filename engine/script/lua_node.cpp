#include "engine/base/numbers.h"
#include "engine/script/lua_node.h"

#include <lua.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <unordered_map>

#include "engine/core/node.h"
#include "engine/lua54/lua_args.h"
#include "engine/scene_files/node_property.h"
#include "engine/core/node_registry.h"
#include "engine/core/scene.h"
#include "engine/script/script_format.h"
#include "engine/sprites/animation_player_node.h"
#include "engine/script/script_manager.h"

namespace {

constexpr const char* NODE_META = "Engine.Node";

// The self table of the node's script on top of the stack, or false.
bool push_self(lua_State* L, Node* node) {
  auto* instance = node ? static_cast<ScriptInstance*>(node->scriptInstance) : nullptr;
  if (!instance || instance->registryRef == 0) return false;
  if (lua_rawgeti(L, LUA_REGISTRYINDEX, instance->registryRef) != LUA_TTABLE) {
    lua_pop(L, 1);
    return false;
  }
  return true;
}

// Resolved property names, per node kind. Each handle's user value is its
// kind's table, which maps a name (the interned Lua string) to the property
// in offset form (a light userdata) or to false for a name the kind lacks, so
// that a name is looked up by text once per kind and state.
char KIND_TABLES_KEY;

struct Property_Key {
  TypeId type;
  std::string name;
  auto operator<=>(const Property_Key&) const = default;
};

// The properties met so far in offset form, for the kind tables to point at
// (stable addresses, shared by every state; main thread only).
std::map<Property_Key, Node_Property>& resolved_properties() {
  static std::map<Property_Key, Node_Property> properties;
  return properties;
}

// Pushes the kind table of the node's kind, made when missing.
void push_kind_table(lua_State* L, Node* node) {
  if (lua_rawgetp(L, LUA_REGISTRYINDEX, &KIND_TABLES_KEY) != LUA_TTABLE) {
    lua_pop(L, 1);
    lua_newtable(L);
    lua_pushvalue(L, -1);
    lua_rawsetp(L, LUA_REGISTRYINDEX, &KIND_TABLES_KEY);
  }
  const void* kind = node->typeId ? static_cast<const void*>(node->typeId) : &KIND_TABLES_KEY;
  if (lua_rawgetp(L, -1, kind) != LUA_TTABLE) {
    lua_pop(L, 1);
    lua_newtable(L);
    lua_pushvalue(L, -1);
    lua_rawsetp(L, -3, kind);
  }
  lua_remove(L, -2);
}

enum class Lookup { Found, Missing };

// The node property named by the string at `key` for the handle at `handle`,
// through the kind table when the handle has one.
Lookup find_property(lua_State* L, int handle, int key, Node* node, std::string_view name, Node_Property* out) {
  bool cached = lua_type(L, key) == LUA_TSTRING;
  if (cached && lua_getiuservalue(L, handle, 1) != LUA_TTABLE) {
    lua_pop(L, 1);
    cached = false;
  }
  if (!cached) return Node_FindProperty(node, name, out) ? Lookup::Found : Lookup::Missing;
  lua_pushvalue(L, key);
  switch (lua_rawget(L, -2)) {
    case LUA_TLIGHTUSERDATA:
      *out = Property_At(*static_cast<const Node_Property*>(lua_touserdata(L, -1)), node);
      lua_pop(L, 2);
      return Lookup::Found;
    case LUA_TBOOLEAN: lua_pop(L, 2); return Lookup::Missing;
    default: lua_pop(L, 1); break;
  }
  // First use of the name on this kind: resolve it and remember the answer
  // when it holds for every node of the kind (a field inside the record).
  bool found = Node_FindProperty(node, name, out);
  const size_t recordSize = node->typeId ? node->typeId->size : sizeof(Node);
  const uintptr_t offset = found ? reinterpret_cast<uintptr_t>(out->ptr) - reinterpret_cast<uintptr_t>(node) : 0;
  if (!found) {
    lua_pushvalue(L, key);
    lua_pushboolean(L, false);
    lua_rawset(L, -3);
  } else if (offset < recordSize) {
    Node_Property stored = *out;
    stored.ptr = reinterpret_cast<void*>(offset);
    auto [it, added] = resolved_properties().try_emplace(Property_Key{node->typeId, std::string(name)}, stored);
    lua_pushvalue(L, key);
    lua_pushlightuserdata(L, &it->second);
    lua_rawset(L, -3);
  }
  lua_pop(L, 1);
  return found ? Lookup::Found : Lookup::Missing;
}

// Pushes a property's value by its kind.
void push_property(lua_State* L, const Node_Property& prop) {
  switch (prop.kind) {
    case Property_Kind::Float:
      if (prop.typeInfo && prop.typeInfo->size == 8) lua_pushnumber(L, *static_cast<const double*>(prop.ptr));
      else if (prop.typeInfo && prop.typeInfo->size == 4) lua_pushnumber(L, *static_cast<const float*>(prop.ptr));
      else lua_pushnumber(L, 0);
      break;
    case Property_Kind::Int: lua_pushinteger(L, Property_GetInt(prop)); break;
    case Property_Kind::Bool: lua_pushboolean(L, *static_cast<const bool*>(prop.ptr)); break;
    case Property_Kind::Vec2: Lua_PushVec2(L, *static_cast<const Vector2*>(prop.ptr)); break;
    case Property_Kind::Color: {
      const Color c = *static_cast<const Color*>(prop.ptr);
      const unsigned char channels[4] = {c.r, c.g, c.b, c.a};
      lua_createtable(L, 4, 0);
      for (int i = 0; i < 4; ++i) {
        lua_pushnumber(L, channels[i] / 255.0);
        lua_rawseti(L, -2, i + 1);
      }
      break;
    }
    case Property_Kind::Enum: {
      auto names = Property_EnumNames(prop);
      int64_t index = Property_GetEnumIndex(prop);
      Lua_PushText(L, index >= 0 && index < (int64_t)names.size() ? names[(size_t)index].name : "");
      break;
    }
    case Property_Kind::BitSet: lua_pushnil(L); break;
    case Property_Kind::String: Lua_PushText(L, *static_cast<const std::string_view*>(prop.ptr)); break;
  }
}

// get_property's answer for a node and a name already checked; `key` is the
// name's stack index.
int get_property(lua_State* L, int key, Node* node, std::string_view name) {
  if (name.starts_with("script.")) {
    if (!push_self(L, node)) {
      lua_pushnil(L);
      return 1;
    }
    std::string_view field = name.substr(7);
    lua_pushlstring(L, field.data(), field.size());
    lua_rawget(L, -2);
    return 1;
  }
  Node_Property prop;
  if (find_property(L, 1, key, node, name, &prop) == Lookup::Missing) {
    script_warn_once(L, name, "get_property: %.*s has no property \"%.*s\"", (int)node->name.size(), node->name.data(),
                     (int)name.size(), name.data());
    lua_pushnil(L);
    return 1;
  }
  push_property(L, prop);
  return 1;
}

void refresh_player_rate(Node* node, std::string_view name);

// set_property for a node and a name already checked; raises the two errors.
void set_property(lua_State* L, Node* node, std::string_view name) {
  if (name.starts_with("script.")) {
    if (!push_self(L, node)) {
      luaL_error(L, "set_property: %s has no script", std::string(node->name).c_str());
      return;
    }
    std::string_view field = name.substr(7);
    lua_pushlstring(L, field.data(), field.size());
    if (lua_gettop(L) - 2 > 3 && lua_type(L, 3) == LUA_TNUMBER && lua_type(L, 4) == LUA_TNUMBER) {
      lua_createtable(L, 2, 0);
      lua_pushvalue(L, 3);
      lua_rawseti(L, -2, 1);
      lua_pushvalue(L, 4);
      lua_rawseti(L, -2, 2);
    } else {
      lua_pushvalue(L, 3);
    }
    lua_rawset(L, -3);
    lua_pop(L, 1);
    return;
  }
  Node_Property prop;
  if (find_property(L, 1, 2, node, name, &prop) == Lookup::Missing) {
    luaL_error(L, "set_property: %s has no property '%s'", std::string(node->name).c_str(), std::string(name).c_str());
    return;
  }
  bool stored = true;
  switch (prop.kind) {
    case Property_Kind::Float: {
      double v = lua_tonumberx(L, 3, nullptr);
      if (prop.typeInfo && prop.typeInfo->size == 8) *static_cast<double*>(prop.ptr) = v;
      else *static_cast<float*>(prop.ptr) = (float)v;
      break;
    }
    case Property_Kind::Int: Property_SetInt(prop, lua_tointegerx(L, 3, nullptr)); break;
    case Property_Kind::Bool: *static_cast<bool*>(prop.ptr) = lua_toboolean(L, 3); break;
    case Property_Kind::Vec2: *static_cast<Vector2*>(prop.ptr) = arg_xy(L, 3); break;
    case Property_Kind::Color:
      if (lua_type(L, 3) == LUA_TTABLE) {
        double ch[4] = {0, 0, 0, 1};
        for (int i = 0; i < 4; ++i) {
          lua_rawgeti(L, 3, i + 1);
          if (lua_type(L, -1) == LUA_TNUMBER) ch[i] = lua_tonumber(L, -1);
          else if (i < 3) ch[i] = 0;
          lua_pop(L, 1);
        }
        *static_cast<Color*>(prop.ptr) =
            Color{Float_UnitToColorChannel(ch[0]), Float_UnitToColorChannel(ch[1]), Float_UnitToColorChannel(ch[2]),
                  Float_UnitToColorChannel(ch[3])};
      } else if (lua_type(L, 3) == LUA_TSTRING) {
        Color c;
        if (Color_FromHex(lua_tostring(L, 3), &c)) *static_cast<Color*>(prop.ptr) = c;
        else stored = false;
      } else {
        stored = false;
      }
      break;
    case Property_Kind::Enum: {
      stored = false;
      std::string_view text;
      if (lua_type(L, 3) == LUA_TSTRING && Lua_TextArg(L, 3, &text)) stored = Property_SetEnumName(prop, text);
      break;
    }
    case Property_Kind::BitSet: stored = false; break;
    case Property_Kind::String: {
      std::string_view text;
      if (Lua_TextArg(L, 3, &text)) Property_SetString(node, prop, text);
      else stored = false;
      break;
    }
  }
  if (stored) refresh_player_rate(node, name);
}

// A stored "fps" of an animation player reaches its ticker.
void refresh_player_rate(Node* node, std::string_view name) {
  if (name != "fps") return;
  if (auto* player = Node_As<AnimationPlayerNode>(node)) AnimationPlayerNode_RefreshRate(player);
}

}  // namespace

// ---- Handles ---------------------------------------------------------------

void push_node_meta(lua_State* L) {
  ScriptManager* manager = ScriptManager_FromState(L);
  if (!manager) {
    lua_getfield(L, LUA_REGISTRYINDEX, NODE_META);
    return;
  }
  if (manager->nodeMetaRef == 0) {
    if (lua_getfield(L, LUA_REGISTRYINDEX, NODE_META) == LUA_TNIL) return;
    manager->nodeMetaRef = luaL_ref(L, LUA_REGISTRYINDEX);
  }
  lua_rawgeti(L, LUA_REGISTRYINDEX, manager->nodeMetaRef);
}

void push_node_userdata(lua_State* L, Node* node) {
  if (!node || !Node_IsAlive(node)) {
    lua_pushnil(L);
    return;
  }
  auto* ref = static_cast<NodeRef*>(lua_newuserdatauv(L, sizeof(NodeRef), 1));
  *ref = NodeRef_Make(node);
  push_kind_table(L, node);
  lua_setiuservalue(L, -2, 1);
  push_node_meta(L);
  if (lua_istable(L, -1)) lua_setmetatable(L, -2);
  else lua_pop(L, 1);
}

namespace {

// The live node of the userdata at `index` whose metatable is on top of the
// stack (popped): nil unless that is the "Engine.Node" metatable.
Node* resolve_handle(lua_State* L, int index) {
  push_node_meta(L);
  bool isHandle = lua_rawequal(L, -1, -2);
  lua_pop(L, 2);
  return isHandle ? NodeRef_Resolve(static_cast<NodeRef*>(lua_touserdata(L, index))) : nullptr;
}

}  // namespace

bool to_node_userdata(lua_State* L, int index, Node** out) {
  *out = nullptr;
  if (lua_type(L, index) != LUA_TUSERDATA || !lua_getmetatable(L, index)) return false;
  *out = resolve_handle(L, index);
  return *out != nullptr;
}

// ---- Metamethods and generic access ----------------------------------------

int lua_node_index(lua_State* L) {
  // Methods first, also for handles whose node is gone; the metatable found
  // here then serves the handle check.
  if (lua_type(L, 1) != LUA_TUSERDATA || !lua_getmetatable(L, 1)) {
    lua_pushnil(L);
    return 1;
  }
  lua_pushvalue(L, 2);
  if (lua_rawget(L, -2) != LUA_TNIL || lua_type(L, 2) != LUA_TSTRING) return 1;  // the method, or nil
  lua_pop(L, 1);
  Node* node = resolve_handle(L, 1);
  size_t len = 0;
  const char* key = lua_tolstring(L, 2, &len);
  std::string_view name(key, len);
  if (!node) {
    lua_pushnil(L);
    return 1;
  }
  if (name == "name") {
    Lua_PushText(L, node->name);
    return 1;
  }
  return get_property(L, 2, node, name);
}

int lua_node_newindex(lua_State* L) {
  Node* node = Lua_NodeArg(L, 1);
  std::string_view name;
  if (lua_type(L, 2) == LUA_TSTRING) {
    size_t len = 0;
    const char* key = lua_tolstring(L, 2, &len);
    name = std::string_view(key, len);
    if (name == "name") {
      if (node && lua_type(L, 3) == LUA_TSTRING) Node_SetName(node, lua_tostring(L, 3));
      return 0;
    }
  } else if (!Lua_TextArg(L, 2, &name)) {
    return 0;
  }
  if (node) set_property(L, node, name);
  return 0;
}

int lua_node_tostring(lua_State* L) {
  Node* node = Lua_NodeArg(L, 1);
  if (!node) {
    lua_pushliteral(L, "Node (freed)");
    return 1;
  }
  // Quoted here rather than through the global `string`, which scripts may
  // have replaced.
  std::string text = "Node ";
  Lua_AppendQuoted(&text, node->name);
  std::string_view kind = Node_KindName(node);
  text.append(" (").append(kind.empty() ? "Node" : kind).append(")");
  Lua_PushText(L, text);
  return 1;
}

int lua_node_get_script(lua_State* L) {
  Node* node = Lua_NodeArg(L, 1);
  if (!push_self(L, node)) lua_pushnil(L);
  return 1;
}

int lua_node_get_property(lua_State* L) {
  Node* node = Lua_NodeArg(L, 1);
  std::string_view name;
  if (!node || !Lua_TextArg(L, 2, &name)) {
    lua_pushnil(L);
    return 1;
  }
  return get_property(L, 2, node, name);  // the text stays on the stack
}

int lua_node_set_property(lua_State* L) {
  Node* node = Lua_NodeArg(L, 1);
  std::string_view name;
  if (!node || !Lua_TextArg(L, 2, &name)) return 0;
  set_property(L, node, name);
  return 0;
}

// ---- Kind ----------------------------------------------------------------

int lua_node_get_type(lua_State* L) {
  Node* node = Lua_NodeArg(L, 1);
  if (!node) {
    lua_pushliteral(L, "Unknown");
    return 1;
  }
  const Node_TypeInfo* row = Node_TypeInfoOf(node);
  Lua_PushText(L, row && !row->scriptTypeName.empty() ? row->scriptTypeName : "Node");
  return 1;
}
