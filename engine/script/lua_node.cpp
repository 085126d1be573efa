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
  // The self table lives in its script manager's state; from another state
  // (an editor plugin's) the reference would name whatever that state's
  // registry holds under the same number.
  if (instance->scriptManager != ScriptManager_FromState(L)) return false;
  if (lua_rawgeti(L, LUA_REGISTRYINDEX, instance->registryRef) != LUA_TTABLE) {
    lua_pop(L, 1);
    return false;
  }
  return true;
}

// Resolved property names, per node kind: a small direct-mapped table per
// script manager, keyed by the name's Lua string (its address, as
// lua_topointer gives it) and the node's kind. Short strings are interned, so
// one name used from scripts is one string; the entry pins that string in the
// registry, so its address cannot pass to another string while the entry
// holds it. An entry gives the
// property in offset form, or says the kind lacks the name.
struct Property_Entry {
  const void* name = nullptr;  // the pinned string
  const void* kind = nullptr;
  int pin = LUA_NOREF;
  bool found = false;
  int field = LUA_NOREF;  // for a "script." name: the script field's name, pinned too
  bool fps = false;       // the name is "fps" (a store refreshes an animation player's rate)
  uint8_t floatWidth = 0;  // 4 or 8 for a float property, else 0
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

const void* kind_key(const Node* node) {
  return node->typeId ? static_cast<const void*>(node->typeId) : &BASE_KIND;
}

[[gnu::noinline]] Lua_NodeNames* make_node_names(ScriptManager* manager) {
  return manager->nodeNames = new Lua_NodeNames();
}

// The entry that holds, or would hold, the name string `name` for the kind;
// nil for a state without a manager.
[[gnu::always_inline]] inline Property_Entry* property_entry(lua_State* L, const void* name, const void* kind) {
  ScriptManager* manager = ScriptManager_FromState(L);
  if (!manager) return nullptr;
  Lua_NodeNames* names = manager->nodeNames ? manager->nodeNames : make_node_names(manager);
  const auto hash = (reinterpret_cast<uintptr_t>(name) >> 3) ^ (reinterpret_cast<uintptr_t>(kind) >> 4);
  return &names->entries[(hash ^ (hash >> 9)) % PROPERTY_CACHE_SIZE];
}

// The entry of a float property already resolved for the node's kind under
// the name string `name`; nil otherwise (the general path then answers).
inline const Property_Entry* cached_float(lua_State* L, const void* name, const Node* node) {
  const void* kind = kind_key(node);
  const Property_Entry* entry = property_entry(L, name, kind);
  if (!entry || entry->name != name || entry->kind != kind || entry->floatWidth == 0) return nullptr;
  return entry;
}

// A property found on a node: its record in offset form (kept by the cache,
// or by the caller's scratch for an answer the cache cannot keep) and the
// address of its field on the node.
struct Found_Property {
  const Node_Property* form = nullptr;
  void* field = nullptr;
  Node_Property Placed() const {
    Node_Property placed = *form;
    placed.ptr = field;
    return placed;
  }
};

char SCRIPT_KIND;  // the kind key of "script." names, the same on every kind

// Takes the entry for a name new to it: drops what the entry pinned and pins
// the string at stack index `key`.
void take_entry(lua_State* L, Property_Entry* entry, int key, const void* name, const void* kind) {
  luaL_unref(L, LUA_REGISTRYINDEX, entry->pin);
  luaL_unref(L, LUA_REGISTRYINDEX, entry->field);
  entry->field = LUA_NOREF;
  lua_pushvalue(L, key);
  entry->pin = luaL_ref(L, LUA_REGISTRYINDEX);
  entry->name = name;
  entry->kind = kind;
  entry->found = false;
  entry->fps = false;
  entry->floatWidth = 0;
}

// Pushes the script field named by the "script." name at stack index `key`
// (`field` is the text after the prefix), made once per name.
void push_script_field(lua_State* L, int key, std::string_view field) {
  const void* string = lua_topointer(L, key);
  Property_Entry* entry = property_entry(L, string, &SCRIPT_KIND);
  if (entry && entry->name == string && entry->kind == &SCRIPT_KIND) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, entry->field);
    return;
  }
  lua_pushlstring(L, field.data(), field.size());
  if (!entry) return;
  take_entry(L, entry, key, string, &SCRIPT_KIND);
  lua_pushvalue(L, -1);
  entry->field = luaL_ref(L, LUA_REGISTRYINDEX);
}

