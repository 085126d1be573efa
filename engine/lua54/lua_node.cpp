/*
 * Lua bindings for `Engine.Node` handles: full userdata holding a NodeRef, the metamethods that
 * make fields and methods reachable, generic property access by name, and transform and tree
 * methods. A value counts as a handle only when its metatable is the registered Engine.Node table,
 * which push_node_meta caches per script manager; NodeRef_Resolve then gives the node, or null
 * once it is gone. Field reads try the metatable's methods, then "name", then get_property; writes
 * go to Node_SetName for "name" and to set_property otherwise. Tree methods work only on a node in
 * a scene that has a node manager.
 */
#include "engine/lua54/lua_node.h"

#include <lua.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <unordered_map>

#include "engine/core/node.h"
#include "engine/core/node_manager.h"
#include "engine/core/node_pool.h"
#include "engine/scene_files/node_property.h"
#include "engine/core/node_registry.h"
#include "engine/core/scene.h"
#include "engine/script/script_manager.h"
#include "engine/script/script_values.h"
#include "engine/core/signals.h"

namespace {

// The registry key of the handle metatable.
constexpr const char* NODE_META = "Engine.Node";

// Null for any value that is not a handle or whose node is gone.
Node* node_arg(lua_State* L, int index) {
  Node* node = nullptr;
  to_node_userdata(L, index, &node);
  return node;
}

// The node of argument 1 when it lives in a scene: tree methods need one.
Node* scene_node(lua_State* L, Scene** scene) {
  Node* node = node_arg(L, 1);
  *scene = node && node->gameContext ? Script_SceneOf(node->gameContext) : nullptr;
  // Null when the node has no game context, its context gives no scene, or the scene has no
  // manager.
  return *scene && (*scene)->manager ? node : nullptr;
}

// Accepts numbers too; lua_tolstring turns such an argument into a string in its own stack slot.
bool text_arg(lua_State* L, int index, std::string_view* out) {
  int t = lua_type(L, index);
  if (t != LUA_TSTRING && t != LUA_TNUMBER) return false;
  size_t len = 0;
  const char* s = lua_tolstring(L, index, &len);
  *out = std::string_view(s, len);
  return true;
}

void push_text(lua_State* L, std::string_view s) { lua_pushlstring(L, s.data(), s.size()); }

int push_pair(lua_State* L, float x, float y) {
  lua_pushnumber(L, x);
  lua_pushnumber(L, y);
  return 2;
}

// The self table of the node's script on top of the stack, or false.
bool push_self(lua_State* L, Node* node) {
  // A registryRef of 0 means the script has no self table.
  auto* instance = node ? static_cast<ScriptInstance*>(node->scriptInstance) : nullptr;
  if (!instance || instance->registryRef == 0) return false;
  // A ref to something that is no table counts as absent, and the stack is left as before.
  if (lua_rawgeti(L, LUA_REGISTRYINDEX, instance->registryRef) != LUA_TTABLE) {
    lua_pop(L, 1);
    return false;
  }
  return true;
}

// get_property's answer for a node and a name already checked.
int get_property(lua_State* L, Node* node, std::string_view name) {
  // "script." names a field of the script's self table, read raw, e.g. "script.health" reads
  // self.health without __index. The self table stays under the result; only the top value is
  // returned.
  if (name.starts_with("script.")) {
    if (!push_self(L, node)) {
      lua_pushnil(L);
      return 1;
    }
    // 7 is the length of "script.".
    std::string_view field = name.substr(7);
    lua_pushlstring(L, field.data(), field.size());
    lua_rawget(L, -2);
    return 1;
  }
  Node_Property prop;
  if (!Node_FindProperty(node, name, &prop)) {
    // An unknown name warns once, keyed by the name, and gives nil.
    script_warn_once(L, name, "get_property: %.*s has no property \"%.*s\"", (int)node->name.size(), node->name.data(),
                     (int)name.size(), name.data());
    lua_pushnil(L);
    return 1;
  }
  switch (prop.kind) {
    case Property_Kind::Float:
      // 8-byte and 4-byte floats are read as double and float; any other width reads as 0.
      if (prop.typeInfo && prop.typeInfo->size == 8) lua_pushnumber(L, *static_cast<const double*>(prop.ptr));
      else if (prop.typeInfo && prop.typeInfo->size == 4) lua_pushnumber(L, *static_cast<const float*>(prop.ptr));
      else lua_pushnumber(L, 0);
      break;
    case Property_Kind::Int: lua_pushinteger(L, Property_GetInt(prop)); break;
    case Property_Kind::Bool: lua_pushboolean(L, *static_cast<const bool*>(prop.ptr)); break;
    case Property_Kind::Vec2: Lua_PushVec2(L, *static_cast<const Vector2*>(prop.ptr)); break;
    // Channels become fractions in 0..1: 255 gives 1.0 and 128 about 0.502.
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
      // An enum index outside the name list reads as "".
      push_text(L, index >= 0 && index < (int64_t)names.size() ? names[(size_t)index].name : "");
      break;
    }
    // Bit sets have no Lua form here.
    case Property_Kind::BitSet: lua_pushnil(L); break;
    case Property_Kind::String: push_text(L, *static_cast<const std::string_view*>(prop.ptr)); break;
  }
  return 1;
}

