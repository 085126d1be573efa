#include "engine/base/numbers.h"
#include "engine/script/lua_node.h"

#include <lua.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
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

// Resolved property names, per node kind: a small direct-mapped table per
// script manager, keyed by the address of the name's text inside Lua and the
// node's kind. Short strings are interned, so one name used from scripts has
// one address; the entry pins that string in the registry, so the address
// cannot pass to another string while the entry holds it. An entry gives the
// property in offset form, or says the kind lacks the name.
struct Property_Entry {
  const char* text = nullptr;  // the pinned string's text
  const void* kind = nullptr;
  int pin = LUA_NOREF;
  bool found = false;
  Node_Property property;  // `ptr` is the offset in the node's record
};

constexpr size_t PROPERTY_CACHE_SIZE = 256;

}  // namespace

struct Lua_NodeNames {
  Property_Entry entries[PROPERTY_CACHE_SIZE];
};

void Lua_ReleaseNodeNames(ScriptManager* manager) {
  delete manager->nodeNames;
  manager->nodeNames = nullptr;
}

namespace {

char BASE_KIND;  // the kind key of plain nodes

enum class Lookup { Found, Missing };

// The node property called by the string at stack index `key` (`name` is its
// text as read; a number key has been turned into its text in place).
Lookup find_property(lua_State* L, int key, Node* node, std::string_view name, Node_Property* out) {
  ScriptManager* manager = ScriptManager_FromState(L);
  if (!manager) {
    return Node_FindProperty(node, name, out) ? Lookup::Found : Lookup::Missing;
  }
  if (!manager->nodeNames) manager->nodeNames = new Lua_NodeNames();
  const void* kind = node->typeId ? static_cast<const void*>(node->typeId) : &BASE_KIND;
  const auto hash = (reinterpret_cast<uintptr_t>(name.data()) >> 3) ^ (reinterpret_cast<uintptr_t>(kind) >> 4);
  Property_Entry& entry = manager->nodeNames->entries[(hash ^ (hash >> 9)) % PROPERTY_CACHE_SIZE];
  if (entry.text == name.data() && entry.kind == kind) {
    if (!entry.found) return Lookup::Missing;
    *out = Property_At(entry.property, node);
    return Lookup::Found;
  }
  // First use of the name on this kind since the entry was taken: resolve it
  // and remember the answer when it holds for every node of the kind (a field
  // inside the record).
  const bool found = Node_FindProperty(node, name, out);
  const size_t recordSize = node->typeId ? node->typeId->size : sizeof(Node);
  const uintptr_t offset = found ? reinterpret_cast<uintptr_t>(out->ptr) - reinterpret_cast<uintptr_t>(node) : 0;
  if (!found || offset < recordSize) {
    luaL_unref(L, LUA_REGISTRYINDEX, entry.pin);
    lua_pushvalue(L, key);
    entry.pin = luaL_ref(L, LUA_REGISTRYINDEX);
    entry.text = name.data();
    entry.kind = kind;
    entry.found = found;
    if (found) {
      entry.property = *out;
      entry.property.ptr = reinterpret_cast<void*>(offset);
    }
  }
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

// get_property's answer for a node and a name already checked, the text at
// stack index `key`.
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
  if (find_property(L, key, node, name, &prop) == Lookup::Missing) {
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
  if (find_property(L, 2, node, name, &prop) == Lookup::Missing) {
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
    manager->nodeMeta = lua_topointer(L, -1);
    manager->nodeMetaRef = luaL_ref(L, LUA_REGISTRYINDEX);
  }
  lua_rawgeti(L, LUA_REGISTRYINDEX, manager->nodeMetaRef);
}

void push_node_userdata(lua_State* L, Node* node) {
  if (!node || !Node_IsAlive(node)) {
    lua_pushnil(L);
    return;
  }
  auto* ref = static_cast<NodeRef*>(lua_newuserdatauv(L, sizeof(NodeRef), 0));
  *ref = NodeRef_Make(node);
  push_node_meta(L);
  if (lua_istable(L, -1)) lua_setmetatable(L, -2);
  else lua_pop(L, 1);
}

namespace {

// Whether `meta` (a table's address) is the "Engine.Node" metatable. The
// manager keeps the address while its reference holds the table; a state
// without one reads the registry.
bool is_node_meta(lua_State* L, const void* meta) {
  ScriptManager* manager = ScriptManager_FromState(L);
  if (!manager || manager->nodeMetaRef == 0) {
    push_node_meta(L);
    const bool same = lua_istable(L, -1) && lua_topointer(L, -1) == meta;
    lua_pop(L, 1);
    return same;
  }
  return manager->nodeMeta == meta;
}

// The live node of the handle at `index` whose metatable is at `meta`.
Node* resolve_handle(lua_State* L, int index, const void* meta) {
  return meta && is_node_meta(L, meta) ? NodeRef_Resolve(static_cast<NodeRef*>(lua_touserdata(L, index))) : nullptr;
}

}  // namespace

bool to_node_userdata(lua_State* L, int index, Node** out) {
  *out = nullptr;
  if (lua_type(L, index) != LUA_TUSERDATA || !lua_getmetatable(L, index)) return false;
  const void* meta = lua_topointer(L, -1);
  lua_pop(L, 1);
  *out = resolve_handle(L, index, meta);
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
  Node* node = resolve_handle(L, 1, lua_topointer(L, -2));
  if (!node) return 1;  // the nil on top
  size_t len = 0;
  const char* key = lua_tolstring(L, 2, &len);
  std::string_view name(key, len);
  if (name == "name") {
    Lua_PushText(L, node->name);
    return 1;
  }
  return get_property(L, 2, node, name);
}

int lua_node_newindex(lua_State* L) {
  Node* node = nullptr;
  to_node_userdata(L, 1, &node);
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
  return get_property(L, 2, node, name);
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