// The width of a float field, 4 or 8; 0 for another width.
int float_width(const Node_Property& prop) {
  return prop.typeInfo && (prop.typeInfo->size == 4 || prop.typeInfo->size == 8) ? (int)prop.typeInfo->size : 0;
}

// A float field of that width read as a number (0 for another width), and a
// number stored into one (a double at width 8, else a float).
double float_read(const void* field, int width) {
  return width == 4 ? *static_cast<const float*>(field) : width == 8 ? *static_cast<const double*>(field) : 0.0;
}
void float_store(void* field, int width, double v) {
  if (width == 8) *static_cast<double*>(field) = v;
  else *static_cast<float*>(field) = (float)v;
}

// The node property called by the string at stack index `key` (`name` is its
// text as read; a number key has been turned into its text in place). False
// when the node has none.
bool find_property(lua_State* L, int key, Node* node, std::string_view name, Node_Property* scratch,
                   Found_Property* out) {
  const void* kind = kind_key(node);
  const void* string = lua_topointer(L, key);
  Property_Entry* entry = property_entry(L, string, kind);
  if (!entry) {
    if (!Node_FindProperty(node, name, scratch)) return false;
    *out = Found_Property{scratch, scratch->ptr};
    return true;
  }
  if (entry->name == string && entry->kind == kind) {
    if (!entry->found) return false;
    *out = Found_Property{&entry->property, reinterpret_cast<char*>(node) + reinterpret_cast<uintptr_t>(entry->property.ptr)};
    return true;
  }
  // First use of the name on this kind since the entry was taken: resolve it
  // and remember the answer when it holds for every node of the kind (a field
  // inside the record).
  const bool found = Node_FindProperty(node, name, scratch);
  if (found) *out = Found_Property{scratch, scratch->ptr};
  const size_t recordSize = node->typeId ? node->typeId->size : sizeof(Node);
  const uintptr_t offset = found ? reinterpret_cast<uintptr_t>(scratch->ptr) - reinterpret_cast<uintptr_t>(node) : 0;
  if (!found || offset < recordSize) {
    take_entry(L, entry, key, string, kind);
    entry->found = found;
    entry->fps = name == "fps";
    entry->floatWidth = found && scratch->kind == Property_Kind::Float ? (uint8_t)float_width(*scratch) : 0;
    if (found) {
      entry->property = *scratch;
      entry->property.ptr = reinterpret_cast<void*>(offset);
    }
  }
  return found;
}