// Clamps to 0..1 and rounds: 0.5 gives 127.5 + 0.5 = 128, -1 gives 0, 2 gives 255.
unsigned char color_channel(double v) {
  v = std::clamp(v, 0.0, 1.0);
  return (unsigned char)(v * 255.0 + 0.5);
}

// Case-insensitive per byte, for enum names.
bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower((unsigned char)a[i]) != std::tolower((unsigned char)b[i])) return false;
  }
  return true;
}

void refresh_player_rate(Node* node, std::string_view name);

// set_property for a node and a name already checked; raises the two errors.
void set_property(lua_State* L, Node* node, std::string_view name) {
  // A "script." field is written raw into the self table; without a script this raises.
  if (name.starts_with("script.")) {
    if (!push_self(L, node)) {
      // The texts go on the stack: luaL_error does not return, so C++
      // temporaries would never be freed.
      push_text(L, node->name);
      luaL_error(L, "set_property: %s has no script", lua_tostring(L, -1));
      return;
    }
    std::string_view field = name.substr(7);
    lua_pushlstring(L, field.data(), field.size());
    // Subtracting the self table and field name pushed here gives the caller's argument count;
    // with more than three and numbers in 3 and 4, the field gets a pair, so
    // set_property("script.pos", 10, 20) stores {10, 20}.
    if (lua_gettop(L) - 2 > 3 && lua_type(L, 3) == LUA_TNUMBER && lua_type(L, 4) == LUA_TNUMBER) {
      lua_createtable(L, 2, 0);
      lua_pushvalue(L, 3);
      lua_rawseti(L, -2, 1);
      lua_pushvalue(L, 4);
      lua_rawseti(L, -2, 2);
    } else {
      // Otherwise argument 3 is stored, and an absent argument stores nil, removing the field.
      lua_pushvalue(L, 3);
    }
    // A raw set, so __newindex is bypassed.
    lua_rawset(L, -3);
    // Drops the self table.
    lua_pop(L, 1);
    return;
  }
  Node_Property prop;
  if (!Node_FindProperty(node, name, &prop)) {
    push_text(L, node->name);
    push_text(L, name);
    // An unknown name raises, unlike get_property, which warns and gives nil.
    luaL_error(L, "set_property: %s has no property '%s'", lua_tostring(L, -2), lua_tostring(L, -1));
    return;
  }
  // Whether the value was accepted; only then is refresh_player_rate told.
  bool stored = true;
  switch (prop.kind) {
    case Property_Kind::Float: {
      // A non-number writes 0; any width other than 8 is written as a float.
      double v = lua_tonumberx(L, 3, nullptr);
      if (prop.typeInfo && prop.typeInfo->size == 8) *static_cast<double*>(prop.ptr) = v;
      else *static_cast<float*>(prop.ptr) = (float)v;
      break;
    }
    // A value with a fraction or no number at all sets 0, e.g. 2.5 gives 0.
    case Property_Kind::Int: Property_SetInt(prop, lua_tointegerx(L, 3, nullptr)); break;
    case Property_Kind::Bool: *static_cast<bool*>(prop.ptr) = lua_toboolean(L, 3); break;
    // Arguments from 3 on form the vector.
    case Property_Kind::Vec2: *static_cast<Vector2*>(prop.ptr) = arg_xy(L, 3); break;
    case Property_Kind::Color:
      // A table {r, g, b, [a]} in 0..1: missing alpha stays 1 and a missing or non-number r, g or
      // b is 0, so {1, 0.5} gives (255, 128, 0, 255).
      if (lua_type(L, 3) == LUA_TTABLE) {
        double ch[4] = {0, 0, 0, 1};
        for (int i = 0; i < 4; ++i) {
          lua_rawgeti(L, 3, i + 1);
          if (lua_type(L, -1) == LUA_TNUMBER) ch[i] = lua_tonumber(L, -1);
          else if (i < 3) ch[i] = 0;
          lua_pop(L, 1);
        }
        *static_cast<Color*>(prop.ptr) =
            Color{color_channel(ch[0]), color_channel(ch[1]), color_channel(ch[2]), color_channel(ch[3])};
      } else if (lua_type(L, 3) == LUA_TSTRING) {
        Color c;
        // A hex string that does not parse leaves the color unchanged.
        if (Color_FromHex(lua_tostring(L, 3), &c)) *static_cast<Color*>(prop.ptr) = c;
        else stored = false;
      } else {
        stored = false;
      }
      break;
    case Property_Kind::Enum: {
      // Only a string naming one of the enum's values changes it; numbers and unknown names change
      // nothing.
      stored = false;
      std::string_view text;
      // The type check comes first because text_arg would also accept numbers.
      if (lua_type(L, 3) == LUA_TSTRING && text_arg(L, 3, &text)) {
        auto names = Property_EnumNames(prop);
        for (size_t i = 0; i < names.size(); ++i) {
          if (iequals(names[i].name, text)) {
            Property_SetEnumIndex(prop, (int64_t)i);
            stored = true;
            break;
          }
        }
      }
      break;
    }
    case Property_Kind::BitSet: stored = false; break;
    case Property_Kind::String: {
      std::string_view text;
      // Numbers are accepted and stored as their text.
      if (text_arg(L, 3, &text)) Property_SetString(node, prop, text);
      else stored = false;
      break;
    }
  }
  if (stored) refresh_player_rate(node, name);
}

void refresh_player_rate(Node*, std::string_view) {
  // The animation player's ticker follows "fps" once that kind keeps one.
}

}  // namespace

// ---- Handles ---------------------------------------------------------------

void push_node_meta(lua_State* L) {
  // Without a manager, the metatable is looked up by name on every call.
  ScriptManager* manager = ScriptManager_FromState(L);
  if (!manager) {
    lua_getfield(L, LUA_REGISTRYINDEX, NODE_META);
    return;
  }
  // Cached on the first call that finds the metatable; when it is not registered yet, the nil is
  // left on the stack and nothing is cached, so a later call looks again.
  if (manager->nodeMetaRef == 0) {
    if (lua_getfield(L, LUA_REGISTRYINDEX, NODE_META) == LUA_TNIL) return;
    // luaL_ref pops the table, so it is pushed back just below.
    manager->nodeMetaRef = luaL_ref(L, LUA_REGISTRYINDEX);
  }
  lua_rawgeti(L, LUA_REGISTRYINDEX, manager->nodeMetaRef);
}

void push_node_userdata(lua_State* L, Node* node) {
  // A null or dead node is pushed as nil, never as a handle.
  if (!node || !Node_IsAlive(node)) {
    lua_pushnil(L);
    return;
  }
  // Full userdata with no user values; the NodeRef is its only content.
  auto* ref = static_cast<NodeRef*>(lua_newuserdatauv(L, sizeof(NodeRef), 0));
  *ref = NodeRef_Make(node);
  push_node_meta(L);
  // Without a metatable the userdata is left bare, and to_node_userdata will never accept it.
  if (lua_istable(L, -1)) lua_setmetatable(L, -2);
  else lua_pop(L, 1);
}