// Pushes a property's value by its kind.
void push_property(lua_State* L, const Found_Property& found) {
  const Node_Property& form = *found.form;
  if (form.kind == Property_Kind::Float) {
    lua_pushnumber(L, float_read(found.field, float_width(form)));
    return;
  }
  const Node_Property prop = found.Placed();
  switch (prop.kind) {
    case Property_Kind::Float: break;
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
    push_script_field(L, key, name.substr(7));
    lua_rawget(L, -2);
    return 1;
  }
  Node_Property scratch;
  Found_Property found;
  if (!find_property(L, key, node, name, &scratch, &found)) {
    script_warn_once(L, name, "get_property: %.*s has no property \"%.*s\"", (int)node->name.size(), node->name.data(),
                     (int)name.size(), name.data());
    lua_pushnil(L);
    return 1;
  }
  push_property(L, found);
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
    push_script_field(L, 2, name.substr(7));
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
  Node_Property scratch;
  Found_Property found;
  if (!find_property(L, 2, node, name, &scratch, &found)) {
    luaL_error(L, "set_property: %s has no property '%s'", std::string(node->name).c_str(), std::string(name).c_str());
    return;
  }
  if (found.form->kind == Property_Kind::Float) {
    float_store(found.field, float_width(*found.form), lua_tonumberx(L, 3, nullptr));
    refresh_player_rate(node, name);
    return;
  }
  const Node_Property prop = found.Placed();
  bool stored = true;
  switch (prop.kind) {
    case Property_Kind::Float: break;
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

// Whether `meta` (a table's address) is the "Engine.Node" metatable, when the
// manager has not kept that table's address yet or the state has none.
[[gnu::noinline]] bool is_node_meta_uncached(lua_State* L, const void* meta) {
  push_node_meta(L);
  const bool same = lua_istable(L, -1) && lua_topointer(L, -1) == meta;
  lua_pop(L, 1);
  return same;
}

// Whether `meta` is the "Engine.Node" metatable. The manager keeps the table's
// address while its reference holds the table.
inline bool is_node_meta(lua_State* L, const void* meta) {
  ScriptManager* manager = ScriptManager_FromState(L);
  if (manager && manager->nodeMeta) return manager->nodeMeta == meta;
  return is_node_meta_uncached(L, meta);
}

// The live node of the handle at `index` whose metatable is at `meta`.
inline Node* resolve_handle(lua_State* L, int index, const void* meta) {
  return meta && is_node_meta(L, meta) ? NodeRef_Resolve(static_cast<NodeRef*>(lua_touserdata(L, index))) : nullptr;
}

// The live node of the handle at `index`; nil for a dead handle or a value
// that is no handle.
inline Node* node_of_handle(lua_State* L, int index) {
  if (lua_type(L, index) != LUA_TUSERDATA || !lua_getmetatable(L, index)) return nullptr;
  const void* meta = lua_topointer(L, -1);
  lua_settop(L, -2);
  return resolve_handle(L, index, meta);
}

}  // namespace

bool to_node_userdata(lua_State* L, int index, Node** out) {
  *out = node_of_handle(L, index);
  return *out != nullptr;
}

Node* Lua_NodeArg(lua_State* L, int index) { return node_of_handle(L, index); }

// ---- Metamethods and generic access ----------------------------------------

int lua_node_index(lua_State* L) {
  // Methods first, also for handles whose node is gone; the metatable found
  // here then serves the handle check.
  if (lua_type(L, 1) != LUA_TUSERDATA || !lua_getmetatable(L, 1)) {
    lua_pushnil(L);
    return 1;
  }
  lua_pushvalue(L, 2);
  if (lua_rawget(L, -2) != LUA_TNIL) return 1;  // the method
  Node* node = resolve_handle(L, 1, lua_topointer(L, -2));
  // A cached name is a string: its hit needs no type check of the key.
  if (const Property_Entry* entry = node ? cached_float(L, lua_topointer(L, 2), node) : nullptr) {
    const char* field = reinterpret_cast<const char*>(node) + reinterpret_cast<uintptr_t>(entry->property.ptr);
    lua_pushnumber(L, float_read(field, entry->floatWidth));
    return 1;
  }
  if (!node || lua_type(L, 2) != LUA_TSTRING) return 1;  // the nil on top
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
  // The handle check of node_of_handle, leaving the metatable pushed until
  // the float path below has had its chance (it returns at once).
  Node* node = nullptr;
  const bool metaPushed = lua_type(L, 1) == LUA_TUSERDATA && lua_getmetatable(L, 1);
  if (metaPushed) node = resolve_handle(L, 1, lua_topointer(L, -1));
  if (const Property_Entry* entry = node ? cached_float(L, lua_topointer(L, 2), node) : nullptr;
      entry && !entry->fps) {
    char* field = reinterpret_cast<char*>(node) + reinterpret_cast<uintptr_t>(entry->property.ptr);
    float_store(field, entry->floatWidth, lua_tonumberx(L, 3, nullptr));
    return 0;
  }
  if (metaPushed) lua_settop(L, -2);
  // A number key is read as its text, as set_property reads it.
  size_t len = 0;
  const char* key = lua_tolstring(L, 2, &len);
  if (!key) return 0;
  const std::string_view name(key, len);
  if (name == "name") {
    if (node && lua_type(L, 3) == LUA_TSTRING) Node_SetName(node, lua_tostring(L, 3));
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