bool to_node_userdata(lua_State* L, int index, Node** out) {
  *out = nullptr;
  // lua_getmetatable pushes nothing on failure, so this early return leaves the stack unchanged.
  if (lua_type(L, index) != LUA_TUSERDATA || !lua_getmetatable(L, index)) return false;
  push_node_meta(L);
  // A raw identity compare of the two metatables; both are popped.
  bool isHandle = lua_rawequal(L, -1, -2);
  lua_pop(L, 2);
  if (!isHandle) return false;
  *out = NodeRef_Resolve(static_cast<NodeRef*>(lua_touserdata(L, index)));
  return *out != nullptr;
}

// ---- Metamethods and generic access ----------------------------------------

int lua_node_index(lua_State* L) {
  // Methods first, also for handles whose node is gone.
  if (lua_getmetatable(L, 1)) {
    // Looks the key up raw in the handle's metatable; on a hit the method is returned with the
    // metatable below it, which Lua discards.
    lua_pushvalue(L, 2);
    if (lua_rawget(L, -2) != LUA_TNIL) return 1;
    lua_pop(L, 2);
  }
  // Non-string keys such as h[1] read nil.
  if (lua_type(L, 2) != LUA_TSTRING) {
    lua_pushnil(L);
    return 1;
  }
  size_t len = 0;
  const char* key = lua_tolstring(L, 2, &len);
  std::string_view name(key, len);
  Node* node = node_arg(L, 1);
  if (!node) {
    lua_pushnil(L);
    return 1;
  }
  // "name" is answered before the property lookup.
  if (name == "name") {
    push_text(L, node->name);
    return 1;
  }
  return get_property(L, node, name);
}

int lua_node_newindex(lua_State* L) {
  // Assigning "name" takes only string values; others are ignored and never reach set_property.
  if (lua_type(L, 2) == LUA_TSTRING && std::strcmp(lua_tostring(L, 2), "name") == 0) {
    Node* node = node_arg(L, 1);
    if (node && lua_type(L, 3) == LUA_TSTRING) Node_SetName(node, lua_tostring(L, 3));
    return 0;
  }
  // Every other key goes to set_property, so assigning an unknown field raises an error.
  return lua_node_set_property(L);
}

int lua_node_tostring(lua_State* L) {
  Node* node = node_arg(L, 1);
  if (!node) {
    lua_pushliteral(L, "Node (freed)");
    return 1;
  }
  // Formats through the global string.format; %q quotes the name, e.g. Node "Player" (Node) when
  // the kind has no name.
  lua_getglobal(L, "string");
  lua_getfield(L, -1, "format");
  lua_pushliteral(L, "Node %q (%s)");
  push_text(L, node->name);
  std::string_view kind = Node_KindName(node);
  push_text(L, kind.empty() ? "Node" : kind);
  lua_call(L, 3, 1);
  return 1;
}

int lua_node_eq(lua_State* L) {
  Node* a = node_arg(L, 1);
  Node* b = node_arg(L, 2);
  // Two dead handles are not equal, since both resolve to null.
  lua_pushboolean(L, a && a == b);
  return 1;
}

int lua_node_get_script(lua_State* L) {
  Node* node = node_arg(L, 1);
  if (!push_self(L, node)) lua_pushnil(L);
  return 1;
}

int lua_node_get_property(lua_State* L) {
  Node* node = node_arg(L, 1);
  std::string_view name;
  if (!node || !text_arg(L, 2, &name)) {
    lua_pushnil(L);
    return 1;
  }
  return get_property(L, node, name);  // the text stays on the stack
}

int lua_node_set_property(lua_State* L) {
  Node* node = node_arg(L, 1);
  std::string_view name;
  // A non-handle or a non-text name is ignored without an error.
  if (!node || !text_arg(L, 2, &name)) return 0;
  set_property(L, node, name);
  return 0;
}

// ---- Identity and transform ------------------------------------------------

int lua_node_get_type(lua_State* L) {
  Node* node = node_arg(L, 1);
  if (!node) {
    lua_pushliteral(L, "Unknown");
    return 1;
  }
  const Node_TypeInfo* row = Node_TypeInfoOf(node);
  // No type row or an empty script type name gives "Node"; a dead handle gives "Unknown".
  push_text(L, row && !row->scriptTypeName.empty() ? row->scriptTypeName : "Node");
  return 1;
}

int lua_node_get_name(lua_State* L) {
  Node* node = node_arg(L, 1);
  if (node) push_text(L, node->name);
  else lua_pushnil(L);
  return 1;
}

int lua_node_set_name(lua_State* L) {
  Node* node = node_arg(L, 1);
  std::string_view name;
  if (node && text_arg(L, 2, &name)) Node_SetName(node, std::string(name));
  return 0;
}

int lua_node_get_position(lua_State* L) {
  Node* node = node_arg(L, 1);
  // A dead handle reads (0, 0).
  return node ? push_pair(L, node->position.x, node->position.y) : push_pair(L, 0, 0);
}

int lua_node_set_position(lua_State* L) {
  if (Node* node = node_arg(L, 1)) node->position = arg_xy(L, 2);
  return 0;
}

int lua_node_translate(lua_State* L) {
  if (Node* node = node_arg(L, 1)) {
    Vector2 d = arg_xy(L, 2);
    node->position.x += d.x;
    node->position.y += d.y;
  }
  return 0;
}

int lua_node_get_rotation(lua_State* L) {
  Node* node = node_arg(L, 1);
  lua_pushnumber(L, node ? node->rotation : 0);
  return 1;
}

int lua_node_set_rotation(lua_State* L) {
  if (Node* node = node_arg(L, 1)) node->rotation = (float)lua_tonumberx(L, 2, nullptr);
  return 0;
}

int lua_node_rotate(lua_State* L) {
  if (Node* node = node_arg(L, 1)) node->rotation += (float)lua_tonumberx(L, 2, nullptr);
  return 0;
}

int lua_node_get_scale(lua_State* L) {
  Node* node = node_arg(L, 1);
  // A dead handle reads a scale of (1, 1).
  return node ? push_pair(L, node->scale.x, node->scale.y) : push_pair(L, 1, 1);
}

int lua_node_set_scale(lua_State* L) {
  Node* node = node_arg(L, 1);
  if (!node) return 0;
  Vector2 s = arg_xy(L, 2);
  // With exactly one argument after the node, its x goes to both axes, e.g. set_scale(2) gives (2,
  // 2).
  node->scale = lua_gettop(L) == 2 ? Vector2{s.x, s.x} : s;
  return 0;
}

int lua_node_get_global_position(lua_State* L) {
  Node* node = node_arg(L, 1);
  return node ? push_pair(L, node->globalPosition.x, node->globalPosition.y) : push_pair(L, 0, 0);
}

int lua_node_get_global_rotation(lua_State* L) {
  Node* node = node_arg(L, 1);
  lua_pushnumber(L, node ? node->globalRotation : 0);
  return 1;
}

int lua_node_is_enabled(lua_State* L) {
  Node* node = node_arg(L, 1);
  lua_pushboolean(L, node && node->enabled);
  return 1;
}

int lua_node_set_enabled(lua_State* L) {
  if (Node* node = node_arg(L, 1)) node->enabled = lua_toboolean(L, 2);
  return 0;
}

int lua_node_is_visible(lua_State* L) {
  Node* node = node_arg(L, 1);
  lua_pushboolean(L, node && node->renderable);
  return 1;
}

int lua_node_set_visible(lua_State* L) {
  if (Node* node = node_arg(L, 1)) node->renderable = lua_toboolean(L, 2);
  return 0;
}

int lua_node_set_paused(lua_State* L) {
  if (Node* node = node_arg(L, 1)) node->paused = lua_toboolean(L, 2);
  return 0;
}

int lua_node_is_paused(lua_State* L) {
  Node* node = node_arg(L, 1);
  // True when either the node's own flag or pausedNow is set.
  lua_pushboolean(L, node && (node->paused || node->pausedNow));
  return 1;
}

int lua_node_set_pause_mode(lua_State* L) {
  Node* node = node_arg(L, 1);
  if (!node || lua_type(L, 2) != LUA_TSTRING) return 0;
  std::string_view mode = lua_tostring(L, 2);
  // Exactly "always" or "pausable"; any other text, in any case, sets Inherit.
  node->pauseMode = mode == "always" ? Pause_Mode::Always : mode == "pausable" ? Pause_Mode::Pausable : Pause_Mode::Inherit;
  return 0;
}

// ---- Hierarchy -------------------------------------------------------------

int lua_node_get_node(lua_State* L) {
  Scene* scene = nullptr;
  Node* node = scene_node(L, &scene);
  // Only a string path is accepted; a number gives nil.
  if (!node || lua_type(L, 2) != LUA_TSTRING) {
    lua_pushnil(L);
    return 1;
  }
  std::string_view path = lua_tostring(L, 2);
  Node* found = Node_ResolvePath(scene->manager, node, path);
  if (!found) {
    // A missing node warns once, keyed by the path, and nil is pushed.
    script_warn_once(L, path, "get_node: no node at \"%.*s\" from %.*s", (int)path.size(), path.data(),
                     (int)node->name.size(), node->name.data());
  }
  push_node_userdata(L, found);
  return 1;
}

int lua_node_get_parent(lua_State* L) {
  Scene* scene = nullptr;
  Node* node = scene_node(L, &scene);
  push_node_userdata(L, node ? node->parent : nullptr);
  return 1;
}

int lua_node_get_children(lua_State* L) {
  Scene* scene = nullptr;
  Node* node = scene_node(L, &scene);
  if (!node) {
    lua_newtable(L);
    return 1;
  }
  // The loop walks a copy of the child list while it makes handles.
  std::vector<Node*> children(node->children.begin(), node->children.end());
  lua_createtable(L, (int)children.size(), 0);
  lua_Integer i = 1;
  for (Node* child : children) {
    push_node_userdata(L, child);
    // A null or dead child pushes nil, leaving a hole in the list.
    lua_rawseti(L, -2, i++);
  }
  return 1;
}

int lua_node_get_child(lua_State* L) {
  Scene* scene = nullptr;
  Node* node = scene_node(L, &scene);
  std::string_view name;
  if (!node || !text_arg(L, 2, &name)) {
    lua_pushnil(L);
    return 1;
  }
  for (Node* child : node->children) {
    // The first child whose name matches exactly.
    if (child && child->name == name) {
      push_node_userdata(L, child);
      return 1;
    }
  }
  lua_pushnil(L);
  return 1;
}

int lua_node_add_child(lua_State* L) {
  Scene* scene = nullptr;
  Node* node = scene_node(L, &scene);
  Node* child = node_arg(L, 2);
  // Only the parent needs to be in a scene; the child may be any live handle.
  if (node && child) AddChild(scene->manager, node, child);
  return 0;
}

int lua_node_remove_child(lua_State* L) {
  Scene* scene = nullptr;
  Node* node = scene_node(L, &scene);
  Node* child = node_arg(L, 2);
  // Unlike add_child, removal needs no node manager.
  if (node && child) RemoveChild(node, child);
  return 0;
}

int lua_node_destroy(lua_State* L) {
  Scene* scene = nullptr;
  Node* node = scene_node(L, &scene);
  // A node already being removed is skipped, so a second destroy does nothing.
  if (!node || node->removing) return 0;
  // An enabled pooled node is parked back in its pool instead of removed, lowering the active
  // count but never below 0; a disabled pooled node is removed with remove_tree like any other.
  if (node->pool && node->enabled) {
    if (node->pool->active > 0) --node->pool->active;
    pool_park(node->pool, node, node->gameContext, true);
    return 0;
  }
  remove_tree(scene->manager, node);
  return 0;
}
